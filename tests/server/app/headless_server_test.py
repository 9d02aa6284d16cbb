#!/usr/bin/python3
"""Drives the real Norvik_Server binary headless on loopback: start-up log, housekeeping, ports,
TIME pushes, single instance, SIGTERM, exit codes and a folder that is not a data folder."""

import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from datetime import datetime, timedelta

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import free_pair  # noqa: E402

BINARY = os.path.join(os.environ.get("NORVIK_BINARY_DIR", "build"), "bin", "Norvik_Server")
SEP = b"\xa6"
LINE_RE = re.compile(rb"^\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d SERVER (.*)$")


def write(path, data=b"", age_hours=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if age_hours is not None:
        t = time.time() - age_hours * 3600
        os.utime(path, (t, t))


def tree(root):
    out = []
    for dirpath, dirs, files in os.walk(root):
        for n in dirs + files:
            out.append(os.path.relpath(os.path.join(dirpath, n), root))
    return sorted(out)


def version():
    done = subprocess.run([BINARY, "--version"], capture_output=True, text=True, check=True)
    return done.stdout.split()[-1]


class Site:
    def __init__(self, with_possetup=True, pospath=True):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.config)
        os.makedirs(os.path.join(self.data, "Debug"))
        cfg = "[Alias]\r\nPOSPATH=%s\r\n" % self.data
        write(os.path.join(self.config, "Halcyon.cfg"), cfg.encode())
        self.base = free_pair()
        self.env = dict(os.environ, NORVIK_PORT_BASE=str(self.base), NORVIK_HOME=self.config)
        if with_possetup:
            # A new site's tables: the server stops on a damaged general table.
            subprocess.run([BINARY, "--config-dir", self.config, "--init-site"], env=self.env, check=True,
                           stdout=subprocess.DEVNULL)
        if not pospath:
            os.remove(os.path.join(self.config, "Halcyon.cfg"))

    def start(self, *extra, capture=True):
        # Standard output is always read: the program says there when it is online.
        err = subprocess.PIPE if capture else subprocess.DEVNULL
        return subprocess.Popen([BINARY, "--headless", "--config-dir", self.config, *extra], env=self.env,
                                stdout=subprocess.PIPE, stderr=err)

    def status_lines(self):
        path = os.path.join(self.data, "Debug", "STATUS.TXT")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return f.read().splitlines()

    def status_texts(self):
        texts = []
        for line in self.status_lines():
            m = LINE_RE.match(line)
            assert m, line
            texts.append(m.group(1).decode("cp1252"))
        return texts

    @staticmethod
    def wait_online(server, guard=60):
        """Reads the program's output until it says where it serves, which it does once both ports
        listen and its status line is written. The bound only keeps a broken run from hanging."""
        said = b""
        fd = server.stdout.fileno()
        while b"Serving " not in said or not said.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], guard)
            chunk = os.read(fd, 4096) if ready else b""
            if not chunk:
                raise AssertionError("the server did not come online: %r" % said)
            said += chunk

    def close(self):
        self.tmp.cleanup()


def read_line(sock, timeout):
    sock.settimeout(timeout)
    data = b""
    while not data.endswith(b"\r\n"):
        chunk = sock.recv(1)
        if not chunk:
            raise AssertionError("connection closed")
        data += chunk
    return data


