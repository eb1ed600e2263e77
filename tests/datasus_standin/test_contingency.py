"""The contingency chain seen from Python: a mirror that serves what the
primary server lacks, and the snapshot cache when no server answers."""

import json
import logging

import pyarrow as pa
import pytest

import datasus_tables as tables
import zelnora


def zelnora_log(caplog):
    return [record.getMessage() for record in caplog.records if record.name == "zelnora"]


def test_mirror_serves_a_year_the_primary_lacks(datasus, capfd, caplog, tmp_path):
    published = tables.sim_deaths("SP", 2021)
    datasus.publish(published, on_secondary=True)
    path = published.path
    caplog.set_level(logging.INFO, logger="zelnora")

    wrapper = zelnora.Engine().fetch("datasus.sim", "SP", 2021)

    assert wrapper.num_rows == 200
    assert wrapper.column_names()[:5] == ["record_id", "country_iso3", "jurisdiction_code", "h3_index_res8",
                                          "event_date"]
    attempts = [
        f"ℹ [Zelnora] Tentando espelho de contingência #1/2 para 'datasus.sim': "
        f"https://datasus.saude.gov.br/transferencia-download-de-arquivos{path}",
        f"ℹ [Zelnora] Tentando espelho de contingência #2/2 para 'datasus.sim': ftp://ftp2.datasus.gov.br{path}",
        "✓ [Zelnora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...",
    ]
    # Logged at INFO; written on standard error only when progress is asked.
    assert zelnora_log(caplog) == attempts
    assert all(record.levelno == logging.INFO for record in caplog.records if record.name == "zelnora")
    assert capfd.readouterr().err == ""
    zelnora.Engine(progress=True).fetch("datasus.sim", "SP", 2021)
    assert [line for line in capfd.readouterr().err.splitlines() if "espelho" in line.lower()] == attempts
    wrapper.export_fair_manifest(str(tmp_path / "m.json"))
    manifest = json.loads((tmp_path / "m.json").read_text())
    assert [source["uri"] for source in manifest["sources"]] == [f"ftp://ftp2.datasus.gov.br{path}"]
    assert manifest["pipeline_steps"][0]["operator"] == "mirror_download"


def test_cache_serves_the_last_snapshot_when_the_file_is_gone(datasus, capfd, caplog, tmp_path):
    published = tables.cnes_establishments("MA", 2023, 1)
    datasus.publish(published)
    engine = zelnora.Engine(str(tmp_path / "cache"))

    fresh = engine.fetch("datasus.cnes", "MA", 2023, 1)
    assert fresh.to_polars()["facility_name"].to_list() == tables.CNES_NAMES
    assert fresh.to_polars()["has_emergency_care"].to_list() == [False, True, False]

    datasus.withdraw(published)
    capfd.readouterr()
    caplog.set_level(logging.INFO, logger="zelnora")
    with pytest.warns(zelnora.StaleDataWarning):
        cached = engine.fetch("datasus.cnes", "MA", 2023, 1)

    assert pa.record_batch(cached).equals(pa.record_batch(fresh))
    assert capfd.readouterr().err == ""
    # The line says why no server delivered: here, the file is gone.
    assert zelnora_log(caplog) == [
        "⚠ [Zelnora] Nenhum servidor entregou 'datasus.cnes' (Recurso não encontrado: o servidor não tem o arquivo "
        f"ftp://ftp.datasus.gov.br{published.path} (resposta: 550 No such file or directory.)). Servindo snapshot "
        "local em cache."]
    cached.export_fair_manifest(str(tmp_path / "m.json"))
    original, snapshot = json.loads((tmp_path / "m.json").read_text())["sources"]
    assert original["uri"] == f"ftp://ftp.datasus.gov.br{published.path}"
    assert snapshot["uri"].startswith(f"file://{tmp_path / 'cache'}/datasus.cnes/uf=MA/year=2023/month=1/")

    # Never fetched, and no server has it: not found, not "unavailable".
    with pytest.raises(zelnora.NotFoundError, match="nenhum servidor tem o arquivo STMA2201.dbc"):
        engine.fetch("datasus.cnes", "MA", 2022, 1)
