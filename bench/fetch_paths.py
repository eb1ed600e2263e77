"""End-to-end benchmark of fetches from a stand-in DATASUS, side by side in
one run with the path users take without zelnora.

Usage: python bench/fetch_paths.py [--deaths 700000] [--build build/dev]

Serves a generated SIM year (DOSP2022.dbc, `--deaths` deaths) from a local
pyftpdlib server at the real DATASUS path, inside the private namespaces of
tests/support/isolated_network.py (as the stand-in tests do), and reports:

- the end-to-end fetch (Engine().fetch, then pyarrow.table) against the
  users' path: Python's ftplib download, the reference .dbc converter of
  bench/ (bin `reference_dbc_to_dbf`, bit-at-a-time, standing in for the C
  converters) and dbfread rows into a pyarrow table;
- zelnora-convert of the local .dbc to Parquet against the same path on
  the local file (converter, dbfread, pyarrow.parquet);
- the peak resident memory of a fetch in a fresh interpreter, minus that
  of the interpreter with pyarrow and zelnora imported, beside the size of
  the Arrow result; the same for Engine.stream written to Parquet, for the
  year and for a year three times larger;
- on a server throttled to 5 MB/s, the time from the server's last byte to
  the fetch's result.

Each measurement runs in a fresh interpreter; times are the best of
`--rounds`.
"""

from __future__ import annotations

import argparse
import ftplib
import json
import pathlib
import resource
import subprocess
import sys
import sysconfig
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))

import datasus_tables as tables  # noqa: E402
from isolated_network import DATASUS_HOSTS, resolves_as, run_isolated  # noqa: E402

SERVER = ROOT / "tests" / "support" / "pyftpdlib_server.py"
CONVERT = pathlib.Path(sysconfig.get_path("scripts")) / "zelnora-convert"
SIM_PATH = "/dissemin/publicos/SIM/CID10/DORES/DOSP2022.dbc"


def peak_mib() -> float:
    # The high-water mark of this process's own memory: getrusage's would
    # count what the parent held when it forked this interpreter.
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    raise RuntimeError("VmHWM ausente de /proc/self/status")


# Measurements, each run alone in a fresh interpreter ----------------------

def import_pyarrow_fully():
    """pyarrow, and pandas where it is installed: pyarrow.table imports it
    on first use, which is the interpreter's cost, not the fetch's."""
    import pyarrow

    try:
        import pandas  # noqa: F401
    except ImportError:
        pass
    return pyarrow


def measure_fetch(_: argparse.Namespace) -> dict:
    pa = import_pyarrow_fully()
    import zelnora

    base = peak_mib()
    started = time.perf_counter()
    table = pa.table(zelnora.Engine().fetch("datasus.sim", "SP", 2022))
    seconds = time.perf_counter() - started
    return {"seconds": seconds, "rss_mib": peak_mib() - base, "arrow_mib": table.nbytes / 2**20,
            "rows": table.num_rows}


def measure_stream(options: argparse.Namespace) -> dict:
    pa = import_pyarrow_fully()
    import pyarrow.parquet as pq
    import zelnora

    base = peak_mib()
    started = time.perf_counter()
    reader = pa.RecordBatchReader.from_stream(zelnora.Engine().stream("datasus.sim", "SP", options.year))
    rows = 0
    with pq.ParquetWriter(options.output, reader.schema) as writer:
        for batch in reader:
            writer.write_batch(batch)
            rows += batch.num_rows
    return {"seconds": time.perf_counter() - started, "rss_mib": peak_mib() - base, "rows": rows}


def read_with_dbfread(dbf: pathlib.Path):
    import dbfread
    import pyarrow as pa

    table = dbfread.DBF(str(dbf), encoding="latin-1", load=False)
    columns = {name: [] for name in table.field_names}
    for record in table:
        for name, value in record.items():
            columns[name].append(value)
    return pa.table(columns)


def measure_users_path(options: argparse.Namespace) -> dict:
    started = time.perf_counter()
    folder = pathlib.Path(options.output)
    dbc = folder / "DOSP2022.dbc"
    with ftplib.FTP("ftp.datasus.gov.br") as ftp, dbc.open("wb") as file:
        ftp.login()
        ftp.retrbinary(f"RETR {SIM_PATH}", file.write)
    dbf = folder / "DOSP2022.dbf"
    subprocess.run([options.converter, str(dbc), str(dbf)], check=True)
    table = read_with_dbfread(dbf)
    return {"seconds": time.perf_counter() - started, "rows": table.num_rows}


def measure_convert(options: argparse.Namespace) -> dict:
    started = time.perf_counter()
    subprocess.run([str(CONVERT), options.input, "-o", options.output], check=True)
    seconds = time.perf_counter() - started
    # The command is this interpreter's only child; a small interpreter
    # forked it, so its high-water mark is the command's own.
    return {"seconds": seconds, "rss_mib": resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024}


def measure_convert_path(options: argparse.Namespace) -> dict:
    import pyarrow.parquet as pq

    started = time.perf_counter()
    dbf = pathlib.Path(options.output).with_suffix(".dbf")
    subprocess.run([options.converter, options.input, str(dbf)], check=True)
    pq.write_table(read_with_dbfread(dbf), options.output)
    return {"seconds": time.perf_counter() - started}


def measure_after_last_byte(_: argparse.Namespace) -> dict:
    import pyarrow as pa
    import zelnora

    engine = zelnora.Engine()
    started = time.monotonic()
    table = pa.table(engine.fetch("datasus.sim", "SP", 2022))
    return {"started": started, "ready": time.monotonic(), "rows": table.num_rows}


