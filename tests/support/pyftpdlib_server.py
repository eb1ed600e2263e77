"""Serves a directory read-only to anonymous users over FTP on loopback.

Usage: python pyftpdlib_server.py ROOT

Binds a free port and prints it on the first line of standard output, so
that the caller knows the server is accepting connections once it has read
that line. Runs until terminated.
"""

import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main() -> None:
    root = sys.argv[1]
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    handler = type("ReadOnlyHandler", (FTPHandler,), {"authorizer": authorizer})
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
