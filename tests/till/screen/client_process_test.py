#!/usr/bin/python3
"""Runs the real Norvik_Client against the real Norvik_Server on a copy of the fixture data folder:
the till opens store 100 and starts, single instance, debug break on SIGUSR1, ClientConfig.ini
written back after SIGTERM, a crash report after SIGSEGV, and the path dialog for a data folder that
is missing. Then on a site made by the server with store 456 only: the till of store 456 starts,
a store that cannot be opened abandons the start-up, and so does a server that dies as the store
opens. --help and --version need no display."""

import ctypes
import fcntl
import glob
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import start_headless_server  # noqa: E402

CLIENT = sys.argv[1]
SERVER = sys.argv[2]
MAKE_DATA = sys.argv[3]  # writes the till data folder from the table definitions
WAIT = 60  # seconds; generous, only reached when something is broken


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def check(cond, msg):
    if not cond:
        fail(msg)
    print("ok:", msg)


def write(path, text):
    with open(path, "w", newline="") as f:
        f.write(text)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("cp1252")
    except OSError:
        return ""


_libc = ctypes.CDLL(None, use_errno=True)
_IN_EVENTS = 0x2 | 0x8 | 0x20 | 0x80 | 0x100  # modify, close-write, open, moved-to, create


# The client writes its progress only to its status files and gives no other sign, so these waits
# wake on changes in its folders (inotify) and on its end (a pid fd); a change inotify does not show
# (a lock taken) is seen by the re-check each second. The bound only keeps a broken run from hanging.
def wait_for(cond, what, proc=None, folders=()):
    fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        fail("inotify_init1: " + os.strerror(ctypes.get_errno()))
    pidfd = os.pidfd_open(proc.pid) if proc is not None else None
    watched = set()
    try:
        end = time.monotonic() + WAIT
        while True:
            for folder in folders:
                if folder not in watched and os.path.isdir(folder):
                    if _libc.inotify_add_watch(fd, folder.encode(), _IN_EVENTS) >= 0:
                        watched.add(folder)
            if cond():
                return
            if proc is not None and proc.poll() is not None:
                fail(f"client ended (rc {proc.returncode}) while waiting for {what}")
            left = end - time.monotonic()
            if left <= 0:
                fail("timed out waiting for " + what)
            ready, _, _ = select.select([fd] + ([pidfd] if pidfd is not None else []), [], [], min(left, 1.0))
            if fd in ready:
                try:
                    os.read(fd, 65536)
                except BlockingIOError:
                    pass
    finally:
        os.close(fd)
        if pidfd is not None:
            os.close(pidfd)


def till_folders(state, data=None):
    """The folders a till writes its progress into."""
    found = [state, os.path.join(state, "debug")]
    if data is not None:
        found.append(os.path.join(data, "Debug"))
    return found


