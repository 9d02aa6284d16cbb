#!/usr/bin/python3
"""Drives the real Norvik_Server on loopback: --init-site on an empty folder then a normal start,
the REINDEX command (also while another process holds a table exclusively), and start-up errors of
the table check."""

import fcntl
import os
import re
import random
import socket
import struct
import subprocess
import sys
import tempfile
import select
import unittest

import dbf

BUILD = os.environ.get("NORVIK_BINARY_DIR", "build")
BINARY = os.path.join(BUILD, "bin", "Norvik_Server")
POSREQ = os.path.join(BUILD, "tests", "posreq")
OPEN_LOCK_BYTE = 999999999

GENERAL = [
    "AUTOTEXT", "DEBTORS", "HAP_HOUR", "INVHEAD", "NEXTRANS", "OFF_NAME", "OFFERS", "POSHEAD",
    "POSLINE", "POSSETUP", "PRNTCODE", "PRNTPORT", "REPORTS", "REPPLU", "REPTRSUM", "SERIALS",
    "SURCHRG", "TRACKER", "TRACKLOG", "TLEXMENU", "BANKING", "ARPAYLOG", "INVLINE", "LAYBYHED",
    "CLUB", "O7SETUP", "STORLIST", "RPCONSEC", "BUYLIST"]
INDEXES = [
    "ACCTNUM", "ALLOWING", "CLUB", "INVDATE1", "INVNUMLN", "INVNUMHD", "INVOICES", "INVOWING",
    "LAYBYACC", "LYBDATE1", "LYBNUMHD", "LYBNUMPD", "POSACNUM", "POSDATE1", "POSNUMHD", "POSNUMLN",
    "SERDATE", "SERDESC", "SERINNUM", "SERPROD", "SHRTNME", "SUR_DATE", "LONGNAME", "TRACKLOG",
    "TRAKHIST", "TRAKNAME", "TRAKFNAM", "TRAKNUM", "TRAKPHON", "TLEXMENU", "ARPAYLOG"]


def free_port_base():
    # Below the kernel's ephemeral range, so no client connection of a parallel test can take it.
    for _ in range(200):
        base = random.randrange(20000, 32000)
        try:
            for p in (base, base + 1):
                with socket.socket() as t:
                    t.bind(("127.0.0.1", p))
            return base
        except OSError:
            continue
    raise RuntimeError("no free ports")


def fields(path):
    table = dbf.Table(path, codepage="cp1252")
    table.open(dbf.READ_ONLY)
    names = [n.upper() for n in table.field_names]
    table.close()
    return names


class Site:
    """A config folder whose Halcyon.cfg names a data folder that does not exist yet."""

    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.config = os.path.join(self.tmp.name, "config")
        self.data = os.path.join(self.tmp.name, "site", "data")
        os.makedirs(self.config)
        with open(os.path.join(self.config, "Halcyon.cfg"), "wb") as f:
            f.write(("[Alias]\r\nPOSPATH=%s\r\n" % self.data).encode())
        self.base = free_port_base()
        self.env = dict(os.environ, NORVIK_PORT_BASE=str(self.base), NORVIK_HOME=self.config)
        self.server = None

    def path(self, name):
        return os.path.join(self.data, name)

    def init_site(self, *stores):
        args = [BINARY, "--config-dir", self.config, "--init-site"]
        for s in stores:
            args += ["--store", s]
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)

    def start(self):
        self.server = subprocess.Popen([BINARY, "--headless", "--config-dir", self.config], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # It says where it serves once it is online; the bound only keeps a broken run from hanging.
        said = b""
        fd = self.server.stdout.fileno()
        while b"Serving " not in said or not said.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], 120)
            chunk = os.read(fd, 4096) if ready else b""
            if not chunk:
                self.server.kill()
                raise AssertionError("server did not go online (ended with %s)" % self.server.wait())
            said += chunk

    def start_refused(self):
        """A start whose general tables cannot be checked: the server ends with 4, never serving."""
        done = subprocess.run([BINARY, "--headless", "--config-dir", self.config], env=self.env,
                              capture_output=True, timeout=120)
        assert done.returncode == 4, done.stderr
        return done.stderr.decode("cp1252")

    def stop(self):
        if self.server and self.server.poll() is None:
            self.server.terminate()
            self.server.wait(timeout=30)
        if self.server:
            self.server.stdout.close()

    def request(self, line):
        r = subprocess.run([POSREQ, "127.0.0.1", str(self.base + 1), line], capture_output=True, timeout=120)
        return r.stdout.decode("utf-8").splitlines()

    def status_texts(self):
        path = os.path.join(self.data, "Debug", "STATUS.TXT")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return [l.decode("cp1252") for l in f.read().splitlines()]

    def close(self):
        self.stop()
        self.tmp.cleanup()


