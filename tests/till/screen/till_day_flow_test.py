#!/usr/bin/python3
"""A café's day on the real Norvik_Client under Xvfb (no window manager, as a kiosk till runs) against
the real Norvik_Server on loopback, driven as a person does: xdotool keys and clicks on the controls
that the till's screen map (NORVIK_UI_MAP) shows where they are.

Log on at the log-on screen (Options:SimpleClerk off), three cash sales, a VISA and cash split, a
refund, a line voided after moving the cursor, a sale parked under a name, Quit; then with
SimpleClerk on: log on at the keypad (Escape first), a paid sale and the next clerk prompt; then Fine
Dining without a table plan: one log-on, a line, Suspend without a table keeps it. The till stays up
throughout, each sale is booked once, the voided line is the one shown, and the receipt
printer's port, mapped to a plain file, holds every receipt whole and in order.

usage: till_day_flow_test.py CLIENT SERVER SHOP_DATA"""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import request, start_headless_server  # noqa: E402
from xvfb_flow import Waiter, start_display  # noqa: E402

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
BAR = "\u00a6"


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


def write(path, text):
    with open(path, "w", newline="", encoding="cp1252") as f:
        f.write(text)


def read(path, binary=False):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return b"" if binary else ""
    return data if binary else data.decode("cp1252")


