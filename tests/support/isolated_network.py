"""Runs a command in a private network and mount namespace where chosen
host names resolve to loopback addresses.

Inside, only the loopback interface exists (brought up here) and /etc/hosts
is a temporary file bound over the real one, so a program that looks up a
public host name reaches a local stand-in server instead and can never
reach the real host. Creating the namespaces needs root (or an unprivileged
user namespace); `unavailable_reason` says why they cannot be made.

Usage from code: `run_isolated(command, {"ftp.datasus.gov.br": "127.0.0.1"})`.
This file is also the entry point that runs inside the namespaces:
`python isolated_network.py HOSTS_FILE -- COMMAND...`.
"""

from __future__ import annotations

import fcntl
import functools
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
from collections.abc import Mapping, Sequence

# The DATASUS hosts the engine knows. The secondary FTP server answers on an
# address of its own, so that a test can serve it a different tree than the
# primary's.
DATASUS_HOSTS = {
    "ftp.datasus.gov.br": "127.0.0.1",
    "datasus.saude.gov.br": "127.0.0.1",
    "ftp2.datasus.gov.br": "127.0.0.2",
}

_UNSHARE = ["unshare", "--net", "--mount", "--"]


@functools.cache
def unavailable_reason() -> str | None:
    """None when the namespaces can be created here, else why not."""
    if shutil.which("unshare") is None or shutil.which("mount") is None:
        return "os comandos unshare e mount (util-linux) não estão instalados"
    probe = subprocess.run([*_UNSHARE, "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return f"não foi possível criar namespaces de rede e de montagem: {probe.stderr.strip()}"
    return None


def resolves_as(hosts: Mapping[str, str]) -> bool:
    """Whether every host of `hosts` resolves to its address here: true only
    inside namespaces made by `run_isolated` with those hosts."""
    try:
        return all(socket.gethostbyname(name) == address for name, address in hosts.items())
    except OSError:
        return False


def run_isolated(
    command: Sequence[str], hosts: Mapping[str, str], **run_options: object
) -> subprocess.CompletedProcess:
    """Runs `command` in fresh namespaces where each host of `hosts` resolves
    to its address; `run_options` go to `subprocess.run`."""
    with tempfile.TemporaryDirectory(prefix="zelnora-hosts-") as folder:
        hosts_file = pathlib.Path(folder) / "hosts"
        lines = ["127.0.0.1 localhost", *(f"{address} {name}" for name, address in hosts.items())]
        hosts_file.write_text("\n".join(lines) + "\n")
        return subprocess.run(
            [*_UNSHARE, sys.executable, os.path.abspath(__file__), str(hosts_file), "--", *command], **run_options
        )


def _bring_up_loopback() -> None:
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        request = struct.pack("16sh22x", b"lo", 0)
        flags = struct.unpack("16sh22x", fcntl.ioctl(probe, siocgifflags, request))[1]
        fcntl.ioctl(probe, siocsifflags, struct.pack("16sh22x", b"lo", flags | iff_up))


def _enter(hosts_file: str, command: list[str]) -> None:
    _bring_up_loopback()
    subprocess.run(["mount", "--bind", hosts_file, "/etc/hosts"], check=True)
    os.execvp(command[0], command)


if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit("uso: isolated_network.py HOSTS_FILE -- COMANDO...")
    _enter(sys.argv[1], sys.argv[3:])
