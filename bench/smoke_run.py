#!/usr/bin/env python3
"""Runs one benchmark once at its smoke size (NORVIK_BENCH_SMOKE=1; BenchTiming.h) as a test; the
picture programs (tests/apps) run through it the same way.

usage: smoke_run.py WORK PROGRAM [ARGS...]

The benchmark runs in a session of its own with a temporary folder of its own under the folder WORK
(TMPDIR; Qt's runtime folder beside it), which is emptied first of what a run killed before its end
left. When the benchmark has ended, whatever it left running (a server it started) is killed and WORK
removed, also after a crash. Fails with the benchmark's exit code (128 + the signal's number when a
signal ended it), or when the benchmark ended normally but left something in its temporary folder."""
import os
import shutil
import signal
import subprocess
import sys


def main():
    work, command = sys.argv[1], sys.argv[2:]
    shutil.rmtree(work, ignore_errors=True)
    tmp, runtime = os.path.join(work, 'tmp'), os.path.join(work, 'runtime')
    try:
        os.makedirs(tmp)
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, NORVIK_BENCH_SMOKE='1', TMPDIR=tmp, XDG_RUNTIME_DIR=runtime)
        program = subprocess.Popen(command, env=env, start_new_session=True)

        def stopped(number, _frame):
            os.killpg(program.pid, signal.SIGKILL)
            sys.exit(128 + number)
        signal.signal(signal.SIGTERM, stopped)
        signal.signal(signal.SIGINT, stopped)
        try:
            code = program.wait()
        finally:
            try:
                os.killpg(program.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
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


if __name__ == '__main__':
    sys.exit(main())
