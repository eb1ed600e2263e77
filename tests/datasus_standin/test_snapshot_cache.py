"""The snapshot cache seen from Python on the day DATASUS is down: only a
snapshot of the very request asked is served, after its checks, with a
warning a program can see; a cache that cannot be written never costs the
download."""

import contextlib
import json
import subprocess
import warnings
from pathlib import Path

import duckdb
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

import datasus_tables as tables
import zelnora


@contextlib.contextmanager
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


def data_files(cache: Path, dataset: str) -> list[Path]:
    return sorted((cache / dataset).glob("**/*.parquet"))


def leftovers(cache: Path) -> list[Path]:
    """Files a failed store could have left: data files and staged ones."""
    return [path for path in cache.glob("**/*") if path.is_file() and
            (path.suffix == ".parquet" or "staging" in path.parts)]


def catalog_files(cache: Path, dataset: str) -> list[Path]:
    return sorted((cache / dataset / "_metadata" / "requests").glob("*.jsonl"))


def test_each_month_is_served_only_for_itself(datasus, tmp_path):
    january, july = tables.sih_admissions("SP", 2022, 1), tables.sih_admissions("SP", 2022, 7)
    datasus.publish(january)
    datasus.publish(july)
    engine = zelnora.Engine(str(tmp_path / "cache"))
    with no_warnings():
        fresh_january = engine.hospital_morbidity.fetch("SP", 2022, month=1).to_pyarrow()
        engine.hospital_morbidity.fetch("SP", 2022, month=7)

    datasus.withdraw(january)
    with pytest.warns(zelnora.StaleDataWarning) as caught:
        cached = engine.hospital_morbidity.fetch("SP", 2022, month=1)
    assert cached.to_pyarrow().equals(fresh_january)  # CSAP columns computed again on the cached rows
    [record] = [json.loads(line) for path in catalog_files(tmp_path / "cache", "datasus.sih")
                for line in path.read_text().splitlines() if json.loads(line)["month"] == 1]
    message = str(caught[0].message)
    assert f"criado em {record['created_at']}" in message
    assert ("Nenhum servidor entregou os dados: Recurso não encontrado: o servidor não tem o arquivo "
            "ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDSP2201.dbc") in message
    assert caught[0].filename == __file__  # attributed to the caller's line

    with no_warnings():
        online_july = engine.hospital_morbidity.fetch("SP", 2022, month=7)
    assert set(online_july.to_polars()["admission_date"].dt.month()) == {7}
    # Served data is not stored again: one snapshot per month.
    assert len(data_files(tmp_path / "cache", "datasus.sih")) == 2

    with pytest.raises(zelnora.NotFoundError, match="nenhum servidor tem o arquivo"):
        engine.hospital_morbidity.fetch("SP", 2022, month=2)


def test_a_disease_never_fetched_is_never_served_from_another(datasus, tmp_path):
    dengue = tables.sinan_notifications("DENG", "BR", 2021, closed=True)
    datasus.publish(dengue)
    engine = zelnora.Engine(str(tmp_path / "cache"))
    engine.notifications.fetch("DENG", "BR", 2021)
    datasus.withdraw(dengue)

    for other in ("ZIKA", "CHIK", "DENGG"):
        with pytest.raises(zelnora.NotFoundError, match="nenhum servidor tem o arquivo"):
            engine.notifications.fetch(other, "BR", 2021)
    with pytest.warns(zelnora.StaleDataWarning, match="disease=DENG"):
        assert engine.notifications.fetch("DENG", "BR", 2021).num_rows == 3


def test_a_split_outpatient_month_falls_back_whole(datasus, tmp_path):
    parts = tables.sia_production_parts("SP", 2022, 1, sizes=(3, 2, 4))
    for part in parts:
        datasus.publish(part)
    engine = zelnora.Engine(str(tmp_path / "cache"))
    fresh = engine.fetch("datasus.siasus", "SP", 2022, 1).to_pyarrow()
    assert len(data_files(tmp_path / "cache", "datasus.siasus")) == 1
    for part in parts:
        datasus.withdraw(part)

    with pytest.warns(zelnora.StaleDataWarning):
        cached = engine.fetch("datasus.siasus", "SP", 2022, 1)
    assert cached.to_pyarrow().equals(fresh)
    assert cached.to_polars()["record_id"].to_list() == [f"AMB_{row}" for row in range(9)]
    manifest_path = tmp_path / "m.json"
    cached.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text())
    # The original downloads of the snapshot, then its own file.
    assert [source["uri"] for source in manifest["sources"]][:3] == [
        f"ftp://ftp.datasus.gov.br{part.path}" for part in parts]
    assert manifest["sources"][3]["uri"].startswith(f"file://{tmp_path / 'cache'}/datasus.siasus/uf=SP/")
    assert [step["operator"] for step in manifest["pipeline_steps"]] == ["cache_snapshot"]


def test_a_swapped_snapshot_is_never_served(datasus, tmp_path):
    published = tables.sim_deaths("SP", 2022)
    datasus.publish(published)
    engine = zelnora.Engine(str(tmp_path / "cache"))
    engine.fetch("datasus.sim", "SP", 2022)
    [data_file] = data_files(tmp_path / "cache", "datasus.sim")
    pq.write_table(pq.read_table(data_file).slice(0, 3), data_file)
    datasus.withdraw(published)

    with pytest.warns(zelnora.CacheWarning, match="ignorado: o SHA-256 do arquivo difere"):
        with pytest.raises(zelnora.NotFoundError, match="nenhum servidor tem o arquivo"):
            engine.fetch("datasus.sim", "SP", 2022)


