"""Fetches read as a stream of batches while the file downloads, and a
fetch's result held as the batches it was decoded in."""

import duckdb
import polars as pl
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

import datasus_tables as tables
import zelnora

# More deaths than one batch holds (64 Ki rows).
DEATHS = 70_000


def test_stream_hands_the_fetch_to_pyarrow_polars_duckdb_and_parquet(datasus, tmp_path):
    datasus.publish(tables.sim_deaths("SP", 2022, DEATHS))
    engine = zelnora.Engine()
    wrapper = engine.fetch("datasus.sim", "SP", 2022)
    assert wrapper.num_rows == DEATHS
    whole = pa.record_batch(wrapper)
    assert pa.table(wrapper).equals(pa.Table.from_batches([whole]))

    reader = pa.RecordBatchReader.from_stream(engine.stream("datasus.sim", "SP", 2022))
    batches = list(reader)
    assert [batch.num_rows for batch in batches] == [65_536, DEATHS - 65_536]
    assert pa.Table.from_batches(batches).equals(pa.Table.from_batches([whole]))
    assert [batch.column("record_id")[0].as_py() for batch in batches] == [
        whole.column("record_id")[0].as_py(), whole.column("record_id")[65_536].as_py()]

    frame = pl.DataFrame(engine.stream("datasus.sim", "SP", 2022))
    assert frame.equals(pl.DataFrame(wrapper))

    deaths = engine.stream("datasus.sim", "SP", 2022)
    counted = duckdb.sql("SELECT count(*), count(DISTINCT record_id) FROM deaths").fetchall()
    assert counted == [(DEATHS, DEATHS)]

    path = tmp_path / "DOSP2022.parquet"
    streamed = pa.RecordBatchReader.from_stream(engine.stream("datasus.sim", "SP", 2022))
    with pq.ParquetWriter(path, streamed.schema) as writer:
        for batch in streamed:
            writer.write_batch(batch)
    assert pq.read_table(path).equals(pa.Table.from_batches([whole]))


def test_stream_is_read_once_and_tells_its_failures(datasus):
    datasus.publish(tables.sim_deaths("SP", 2022))
    engine = zelnora.Engine()
    stream = engine.stream("datasus.sim", "SP", 2022)
    assert pa.RecordBatchReader.from_stream(stream).read_all().num_rows == 200
    with pytest.raises(ValueError, match="Este stream já foi lido"):
        stream.__arrow_c_stream__()

    with pytest.raises(ValueError, match="Fonte 'datasus.nada' não registrada"):
        engine.stream("datasus.nada", "SP", 2022)

    # No file for RJ: the failure of the fetch reaches the reader.
    missing = pa.RecordBatchReader.from_stream(engine.stream("datasus.sim", "RJ", 2022))
    with pytest.raises(ValueError, match="DORJ2022.dbc"):
        missing.read_all()


def test_stream_with_csap_enrichment_widens_every_batch(datasus):
    datasus.publish(tables.sih_admissions("SP", 2022, 1))
    engine = zelnora.Engine()
    fetched = pa.table(engine.fetch("datasus.sih", "SP", 2022, 1, enrich_csap=True))
    streamed = pa.RecordBatchReader.from_stream(engine.stream("datasus.sih", "SP", 2022, 1, enrich_csap=True))
    assert "is_csap" in streamed.schema.names
    assert streamed.read_all().equals(fetched)


def test_stream_cut_short_on_every_attempt_hands_each_row_once_then_fails(datasus_cutting_short, capfd):
    published = tables.sim_deaths("SP", 2020, 3 * 65_536)
    standin = datasus_cutting_short(published.path)
    standin.publish(published)

    reader = pa.RecordBatchReader.from_stream(zelnora.Engine().stream("datasus.sim", "SP", 2020))
    ids = []
    with pytest.raises(ValueError, match="Transferência FTP incompleta"):
        for batch in reader:
            ids += batch.column("record_id").to_pylist()
    # Half the file holds a batch; every retry decodes it again and hands
    # on nothing twice.
    assert 65_536 <= len(ids) < 3 * 65_536
    assert len(set(ids)) == len(ids)
    assert capfd.readouterr().err.count(f"transferência cortada: {published.path}\n") == 4