MEASUREMENTS = {
    "fetch": measure_fetch,
    "stream": measure_stream,
    "users_path": measure_users_path,
    "convert": measure_convert,
    "convert_path": measure_convert_path,
    "after_last_byte": measure_after_last_byte,
}


# Orchestration, inside the namespaces ---------------------------------------

def run_measure(name: str, *arguments: str) -> dict:
    result = subprocess.run([sys.executable, __file__, "--measure", name, *arguments], capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{name} falhou:\n{result.stderr}")
    return json.loads(result.stdout.splitlines()[-1])


def best(rounds: int, name: str, *arguments: str) -> dict:
    results = [run_measure(name, *arguments) for _ in range(rounds)]
    return min(results, key=lambda result: result["seconds"])


class Server:
    """The stand-in DATASUS primary server, on port 21 of 127.0.0.1."""

    def __init__(self, root: pathlib.Path, bytes_per_second: int | None = None):
        command = [sys.executable, "-u", str(SERVER), str(root), "--port", "21", "--report-sent"]
        if bytes_per_second:
            command += ["--bytes-per-second", str(bytes_per_second)]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.process.stdout.readline()

    def stop(self) -> str:
        self.process.terminate()
        _, errors = self.process.communicate()
        return errors


def publish(root: pathlib.Path, path: str, content: bytes) -> pathlib.Path:
    target = root / path.lstrip("/")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(content)
    return target


def orchestrate(options: argparse.Namespace) -> None:
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        tree = folder / "ftp"
        published = tables.sim_deaths("SP", 2022, options.deaths)
        dbc = publish(tree, SIM_PATH, published.content)
        larger = tables.sim_deaths("SP", 2021, 3 * options.deaths)
        publish(tree, SIM_PATH.replace("2022", "2021"), larger.content)
        print(f"DOSP2022.dbc: {options.deaths} óbitos, {dbc.stat().st_size / 2**20:.1f} MiB; "
              f"DOSP2021.dbc: {3 * options.deaths} óbitos, {len(larger.content) / 2**20:.1f} MiB")

        server = Server(tree)
        try:
            fetched = best(options.rounds, "fetch")
            users = best(1, "users_path", "--output", str(folder), "--converter", options.converter)
            streams = [run_measure("stream", "--year", str(year), "--output", str(folder / f"s{year}.parquet"))
                       for year in (2022, 2021)]
        finally:
            server.stop()
        converted = best(options.rounds, "convert", "--input", str(dbc), "--output", str(folder / "c.parquet"))
        converted_larger = run_measure("convert", "--input", str(tree / SIM_PATH.replace("2022", "2021").lstrip("/")),
                                       "--output", str(folder / "c2021.parquet"))
        converted_path = best(1, "convert_path", "--input", str(dbc), "--output", str(folder / "p.parquet"),
                              "--converter", options.converter)

        throttled = Server(tree, bytes_per_second=5 * 1000 * 1000)
        try:
            after = run_measure("after_last_byte")
        finally:
            report = throttled.stop()
        sent = [float(line.split()[-1]) for line in report.splitlines() if line.startswith("enviado: ") and
                line.split()[1] == SIM_PATH]

    print(f"fetch ponta a ponta: {fetched['seconds']:.2f} s; caminho ftplib + conversor de referência + dbfread: "
          f"{users['seconds']:.2f} s ({users['seconds'] / fetched['seconds']:.1f}x)")
    print(f"zelnora-convert: {converted['seconds']:.2f} s; conversor de referência + dbfread + parquet: "
          f"{converted_path['seconds']:.2f} s ({converted_path['seconds'] / converted['seconds']:.1f}x)")
    print(f"memória de zelnora-convert (processo inteiro): {converted['rss_mib']:.0f} MiB com {options.deaths} "
          f"óbitos, {converted_larger['rss_mib']:.0f} MiB com {3 * options.deaths}")
    print(f"memória do fetch: pico {fetched['rss_mib']:.0f} MiB acima do interpretador; resultado Arrow "
          f"{fetched['arrow_mib']:.0f} MiB ({fetched['rss_mib'] / fetched['arrow_mib']:.2f}x)")
    for year, streamed in zip((2022, 2021), streams):
        print(f"Engine.stream -> Parquet ({streamed['rows']} linhas): pico {streamed['rss_mib']:.0f} MiB acima do "
              f"interpretador, {streamed['seconds']:.2f} s")
    if sent:
        print(f"servidor a 5 MB/s: resultado pronto {after['ready'] - sent[-1]:.3f} s após o último byte "
              f"(busca de {after['ready'] - after['started']:.2f} s)")


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--deaths", type=int, default=700_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default=str(ROOT / "build" / "dev"))
    parser.add_argument("--measure")
    parser.add_argument("--year", type=int, default=2022)
    parser.add_argument("--input")
    parser.add_argument("--output")
    parser.add_argument("--converter")
    options = parser.parse_args()
    if options.measure:
        print(json.dumps(MEASUREMENTS[options.measure](options)))
        return
    options.converter = options.converter or str(pathlib.Path(options.build) / "bench" / "reference_dbc_to_dbf")
    if not resolves_as(DATASUS_HOSTS):
        sys.exit(run_isolated([sys.executable, __file__, *sys.argv[1:]], DATASUS_HOSTS).returncode)
    orchestrate(options)


if __name__ == "__main__":
    main()
