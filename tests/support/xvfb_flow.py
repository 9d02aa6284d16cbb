"""Helpers of the till's flows under Xvfb: a waiter on files the till and the server write, and an
Xvfb display of its own choosing. Each takes the script's fail(msg) and its bound in seconds."""

import ctypes
import os
import select
import subprocess
import time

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


def start_display(fail, wait):
    """Xvfb on a display of its own choosing (no window manager): (process, ":N")."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
