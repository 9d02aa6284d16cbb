#!/usr/bin/python3
"""The start screen's Utilities menu on the real Norvik_Client under Xvfb (no window manager) against
the real Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows: a manager's ID on the start screen's keyboard, "Rebuild Indexes" in the big
menu; the server then writes the general indexes anew.

usage: till_utilities_flow_test.py CLIENT SERVER SHOP_DATA"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import start_headless_server  # noqa: E402
from xvfb_flow import Waiter, start_display  # noqa: E402

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
# An index of a general table that the server's REINDEX rebuilds.
INDEX = "POSNUMLN.NTX"

def fail(msg):
    print("FAIL:", msg)
    raise SystemExit(1)


def check(cond, msg):
    if not cond:
        fail(msg)
    print("ok:", msg)


def write(path, text):
    with open(path, "w", newline="", encoding="cp1252") as f:
        f.write(text)


def main():
    root = tempfile.mkdtemp(prefix="norvik-utilities-")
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
        shutil.rmtree(root, ignore_errors=True)
    print("all passed")


def run(root, procs):
    data = os.path.join(root, "D")
    shutil.copytree(SHOP, data)
    index = next((os.path.join(data, n) for n in os.listdir(data) if n.upper() == INDEX), None)
    check(index is not None, f"the shop data holds {INDEX}")
    # An hour back: the rebuild shows as a newer time.
    old = time.time() - 3600
    os.utime(index, (old, old))

    config = os.path.join(root, "C")
    os.makedirs(config)
    os.makedirs(os.path.join(data, "Debug"), exist_ok=True)
    write(os.path.join(config, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    started = start_headless_server(SERVER, config, WAIT)
    if started is None:
        fail("the server did not come up")
    server, port = started
    procs.append(server)
    xvfb, display = start_display(fail, WAIT)
    procs.append(xvfb)

    state = os.path.join(root, "S")
    os.mkdir(state, 0o700)
    write(os.path.join(state, "Server.INI"), "[Store]\r\nServer=127.0.0.1\r\n")
    write(os.path.join(state, "Halcyon.cfg"), f"[Alias]\r\nPOSPATH={data}\r\n")
    # Clerk 7 is a manager here.
    write(os.path.join(data, "Tillex.INI"), "[ClerkS]\r\n100    7=00000000000000100000\r\n")
    write(os.path.join(state, "TillexL.INI"), "[Store]\r\nNumber=100\r\nTermID=001\r\n")

    map_file = os.path.join(root, "ui", "map.json")
    os.makedirs(os.path.dirname(map_file))
    waiter = Waiter([os.path.dirname(map_file), data], fail, WAIT)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", NORVIK_PORT_BASE=str(port),
               NORVIK_UI_MAP=map_file)
    for name in ("NORVIK_HOME", "NORVIK_PROMPTS", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    log = open(os.path.join(root, "client.err"), "ab")
    till = subprocess.Popen([CLIENT, "--state-dir", state], env=env, stdout=log, stderr=log)
    procs.append(till)
    waiter.proc = till

    def screen():
        try:
            with open(map_file, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def window(title, ready=None):
        def shown():
            m = screen()
            if not m:
                return None
            up = m["active"] == title or (title == "Welcome" and m["modal"] == "") or title == "Menu"
            for w in m["windows"]:
                if w["title"] == title and up and (ready is None or ready(w)):
                    return w
            return None
        return waiter.until(shown, f"window «{title}»")

    def control(w, name):
        for c in w["controls"]:
            if name in (c["name"], c.get("access"), c.get("text")):
                return c
        fail(f"no control {name!r} in «{w['title']}»")

    def xdo(*args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), check=True,
                       stdout=subprocess.DEVNULL, timeout=WAIT)

    def click_rect(rect):
        x, y, w, h = rect
        xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    click_rect(control(window("Welcome"), "CM_utilities")["rect"])
    keypad = window("Enter Clerk ID")
    entry = next(c for c in keypad["controls"] if c["name"] in ("ID_NumEdit", "ID_AlphaEdit"))
    click_rect(entry["rect"])
    xdo("type", "--delay", "20", "7")
    xdo("key", "Return")

    def has_rebuild(w):
        return any(i["text"] == "Rebuild Indexes" for c in w["controls"] for i in c.get("items", []))
    menu = window("Menu", has_rebuild)
    items = [i for c in menu["controls"] for i in c.get("items", [])]
    check("Reindex Data" not in [i["text"] for i in items], "the hidden items stay hidden")
    rebuild = next(i for i in items if i["text"] == "Rebuild Indexes")
    # Not a touch screen: a click picks the line, Enter chooses it.
    click_rect(rebuild["rect"])
    xdo("key", "Return")
    waiter.until(lambda: os.path.getmtime(index) > old + 1, f"{INDEX} written anew by the server")
    check(True, "the server rebuilt the general indexes")
    check(till.poll() is None, "the till runs on")


main()
