"""Many files at once: every month of a monthly source, fetch_many into one
result or into a Hive-partitioned dataset, missing files, and a fetch that
leaves the interpreter to other threads."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
import warnings

import pyarrow as pa
import pyarrow.dataset as ds
import pytest

import datasus_tables as tables
import zelnora

# The newest year the SIH catalog entry covers: its last months may be unpublished.
SIH_LATEST_YEAR = 2024


def publish_sih_months(datasus, year, months, state="SP"):
    for month in months:
        datasus.publish(tables.sih_admissions(state, year, month))


def admission_months(wrapper):
    return [date.month for date in pa.record_batch(wrapper).column("admission_date").to_pylist()]


def test_monthly_source_without_month_returns_every_month_in_order(datasus, tmp_path):
    publish_sih_months(datasus, 2022, range(1, 13))

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        wrapper = zelnora.Engine().hospital_morbidity.fetch("SP", 2022)

    rows_per_month = len(tables.SIH_DIAGNOSES)
    assert admission_months(wrapper) == [month for month in range(1, 13) for _ in range(rows_per_month)]
    wrapper.export_fair_manifest(str(tmp_path / "manifest.json"))
    manifest = json.loads((tmp_path / "manifest.json").read_text())
    assert [source["uri"].rsplit("/", 1)[1] for source in manifest["sources"]] == [
        f"RDSP22{month:02d}.dbc" for month in range(1, 13)]


@pytest.mark.parametrize("year, published, returned, unpublished, absent", [
    # The newest year: months after the last one out are left out, with a warning.
    (SIH_LATEST_YEAR, range(1, 11), range(1, 11), ["SP 2024-11", "SP 2024-12"], []),
    # A hole is no unpublished month, whatever the year.
    (SIH_LATEST_YEAR, [1, 2, 4, 5], None, ["SP 2024-06", "SP 2024-12"], ["SP 2024-03"]),
    (2022, [m for m in range(1, 13) if m != 6], None, [], ["SP 2022-06"]),
    (2022, range(1, 11), None, [], ["SP 2022-11", "SP 2022-12"]),
])
def test_missing_months(datasus, year, published, returned, unpublished, absent):
    publish_sih_months(datasus, year, published)

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if absent:
            with pytest.raises(zelnora.NotFoundError) as raised:
                zelnora.Engine().fetch("datasus.sih", "SP", year)
            for label in absent:
                assert label in str(raised.value)
        else:
            wrapper = zelnora.Engine().fetch("datasus.sih", "SP", year)
            assert sorted(set(admission_months(wrapper))) == list(returned)

    said = " ".join(str(w.message) for w in caught if issubclass(w.category, zelnora.MissingFilesWarning))
    for label in unpublished:
        assert label.split()[1] in said
    if not unpublished:
        assert said == ""


def test_fetch_many_labels_every_row_with_its_file(datasus):
    for state in ["SP", "RJ"]:
        for year in [2021, 2022]:
            datasus.publish(tables.sim_deaths(state, year, count=7 if state == "RJ" else 5))

    wrapper = zelnora.Engine().fetch_many("datasus.sim", ["sp", "RJ"], range(2021, 2023), parallel=3)

    batch = pa.record_batch(wrapper)
    files = list(zip(batch.column("file_jurisdiction").to_pylist(), batch.column("file_year").to_pylist()))
    assert files == [("SP", 2021)] * 5 + [("SP", 2022)] * 5 + [("RJ", 2021)] * 7 + [("RJ", 2022)] * 7
    assert batch.column("file_month").null_count == batch.num_rows
    assert batch.schema.field("record_id").type == pa.string()


# The call's own switch, or, left out, the engine's.
@pytest.mark.parametrize("engine_progress, call_progress, shown_line", [
    (True, {"progress": True}, True),
    (True, {}, True),
    (False, {"progress": True}, True),
    (True, {"progress": False}, False),
])
def test_fetch_many_shows_one_progress_line(datasus, capfd, engine_progress, call_progress, shown_line):
    for state in ["SP", "RJ", "MG"]:
        datasus.publish(tables.sim_deaths(state, 2022))

    zelnora.Engine(progress=engine_progress).fetch_many("datasus.sim", ["SP", "RJ", "MG"], 2022, **call_progress)

    shown = capfd.readouterr().err
    if shown_line:
        assert "Baixando" not in shown
        assert shown.rstrip().rsplit("\r", 1)[-1].startswith("ℹ [Zelnora] datasus.sim: 3 de 3 arquivos, ")
    else:
        assert "arquivos, " not in shown


def test_fetch_many_finishes_the_other_files_and_names_every_missing_one(datasus):
    datasus.publish(tables.sim_deaths("SP", 2021, count=6))
    datasus.publish(tables.sim_deaths("SP", 2022, count=7))
    engine = zelnora.Engine()

    with pytest.raises(zelnora.NotFoundError) as raised:
        engine.fetch_many("datasus.sim", ["RJ", "SP"], [2021, 2022], parallel=1)
    assert "RJ 2021" in str(raised.value) and "RJ 2022" in str(raised.value)
    assert "SP 20" not in str(raised.value)

    with pytest.warns(zelnora.MissingFilesWarning, match="RJ 2021, RJ 2022"):
        wrapper = engine.fetch_many("datasus.sim", ["RJ", "SP"], [2021, 2022], on_missing="skip")
    assert pa.record_batch(wrapper).column("file_year").to_pylist() == [2021] * 6 + [2022] * 7


def read_dataset(path):
    return ds.dataset(path, format="parquet", partitioning="hive").to_table()


def test_fetch_many_writes_a_hive_dataset_and_resumes_where_it_stopped(datasus, tmp_path):
    publish_sih_months(datasus, 2022, [1, 2])
    publish_sih_months(datasus, 2022, [1], state="RJ")
    output = tmp_path / "dados"
    engine = zelnora.Engine()

    # RJ February is missing: the run ends in an error, what it wrote stays.
    with pytest.raises(zelnora.NotFoundError, match="RJ 2022-02"):
        engine.fetch_many("datasus.sih", ["SP", "RJ"], 2022, months=[1, 2], output=str(output))
    dataset = output / "datasus.sih"
    complete = sorted(str(p.parent.relative_to(dataset)) for p in dataset.rglob("_manifest.json"))
    assert complete == ["uf=RJ/year=2022/month=01", "uf=SP/year=2022/month=01", "uf=SP/year=2022/month=02"]
    manifest = json.loads((dataset / "uf=SP/year=2022/month=02/_manifest.json").read_text())
    assert manifest["sources"][0]["uri"].endswith("/RDSP2202.dbc")

    # Once published, the second run fetches only what is missing: the
    # files already written are no longer on the server.
    for month in [1, 2]:
        datasus.withdraw(tables.sih_admissions("SP", 2022, month))
    datasus.publish(tables.sih_admissions("RJ", 2022, 2))
    summary = engine.fetch_many("datasus.sih", ["SP", "RJ"], [2022], months=[1, 2], output=str(output))
    assert summary["written"] == ["uf=RJ/year=2022/month=02"]
    assert sorted(summary["skipped"]) == complete
    assert summary["missing"] == []

    table = read_dataset(dataset)
    assert table.num_rows == 4 * len(tables.SIH_DIAGNOSES)
    assert sorted(set(zip(table.column("uf").to_pylist(), table.column("month").to_pylist()))) == [
        ("RJ", 1), ("RJ", 2), ("SP", 1), ("SP", 2)]
    assert not list(output.glob(".zelnora-parcial/*"))


def test_other_python_threads_run_during_a_fetch(slow_datasus):
    # A valid file, since decoding starts while it arrives: at 64 kB/s its
    # download takes far longer than the second before the interruption.
    slow_datasus.publish(tables.sim_deaths("SP", 2020, 100_000))
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    def interrupt_soon():
        time.sleep(1.0)
        stop.set()
        os.kill(os.getpid(), signal.SIGINT)

    ticker = threading.Thread(target=tick)
    ticker.start()
    threading.Thread(target=interrupt_soon).start()
    with pytest.raises(KeyboardInterrupt):
        zelnora.Engine().fetch("datasus.sim", "SP", 2020)
    ticker.join()
    # A thread that runs ticks about every 10 ms; one that waits for the
    # interpreter lock gets none until the fetch returns.
    assert len(ticks) >= 40


# Waits, then sends SIGINT to the given process and prints when.
PRESS_CTRL_C = """
import os, signal, sys, time
time.sleep(1.0)
print(time.monotonic(), flush=True)
os.kill(int(sys.argv[1]), signal.SIGINT)
"""


def test_ctrl_c_cancels_every_parallel_download_and_leaves_no_partition(slow_datasus, tmp_path):
    # Valid files, since decoding starts while they arrive; one generated
    # year serves under every state.
    deaths = tables.sim_deaths("SP", 2020, 100_000).content
    for state in ["SP", "RJ", "MG"]:
        slow_datasus.publish(tables.PublishedFile(tables.sim_deaths(state, 2020, 5).path, deaths))
    output = tmp_path / "dados"

    presser = subprocess.Popen(
        [sys.executable, "-c", PRESS_CTRL_C, str(os.getpid())], stdout=subprocess.PIPE, text=True)
    with pytest.raises(KeyboardInterrupt):
        zelnora.Engine().fetch_many("datasus.sim", ["SP", "RJ", "MG"], 2020, parallel=3, output=str(output))
    raised_at = time.monotonic()
    interrupted_at = float(presser.communicate()[0])

    assert raised_at - interrupted_at < 0.5
    assert not list(output.rglob("*.parquet"))


def test_a_full_disk_ends_the_run_with_no_partial_partition(datasus, tmp_path):
    for state in ["SP", "RJ", "MG"]:
        datasus.publish(tables.sim_deaths(state, 2022, count=3000))
    output = tmp_path / "cheio"
    output.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(output)], check=True)
    try:
        with pytest.raises(zelnora.IoError, match=r"não foi possível gravar a partição 'uf=\w\w/year=2022'"):
            zelnora.Engine().fetch_many("datasus.sim", ["SP", "RJ", "MG"], 2022, parallel=1, output=str(output))
        # What was written is whole: every partition holds its data and its
        # manifest, and nothing half-written is left anywhere.
        partitions = [path.parent for path in output.rglob("part-0.parquet")]
        assert all((partition / "_manifest.json").is_file() for partition in partitions)
        assert all(partition.parent.parent.name == "datasus.sim" for partition in partitions)
        assert len(partitions) < 3
        assert not [path for path in (output / ".zelnora-parcial").rglob("*") if path.is_file()]
    finally:
        subprocess.run(["umount", "-l", str(output)], check=True)
