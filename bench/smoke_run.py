#!/usr/bin/env python3
"""Runs one benchmark once at its smoke size (NORVIK_BENCH_SMOKE=1; BenchTiming.h) as a test; the
picture programs (tests/apps) run through it the same way.

usage: smoke_run.py [--stop SIGNAL] WORK PROGRAM [ARGS...]

The benchmark runs in a session of its own with a temporary folder of its own under the folder WORK
(TMPDIR; Qt's runtime folder beside it), which is emptied first of what a run killed before its end
left. When the benchmark has ended, whatever it left running (a server it started) is killed and WORK
removed, also after a crash. Fails with the benchmark's exit code (128 + the signal's number when a
signal ended it), or when the benchmark ended normally but left something in its temporary folder.

With --stop (INT or TERM) the benchmark runs at its full size and gets the signal once a file has
appeared in its temporary folder, as a run stopped at the terminal; it passes when the benchmark ends
by that signal and its temporary folder is emptied (by its run folder's watcher) within a minute."""
import os
import shutil
import signal
import subprocess
import sys
import time


# Waits (bounded only against a hang) until done() holds; False if it never did.
def await_condition(done, seconds=60):
    deadline = time.monotonic() + seconds
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def holds_file(folder):
    return any(files for _, _, files in os.walk(folder))


def main():
    args = sys.argv[1:]
    stop = None
    if args[0] == '--stop':
        stop, args = getattr(signal, 'SIG' + args[1]), args[2:]
    work, command = args[0], args[1:]
    shutil.rmtree(work, ignore_errors=True)
    tmp, runtime = os.path.join(work, 'tmp'), os.path.join(work, 'runtime')
    try:
        os.makedirs(tmp)
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, NORVIK_BENCH_SMOKE='0' if stop else '1', TMPDIR=tmp, XDG_RUNTIME_DIR=runtime)
        program = subprocess.Popen(command, env=env, start_new_session=True)

        def stopped(number, _frame):
            kill_group(program)
            sys.exit(128 + number)
        signal.signal(signal.SIGTERM, stopped)
        signal.signal(signal.SIGINT, stopped)
        if stop:
            return stopped_run(program, stop, tmp)
        try:
            code = program.wait()
        finally:
            kill_group(program)
        if code < 0:
            print(f'{command[0]} ended by signal {-code}')
            return 128 - code
        left = sorted(os.listdir(tmp))
        if left:
            print(f'{command[0]} left behind in {tmp}: {" ".join(left)}')
            return code or 1
        return code
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Whatever the benchmark left running in its session (a server it started) is killed.
def kill_group(program):
    try:
        os.killpg(program.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


# The benchmark gets the signal once a file lies in its temporary folder; its folder must then go.
def stopped_run(program, number, tmp):
    name = program.args[0]
    try:
        if not await_condition(lambda: holds_file(tmp) or program.poll() is not None):
            print(f'{name} wrote nothing in {tmp}')
            return 1
        if program.poll() is not None:
            print(f'{name} ended (code {program.returncode}) before it could be stopped')
            return 1
        program.send_signal(number)
        code = program.wait()
    finally:
        kill_group(program)
    if code != -number:
        print(f'{name} did not end by signal {number}: code {code}')
        return 1
    if not await_condition(lambda: not os.listdir(tmp)):
        print(f'{name} stopped by signal {number} left behind in {tmp}: {" ".join(sorted(os.listdir(tmp)))}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