def start_server(config, data):
    os.makedirs(config, exist_ok=True)
    os.makedirs(os.path.join(data, "Debug"), exist_ok=True)
    write(os.path.join(config, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    started = start_headless_server(SERVER, config, WAIT)
    if started is None:
        fail("the server did not come up")
    return started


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
    import dbf
    t = dbf.Table(path)
    t.open(dbf.READ_ONLY)
    try:
        return [{name: (row[name].strip() if isinstance(row[name], str) else row[name])
                 for name in t.field_names} for row in t if not dbf.is_deleted(row)]
    finally:
        t.close()


class Till:
    """The till process and the hands that work it: the screen map, xdotool and the files."""

    def __init__(self, root, state, data, display, port):
        self.root, self.state, self.data = root, state, data
        self.display, self.port = display, port
        self.map_file = os.path.join(root, "ui", "map.json")
        os.makedirs(os.path.dirname(self.map_file), exist_ok=True)
        self.waiter = Waiter([os.path.dirname(self.map_file), os.path.join(state, "debug"), data,
                              os.path.join(data, "Print"), root], fail, WAIT)
        self.proc = None

    def start(self):
        if os.path.exists(self.map_file):
            os.remove(self.map_file)
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", NORVIK_PORT_BASE=str(self.port),
                   NORVIK_UI_MAP=self.map_file)
        for name in ("NORVIK_HOME", "NORVIK_PROMPTS", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        self.log = open(os.path.join(self.root, "client.err"), "ab")
        self.proc = subprocess.Popen([CLIENT, "--state-dir", self.state], env=env, stdout=self.log,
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

    def control(self, window, name):
        for c in window["controls"]:
            if name in (c["name"], c.get("access"), c.get("text")):
                return c
        fail(f"no control {name!r} in «{window['title']}»: "
             f"{[(c['name'], c.get('access'), c.get('text')) for c in window['controls']]}")

    # ---- hands

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, timeout=WAIT)

    def click(self, title, name):
        c = self.control(self.await_window(title), name)
        x, y, w, h = c["rect"]
        self.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        return c

    def click_item(self, title, name, text):
        """Clicks the entry of a list that begins with text."""
        for item in self.control(self.await_window(title), name).get("items", []):
            if item["text"].startswith(text):
                x, y, w, h = item["rect"]
                self.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
                return
        fail(f"no entry {text!r} in {name}")

    def keys(self, *names):
        self.xdo("key", "--delay", "20", *names)

    def type(self, text):
        self.xdo("type", "--delay", "20", text)

    def status_log(self):
        return "".join(read(p) for p in sorted(glob.glob(os.path.join(self.state, "debug", "STATUS*.TXT"))))

    def until(self, cond, what):
        return self.waiter.until(cond, what)


def grid(window):
    for c in window["controls"]:
        if c["name"] == "ID_Sell":
            return c
    fail("no sale grid")


def main():
    root = tempfile.mkdtemp(prefix="norvik-day-")
    procs = []
    try:
        run(root, procs)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(WAIT)
                except subprocess.TimeoutExpired:
                    p.kill()
        if os.environ.get("KEEP_DAY"):
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("all passed")


def run(root, procs):
    data = os.path.join(root, "D")
    shutil.copytree(SHOP, data)
    # The receipt printer of this terminal on LPT1, which Ports.ini maps to a plain file.
    import dbf
    t = dbf.Table(os.path.join(data, "PRNTPORT.DBF"))
    t.open(dbf.READ_WRITE)
    for row in t:
        with row:
            row["filename"], row["porttype"], row["portname"], row["portid"] = "PRCPT", "P", "LPT1", "100001"
    t.close()
    server, port = start_server(os.path.join(root, "C"), data)
    procs.append(server)
    load = request(port + 1, f"STORE{BAR}100{BAR}PLU{BAR}ALL", WAIT)
    check(load[-2].startswith(f"STAT{BAR}OK"), "the server's item database loaded")
    xvfb, display = start_display(fail, WAIT)
    procs.append(xvfb)

    state = os.path.join(root, "S")
    os.mkdir(state, 0o700)
    receipts = os.path.join(root, "receipts.prn")
    write(receipts, "")
    write(os.path.join(state, "Server.INI"), "[Store]\r\nServer=127.0.0.1\r\n")
    write(os.path.join(state, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    write(os.path.join(state, "Ports.ini"), f"[Ports]\r\nLPT1={receipts}\r\n")
    # The shared settings: a card tender, the clerk log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Credit]\r\nCardName1=VISA\r\n[Options]\r\nSimpleClerk=0\r\n"
          # Clerk 7's rights: refunds and changes to the sale among them, not a manager's.
          "[ClerkS]\r\n100    7=00100000110011000000\r\n")
    write(os.path.join(state, "TillexL.INI"),
          "[Store]\r\nNumber=100\r\nTermID=001\r\nPLUNotFound=3\r\n"
          "[Print]\r\nPort1=PRCPT\r\nOutput1=Printer\r\n")
    till = Till(root, state, data, display, port)
    ON_FAIL.append(lambda: print("screen:", summary(till.map())))
    till.start()
    procs.append(till.proc)
    till.await_window("Welcome", "the start screen")
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    check(till.proc.poll() is None, "the till runs on after the log-on screen closed")
    grid_focused(till, "after log-on")
    # An unknown code with Store:PLUNotFound 3: a box; closing it leaves the till up, the grid focused.
    till.type("9999")
    till.keys("Return")
    box = till.until(lambda: till.map()["modal"] not in ("", "Tillex") and till.map()["modal"],
                     "the not-found box")
    till.keys("Escape")
    till.until(lambda: till.map()["modal"] == "Tillex", "the box closed")
    check(till.proc.poll() is None, f"the till runs on after «{box}» closed")
    grid_focused(till, "after the box")

    # Three cash sales: tendered with the $10 key, exactly, and with $20.
    for codes, tender in ((["1001", "1002"], "ID_Q10"), (["1001"], None), (["1002", "1002"], "ID_Q20")):
        for code in codes:
            sell(till, code)
        pay_cash(till, tender)
    # A VISA and cash split.
    sell(till, "1001")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click_item("Receive Payment", "ID_Pay", "VISA")
    till.until(lambda: till.map()["focus"] == "ID_CreditAmt", "the card amount")
    till.type("5.00")
    till.click_item("Receive Payment", "ID_Pay", "CASH")
    till.until(lambda: till.map()["focus"] == "ID_CashIn", "the cash amount")
    till.click("Receive Payment", "ID_Q5")
    till.click("Receive Payment", "CM_MethodOK")
    # No EFTPOS terminal on this till: the clerk confirms the card amount.
    till.await_window("Credit Card Confirmation")
    till.click("Credit Card Confirmation", "CM_Yes")
    next_clerk(till)

    # A refund: the Refund key after the clerk's own ID, one line, paid out in cash.
    till.click("Tillex", "SB_9")
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: till.control(till.await_window("Tillex"), "RefundLabel"), "the refund mode")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Pay Refund")
    till.click("Pay Refund", "CM_MethodOK")
    next_clerk(till)

    # A line voided after moving the cursor up twice: the line shown current is the one deleted.
    for code in ("1001", "1002", "1001"):
        sell(till, code)
    till.keys("Up")
    # Escape gives the ID up: the cursor stays, and no "not valid" message.
    till.await_window("Enter Clerk ID")
    till.keys("Escape")
    till.until(lambda: till.map()["modal"] == "Tillex", "the keypad given up")
    check(current_row(till) == 4, "Escape on the keypad leaves the cursor on the entry row")
    message = till.control(till.await_window("Tillex"), "ID_Message").get("text", "")
    check("not valid" not in message, f"no password message after Escape ({message!r})")
    till.keys("Up")
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: current_row(till) == 3, "the cursor on the third line")
    till.keys("Up")
    till.until(lambda: current_row(till) == 2, "the cursor on the second line")
    shown = grid(till.await_window("Tillex"))["rows"][2][2].strip()
    check(shown == "1002", "the second line is shown current")
    till.keys("Delete")
    till.until(lambda: sale_lines(till) == ["1001", "1001"], "the shown line deleted")
    pay_cash(till, "ID_Q5")

    # Park a sale under a name and resume it.
    sell(till, "1002")
    till.click("Tillex", "SB_11")
    keypad(till, "Name of suspended sale", "ANNA")
    next_clerk(till)
    check(sale_lines(till) == [], "the parked sale left the screen")

    # Leave the sales form through the manager menu, then Quit on the start screen.
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Welcome", "the start screen again")
    till.click("Welcome", "Quit")
    till.await_window("Just Checking . . .")
    till.click("Just Checking . . .", "CM_Yes")
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail("Quit did not end the till")
    check(rc == 0, f"Quit ends the till with 0 (rc {rc})")
    check(till.status_log().rstrip().endswith("DM.FREE============+"),
          "the till freed its data module at Quit")

    # The same till with Options:SimpleClerk on: the clerk keypad instead of the log-on screen.
    put_rows(os.path.join(data, "Tillex.DBF"), {"Options:SimpleClerk": "1"})
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    # Escape with no clerk current: the keypad asks again, afresh.
    entry = lambda: till.control(till.await_window("Enter Clerk ID"), "ID_NumEdit").get("text", "")
    till.click("Enter Clerk ID", "ID_NumEdit")
    till.type("1")
    till.until(lambda: entry() == "*", "a digit typed, masked")
    till.keys("Escape")
    till.until(lambda: entry() == "", "the keypad asking again")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Tillex", "the sales form after the clerk keypad")
    grid_focused(till, "after the clerk keypad")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "ID_Q5")
    till.click("Receive Payment", "CM_MethodOK")
    # The next clerk is asked for on a keypad that shows and answers: no freeze after the sale.
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: len(whole_receipts(read(receipts))) == 7, "the seventh receipt")
    till.await_window("Tillex", "the sales form for the next sale")
    grid_focused(till, "for the next sale")
    sell(till, "1001")
    sigterm(till, "the till")

    # Fine Dining: after log-on the table plan asks for the table; the clerk takes T3 and sells on
    # it; Suspend parks the sale on T3 and brings the plan back, where T3 shows in use and opens
    # with its line again.
    put_rows(os.path.join(data, "Tillex.DBF"), {"Options:SimpleClerk": "0", "Reg:Industry": "1"})
    made = request(port + 1, f"TABLE{BAR}100{BAR}NEW{BAR}T3{BAR}3{BAR} {BAR} {BAR}{BAR}0{BAR}", WAIT)
    check(made[-2].startswith(f"STAT{BAR}OK"), "table T3 made on the server")
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till, "Select Active Table")
    till.click("Select Active Table", "T3 available")
    grid_focused(till, "in Fine Dining on table T3")
    sell(till, "1001")
    till.click("Tillex", "SB_11")
    till.until(lambda: till.map()["active"] in ("Clerk Log On", "Select Active Table"),
               "the log-on screen or the table plan after Suspend")
    if till.map()["active"] == "Clerk Log On":
        till.click("Clerk Log On", "ClerkBtn0")
    plan = till.await_window("Select Active Table", "the table plan after Suspend")
    got = request(port + 1, f"TABLE{BAR}100{BAR}GET{BAR}T3", WAIT)
    row = next((line.split(BAR) for line in got if line.startswith(f"STORE{BAR}")), [])
    check(row[5:6] == ["U"], f"T3 is parked in use on the server ({got})")
    till.control(plan, "T3 U")
    till.click("Select Active Table", "T3 U")
    grid_focused(till, "on table T3 again")
    check(sale_lines(till) == ["1001"], "T3 opens with its line")
    check(till.proc.poll() is None, "the Fine Dining till runs on")
    sigterm(till, "the Fine Dining till")
    check_books(data, read(receipts))