class ExclusiveHolder:
    """Another process's exclusive use of a table: the open lock the table engine honours."""

    def __init__(self, path):
        self.child = subprocess.Popen([sys.executable, "-c", HOLD_SCRIPT, path, str(OPEN_LOCK_BYTE)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert self.child.stdout.readline().strip() == b"held"

    def release(self):
        self.child.stdin.close()
        self.child.wait(timeout=60)
        self.child.stdout.close()


HOLD_SCRIPT = r"""
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDWR)
lock = struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, int(sys.argv[2]), 1, 0)
fcntl.fcntl(fd, 37, lock)  # F_OFD_SETLK
print('held', flush=True)
sys.stdin.read()
"""


def reply_status(lines):
    stats = [l for l in lines if l.startswith("STAT\u00a6")]
    return stats[-1] if stats else None


class SiteServer(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)

    def test_init_site_then_start(self):
        site = self.site
        r = site.init_site()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Created POSHEAD.DBF", r.stdout)
        self.assertIn("Created PLU__100.DBF", r.stdout)
        self.assertIn("Created STOCK10_.DBF", r.stdout)
        for name in GENERAL:
            self.assertTrue(os.path.exists(site.path(name + ".DBF")), name)
        for name in INDEXES:
            self.assertTrue(os.path.exists(site.path(name + ".NTX")), name)
        for f in ("NUMBER", "INVDATE", "TR_TYPE", "LAYBY_ACC", "DRAWER"):
            self.assertIn(f, fields(site.path("POSHEAD.DBF")))
        self.assertIn("NOTES", fields(site.path("PLU__100.DBF")))
        self.assertTrue(os.path.exists(site.path("PLU__100.DBT")))
        with open(site.path("PreLoad.Txt"), "rb") as f:
            self.assertEqual(f.read(), b"100\r\n")

        before = {n: os.stat(site.path(n)) for n in os.listdir(site.data)}
        site.start()
        self.assertEqual(site.request("GLOBAL\u00a6TRANS")[0], "NUMBER\u00a61")
        texts = site.status_texts()
        self.assertTrue(any("Server: ONLINE" in t for t in texts), texts)
        # The start found every table up to date: nothing rebuilt, no index rebuilt.
        for name in INDEXES:
            self.assertEqual(os.stat(site.path(name + ".NTX")).st_ino, before[name + ".NTX"].st_ino, name)
        self.assertFalse([n for n in os.listdir(site.data) if ".old." in n])

        busy = site.init_site("101")
        self.assertEqual(busy.returncode, 3, busy.stdout + busy.stderr)
        self.assertFalse(os.path.exists(site.path("TABLE101.DBF")))
        site.stop()

        again = site.init_site()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout.strip(), "Nothing created: the site is complete")

    def test_bad_store_number_is_refused(self):
        for bad in ("1001", "1/2", ".."):
            r = self.site.init_site(bad)
            self.assertEqual(r.returncode, 1, bad)
            self.assertIn("three letters or digits", r.stderr)
        self.assertFalse(os.path.exists(self.site.data))

    def test_reindex_command(self):
        site = self.site
        self.assertEqual(site.init_site().returncode, 0)
        site.start()
        lines = site.request("REINDEX")
        self.assertRegex(reply_status(lines), r"^STAT\u00a6OK\u00a6\d+$")
        self.assertIn("PROGRESS\u00a6Reindex General Data", lines)

        before = {n: os.stat(site.path(n + ".NTX")).st_ino for n in INDEXES}
        holder = ExclusiveHolder(site.path("DEBTORS.DBF"))
        try:
            lines = site.request("REINDEX")
        finally:
            holder.release()
        self.assertEqual(reply_status(lines), "STAT\u00a6Failed to re-build index : DEBTORS.DBF")
        for done in ("POSNUMLN", "POSNUMHD", "INVNUMLN", "INVOICES", "LYBNUMHD"):
            self.assertNotEqual(os.stat(site.path(done + ".NTX")).st_ino, before[done], done)
        for left in ("ACCTNUM", "TLEXMENU", "ARPAYLOG"):
            self.assertEqual(os.stat(site.path(left + ".NTX")).st_ino, before[left], left)

    def test_start_reports_table_that_cannot_be_upgraded(self):
        site = self.site
        self.assertEqual(site.init_site().returncode, 0)
        os.makedirs(os.path.join(site.data, "Debug"), exist_ok=True)
        for n in ("POSLINE.DBF", "POSNUMLN.NTX", "POSACNUM.NTX"):
            os.remove(site.path(n))
        table = dbf.Table(site.path("POSLINE.DBF"), "CODE C(16); QTY C(10)", codepage="cp1252")
        table.open(dbf.READ_WRITE)
        table.append(("A", "many"))
        table.close()
        with open(site.path("POSLINE.DBF"), "rb") as f:
            original = f.read()

        site.start_refused()
        texts = site.status_texts()
        self.assertTrue(any("POSLINE.DBF" in t and "many" in t for t in texts), texts)
        with open(site.path("POSLINE.DBF"), "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertFalse(os.path.exists(site.path("POSLINE.old.dbf")))

    def test_offers_without_default_store_stay_as_they_were(self):
        site = self.site
        self.assertEqual(site.init_site().returncode, 0)
        os.makedirs(os.path.join(site.data, "Debug"), exist_ok=True)
        os.remove(site.path("OFFERS.DBF"))
        os.remove(site.path("PreLoad.Txt"))
        table = dbf.Table(site.path("OFFERS.DBF"), "OFFERNAME C(25); OFFERID C(2)", codepage="cp1252")
        table.open(dbf.READ_WRITE)
        table.append(("Two for one", "A1"))
        table.close()
        with open(site.path("OFFERS.DBF"), "rb") as f:
            original = f.read()

        site.start_refused()
        texts = site.status_texts()
        self.assertTrue(any("default store number is needed" in t for t in texts), texts)
        with open(site.path("OFFERS.DBF"), "rb") as f:
            self.assertEqual(f.read(), original)


if __name__ == "__main__":
    unittest.main()
