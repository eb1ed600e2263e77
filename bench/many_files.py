"""Many files at once against a stand-in DATASUS that throttles every
connection: fetch_many with parallel=1 against parallel=4 over the 27 UFs'
SIM files (into a Hive dataset, so that memory holds only the files in
flight), and how often a Python thread that ticks every 10 ms gets to run
during a fetch.

Runs itself inside the private network and mount namespaces of
tests/support/isolated_network.py (as the stand-in tests do), where the
DATASUS host names resolve to local FTP servers.

Usage: python bench/many_files.py [--deaths N] [--rate BYTES_PER_SECOND] [--files N]
"""
import argparse
import os
import pathlib
import resource
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))

import isolated_network  # noqa: E402

STATES = ["AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
          "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"]


def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def timed_run(engine, states, parallel, output):
    start = time.perf_counter()
    summary = engine.fetch_many("datasus.sim", states, 2022, parallel=parallel, output=str(output))
    elapsed = time.perf_counter() - start
    assert len(summary["written"]) == len(states), summary
    return elapsed


def ticks_during(action):
    ticks = 0
    stop = threading.Event()

    def tick():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1
            time.sleep(0.01)

    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.perf_counter()
    action()
    elapsed = time.perf_counter() - start
    stop.set()
    ticker.join()
    return ticks, elapsed


def bench(arguments):
    import datasus_tables as tables
    import standin_ftp
    import zelnora

    states = STATES[: arguments.files]
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        primary = folder / "primary"
        # One year of deaths, served under every state's name: the files
        # differ only in where they are.
        content = tables.sim_deaths("SP", 2022, count=arguments.deaths).content
        for state in states:
            standin_ftp.place(primary, tables.sim_deaths(state, 2022, count=1).path, content)
        size = len(content)
        (folder / "secondary").mkdir()
        print(f"{len(states)} arquivos SIM de {arguments.deaths} óbitos, {size / 1e6:.2f} MB cada; "
              f"servidor limitado a {arguments.rate / 1e6:.2f} MB/s por conexão")
        hosts = isolated_network.DATASUS_HOSTS
        with standin_ftp.serving(primary, hosts["ftp.datasus.gov.br"], arguments.rate), \
                standin_ftp.serving(folder / "secondary", hosts["ftp2.datasus.gov.br"], arguments.rate):
            engine = zelnora.Engine()
            serial = timed_run(engine, states, 1, folder / "p1")
            rss_serial = peak_rss_mb()
            parallel = timed_run(engine, states, 4, folder / "p4")
            rss_parallel = peak_rss_mb()
            print(f"parallel=1: {serial:.2f} s (pico de memória {rss_serial:.0f} MB)")
            print(f"parallel=4: {parallel:.2f} s (pico de memória {rss_parallel:.0f} MB)")
            print(f"aceleração: {serial / parallel:.2f}x (meta: 3,5x)")

            ticks, elapsed = ticks_during(
                lambda: engine.fetch_many("datasus.sim", states[:2], 2022, parallel=1))
            expected = elapsed / 0.01
            print(f"thread Python durante {elapsed:.2f} s de busca: {ticks} de ~{expected:.0f} ticks "
                  f"({100 * ticks / expected:.0f}%, meta: 80%)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deaths", type=int, default=60000)
    parser.add_argument("--rate", type=int, default=1_000_000)
    parser.add_argument("--files", type=int, default=27)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.inside:
        bench(arguments)
        return
    reason = isolated_network.unavailable_reason()
    if reason is not None:
        sys.exit(f"sem namespaces isolados: {reason}")
    command = [sys.executable, __file__, "--inside", "--deaths", str(arguments.deaths), "--rate", str(arguments.rate),
               "--files", str(arguments.files)]
    environment = dict(os.environ, PYTHONPATH=str(ROOT / "tests" / "support"))
    result = isolated_network.run_isolated(command, isolated_network.DATASUS_HOSTS, env=environment)
    sys.exit(result.returncode)


if __name__ == "__main__":
    main()
