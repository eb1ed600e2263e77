"""The zelnora command fetching many files into a dataset from the stand-in."""

import subprocess
import sysconfig
from pathlib import Path

import duckdb

import datasus_tables as tables

ZELNORA = Path(sysconfig.get_path("scripts")) / "zelnora"


def zelnora(*arguments):
    return subprocess.run([str(ZELNORA), *arguments], capture_output=True, text=True, timeout=120)


def test_fetch_writes_every_file_and_reports_the_missing_ones(datasus, tmp_path):
    for state in ["SP", "RJ"]:
        for year in [2021, 2022]:
            datasus.publish(tables.sim_deaths(state, year, count=6))

    done = zelnora("fetch", "datasus.sim", "--uf", "SP,rj", "--anos", "2021-2022", "--saida", str(tmp_path),
                   "--paralelo", "2")
    assert done.returncode == 0, done.stderr
    assert "4 partições gravadas e 0 já completas" in done.stderr
    # The README's query.
    counts = duckdb.sql(f"SELECT uf, year, count(*) FROM read_parquet('{tmp_path}/datasus.sim/**/*.parquet', "
                        "hive_partitioning = true) GROUP BY uf, year ORDER BY uf, year").fetchall()
    assert counts == [("RJ", 2021, 6), ("RJ", 2022, 6), ("SP", 2021, 6), ("SP", 2022, 6)]

    # MG is not published: the complete partitions are skipped, MG named.
    missing = zelnora("fetch", "datasus.sim", "--uf", "SP,MG", "--anos", "2022", "--saida", str(tmp_path))
    assert missing.returncode == 1
    assert "MG 2022" in missing.stderr and "SP 2022" not in missing.stderr
    skipped = zelnora("fetch", "datasus.sim", "--uf", "SP,MG", "--anos", "2022", "--saida", str(tmp_path),
                      "--ignorar-ausentes")
    assert skipped.returncode == 0, skipped.stderr
    assert "0 partições gravadas e 1 já completas" in skipped.stderr
    assert "MG 2022" in skipped.stderr
