"""Serves a directory read-only to anonymous users over FTP.

Usage: python pyftpdlib_server.py ROOT [--address A] [--port P]
                                       [--bytes-per-second N]
                                       [--cut-short PATH ...]

Binds `--address` (127.0.0.1) on `--port` (0: a free port) and prints the
port on the first line of standard output, so that the caller knows the
server is accepting connections once it has read that line. With
`--bytes-per-second`, every download is throttled to that rate. With
`--cut-short`, every download of the file at that server path (for example
/dados/a.dbc) ends after half of its bytes, reported as complete (226) while
SIZE announces the whole file, as a faulty server or link does; each such
transfer is told on standard error as "transferência cortada: PATH". With
`--connection-log FILE`, every accepted connection appends a line to FILE.
Runs until terminated.
"""

import argparse
import io
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def cutting_short(paths: frozenset[str]) -> type[AbstractedFS]:
    """A file system whose files at `paths` read as their first half."""

    class CuttingShort(AbstractedFS):
        def open(self, filename, mode):
            handle = super().open(filename, mode)
            path = self.fs2ftp(filename)
            if path not in paths:
                return handle
            with handle:
                content = handle.read()
            # Without a usable file descriptor the server cannot use
            # sendfile(), so it sends what this object reads.
            half = io.BytesIO(content[: len(content) // 2])
            half.name = filename
            print(f"transferência cortada: {path}", file=sys.stderr, flush=True)
            return half

    return CuttingShort


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--bytes-per-second", type=int)
    parser.add_argument("--cut-short", action="append", default=[])
    parser.add_argument("--connection-log")
    options = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(options.root)
    attributes = {"authorizer": authorizer}
    if options.bytes_per_second:
        attributes["dtp_handler"] = type("SlowData", (ThrottledDTPHandler,), {"write_limit": options.bytes_per_second})
    if options.cut_short:
        attributes["abstracted_fs"] = cutting_short(frozenset(options.cut_short))
    if options.connection_log:
        log_path = options.connection_log

        def on_connect(self):
            with open(log_path, "a", encoding="utf-8") as log:
                log.write(f"conexão de {self.remote_ip}:{self.remote_port}\n")

        attributes["on_connect"] = on_connect
    handler = type("ReadOnlyHandler", (FTPHandler,), attributes)
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer((options.address, options.port), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
