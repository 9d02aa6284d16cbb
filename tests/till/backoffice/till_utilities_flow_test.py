#!/usr/bin/python3
"""The start screen's Utilities menu on the real Norvik_Client under Xvfb (no window manager) against
the real Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows: a manager's ID on the start screen's keyboard, "Rebuild Indexes" in the big
menu; the server then writes the general indexes anew.

usage: till_utilities_flow_test.py CLIENT SERVER SHOP_DATA"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from xvfb_flow import (check, fail, keypad, run_flow, start_display, start_site_server, start_till,  # noqa: E402
                       terminal_folder, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
# An index of a general table that the server's REINDEX rebuilds.
INDEX = "POSNUMLN.NTX"


def run(root, procs):
    data = os.path.join(root, "D")
    shutil.copytree(SHOP, data)
    index = next((os.path.join(data, n) for n in os.listdir(data) if n.upper() == INDEX), None)
    check(index is not None, f"the shop data holds {INDEX}")
    # An hour back: the rebuild shows as a newer time.
    old = time.time() - 3600
    os.utime(index, (old, old))

    server, port = start_site_server(SERVER, root, data, WAIT)
    procs.append(server)
    xvfb, display = start_display(fail, WAIT)
    procs.append(xvfb)

    # Clerk 7 is a manager here.
    write(os.path.join(data, "Tillex.INI"), "[ClerkS]\r\n100    7=00000000000000100000\r\n"
          "[ClerkR]\r\n100    7=11111111\r\n")
    state, _ = terminal_folder(root, data, "[Store]\r\nNumber=100\r\nTermID=001\r\n", printer=False)

    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)

    till.click("Welcome", "CM_utilities")
    keypad(till, "Enter Clerk ID", "7")

    def has_rebuild(w):
        return any(i["text"] == "Rebuild Indexes" for c in w["controls"] for i in c.get("items", []))
    menu = till.await_shown("Menu", has_rebuild)
    items = [i for c in menu["controls"] for i in c.get("items", [])]
    check("Reindex Data" not in [i["text"] for i in items], "the hidden items stay hidden")
    rebuild = next(i for i in items if i["text"] == "Rebuild Indexes")
    # A touch till (Options:TouchScreen, on by default): a tap on the line chooses it. (An Enter
    # after it would go to whatever the choice opened.)
    till.click_rect(rebuild["rect"])
    till.until(lambda: os.path.getmtime(index) > old + 1, f"{INDEX} written anew by the server")
    check(True, "the server rebuilt the general indexes")
    check(till.proc.poll() is None, "the till runs on")


run_flow("norvik-utilities-", run, WAIT)