def sigterm(till, which):
    """SIGTERM to the till: it ends with status 0."""
    till.proc.send_signal(signal.SIGTERM)
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail("SIGTERM did not end the till")
    check(rc == 0, f"SIGTERM ends {which} with 0 (rc {rc})")


def receipt_numbers(text):
    return [int(n) for n in re.findall(r"^Sale No\. +- +(\d+)\r$", text, re.M)]


def whole_receipts(text):
    """The receipts on the port's file that run whole from the heading to the item count, as
    (sale number, total text)."""
    found = []
    for part in text.split("Store : 100 -  Till 001\r\n")[1:]:
        m = re.search(r"\r\nSale No\. +- +(\d+)\r\nTax Invoice\r\n(?:.*\r\n)*?"
                      r" +(?:T O T A L|!!!!   R E F U N D)   \$ +(-?\d+\.\d\d)\r\n(?:.*\r\n)*?"
                      r"Total Items : +-?\d+\r\n", part)
        if m and part.count("Sale No.") == 1 and part.count("Total Items") == 1:
            found.append((int(m.group(1)), m.group(2)))
    return found


def check_books(data, receipts):
    """Each sale booked once with its lines; every receipt whole and in order on the port's file."""
    heads = dbf_rows(os.path.join(data, "POSHEAD.DBF"))
    numbers = [int(h["number"]) for h in heads]
    check(numbers == list(range(1, 8)), f"seven sales booked once each ({numbers})")
    totals = [f"{h['invtotal']:.2f}" for h in heads]
    check(totals == ["7.45", "2.50", "9.90", "7.45", "-4.95", "5.00", "4.95"],
          f"the sales' totals ({totals})")
    split = heads[3]
    check((f"{split['ccard1_amt']:.2f}", f"{split['cash_amt']:.2f}", f"{split['change_amt']:.2f}")
          == ("5.00", "5.00", "2.55"), "the split: $5.00 on VISA, $5.00 cash, $2.55 change")
    lines = {}
    for line in dbf_rows(os.path.join(data, "POSLINE.DBF")):
        lines.setdefault(int(line["trsnum"]), []).append((line["code"], f"{line['qty']:.0f}"))
    check(lines.get(5) == [("1002", "-1")], f"the refund's line ({lines.get(5)})")
    check(lines.get(6) == [("1001", "1"), ("1001", "1")],
          f"the voided line is the one shown ({lines.get(6)})")
    parked = [(r["name"], r["code"]) for r in dbf_rows(os.path.join(data, "SUSP_100.DBF"))]
    # T3's sale stays parked: the till ended while it held the table again.
    check(parked == [("ANNA", "1002"), ("T3", "1001")], f"the parked sales kept under their names ({parked})")

    check(receipt_numbers(receipts) == list(range(1, 8)), "seven receipts in order on the port's file")
    check(whole_receipts(receipts) == list(zip(range(1, 8), totals)),
          "every receipt whole, with its sale's total")


