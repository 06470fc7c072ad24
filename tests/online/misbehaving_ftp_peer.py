#!/usr/bin/python3
"""An FTP server on 127.0.0.1 that misbehaves on purpose, for the download's failure cases.

Serves ROOT read-only to one account. What it does wrong depends on the file's name:

  more*     SIZE announces 100 bytes fewer than the file has (more bytes arrive than announced)
  fewer*    SIZE announces 100 bytes more than the file has (the transfer ends early)
  nosize*   SIZE is not supported (502)
  drop*     sends a few kilobytes, then drops the data and the control connection
  stall*    sends a few kilobytes, then falls silent with both connections open
  drip*     sends one byte every 0.2 s (also the file that --drip names): never silent, never done

Other files are served as they are. Prints "ftp 127.0.0.1 PORT", then "ready", and runs until
SIGTERM.
"""

import argparse
import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

BLOCK = 1000


class Misbehaving:
    """A file whose reads go wrong after a few blocks, as its name says."""

    def __init__(self, file, handler, kind):
        self._file = file
        self._handler = handler
        self._kind = kind
        self._reads = 0

    def __getattr__(self, name):
        return getattr(self._file, name)

    def read(self, size=-1):
        if self._kind == "drip":
            # The whole server waits meanwhile; it serves one client at a time anyway.
            time.sleep(0.2)
            return self._file.read(1)
        self._reads += 1
        if self._reads == 4:
            if self._kind == "drop":
                self._handler.ioloop.call_later(0, self._handler.close)
            else:
                channel = self._handler.data_channel
                if channel is not None:
                    channel.del_channel()  # nothing more is sent, nothing is closed
        return self._file.read(BLOCK)


class PeerFS(AbstractedFS):
    drip = None
    def open(self, filename, mode):
        file = super().open(filename, mode)
        name = os.path.basename(filename)
        if name == PeerFS.drip:
            return Misbehaving(file, self.cmd_channel, "drip")
        for kind in ("drop", "stall", "drip"):
            if name.startswith(kind):
                return Misbehaving(file, self.cmd_channel, kind)
        return file


class PeerHandler(FTPHandler):
    def ftp_SIZE(self, path):
        name = os.path.basename(path)
        if name.startswith("nosize"):
            self.respond("502 Command not implemented.")
            return
        if os.path.isfile(path):
            if name.startswith("more"):
                self.respond("213 %d" % (os.path.getsize(path) - 100))
                return
            if name.startswith("fewer"):
                self.respond("213 %d" % (os.path.getsize(path) + 100))
                return
        super().ftp_SIZE(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--drip", help="a file name sent like drip*")
    args = parser.parse_args()
    PeerFS.drip = args.drip

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    PeerHandler.authorizer = authorizer
    PeerHandler.abstracted_fs = PeerFS
    PeerHandler.auth_failed_timeout = 0.1
    PeerHandler.use_sendfile = False  # every block goes through Misbehaving.read
    server = FTPServer(("127.0.0.1", 0), PeerHandler)
    print("ftp 127.0.0.1 %d" % server.socket.getsockname()[1])
    print("ready", flush=True)

    def stop(*_):
        server.close_all()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
