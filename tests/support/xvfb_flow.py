"""Helpers of the till's flows under Xvfb: a waiter on files the till and the server write, an Xvfb
display of its own choosing, the till driven through its screen map, the files it writes, and the
sales form's common steps. Each takes the script's fail(msg) and its bound in seconds."""

import ctypes
import glob
import json
import os
import re
import select
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

from loopback import request, start_headless_server

_libc = ctypes.CDLL(None, use_errno=True)
_IN_EVENTS = 0x2 | 0x8 | 0x80 | 0x100  # modify, close-write, moved-to, create


class Waiter:
    """Waits for a condition on files written by the till and the server: wakes on changes in the
    folders watched (inotify) and on the till's end; re-checks once a second for what inotify does
    not show. A folder made later is watched once it is there. The bound only keeps a broken run
    from hanging."""

    def __init__(self, folders, fail, wait):
        self.fail = fail
        self.wait = wait
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            fail("inotify_init1: " + os.strerror(ctypes.get_errno()))
        self.folders = folders
        self.watched = set()
        self.proc = None

    def until(self, cond, what):
        end = time.monotonic() + self.wait
        while True:
            for folder in self.folders:
                if folder not in self.watched and os.path.isdir(folder):
                    if _libc.inotify_add_watch(self.fd, folder.encode(), _IN_EVENTS) >= 0:
                        self.watched.add(folder)
            value = cond()
            if value:
                return value
            if self.proc is not None and self.proc.poll() is not None:
                self.fail(f"the till ended (rc {self.proc.returncode}) while waiting for {what}")
            left = end - time.monotonic()
            if left <= 0:
                self.fail("timed out waiting for " + what)
            ready, _, _ = select.select([self.fd], [], [], min(left, 1.0))
            if ready:
                try:
                    os.read(self.fd, 65536)
                except BlockingIOError:
                    pass


