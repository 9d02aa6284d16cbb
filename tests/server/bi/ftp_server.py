#!/usr/bin/python3
"""A loopback FTP (or explicit FTPS) server for the upload tests.

Prints its port on the first line of standard output, then serves until killed. Every stored file
is also copied into the --received folder as NNNN-<name>, and log.txt there lists logins and stores;
each such line is also printed once it is written.
"""
import argparse
import os
import shutil
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--received", required=True)
    p.add_argument("--user", default="vardo")
    p.add_argument("--password", default="secret")
    p.add_argument("--anonymous", action="store_true")
    p.add_argument("--tls-cert")
    p.add_argument("--throttle", type=int, default=0, help="upload bytes per second")
    a = p.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm="elradfmw")
    if a.anonymous:
        # The sender's default login, with no password.
        authorizer.add_user("Anonymous", "", a.root, perm="elradfmw")

    base = FTPHandler
    if a.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    counter = {"n": 0}

    def note(text):
        with open(os.path.join(a.received, "log.txt"), "a") as f:
            f.write(text + "\n")
        # The same line on standard output tells a waiting test that something happened.
        print(text, flush=True)

    class Handler(base):
        def on_login(self, username):
            note("login " + username)

        def on_login_failed(self, username, password):
            note("login failed " + username)

        def on_file_received(self, file):
            counter["n"] += 1
            name = os.path.basename(file)
            shutil.copyfile(file, os.path.join(a.received, "%04d-%s" % (counter["n"], name)))
            note("stored " + name)

        def on_incomplete_file_received(self, file):
            note("incomplete " + os.path.basename(file))

    if a.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler

        class TlsDtp(TLS_DTPHandler):
            # pyftpdlib 1.5.7 drops a data connection whose TLS handshake is still running
            # (fixed upstream later): keep it readable while accepting.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        Handler.dtp_handler = TlsDtp
        Handler.certfile = a.tls_cert
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    if a.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = a.throttle
        Handler.dtp_handler = dtp
    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1
    Handler.passive_ports = None

    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
