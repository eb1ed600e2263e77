"""Ctrl-C during a slow download, and the progress line of a download."""

import os
import signal
import subprocess
import sys
import time

import pytest

import datasus_tables as tables
import zelnora

# Waits a second, then sends SIGINT to the given process and prints when.
PRESS_CTRL_C = """
import os, signal, sys, time
time.sleep(1.0)
print(time.monotonic(), flush=True)
os.kill(int(sys.argv[1]), signal.SIGINT)
"""


def open_sockets() -> set[str]:
    sockets = set()
    for descriptor in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{descriptor}")
        except FileNotFoundError:
            continue
        if target.startswith("socket:"):
            sockets.add(target)
    return sockets


def test_ctrl_c_cancels_a_slow_download_and_the_engine_fetches_again(slow_datasus, tmp_path):
    # About five megabytes at 64 kB/s: the download is still running, and its
    # first blocks decoded, when Ctrl-C comes.
    slow_datasus.publish(tables.sim_deaths("SP", 2020, 100_000))
    slow_datasus.publish(tables.sim_deaths("SP", 2022))
    engine = zelnora.Engine(str(tmp_path / "cache"))
    sockets_before = open_sockets()

    # Ctrl-C comes from outside, as from a terminal: a thread of this process
    # could not send it, since the fetch holds the interpreter lock.
    presser = subprocess.Popen(
        [sys.executable, "-c", PRESS_CTRL_C, str(os.getpid())], stdout=subprocess.PIPE, text=True)
    with pytest.raises(KeyboardInterrupt):
        engine.fetch("datasus.sim", "SP", 2020)
    raised_at = time.monotonic()
    interrupted_at = float(presser.communicate()[0])

    assert raised_at - interrupted_at < 0.5
    assert open_sockets() == sockets_before
    assert not any((tmp_path / "cache").rglob("*.parquet"))
    assert engine.fetch("datasus.sim", "SP", 2022).num_rows == 200


def test_progress_shows_one_line_per_download(datasus, capfd):
    datasus.publish(tables.sim_deaths("SP", 2022))

    zelnora.Engine(None, True).fetch("datasus.sim", "SP", 2022)

    err = capfd.readouterr().err
    assert err.endswith("\n") and err.count("\n") == 1
    updates = [update.rstrip() for update in err[:-1].split("\r") if update]
    assert updates[-1].startswith("✓ [Zelnora] DOSP2022.dbc baixado: ")
    assert all(update.startswith("ℹ [Zelnora] Baixando DOSP2022.dbc: ") for update in updates[:-1])