class HeadlessServer(unittest.TestCase):
    def test_full_run(self):
        site = Site()
        self.addCleanup(site.close)
        d = site.data
        now = datetime.now()
        write(os.path.join(d, "Table", "SUS_0001.DBF"), b"x", 25)
        write(os.path.join(d, "Table", "SUS_0002.DBF"), b"x", 1)
        write(os.path.join(d, "Print", "PRN.L00"), b"x", 25)
        write(os.path.join(d, "Print", "PRN.L01"), b"x", 1)
        old_log = (now - timedelta(days=40)).strftime("%Y%m%d") + ".PLG"
        new_log = (now - timedelta(days=20)).strftime("%Y%m%d") + ".PLG"
        for n in (old_log, new_log, "ABC.PLG"):
            write(os.path.join(d, "Print", n), b"x")

        server = site.start(capture=False)
        self.addCleanup(lambda: server.poll() is None and server.kill())
        self.addCleanup(server.stdout.close)
        site.wait_online(server)

        texts = site.status_texts()
        self.assertEqual(texts[0], "Server Startup")
        self.assertIn("Server Started : V" + version(), texts)
        self.assertIn("Deleted 1 old suspend file(s).", texts)
        self.assertIn("Deleted 1 file(s) for printer PRN..", texts)
        self.assertIn("Server: ONLINE", texts)
        self.assertFalse(os.path.exists(os.path.join(d, "Table", "SUS_0001.DBF")))
        self.assertTrue(os.path.exists(os.path.join(d, "Table", "SUS_0002.DBF")))
        self.assertFalse(os.path.exists(os.path.join(d, "Print", "PRN.L00")))
        self.assertTrue(os.path.exists(os.path.join(d, "Print", "PRN.L01")))
        self.assertFalse(os.path.exists(os.path.join(d, "Print", old_log)))
        self.assertTrue(os.path.exists(os.path.join(d, "Print", new_log)))
        self.assertTrue(os.path.exists(os.path.join(d, "Print", "ABC.PLG")))
        for folder in ("Print", "Table", "Debug", "Hirum"):
            self.assertTrue(os.path.isdir(os.path.join(d, folder)), folder)

        # A second instance on the same config folder ends at once; the first keeps answering.
        second = site.start()
        out, err = second.communicate(timeout=60)  # a hang guard only
        self.assertEqual(second.returncode, 3)
        self.assertIn(b"POSServer is already running.", err)

        push = socket.create_connection(("127.0.0.1", site.base))
        other = socket.create_connection(("127.0.0.1", site.base + 1))
        self.addCleanup(push.close)
        self.addCleanup(other.close)
        # The pushes come on the server's sixth tick after the connection is seated; the bounds
        # only keep a broken run from hanging.
        first = read_line(push, 60)
        self.assertRegex(first, re.compile(rb"^TIME\xa6\d\d:\d\d:\d\d\r\n$"))
        t1 = time.time()
        read_line(push, 60)
        self.assertGreater(time.time() - t1, 2.5)  # every sixth one-second tick, not every one
        other.settimeout(0.2)
        with self.assertRaises(socket.timeout):
            other.recv(1)

        other.sendall(b"NOW\r\n")
        reply = b""
        other.settimeout(60)
        while b"STAT\xa6" not in reply:
            chunk = other.recv(4096)
            if not chunk:
                break
            reply += chunk
        self.assertIn(b"TIME\xa6", reply)

        server.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait(timeout=60), 0)
        self.assertEqual(site.status_texts()[-1], "Server Shutdown")
        with open(os.path.join(site.config, "ServerConfig.ini"), "rb") as f:
            ini = f.read()
        self.assertRegex(ini, re.compile(rb"\[Debug\]\r?\nEnabled=0", re.I))

    def test_no_valid_data_folder(self):
        cases = (("no POSPATH", dict(pospath=False)), ("no POSSETUP.DBF", dict(with_possetup=False)))
        for name, kwargs in cases:
            with self.subTest(name):
                site = Site(**kwargs)
                self.addCleanup(site.close)
                before = [p for p in tree(site.root) if not p.endswith("KAV_Tillex_Server.lock")]
                server = site.start()
                out, err = server.communicate(timeout=60)
                self.assertEqual(server.returncode, 2)
                self.assertIn(b"A valid data path has not been found.", err)
                after = [p for p in tree(site.root) if not p.endswith("KAV_Tillex_Server.lock")]
                self.assertEqual(after, before)

    def test_command_line(self):
        bad = subprocess.run([BINARY, "--bogus"], capture_output=True, text=True, timeout=10)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("usage: Norvik_Server", bad.stderr)
        helped = subprocess.run([BINARY, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(helped.returncode, 0)
        self.assertIn("--headless", helped.stdout)
        self.assertRegex(version(), r"^\d\d\.\d\d\.\d\d$")

    def test_crash_report(self):
        site = Site()
        self.addCleanup(site.close)
        server = site.start(capture=False)
        self.addCleanup(lambda: server.poll() is None and server.kill())
        self.addCleanup(server.stdout.close)
        site.wait_online(server)
        server.send_signal(signal.SIGSEGV)
        server.wait(timeout=60)
        self.assertNotEqual(server.returncode, 0)
        path = os.path.join(site.data, "Debug", "crash-%d.txt" % server.pid)
        with open(path, "rb") as f:
            report = f.read()
        self.assertIn(b"ended by signal 11", report)
        self.assertIn(b"Backtrace:", report)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
