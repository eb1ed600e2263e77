"""Real FTP servers (pyftpdlib) serving folders read-only to anonymous
users on port 21 of a loopback address, as the DATASUS servers do. Meant to
run inside the namespaces of `isolated_network`, where port 21 and the
DATASUS host names are private to the caller.

Each server is a child process, so that every socket of the calling process
belongs to the client under test."""

from __future__ import annotations

import contextlib
import pathlib
import subprocess
import sys
from collections.abc import Iterable, Iterator

_SERVER = pathlib.Path(__file__).with_name("pyftpdlib_server.py")


@contextlib.contextmanager
def serving(
    root: pathlib.Path,
    address: str = "127.0.0.1",
    bytes_per_second: int | None = None,
    cut_short: Iterable[str] = (),
    connection_log: pathlib.Path | None = None,
) -> Iterator[None]:
    """Serves `root` on `address` port 21 while the block runs; with
    `bytes_per_second`, every download is throttled to that rate. Downloads
    of the server paths in `cut_short` end halfway yet are reported complete,
    and each is told on standard error as "transferência cortada: PATH".
    With `connection_log`, each connection the server accepts appends a line
    to that file."""
    command = [sys.executable, "-u", str(_SERVER), str(root), "--address", address, "--port", "21"]
    if bytes_per_second is not None:
        command += ["--bytes-per-second", str(bytes_per_second)]
    for path in cut_short:
        command += ["--cut-short", path]
    if connection_log is not None:
        command += ["--connection-log", str(connection_log)]
    server = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    try:
        if not server.stdout.readline():
            raise RuntimeError(f"o servidor FTP de {address} não iniciou")
        yield
    finally:
        server.terminate()
        server.wait()
        server.stdout.close()


def place(root: pathlib.Path, remote_path: str, content: bytes) -> pathlib.Path:
    """Writes `content` under `root` at the server path `remote_path`."""
    target = root / remote_path.lstrip("/")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(content)
    return target
