#!/usr/bin/python3
"""Runs a Qt test program on an Xvfb display of its own (xcb, no window manager, as a kiosk till
runs) and ends with the program's status: for what the offscreen platform does not show, such as
which window has the keys.

usage: run_on_xvfb.py PROGRAM [ARG...]"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_flow import start_display  # noqa: E402

WAIT = 60  # seconds; only reached when something is broken


def fail(msg):
    print("FAIL:", msg)
    raise SystemExit(1)


def main():
    xvfb, display = start_display(fail, WAIT)
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        try:
            rc = subprocess.run(sys.argv[1:], env=env, timeout=10 * WAIT).returncode
        except subprocess.TimeoutExpired:
            fail(f"{sys.argv[1]} did not end")
    finally:
        xvfb.terminate()
        xvfb.wait(WAIT)
    raise SystemExit(rc)


main()