def start_server(config, data):
    """The real server on free ports, its request trace in data/Debug/STATUS.TXT."""
    global SERVER_PORT
    os.makedirs(config, exist_ok=True)
    os.makedirs(os.path.join(data, "Debug"), exist_ok=True)
    write(os.path.join(config, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    write(os.path.join(config, "ServerConfig.ini"), "[Debug]\r\nEnabled=1\r\n")
    started = start_headless_server(SERVER, config, WAIT)
    if started is None:
        fail("the server did not come up")
    proc, SERVER_PORT = started
    return proc


SERVER_PORT = 0


# Every till this test started.
STARTED = []


def start(state, prompts=False):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", NORVIK_PORT_BASE=str(SERVER_PORT))
    env.pop("NORVIK_HOME", None)
    if prompts:
        # Boxes answered and written to standard error instead of waiting for a click.
        env["NORVIK_PROMPTS"] = "stderr"
    proc = subprocess.Popen([CLIENT, "--state-dir", state], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    STARTED.append(proc)
    return proc


def end_started():
    """Kills the tills a failed check left running, before their folders are removed."""
    for proc in STARTED:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def put_setting(table, key, value):
    """Sets one row of a settings table (SECTION "Section:Key", VALUE) with python3-dbf."""
    import dbf
    t = dbf.Table(table)
    t.open(dbf.READ_WRITE)
    try:
        for row in t:
            if row["section"].strip().lower() == key.lower():
                with row:
                    row["value"] = value
                return
        t.append({"section": key, "value": value})
    finally:
        t.close()


def status_logs(state):
    return "".join(read(p) for p in sorted(glob.glob(os.path.join(state, "debug", "STATUS*.TXT"))))


def started_count(state):
    return read(os.path.join(state, "debug", "STATUS000.TXT")).count(" Client Started\n")


def reports(data, pid):
    return glob.glob(os.path.join(data, "Debug", f"crash-*-{pid}.txt"))


def holds_lock(state):
    """True while another process holds the till's single-instance lock (an OFD lock, which a
    POSIX lock query on the same file runs into). It only asks: taking the lock even for a moment
    would turn away a till that tries to take it meanwhile (it gives up after 0.2 s)."""
    fd = os.open(os.path.join(state, "KAV_Tillex.lock"), os.O_RDWR)
    try:
        flock = "hhqqi4x"  # struct flock: type, whence, start, length (0: to the end), pid
        query = struct.pack(flock, fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        return struct.unpack(flock, fcntl.fcntl(fd, fcntl.F_GETLK, query))[0] != fcntl.F_UNLCK
    finally:
        os.close(fd)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail("client did not end after SIGTERM")


def end_server(server):
    server.terminate()
    try:
        server.wait(WAIT)
    except subprocess.TimeoutExpired:
        server.kill()
    server.stdout.close()


def command_line():
    """--help and --version without any window system."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for option, text in (("--help", "usage: Norvik_Client [--state-dir DIR]"),
                         ("--version", "Norvik_Client 07.19.09\n")):
        done = subprocess.run([CLIENT, option], env=env, capture_output=True, timeout=WAIT)
        out = done.stdout.decode()
        check(done.returncode == 0 and out.startswith(text), f"{option} without a display ({out!r})")


def main():
    command_line()
    root = tempfile.mkdtemp(prefix="norvik-client-")
    data = os.path.join(root, "D")
    try:
        subprocess.run([MAKE_DATA, data], check=True)
        server = start_server(os.path.join(root, "C"), data)
        try:
            run(root)
        finally:
            end_server(server)
        site_456(root)
        server_gone(root)
    finally:
        end_started()
        shutil.rmtree(root, ignore_errors=True)
    print("all passed")


def till_state(root, name, data, store):
    """A till state folder pointed at the server and at store, terminal 001."""
    state = os.path.join(root, name)
    os.mkdir(state, 0o700)
    write(os.path.join(state, "Server.INI"), "[Store]\r\nServer=127.0.0.1\r\n")
    write(os.path.join(state, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    write(os.path.join(state, "TillexL.INI"), f"[Store]\r\nNumber={store}\r\nTermID=001\r\n")
    return state


def abandoned(state, what):
    """The till ends by itself with rc 2 after the store-open box, without starting."""
    before = status_logs(state).count(" Client Started\n")
    proc = start(state, prompts=True)
    try:
        proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail(what + ": the till did not end")
    err = proc.stderr.read().decode()
    log = status_logs(state)
    check(proc.returncode == 2, f"{what}: ends with rc 2 (rc {proc.returncode}, {err!r})")
    check("Table Error: Incompatible Database Table - " in err, f"{what}: the store-open box was shown")
    check(re.search(r" Start-up abandoned: Incompatible Database Table - \S+", log) is not None,
          f"{what}: abandoned start-up logged")
    check(log.count(" Client Started\n") == before, f"{what}: never started")


def site_456(root):
    """A site made by the server with store 456 only."""
    config = os.path.join(root, "C456")
    data = os.path.join(root, "D456")
    os.makedirs(config)
    os.makedirs(data)
    write(os.path.join(config, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    made = subprocess.run([SERVER, "--config-dir", config, "--init-site", "--store", "456"],
                          capture_output=True, timeout=WAIT)
    check(made.returncode == 0, f"site made for store 456 ({made.stderr.decode()!r})")
    check(not glob.glob(os.path.join(data, "*100.*")), "the site has no store 100")
    server = start_server(config, data)
    try:
        state = till_state(root, "S456", data, "456")
        proc = start(state, prompts=True)
        wait_for(lambda: " Client Started\n" in read(os.path.join(state, "debug", "STATUS001.TXT")),
                 "Client Started at store 456", proc, till_folders(state))
        stop(proc)
        check(proc.returncode == 0, f"store 456 till ends normally (rc {proc.returncode})")
        # Lines of Qt itself aside, each line on stderr is a box.
        boxes = [line for line in proc.stderr.read().decode().splitlines()
                 if not line.startswith(("QStandardPaths:", "This plugin"))]
        check(boxes == [], f"no box at store 456 ({boxes})")
        trace = read(os.path.join(data, "Debug", "STATUS.TXT"))
        check("STORE\u00a6456\u00a6HELP" in trace, "store 456 opened through the server")
        check(not glob.glob(os.path.join(data, "*100.*")), "no store 100 file made")
        check("TRSUM100" not in trace.upper() and "TRSUM100" not in status_logs(state).upper(),
              "TRSUM100.DBF never named")

        # A store the site does not have: the box, then an abandoned start-up.
        abandoned(till_state(root, "S789", data, "789"), "store without tables")

        # A store table replaced by garbage that the reindex cannot repair.
        write(os.path.join(data, "TRSUM456.DBF"), "not a table\r\n" * 40)
        reindexed = read(os.path.join(data, "Debug", "STATUS.TXT")).count("RX:======= REINDEX")
        abandoned(state, "garbage store table")
        check(read(os.path.join(data, "Debug", "STATUS.TXT")).count("RX:======= REINDEX") > reindexed,
              "the server was asked to reindex first")
    finally:
        end_server(server)


def server_gone(root):
    """The server of store 456 dies as the till opens the store (at its version check): the till
    abandons its start-up with rc 2 instead of going on or hanging."""
    os.environ["NORVIK_KILL_AT"] = "vers:received"
    try:
        server = start_server(os.path.join(root, "C456"), os.path.join(root, "D456"))
    finally:
        del os.environ["NORVIK_KILL_AT"]
    try:
        state = os.path.join(root, "S456")
        before = status_logs(state).count(" Client Started\n")
        proc = start(state, prompts=True)
        try:
            proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            fail("server gone: the till did not end")
        err = proc.stderr.read().decode()
        log = status_logs(state)
        check(proc.returncode == 2, f"server gone: ends with rc 2 (rc {proc.returncode}, {err!r})")
        check("Initialising server: " in err and "Program Exception" not in err,
              f"server gone: the box was shown, not as a program fault ({err!r})")
        check(re.search(r" Start-up abandoned: Initialising server : ", log) is not None,
              "server gone: abandoned start-up logged")
        check(log.count(" Client Started\n") == before, "server gone: never started")
    finally:
        end_server(server)


def run(root):
    state = os.path.join(root, "S")
    data = os.path.join(root, "D")
    os.mkdir(state, 0o700)
    write(os.path.join(state, "Server.INI"), "[Store]\r\nServer=127.0.0.1\r\n")
    write(os.path.join(state, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    config = os.path.join(state, "ClientConfig.ini")
    old_tis = os.path.join(state, "tis_1.tmp")
    new_tis = os.path.join(state, "TIS_2.TMP")
    for path, age in ((old_tis, 3), (new_tis, 1)):
        write(path, "")
        when = time.time() - age * 86400
        os.utime(path, (when, when))

    # First start: no dialog, working folders made, store 100 opened, splash sequence finished.
    first = start(state)
    wait_for(lambda: started_count(state) == 1, "Client Started", first, till_folders(state))
    for folder in ("D/Print", "D/Table", "D/Media", "S/Media"):
        check(os.path.isdir(os.path.join(root, folder)), folder + " exists")
    check(not os.path.exists(config), "ClientConfig.ini is not there before the end")
    styles = sorted(f"{name}.{ext}" for name in ("3D Gradient", "3D Rectangle", "3D Round", "Gradient",
                                                 "Round Gradient") for ext in ("gib", "gim"))
    check(sorted(os.listdir(os.path.join(state, "Media"))) == styles, "the style files written to S/Media")
    # The data module is made before the terminal id names the log.
    check("  +===========DM.CREATE===========+\n" in read(os.path.join(state, "debug", "STATUS.TXT")),
          "the data module was made")
    trace = read(os.path.join(data, "Debug", "STATUS.TXT"))
    asked = [line.split("RX:======= ", 1)[1] for line in trace.splitlines() if "RX:======= " in line]
    # The item cache's requests (SQL) come first; the store open follows.
    asked = [line for line in asked if not line.startswith("SQL\u00a6")]
    store_open = ["VERS\u00a607.19.09", "NOW", "STORE\u00a6100\u00a6HELP", "STOCK\u00a610_\u00a6HELP"]
    check(asked[:4] == store_open, f"store 100 opened through the server ({asked[:4]})")
    check("REINDEX" not in asked, "every table opened without a reindex")
    check(not os.path.exists(old_tis) and os.path.exists(new_tis), "old TIS_ files deleted, new ones kept")
    check("  Deleted 1 old TIS_ file(s).\n" in read(os.path.join(state, "debug", "STATUS.TXT")),
          "deleted TIS_ files logged")

    # A second start on the same state folder ends on its own, without starting.
    t0 = time.monotonic()
    second = start(state)
    try:
        rc = second.wait(WAIT)
    except subprocess.TimeoutExpired:
        second.kill()
        fail("second instance did not end")
    elapsed = time.monotonic() - t0
    print(f"second instance ended after {elapsed:.3f} s with rc {rc}")
    check(rc == 1, "second instance ends with rc 1")
    err = second.stderr.read().decode()
    check(err == f"Norvik_Client is already running for {state}\n", f"second instance says why ({err!r})")
    check(elapsed >= 0.19, "second instance waited for the lock")
    check(started_count(state) == 1, "second instance did not start")
    check(first.poll() is None, "first instance still runs")

    # SIGUSR1: a debug-break report, and the till runs on.
    first.send_signal(signal.SIGUSR1)
    # The report is whole once its own backtrace closes it with a blank line.
    wait_for(lambda: any("Debug break by user pressed Ctrl+Shift+Insert" in read(p)
                         and "Backtrace:\n" in read(p) and read(p).endswith("\n\n")
                         for p in reports(data, first.pid)), "debug-break report", first, till_folders(state, data))
    check(first.poll() is None, "till runs on after the debug break")
    report = read(reports(data, first.pid)[0])
    main_frames = report.split("Main thread backtrace:\n", 1)[-1].split("Backtrace:\n", 1)[0].splitlines()
    check("Main thread backtrace:\n" in report and len(main_frames) >= 2,
          f"debug break shows the main thread ({len(main_frames)} frames)")

    # SIGTERM: a normal end, ClientConfig.ini written back whole.
    stop(first)
    check(first.returncode == 0, f"SIGTERM ends with rc 0 (rc {first.returncode})")
    text = read(config)
    keys = [("Debug", "Enabled", "0"), ("Debug", "Path", state + "/debug/"),
            ("HospitalityDone", "TimeOut", "10000"), ("MainMenu", "ShowItemCountPanel", "0"),
            ("MainMenu", "DisableOnPay", "1"), ("MainMenu", "DisableOnProcessMenu", "1"),
            ("SellGrid", "AllowManualWeighItem", "0"), ("Payment", "FreqShopCredAccrue", "0"),
            ("ClerkDefaults", "AllowPriceLevelChange", "0"), ("ClerkDefaults", "CheckCurrentClerkID", "1"),
            ("General", "PriceBreak_Enabled", "1")]
    sections = {}
    current = None
    for line in text.split("\r\n"):
        m = re.fullmatch(r"\[(.*)\]", line)
        if m:
            current = m.group(1)
            sections.setdefault(current, {})
        elif "=" in line and current:
            k, v = line.split("=", 1)
            sections[current][k] = v
    for sec, key, value in keys:
        check(sections.get(sec, {}).get(key) == value, f"[{sec}] {key}={value}")
    check("[General]" in text and "%General" not in text, "[General] written as it stands")

    # Garbage values give the defaults; SIGSEGV leaves a report with a backtrace.
    write(config, "[HospitalityDone]\r\nTimeOut=soon\r\n[Debug]\r\nEnabled=1\r\n")
    put_setting(os.path.join(state, "TillexL.DBF"), "General:TaskBarPixels", "abc")
    os.remove(os.path.join(state, "Media", "Gradient.gim"))
    write(os.path.join(state, "Media", "Gradient.gib"), "damaged")
    crash = start(state)
    wait_for(lambda: started_count(state) == 2, "second Client Started", crash, till_folders(state))
    # The task bar setting is read just after the start-up is logged.
    junk = "Setting General:TaskBarPixels: 'abc' is not a valid integer value, 0 used\n"
    wait_for(lambda: junk in read(os.path.join(state, "debug", "STATUS000.TXT")),
             "junk TaskBarPixels logged and the default used", crash, till_folders(state))
    check(read(os.path.join(state, "Media", "Gradient.gib")) == "damaged", "a damaged style file is left")
    check(os.path.exists(os.path.join(state, "Media", "Gradient.gim")), "a missing style file is written again")
    crash.send_signal(signal.SIGSEGV)
    crash.wait(WAIT)
    check(crash.returncode == -signal.SIGSEGV, f"SIGSEGV ends the till (rc {crash.returncode})")
    found = [read(p) for p in reports(data, crash.pid)]
    check(len(found) == 1, "one crash report")
    report = found[0]
    check(report.startswith("Norvik_Client 07.19.09\nSignal 11 SIGSEGV\n"),
          "report names version and signal")
    frames = report.split("Backtrace:\n", 1)[1].strip().splitlines() if "Backtrace:\n" in report else []
    check(len(frames) >= 2, f"report has a backtrace ({len(frames)} frames)")
    check("TimeOut=soon" in read(config), "a crash writes nothing back")

    # An unreadable ClientConfig.ini is left alone.
    os.remove(config)
    os.mkdir(config)
    proc = start(state)
    wait_for(lambda: started_count(state) == 3, "third Client Started", proc, till_folders(state))
    stop(proc)
    check(proc.returncode == 0 and os.path.isdir(config), "unreadable ClientConfig.ini left as it was")
    os.rmdir(config)

    # A data folder that is missing brings up the path dialog; ending the program there is an abort.
    write(os.path.join(state, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}/gone\r\n")
    proc = start(state)
    # Once it holds the lock its signal watcher takes SIGTERM, which also ends a modal dialog.
    wait_for(lambda: holds_lock(state), "client holding its lock", proc, till_folders(state))
    stop(proc)
    check(proc.returncode == 0, "aborted start-up ends quietly")
    check(started_count(state) == 3, "no start without a data folder")
    check(not os.path.exists(os.path.join(data, "gone")), "missing data folder not made")
    check(read(os.path.join(state, "Halcyon.cfg")) == f"[Alias]\r\nPOSPATH={data}/gone\r\n",
          "Halcyon.cfg unchanged")


main()