def summary(m):
    if not m:
        return "no map"
    out = [f"active={m['active']!r} modal={m['modal']!r} focus={m['focus']!r}"]
    for w in m["windows"]:
        out.append(f"WIN {w['title']!r} {w['name']} {w['rect']}")
        for c in w["controls"]:
            out.append(f"    {c['name']} {c.get('access')!r} {c.get('text')!r} {c['rect']} {c['enabled']}")
    return "\n".join(out)


def keypad(till, title, text):
    """Taps the entry of the on-screen keyboard that asks title, types text and Enter. (A keypad
    that a timer opens, not a key or a click, gets the X input focus only once the pointer is on it
    when no window manager runs: the tap is what a person at a touch till does anyway.)"""
    window = till.await_window(title)
    entry = next(c for c in window["controls"] if c["name"] in ("ID_NumEdit", "ID_AlphaEdit"))
    till.click(title, entry["name"])
    till.type(text)
    till.keys("Return")


def pay_cash(till, tender):
    """Total, then cash: a quick-amount key or the amount due as offered, OK."""
    till.keys("F12")
    till.await_window("Receive Payment")
    if tender:
        till.click("Receive Payment", tender)
    till.click("Receive Payment", "CM_MethodOK")
    next_clerk(till)


def next_clerk(till):
    """After each sale the log-on screen asks for the clerk: the clerk's slot."""
    till.await_window("Clerk Log On", "the log-on screen for the next sale")
    till.click("Clerk Log On", "ClerkBtn0")
    till.await_window("Tillex", "the sales form for the next sale")


