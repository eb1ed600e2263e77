"""Serves a directory read-only to anonymous users over FTP.

Usage: python pyftpdlib_server.py ROOT [--address A] [--port P]
                                       [--bytes-per-second N]

Binds `--address` (127.0.0.1) on `--port` (0: a free port) and prints the
port on the first line of standard output, so that the caller knows the
server is accepting connections once it has read that line. With
`--bytes-per-second`, every download is throttled to that rate. Runs until
terminated.
"""

import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--bytes-per-second", type=int)
    options = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(options.root)
    attributes = {"authorizer": authorizer}
    if options.bytes_per_second:
        attributes["dtp_handler"] = type("SlowData", (ThrottledDTPHandler,), {"write_limit": options.bytes_per_second})
    handler = type("ReadOnlyHandler", (FTPHandler,), attributes)
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer((options.address, options.port), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
