#!/usr/bin/python3
"""Drives the real Norvik_Server on loopback: --init-site on an empty folder then a normal start,
the REINDEX command (also while another process holds a table exclusively), start-up errors of
the table check, and the first manager of a site (--first-manager)."""

import fcntl
import os
import re
import struct
import subprocess
import sys
import tempfile
import select
import unittest

import dbf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import free_pair  # noqa: E402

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
        self.base = free_pair()
        self.env = dict(os.environ, NORVIK_PORT_BASE=str(self.base), NORVIK_HOME=self.config)
        self.server = None

    def path(self, name):
        return os.path.join(self.data, name)

    def init_site(self, *stores):
        args = [BINARY, "--config-dir", self.config, "--init-site"]
        for s in stores:
            args += ["--store", s]
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)

    def first_manager(self, code, name, *extra):
        args = [BINARY, "--config-dir", self.config] + list(extra) + ["--first-manager", code, name]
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
        self.assertEqual(again.stdout.splitlines()[0], "Nothing created: the site is complete")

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


def rows(path):
    table = dbf.Table(path, codepage="cp1252")
    table.open(dbf.READ_ONLY)
    out = [{n.upper(): r[n] for n in table.field_names} for r in table]
    table.close()
    return out


def clerks(site, store="100"):
    return [(r["NUMBR"], r["DESCRIP"].rstrip(), r["ACTIVE"])
            for r in rows(site.path("TRSUM%s.DBF" % store)) if r["CATEG"] == "5"]


def settings(site):
    return {r["SECTION"].rstrip(): r["VALUE"].rstrip() for r in rows(site.path("Tillex.DBF"))}


def contents(folder):
    """Every file of the folder but the lock file (which names the last process that held it)."""
    out = {}
    for name in sorted(n for n in os.listdir(folder) if n != "SERVER.LCK"):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


# The option rights a new clerk gets on the clerk setup page, "Manager" (15) among them; every
# report right.
MANAGER_OPTIONS = "01111011111111111111"
ALL_REPORTS = "1" * 14


class FirstManager(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)

    def test_init_site_adds_the_manager_to_every_store(self):
        site = self.site
        r = site.first_manager("1234", "Ann Lee", "--init-site", "--store", "100", "--store", "101")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Added clerk 1234 Ann Lee to TRSUM100.DBF", r.stdout)
        self.assertNotIn("No clerk can log on yet", r.stdout)
        for store in ("100", "101"):
            self.assertEqual(clerks(site, store), [(" 1234", "Ann Lee", True)], store)
        self.assertEqual(settings(site), {
            "ClerkS:100 1234": MANAGER_OPTIONS, "ClerkR:100 1234": ALL_REPORTS,
            "ClerkS:101 1234": MANAGER_OPTIONS, "ClerkR:101 1234": ALL_REPORTS})

    def test_init_site_without_it_says_how_to_add_one(self):
        site = self.site
        r = site.init_site()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[-1],
                         "No clerk can log on yet: add the first manager with Norvik_Server --config-dir %s "
                         "--first-manager CODE NAME" % site.config)
        self.assertEqual(clerks(site), [])
        self.assertFalse(os.path.exists(site.path("Tillex.DBF")))

        # On the site, once the server has served it (its sales-summary indexes exist).
        site.start()
        site.stop()
        self.assertTrue(os.path.exists(site.path("TRNUM100.NTX")))
        r = site.first_manager("42", "Boss")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(clerks(site), [("   42", "Boss", True)])
        self.assertEqual(settings(site)["ClerkS:100   42"], MANAGER_OPTIONS)
        # The index took the row: the server's update of that row finds it instead of adding one.
        site.start()
        one = "\u00a6".join(["TRSUM", "100", "ONE", "5", "42", "Boss", "1", "2.00"])
        # The last field is the elapsed time: only the status word counts.
        self.assertTrue(reply_status(site.request(one)).startswith("STAT\u00a6OK\u00a6"))
        site.stop()
        summary = rows(site.path("TRSUM100.DBF"))
        self.assertEqual([(r["NUMBR"], r["DYES"]) for r in summary if r["CATEG"] == "5"], [("   42", 2.0)])
        self.assertEqual(site.init_site().stdout.strip(), "Nothing created: the site is complete")

    def test_a_code_the_site_has_is_refused_and_nothing_written(self):
        site = self.site
        self.assertEqual(site.first_manager("7", "Ann", "--init-site").returncode, 0)
        before = contents(site.data)
        for extra in ((), ("--init-site",)):
            r = site.first_manager("7", "Bob", *extra)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertEqual(r.stderr.strip(),
                             "Store 100 has a clerk with the code 7 already; nothing was written.")
            self.assertEqual(contents(site.data), before)

    def test_bad_code_or_name_is_refused_before_anything_is_made(self):
        site = self.site
        cases = [("0", "Ann", "whole number from 1 to 99999"), ("100000", "Ann", "whole number"),
                 ("007", "Ann", "without leading zeros"), ("12a", "Ann", "whole number"),
                 ("-5", "Ann", "whole number"), ("", "Ann", "whole number"),
                 ("5", "", "needs a name"), ("5", "   ", "needs a name"),
                 ("5", "Ann\u00a6Lee", "must not hold"), ("5", "Ann\nLee", "line break"),
                 ("5", "A" * 21, "more than 20 characters"), ("5", "Ann \u4e00", "outside Windows-1252")]
        for code, name, why in cases:
            r = site.first_manager(code, name, "--init-site")
            self.assertEqual(r.returncode, 1, (code, name, r.stderr))
            self.assertIn(why, r.stderr, (code, name))
            self.assertFalse(os.path.exists(site.data), (code, name))
        self.assertEqual(site.init_site().returncode, 0)
        before = contents(site.data)
        for code, name, why in cases:
            r = site.first_manager(code, name)
            self.assertEqual(r.returncode, 1, (code, name, r.stderr))
            self.assertIn(why, r.stderr, (code, name))
        self.assertEqual(contents(site.data), before)

    def test_a_damaged_sales_summary_is_named_and_nothing_written(self):
        site = self.site
        self.assertEqual(site.init_site("100", "101").returncode, 0)
        with open(site.path("TRSUM101.DBF"), "r+b") as f:
            f.write(b"\x00" * 32)
        before = contents(site.data)
        r = site.first_manager("9", "Ann")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("The sales-summary table %s cannot be read" % site.path("TRSUM101.DBF"), r.stderr)
        self.assertIn("nothing was written", r.stderr)
        self.assertEqual(contents(site.data), before)
        self.assertFalse(os.path.exists(site.path("Tillex.DBF")))


if __name__ == "__main__":
    unittest.main()