def test_a_damaged_catalog_costs_no_download(datasus, tmp_path):
    datasus.publish(tables.sim_deaths("SP", 2022))
    cache = tmp_path / "cache"
    engine = zelnora.Engine(str(cache))
    engine.fetch("datasus.sim", "SP", 2022)
    [catalog] = catalog_files(cache, "datasus.sim")
    catalog.write_text(catalog.read_text() + "{ isto não é um registro\n")

    with pytest.warns(zelnora.CacheWarning, match="estava danificado .* e foi movido para"):
        again = engine.fetch("datasus.sim", "SP", 2022)
    assert again.num_rows == 200
    assert [path.name for path in catalog.parent.iterdir() if ".corrupt-" in path.name]
    assert not [path for path in (cache / "datasus.sim" / "_metadata" / "staging").iterdir()]


@contextlib.contextmanager
def mounted(*commands: list[str], target: Path):
    """Runs the mount `commands` (this test runs in a private mount
    namespace), then unmounts `target` at the end."""
    for command in commands:
        subprocess.run(command, check=True)
    try:
        yield
    finally:
        subprocess.run(["umount", "-l", str(target)], check=True)


def test_a_full_disk_costs_no_download_and_leaves_no_partial_file(datasus, tmp_path):
    datasus.publish(tables.sim_deaths("SP", 2022, count=3000))
    cache = tmp_path / "cheio"
    cache.mkdir()
    with mounted(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", str(cache)], target=cache):
        with pytest.warns(zelnora.CacheWarning, match=r"sem espaço livre no dispositivo \(ENOSPC\)") as caught:
            wrapper = zelnora.Engine(str(cache)).fetch("datasus.sim", "SP", 2022)
        assert wrapper.num_rows == 3000
        assert str(cache) in str(caught[0].message)
        assert leftovers(cache) == []


def test_a_read_only_cache_still_serves_and_costs_no_download(datasus, tmp_path):
    published = tables.sim_deaths("SP", 2022)
    datasus.publish(published)
    datasus.publish(tables.sim_deaths("RJ", 2022))
    cache = tmp_path / "cache"
    engine = zelnora.Engine(str(cache))
    engine.fetch("datasus.sim", "SP", 2022)
    before = sorted(cache.glob("**/*"))

    with mounted(["mount", "--bind", str(cache), str(cache)],
                 ["mount", "-o", "remount,bind,ro", str(cache)], target=cache):
        with pytest.warns(zelnora.CacheWarning, match=r"somente leitura \(EROFS\)"):
            assert engine.fetch("datasus.sim", "RJ", 2022).num_rows == 200
        datasus.withdraw(published)
        with pytest.warns(zelnora.StaleDataWarning):
            assert engine.fetch("datasus.sim", "SP", 2022).num_rows == 200
        assert sorted(cache.glob("**/*")) == before


def test_duckdb_reads_one_dataset_of_the_cache_with_its_partitions(datasus, tmp_path):
    for uf in ("SP", "RJ"):
        datasus.publish(tables.sim_deaths(uf, 2022, count=20))
        for month in (1, 7):
            datasus.publish(tables.sih_admissions(uf, 2022, month))
    cache = tmp_path / "cache"
    engine = zelnora.Engine(str(cache))
    for uf in ("SP", "RJ"):
        engine.fetch("datasus.sim", uf, 2022)
        for month in (1, 7):
            engine.hospital_morbidity.fetch(uf, 2022, month=month)
    # A second snapshot of one request, with other data: the query below
    # keeps only the newest.
    datasus.publish(tables.PublishedFile(tables.sih_admissions("RJ", 2022, 7).path,
                                         tables.sih_admissions("RJ", 2021, 7).content))
    engine.hospital_morbidity.fetch("RJ", 2022, month=7)

    sih = duckdb.sql(f"SELECT uf, year, month, count(*) AS n FROM read_parquet('{cache}/datasus.sih/**/*.parquet', "
                     "hive_partitioning = true) GROUP BY ALL ORDER BY ALL").fetchall()
    assert sih == [("RJ", 2022, 1, 4), ("RJ", 2022, 7, 8), ("SP", 2022, 1, 4), ("SP", 2022, 7, 4)]
    sim = duckdb.sql(f"SELECT uf, year, count(*) FROM read_parquet('{cache}/datasus.sim/**/*.parquet', "
                     "hive_partitioning = true) GROUP BY ALL ORDER BY ALL").fetchall()
    assert sim == [("RJ", 2022, 20), ("SP", 2022, 20)]

    readme = (Path(__file__).resolve().parents[2] / "README.md").read_text()
    query = readme.split("```sql\n", 1)[1].split("```", 1)[0].replace("/dados/cache", str(cache))
    newest = duckdb.sql(f"SELECT uf, year, month FROM ({query})").fetchall()
    assert sorted(newest) == sorted(
        [("RJ", 2022, 1)] * 4 + [("RJ", 2022, 7)] * 4 + [("SP", 2022, 1)] * 4 + [("SP", 2022, 7)] * 4)
    [(rj_july,)] = duckdb.sql(f"SELECT min(admission_date) FROM ({query}) WHERE uf = 'RJ' AND month = 7").fetchall()
    assert rj_july.year == 2021  # the newest snapshot holds the republished file's rows

    import polars as pl
    frame = pl.scan_parquet(f"{cache}/datasus.sim/**/*.parquet", hive_partitioning=True).collect()
    assert frame.height == 40 and {"uf", "year"} <= set(frame.columns)