def start_display(fail, wait, fbdir=None):
    """Xvfb on a display of its own choosing (no window manager): (process, ":N"). With fbdir the
    screen is also the file fbdir/Xvfb_screen0 (XWD), which screen_pixel reads."""
    r, w = os.pipe()
    framebuffer = ["-fbdir", fbdir] if fbdir else []
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"]
                            + framebuffer, pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], wait)
        chunk = os.read(r, 64) if ready else b""
        if not chunk:
            fail("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def screen_pixel(fbdir, x, y):
    """The (red, green, blue) shown at x, y of the display started with fbdir (a 24-bit TrueColor
    screen kept as an XWD file)."""
    with open(os.path.join(fbdir, "Xvfb_screen0"), "rb") as f:
        head = struct.unpack(">25I", f.read(100))
        header_size, bits_per_pixel, bytes_per_line, ncolors = head[0], head[11], head[12], head[19]
        f.seek(header_size + 12 * ncolors + y * bytes_per_line + x * bits_per_pixel // 8)
        blue, green, red = f.read(3)  # LSB first: B, G, R, pad
    return red, green, blue


BAR = "\u00a6"
# Reports a failing flow prints before it ends (the screen, say).
ON_FAIL = []


def fail(msg):
    print("FAIL:", msg)
    for report in ON_FAIL:
        report()
    raise SystemExit(1)


def check(cond, msg):
    if not cond:
        fail(msg)
    print("ok:", msg)


def run_flow(prefix, run, wait, keep="KEEP_FLOW"):
    """run(root, procs) in a folder of its own; the processes it started are ended last first and
    the folder removed, or kept and named when the environment sets keep."""
    # SIGTERM (a stopped ctest, a kill) ends the flow through the cleanup below, as an interrupt does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    root = tempfile.mkdtemp(prefix=prefix)
    procs = []
    try:
        run(root, procs)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(wait)
                except subprocess.TimeoutExpired:
                    p.kill()
        if os.environ.get(keep):
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("all passed")


def start_site_server(program, root, data, wait):
    """The server headless over the data folder, its config in root/C: (process, port)."""
    config = os.path.join(root, "C")
    os.makedirs(config, exist_ok=True)
    os.makedirs(os.path.join(data, "Debug"), exist_ok=True)
    write(os.path.join(config, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    started = start_headless_server(program, config, wait)
    if started is None:
        fail("the server did not come up")
    return started


def load_items(port, wait):
    """The server's item database loaded from store 100's item table."""
    load = request(port + 1, f"STORE{BAR}100{BAR}PLU{BAR}ALL", wait)
    check(load[-2].startswith(f"STAT{BAR}OK"), "the server's item database loaded")


# TillexL.INI of terminal 001 of store 100 printing receipts to the receipt printer.
RECEIPT_TERMINAL = "[Store]\r\nNumber=100\r\nTermID=001\r\n[Print]\r\nPort1=PRCPT\r\nOutput1=Printer\r\n"


def terminal_folder(root, data, local, printer=True):
    """The terminal's own folder root/S: the server's address, the data alias, its TillexL.INI
    (local) and, with printer, LPT1 mapped to the plain file root/receipts.prn: (folder, receipts)."""
    state = os.path.join(root, "S")
    os.mkdir(state, 0o700)
    receipts = os.path.join(root, "receipts.prn")
    write(os.path.join(state, "Server.INI"), "[Store]\r\nServer=127.0.0.1\r\n")
    write(os.path.join(state, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    if printer:
        write(receipts, "")
        write(os.path.join(state, "Ports.ini"), f"[Ports]\r\nLPT1={receipts}\r\n")
    write(os.path.join(state, "TillexL.INI"), local)
    return state, receipts


def write(path, text):
    """Writes text as CP1252 bytes, line ends as given."""
    with open(path, "w", newline="", encoding="cp1252") as f:
        f.write(text)


def read(path, binary=False):
    """The file's CP1252 text (or bytes); empty when it is not there."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return b"" if binary else ""
    return data if binary else data.decode("cp1252")


def put_rows(table, rows):
    """Sets rows of a settings table (SECTION "Section:Key", VALUE) with python3-dbf."""
    import dbf
    t = dbf.Table(table)
    t.open(dbf.READ_WRITE)
    try:
        for key, value in rows.items():
            for row in t:
                if row["section"].strip().lower() == key.lower():
                    with row:
                        row["value"] = value
                    break
            else:
                t.append({"section": key, "value": value})
    finally:
        t.close()


def dbf_rows(path):
    """The table's live rows as dicts, texts stripped (python3-dbf). Read from a copy with its memo
    file: python3-dbf opens a table for writing even to read it, which would wake a Waiter watching
    the folder on each look, and would leave the live file's mode to a reader."""
    import dbf
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0].upper()
    with tempfile.TemporaryDirectory(prefix="dbf-rows-") as copy:
        for entry in os.listdir(folder or "."):
            base, ext = os.path.splitext(entry)
            if base.upper() == stem and ext.upper() in (".DBF", ".DBT", ".FPT"):
                shutil.copyfile(os.path.join(folder, entry), os.path.join(copy, entry))
        t = dbf.Table(os.path.join(copy, name))
        t.open(dbf.READ_ONLY)
        try:
            return [{field: (row[field].strip() if isinstance(row[field], str) else row[field])
                     for field in t.field_names} for row in t if not dbf.is_deleted(row)]
        finally:
            t.close()


def cached_item(state, item, column):
    """column of the item in the till's item cache (SQLite Client.SQD in its folder state); None
    until the item is there."""
    path = os.path.join(state, "Client.SQD")
    if not os.path.exists(path):
        return None
    try:
        con = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
        try:
            row = con.execute(f"SELECT {column} FROM PLU_Item WHERE trim(PLU_NUM) = ?", (item,)).fetchone()
        finally:
            con.close()
    except sqlite3.Error:
        return None
    return row[0] if row else None


def the_row(rows, wanted):
    """The one row's fields named in wanted, when there is one row and they are as wanted."""
    got = {k: rows[0][k] for k in wanted} if len(rows) == 1 else None
    return got if got == wanted else None


def receipt_printer_to_file(data):
    """Points this terminal's receipt printer at LPT1 (PRNTPORT.DBF), which a Ports.ini maps to a file."""
    import dbf
    t = dbf.Table(os.path.join(data, "PRNTPORT.DBF"))
    t.open(dbf.READ_WRITE)
    try:
        for row in t:
            with row:
                row["filename"], row["porttype"], row["portname"], row["portid"] = "PRCPT", "P", "LPT1", "100001"
    finally:
        t.close()


def summary(m):
    """The screen map in short, for a failure's report."""
    if not m:
        return "no map"
    out = [f"active={m['active']!r} modal={m['modal']!r} focus={m['focus']!r}"]
    for w in m["windows"]:
        out.append(f"WIN {w['title']!r} {w['name']} {w['rect']}")
        for c in w["controls"]:
            out.append(f"    {c['name']} {c.get('access')!r} {c.get('text')!r} {c['rect']} {c['enabled']}")
    return "\n".join(out)


class Till:
    """The till process and the hands that work it: the screen map, xdotool and the files. fail(msg)
    ends the script; wait bounds every wait (only reached when something is broken)."""

    def __init__(self, client, root, state, data, display, port, fail, wait):
        self.client, self.fail, self.wait = client, fail, wait
        self.root, self.state, self.data = root, state, data
        self.display, self.port = display, port
        self.map_file = os.path.join(root, "ui", "map.json")
        os.makedirs(os.path.dirname(self.map_file), exist_ok=True)
        self.waiter = Waiter([os.path.dirname(self.map_file), os.path.join(state, "debug"), data,
                              os.path.join(data, "Print"), root], fail, wait)
        self.proc = None

    def start(self):
        if os.path.exists(self.map_file):
            os.remove(self.map_file)
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", NORVIK_PORT_BASE=str(self.port),
                   NORVIK_UI_MAP=self.map_file)
        for name in ("NORVIK_HOME", "NORVIK_PROMPTS", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        self.log = open(os.path.join(self.root, "client.err"), "ab")
        self.proc = subprocess.Popen([self.client, "--state-dir", self.state], env=env, stdout=self.log,
                                     stderr=self.log)
        self.waiter.proc = self.proc

    # ---- the screen map

    def map(self):
        try:
            with open(self.map_file, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def windows(self):
        m = self.map()
        return m["windows"] if m else []

    def top(self):
        """The window a person sees on top: the active modal one, else the active one."""
        m = self.map()
        if not m:
            return None
        title = m["modal"] or m["active"]
        for w in reversed(m["windows"]):
            if w["title"] == title:
                return w
        return None

    def await_window(self, title, what=None):
        """The window once it is up and takes the keys (active); the start screen, which nothing
        activates without a window manager, once it shows and no other window is modal."""
        def shown():
            m = self.map()
            if not m:
                return None
            ready = m["active"] == title or (title == "Welcome" and m["modal"] == "")
            for w in m["windows"]:
                if w["title"] == title and ready:
                    return w
            return None
        return self.waiter.until(shown, what or f"window «{title}»")

    def await_shown(self, title, ready=None, what=None):
        """The window once it shows and ready(window) holds, active or not (a popup over the start
        screen, which no window manager activates)."""
        def shown():
            for w in self.windows():
                if w["title"] == title and (ready is None or ready(w)):
                    return w
            return None
        return self.waiter.until(shown, what or f"window «{title}»")

    def control(self, window, name):
        for c in window["controls"]:
            if name in (c["name"], c.get("access"), c.get("text")):
                return c
        self.fail(f"no control {name!r} in «{window['title']}»: "
                  f"{[(c['name'], c.get('access'), c.get('text')) for c in window['controls']]}")

    # ---- hands

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, timeout=self.wait)

    def click_rect(self, rect):
        x, y, w, h = rect
        self.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    def click(self, title, name):
        c = self.control(self.await_window(title), name)
        self.click_rect(c["rect"])
        return c

    def click_item(self, title, name, text):
        """Clicks the entry of a list that begins with text."""
        for item in self.control(self.await_window(title), name).get("items", []):
            if item["text"].startswith(text):
                self.click_rect(item["rect"])
                return
        self.fail(f"no entry {text!r} in {name}")

    def keys(self, *names):
        self.xdo("key", "--delay", "20", *names)

    def type(self, text):
        self.xdo("type", "--delay", "20", text)

    def status_log(self):
        return "".join(read(p) for p in sorted(glob.glob(os.path.join(self.state, "debug", "STATUS*.TXT"))))

    def until(self, cond, what):
        return self.waiter.until(cond, what)


# ---- the sales form's steps, shared by the flows

def keypad(till, title, text, over=False):
    """Taps the entry of the on-screen keyboard that asks title, types text and Enter; with over,
    selects what it offers first and types over it. (A keypad that a timer opens, not a key or a
    click, gets the X input focus only once the pointer is on it when no window manager runs: the
    tap is what a person at a touch till does anyway.)"""
    window = till.await_window(title)
    entry = next(c for c in window["controls"] if c["name"] in ("ID_NumEdit", "ID_AlphaEdit"))
    till.click(title, entry["name"])
    if over:
        till.keys("ctrl+a")
    till.type(text)
    till.keys("Return")


def grid(till, window):
    for c in window["controls"]:
        if c["name"] == "ID_Sell":
            return c
    till.fail("no sale grid")


def sale_lines(till):
    """The codes of the sale's lines on screen (between the title row and the entry row)."""
    rows = grid(till, till.await_window("Tillex"))["rows"]
    return [r[2].strip() for r in rows[1:] if r[2].strip()]


def control_if(till, title, name):
    """The control name (object or accessible name) of the window title when it is on screen, else
    None (a page not shown yet)."""
    for w in till.windows():
        if w["title"] == title:
            for c in w["controls"]:
                if name in (c["name"], c.get("access")):
                    return c
    return None


def spin_text(till, title, name):
    """The text of a spin box or date field: its inner line edit, the one inside its rectangle;
    None while it is not on the page shown."""
    window = till.await_window(title)
    field = next((c for c in window["controls"] if c["name"] == name), None)
    if field is None:
        return None
    x, y, w, h = field["rect"]
    for c in window["controls"]:
        cx, cy, _, _ = c["rect"]
        if c["name"] == "qt_spinbox_lineedit" and x <= cx < x + w and y <= cy < y + h:
            return c.get("text", "")
    return None


def choose(till, title, name, text):
    """Opens a drop-down list and picks the entry text by typing it and Enter."""
    till.click(title, name)
    till.until(lambda: till.map()["focusWindow"] != title, f"the list of {name} open")
    till.type(text)
    till.keys("Return")
    till.until(lambda: till.control(till.await_window(title), name).get("text", "") == text,
               f"{name} showing {text}")


def click_cell(till, title, name, row, col):
    """Taps the cell at row, col of the table name as the screen map places it."""
    table = till.control(till.await_window(title), name)
    y, h = table["rowPlaces"][row]
    x, w = table["colPlaces"][col]
    if y < 0 or x < 0:
        till.fail(f"cell {row}, {col} of {name} is not on screen")
    till.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")


def sell(till, code):
    """Types an item code into the grid and Enter; waits for its line."""
    before = sale_lines(till)
    till.until(lambda: till.map()["active"] == "Tillex" and till.map()["focus"] == "ID_Sell",
               f"the grid ready for {code}")
    till.type(code)
    till.keys("Return")
    till.until(lambda: sale_lines(till) == before + [code], f"a line for {code}")


def next_clerk(till):
    """After each sale the log-on screen asks for the clerk: the clerk's slot."""
    till.await_window("Clerk Log On", "the log-on screen for the next sale")
    till.click("Clerk Log On", "ClerkBtn0")
    till.await_window("Tillex", "the sales form for the next sale")


def pay_cash(till, tender, after=next_clerk):
    """Total, then cash: a quick-amount key or the amount due as offered, OK; then after(till)."""
    till.keys("F12")
    till.await_window("Receive Payment")
    if tender:
        till.click("Receive Payment", tender)
    till.click("Receive Payment", "CM_MethodOK")
    after(till)


def grid_focused(till, when):
    till.until(lambda: till.map()["modal"] == "Tillex" and till.map()["focus"] == "ID_Sell",
               "the grid's focus " + when)
    print("ok: the grid has the focus", when)


def past_log_on(till, then, what):
    """The window then, once the till is there or at the log-on screen (its clerk's slot tapped)."""
    till.until(lambda: till.map()["active"] in (then, "Clerk Log On"), f"the log-on screen or {what}")
    if till.map()["active"] == "Clerk Log On":
        till.click("Clerk Log On", "ClerkBtn0")
    return till.await_window(then, what)


def clerk_on_server(till, name):
    """Whether store 100 has the clerk name on the site server."""
    got = request(till.port + 1, f"CLERK{BAR}100{BAR}ALL", till.wait)
    return any([f.strip() for f in line.split(BAR)[1:2]] == [name] for line in got)


def clerk_slot(till, n):
    """The caption of the log-on form's clerk slot n."""
    return till.control(till.await_window("Clerk Log On"), f"ClerkBtn{n}").get("text", "")


def drop_down_open(till):
    """Whether a drop-down's list is showing."""
    return any(w.get("class") == "QComboBoxPrivateContainer" for w in till.windows())


def log_on_at_the_screen(till, then="Tillex", code="7"):
    """Main Screen, a blank slot, the clerk and the password, Accept, then the clerk's slot; then
    the window that follows (the sales form, or the table plan of a table-service till)."""
    till.await_window("Clerk Log On")
    # The form fills its slots from the server just after it shows: a clerk the server has is
    # waited for, not added again.
    if clerk_on_server(till, "JOHN"):
        till.until(lambda: clerk_slot(till, 0).split("\n")[0] == "JOHN", "JOHN in the first slot")
    else:
        till.click("Clerk Log On", "ClerkBtn0")
        # The names' list opens as a window of its own: the keys go to it once it shows, and the
        # next tap goes to the form only once it has closed (a tap meanwhile just closes it).
        till.click("Clerk Log On", "ID_ClerkName")
        till.until(lambda: drop_down_open(till), "the clerk names' list open")
        till.keys("Down", "Return")
        till.until(lambda: not drop_down_open(till)
                   and till.control(till.await_window("Clerk Log On"), "ID_ClerkName").get("text") == "JOHN",
                   "JOHN chosen from the clerk names' list")
        till.click("Clerk Log On", "ID_PassIn")
        keypad(till, "Enter Clerk ID", code)
        till.click("Clerk Log On", "CM_SignOnAccept")
        till.until(lambda: clerk_slot(till, 0).split("\n")[0] == "JOHN", "JOHN in the first slot")
    till.click("Clerk Log On", "ClerkBtn0")
    till.await_window(then, f"«{then}» after log-on")


def start_shop(shop, server, root, wait, procs, prepare=None, fbdir=None):
    """A copy of the shop's data in root/D with the receipt printer going to a file, prepare(data)
    run on it, the site server headless over it with store 100's items loaded, and a display (its
    screen also in fbdir, when given): (data, port, display)."""
    data = os.path.join(root, "D")
    shutil.copytree(shop, data)
    receipt_printer_to_file(data)
    if prepare:
        prepare(data)
    started, port = start_site_server(server, root, data, wait)
    procs.append(started)
    load_items(port, wait)
    xvfb, display = start_display(fail, wait, fbdir)
    procs.append(xvfb)
    return data, port, display


def main_thread_stack(till):
    """The running till's main thread stack, where gdb is at hand: what a till that stopped
    answering is doing."""
    if not till.proc or till.proc.poll() is not None or not shutil.which("gdb"):
        return
    try:
        got = subprocess.run(["gdb", "-batch", "-p", str(till.proc.pid), "-ex", "thread 1", "-ex", "bt 40"],
                             capture_output=True, text=True, timeout=till.wait)
    except subprocess.TimeoutExpired:
        print("main thread: gdb did not answer")
        return
    print("main thread:", "\n".join(line for line in got.stdout.splitlines() if line.startswith("#")))


def start_till(client, root, state, data, display, port, wait, procs):
    """The real till started on the display, its screen map shown when the flow fails."""
    till = Till(client, root, state, data, display, port, fail, wait)
    ON_FAIL.append(lambda: print("screen:", summary(till.map())))
    ON_FAIL.append(lambda: main_thread_stack(till))
    till.start()
    procs.append(till.proc)
    return till


def _source(*parts):
    return read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", *parts))


def tender_amount_fields():
    """(catalogue key, POSHEAD amount field) of every tender written there, in catalogue order, read
    from the tender catalogue's source (the one list of them)."""
    text = _source("src", "till", "foundation", "TenderCatalogue.h")
    block = text[text.index("inline constexpr TenderEntry Entries[] = {"):]
    block = block[:block.index("\n};")]
    fields = []
    for entry in re.split(r"\n    (?=\{\"|detail::card\()", block)[1:]:
        key = re.search(r'"([A-Z0-9]+)"', entry).group(1)
        amount = re.search(r'"([A-Z0-9_]+_AMT)"', entry)
        if amount:
            fields.append((key, amount.group(1).lower()))
    return fields


def checkout_scenario(name):
    """The POSHEAD and POSLINE rows of a scenario of the checkout's table
    (tests/support/till/CheckoutScenarios.h), as the table writes them."""
    text = _source("tests", "support", "till", "CheckoutScenarios.h")
    start = text.index('{"%s",' % name)
    end = text.find('\n        {"', start + 1)
    block = text[start:end if end >= 0 else len(text)]
    heads = re.findall(r'"((?:PUR|LBY|CHG|REF) [^"]*)"', block)
    lines = re.findall(r'"(\S+ -?\d+\.\d{3} -?\d+\.\d\d)"', block)
    return heads, lines


def checkout_head_row(row, fields):
    """A POSHEAD row (dbf_rows) as the checkout's table writes it."""
    text = (f"{row['tr_type']} {row['invtotal']:.2f} change {row['change_amt'] or 0:.2f}"
            f" out {row['cashout'] or 0:.2f}")
    for key, field in fields:
        if row.get(field):
            text += f" {key}={row[field]:.2f}"
    return text


def checkout_line_row(row):
    """A POSLINE row (dbf_rows) as the checkout's table writes it."""
    return f"{row['code']} {row['qty']:.3f} {row['linetot']:.2f}"
