#!/usr/bin/python3
"""What a site administrator meets, against the real Norvik_Server binary (headless): each data-folder
problem with its own second line, ports and tables that cannot be opened, one server per data folder,
config folders that cannot be written, bad command lines, SIGTERM, and the example systemd unit."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

from headless_server_test import BINARY, Site

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
NO_DATA = "A valid data path has not been found."
AS_ROOT = os.geteuid() == 0


def finish(proc):
    try:
        out, err = proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise
    return proc.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def halcyon(config, text):
    with open(os.path.join(config, "Halcyon.cfg"), "w", newline="") as f:
        f.write(text)


def serving(site, server):
    """Reads stdout up to the "Serving" line (the server listens once it is printed)."""
    line = server.stdout.readline().decode()
    data = site.data.rstrip("/")
    assert line == "Serving %s on ports %d and %d\n" % (data, site.base, site.base + 1), line
    return line


def stop(server):
    server.send_signal(signal.SIGTERM)
    return finish(server)[0]


class ServerAdministration(unittest.TestCase):
    def test_each_data_folder_problem_names_what_and_where(self):
        def no_cfg(site):
            os.remove(os.path.join(site.config, "Halcyon.cfg"))
            return "There is no Halcyon.cfg in %s" % site.config

        def no_pospath(site):
            halcyon(site.config, "[Alias]\r\nOTHER=1\r\n")
            return "There is no [Alias] POSPATH in %s" % os.path.join(site.config, "Halcyon.cfg")

        def missing(site):
            halcyon(site.config, "[Alias]\r\nPOSPATH=%s/nowhere\r\n" % site.root)
            return "%s/nowhere does not exist" % site.root

        def a_file(site):
            path = os.path.join(site.root, "plain")
            open(path, "w").close()
            halcyon(site.config, "[Alias]\r\nPOSPATH=%s\r\n" % path)
            return "%s is not a folder" % path

        def unreadable(site):
            if AS_ROOT:
                self.skipTest("running as root: a folder without read permission is still readable")
            os.chmod(site.data, 0)
            self.addCleanup(os.chmod, site.data, 0o755)
            return "%s cannot be read" % site.data

        def no_possetup(site):
            os.remove(os.path.join(site.data, "POSSETUP.DBF"))
            return ("%s has no POSSETUP.DBF - make a new site with: "
                    "Norvik_Server --config-dir %s --init-site" % (site.data, site.config))

        for case in (no_cfg, no_pospath, missing, a_file, unreadable, no_possetup):
            with self.subTest(case.__name__):
                site = Site()
                self.addCleanup(site.close)
                second = case(site)
                status, out, err = finish(site.start())
                self.assertEqual(status, 2, err)
                lines = err.splitlines()
                self.assertEqual(lines[lines.index(NO_DATA) + 1], second, err)
                self.assertNotIn("Serving", out)

    def test_a_port_in_use_is_exit_4_naming_it_and_frees_both_locks(self):
        for taken in (0, 1):
            with self.subTest(port="base + %d" % taken):
                # Another test program may take the other free port of a site in the meantime: the
                # server then names that one, and the case is tried again on a new site.
                status, err = None, ""
                for attempt in range(5):
                    site = Site()
                    self.addCleanup(site.close)
                    holder = socket.socket()
                    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    try:
                        holder.bind(("127.0.0.1", site.base + taken))
                    except OSError:
                        # The port itself went to another test program: a new site.
                        holder.close()
                        continue
                    holder.listen()
                    status, out, err = finish(site.start())
                    other = site.base + 1 - taken
                    if not (status == 4 and "on port %d" % other in err):
                        break
                    holder.close()
                self.assertEqual(status, 4, err)
                self.assertIn("socket error", err)
                self.assertIn("on port %d" % (site.base + taken), err)
                self.assertNotIn("Windows", err)
                self.assertNotIn("Serving", out)
                holder.close()
                # Both locks went with the failed server: the next start serves, SIGTERM ends it with 0.
                server = site.start()
                self.addCleanup(lambda s=server: s.poll() is None and s.kill())
                serving(site, server)
                self.assertEqual(stop(server), 0)

    def test_general_tables_that_cannot_be_opened_are_exit_4(self):
        if AS_ROOT:
            self.skipTest("running as root: a table without read permission is still readable")
        site = Site()
        self.addCleanup(site.close)
        table = os.path.join(site.data, "POSSETUP.DBF")
        os.chmod(table, 0)
        self.addCleanup(os.chmod, table, 0o644)
        status, out, err = finish(site.start())
        self.assertEqual(status, 4, err)
        self.assertIn("POSSETUP.DBF", err)
        self.assertNotIn("Serving", out)

    def test_one_server_per_data_folder_through_any_config_folder(self):
        site = Site()
        self.addCleanup(site.close)
        first = site.start()
        self.addCleanup(lambda: first.poll() is None and first.kill())
        serving(site, first)

        other = os.path.join(site.root, "other-config")
        os.makedirs(other)
        halcyon(other, "[Alias]\r\nPOSPATH=%s\r\n" % site.data)
        expected = "The data folder %s is already served by another Norvik_Server (process %d)" % (
            site.data, first.pid)
        env = dict(site.env, NORVIK_PORT_BASE=str(site.base + 10))
        for name, extra in (("server", ["--headless"]), ("--init-site", ["--init-site"])):
            with self.subTest(name):
                proc = subprocess.Popen([BINARY, "--config-dir", other, *extra], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                status, out, err = finish(proc)
                self.assertEqual(status, 3, err)
                self.assertIn(expected, err)
                self.assertNotIn("Serving", out)
        self.assertEqual(stop(first), 0)

    def test_a_config_folder_that_cannot_be_made_or_written_is_exit_5(self):
        def under_a_file(site):
            path = os.path.join(site.root, "plain")
            open(path, "w").close()
            return os.path.join(path, "config")

        def read_only(site):
            if AS_ROOT:
                self.skipTest("running as root: a read-only folder is still writable")
            os.chmod(site.config, 0o555)
            self.addCleanup(os.chmod, site.config, 0o755)
            return site.config

        for case in (under_a_file, read_only):
            with self.subTest(case.__name__):
                site = Site()
                self.addCleanup(site.close)
                config = case(site)
                proc = subprocess.Popen([BINARY, "--headless", "--config-dir", config], env=site.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                status, out, err = finish(proc)
                self.assertEqual(status, 5, err)
                self.assertIn("The config folder %s cannot be" % config, err)

    def test_bad_command_lines_are_exit_1_naming_the_option(self):
        cases = (
            (["--config-dir"], "--config-dir needs a folder"),
            (["--config-dir", "--headless"], "--config-dir needs a folder"),
            (["--config-dir="], "--config-dir needs a folder"),
            (["--bogus"], "unknown option --bogus"),
            (["--init-site", "--store", "12"], "--store 12: a store number is three letters or digits"),
            (["--init-site", "--store"], "--store needs a store number"),
            (["--store", "100"], "--store is only used with --init-site"),
            (["--init-site", "--first-manager", "5"], "--first-manager needs a code and a name"),
            (["--headless", "--first-manager", "5", "Ann"], "--first-manager is not used with --headless"),
            (["--first-manager", "05", "Ann"], "--first-manager: The first manager's code \"05\" must be a "
                                               "whole number from 1 to 99999 without leading zeros"),
        )
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, NORVIK_HOME=home)
            for args, message in cases:
                with self.subTest(" ".join(args)):
                    done = subprocess.run([BINARY, *args], env=env, capture_output=True, text=True,
                                          timeout=60)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertEqual(done.stderr.splitlines()[0], "Norvik_Server: " + message)
                    self.assertEqual(os.listdir(home), [])

    def test_systemd_unit_verifies(self):
        unit = os.path.join(SOURCE, "scripts", "norvik-server.service")
        with open(unit) as f:
            text = f.read()
        self.assertIn("\nConfigurationDirectory=norvik\n", text)
        self.assertIn("\nRestartPreventExitStatus=1 2 3 5\n", text)
        analyze = shutil.which("systemd-analyze")
        if not analyze:
            self.skipTest("systemd-analyze is not installed: the unit was not verified")
        with tempfile.TemporaryDirectory() as tmp:
            # The unit names the installed program; the built one stands in for it.
            copy = os.path.join(tmp, "norvik-server.service")
            with open(copy, "w") as f:
                f.write(text.replace("/usr/local/bin/Norvik_Server", os.path.abspath(BINARY)))
            done = subprocess.run([analyze, "verify", copy], capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertNotIn("norvik-server.service", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
