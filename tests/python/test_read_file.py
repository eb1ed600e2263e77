"""Local `.dbc` and `.dbf` files read from Python: the publisher's table, or
a source's canonical batches as if the file had been downloaded."""

import hashlib
import json
import pathlib
import subprocess
import sysconfig

import pyarrow as pa
import pyarrow.parquet as pq
import pytest

import datasus_tables as tables
from dbase_files import dbf_bytes, declaring

import zelnora

CONVERT = pathlib.Path(sysconfig.get_path("scripts")) / "zelnora-convert"


@pytest.fixture
def deaths(tmp_path):
    """A SIM year longer than one batch."""
    dbc = tmp_path / "DOSP2022.dbc"
    dbc.write_bytes(tables.sim_deaths("SP", 2022, 70_000).content)
    return dbc


def converted(path: pathlib.Path, folder: pathlib.Path) -> pa.Table:
    output = folder / (path.stem + "_converted.parquet")
    subprocess.run([str(CONVERT), str(path), "-o", str(output)], check=True)
    return pq.read_table(output)


def test_read_file_gives_the_table_zelnora_convert_writes(deaths, shared_data, tmp_path):
    wrapper = zelnora.read_file(str(deaths))
    assert wrapper.num_rows == 70_000
    assert pa.table(wrapper).equals(converted(deaths, tmp_path))
    assert wrapper.column_names()[:3] == ["NUMERODO", "TIPOBITO", "DTOBITO"]
    with pytest.raises(ValueError, match="Nenhum manifesto FAIR"):
        wrapper.export_fair_manifest(str(tmp_path / "m.json"))

    paisnet = zelnora.read_file(str(shared_data / "PAISNET.DBF"))
    assert pa.table(paisnet).equals(converted(shared_data / "PAISNET.DBF", tmp_path))


def test_engine_read_file_maps_like_a_download(deaths, tmp_path):
    engine = zelnora.Engine()
    wrapper = engine.read_file(str(deaths), "datasus.sim")
    batch = pa.record_batch(wrapper)
    assert batch.num_rows == 70_000
    raw = zelnora.read_file(str(deaths))
    assert batch.column("record_id").to_pylist() == pa.table(raw).column("NUMERODO").to_pylist()

    manifest_path = tmp_path / "manifest.json"
    wrapper.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text())
    assert manifest["sources"][0]["uri"] == deaths.resolve().as_uri()
    assert manifest["sources"][0]["sha256_raw_payload"] == hashlib.sha256(deaths.read_bytes()).hexdigest()
    assert [step["operator"] for step in manifest["pipeline_steps"]] == [
        "local_file", "dbc_decompress", "dbf_decode", "canonical_mapping"]
    assert manifest["request"]["source_id"] == "datasus.sim"


@pytest.mark.parametrize("name, content, message", [
    ("FALTA.dbc", None, "não foi possível abrir"),
    ("TABELA.csv", b"a,b\n", "deve ter a extensão .dbc ou .dbf"),
    ("CURTO.dbc", b"\x03\x00", "Arquivo .dbc inválido ou truncado: possui apenas 2 bytes"),
    ("TRUNCADO.dbf", declaring(dbf_bytes(tables.SIM_FIELDS, tables.SIM_FIRST_ROWS), 9), "Tabela DBF truncada"),
])
def test_read_file_keeps_the_errors_of_the_decoders(tmp_path, name, content, message):
    path = tmp_path / name
    if content is not None:
        path.write_bytes(content)
    for read in (lambda: zelnora.read_file(str(path)), lambda: zelnora.Engine().read_file(str(path), "datasus.sim")):
        with pytest.raises(ValueError, match=message):
            read()
