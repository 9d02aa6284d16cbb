#!/usr/bin/python3
"""A manager's setup forms on the real Norvik_Client under Xvfb (no window manager) against the real
Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows:

Setup, Price Modifiers, "Happy Hour": a new period named on the keyboard, the hours round now, a day
other than today left out and price level 3; HAP_HOUR.DBF holds it and the server's happy-hour
answer names it with its level.

usage: till_setup_forms_flow_test.py CLIENT SERVER SHOP_DATA"""

import datetime
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import request  # noqa: E402
from xvfb_flow import (BAR, check, control_if, dbf_rows, keypad, run_flow, spin_text, start_shop, start_till,  # noqa: E402
                       terminal_folder, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
SETUP = "General Store Setup"
DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]


def run(root, procs):
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs)
    # Clerk 7 is a manager with every right; the clerk log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Options]\r\nSimpleClerk=0\r\n"
          "[ClerkS]\r\n100    7=00100000110011100000\r\n[ClerkR]\r\n100    7=11111111111111\r\n")
    state, _ = terminal_folder(root, data, "[Store]\r\nNumber=100\r\nTermID=001\r\n")
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.await_window("Welcome", "the start screen")

    till.click("Welcome", "CM_Setup")
    keypad(till, "Enter Clerk ID", "7")
    happy_hour(till, data, port)
    till.click_item(SETUP, "SetupList", "Close Setup")
    till.await_window("Welcome", "the start screen after Setup")
    check(till.proc.poll() is None, "the till runs on")


def open_entry(till, main, entry, ready):
    """The setup menu's main entry, then its sub entry; waits until ready(window) holds."""
    till.click_item(SETUP, "SetupList", main)
    till.until(lambda: any(i["text"] == entry for i in
                           (control_if(till, SETUP, "SubList") or {}).get("items", [])), f"the {main} entries")
    till.click_item(SETUP, "SubList", entry)
    return till.await_shown(SETUP, ready, f"the {entry} page")


def set_spin(till, name, value):
    """Types value over a spin box's number (each digit is written at once) and waits for it."""
    till.click(SETUP, name)
    till.keys("ctrl+a")
    till.type(str(value))
    till.until(lambda: spin_text(till, SETUP, name) == str(value), f"{name} showing {value}")


def happy_rows(data):
    return [r for r in dbf_rows(os.path.join(data, "HAP_HOUR.DBF")) if r["category"] == "Flow Hour"]


def happy_hour(till, data, port):
    open_entry(till, "Price Modifiers", "Happy Hour", lambda w: any(c["name"] == "ID_Category" for c in w["controls"]))
    till.click(SETUP, "Insert")
    keypad(till, "Enter Happy Hour Name", "Flow Hour")
    till.until(lambda: happy_rows(data), "the new period in HAP_HOUR.DBF")
    check(True, "a new period posted on its name")

    now = datetime.datetime.now()
    start, end = max(0, now.hour - 1), min(23, now.hour + 1)
    # Python counts Monday 0; the period's days run Sunday first.
    today = (now.weekday() + 1) % 7
    skipped = (today + 1) % 7
    set_spin(till, "StartHour", start)
    set_spin(till, "StartMinute", 0)
    set_spin(till, "EndHour", end)
    set_spin(till, "EndMinute", 59)
    set_spin(till, "PriceLevel", 3)
    # A check box takes a click on its mark or caption, not on the empty rest of its row.
    x, y, w, h = till.control(till.await_window(SETUP), "ID_" + DAYS[skipped])["rect"]
    till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "1")
    days = "".join("0" if d == skipped else "1" for d in range(7))
    wanted = {"storenum": "100", "active": True, "days": days, "start": f"{start:02d}00", "end": f"{end:02d}59",
              "price": 3, "mainmenu": ""}

    def stored():
        rows = happy_rows(data)
        got = {k: rows[0][k] for k in wanted} if len(rows) == 1 else None
        return got if got == wanted else None
    till.until(stored, f"the period stored as {wanted} ({happy_rows(data)})")
    check(True, f"HAP_HOUR.DBF holds the period: {wanted}")

    answer = request(port + 1, f"STORE{BAR}100{BAR}HAPPYHOUR", WAIT)
    hhmm = datetime.datetime.now().strftime("%H%M")
    inside = f"{start:02d}00" < hhmm < f"{end:02d}59"  # only the day's first and last minute are outside
    expected = f"HAPPY{BAR}Flow Hour{BAR}3{BAR}" if inside else f"HAPPY{BAR}"
    check(expected in [line.rstrip() for line in answer], f"the server's happy hour answer ({answer})")


run_flow("norvik-setupforms-", run, WAIT)