def grid_focused(till, when):
    till.until(lambda: till.map()["modal"] == "Tillex" and till.map()["focus"] == "ID_Sell",
               "the grid's focus " + when)
    print("ok: the grid has the focus", when)


def current_row(till):
    """The grid's current row (the one drawn highlighted and the keys act on)."""
    return grid(till.await_window("Tillex"))["current"][0]


def sale_lines(till):
    """The codes of the sale's lines on screen (between the title row and the entry row)."""
    rows = grid(till.await_window("Tillex"))["rows"]
    return [r[2].strip() for r in rows[1:] if r[2].strip()]


def sell(till, code):
    """Types an item code into the grid and Enter; waits for its line."""
    before = sale_lines(till)
    till.until(lambda: till.map()["active"] == "Tillex" and till.map()["focus"] == "ID_Sell",
               f"the grid ready for {code}")
    till.type(code)
    till.keys("Return")
    till.until(lambda: sale_lines(till) == before + [code], f"a line for {code}")


def log_on_at_the_screen(till, then="Tillex"):
    """Main Screen, a blank slot, the clerk and the password, Accept, then the clerk's slot; then
    the window that follows (the sales form, or the table plan of a table-service till)."""
    window = till.await_window("Clerk Log On")
    if not till.control(window, "ClerkBtn0").get("text", "").startswith("JOHN\n"):
        till.click("Clerk Log On", "ClerkBtn0")
        till.click("Clerk Log On", "ID_ClerkName")
        till.keys("Down", "Return")
        till.click("Clerk Log On", "ID_PassIn")
        keypad(till, "Enter Clerk ID", "7")
        till.click("Clerk Log On", "CM_SignOnAccept")
        till.until(lambda: till.control(till.await_window("Clerk Log On"), "ClerkBtn0").get("text", "")
                   .startswith("JOHN\n"), "JOHN in the first slot")
    till.click("Clerk Log On", "ClerkBtn0")
    till.await_window(then, f"«{then}» after log-on")


main()
