#!/usr/bin/env python3
"""Runs one benchmark once at its smoke size (NORVIK_BENCH_SMOKE=1; BenchTiming.h) as a test.

usage: smoke_run.py PROGRAM [ARGS...]

The benchmark runs in a session of its own with a temporary folder of its own (TMPDIR; Qt's runtime
folder beside it). When it has ended, whatever it left running (a server it started) is killed and the folder removed, also after a
crash. Fails with the benchmark's exit code (128 + the signal's number when a signal ended it), or
when the benchmark ended normally but left something in the folder."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile


def main():
    work = tempfile.mkdtemp(prefix='norvik-bench-smoke-')
    tmp, runtime = os.path.join(work, 'tmp'), os.path.join(work, 'runtime')
    try:
        os.mkdir(tmp)
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, NORVIK_BENCH_SMOKE='1', TMPDIR=tmp, XDG_RUNTIME_DIR=runtime)
        program = subprocess.Popen(sys.argv[1:], env=env, start_new_session=True)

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
            print(f'{sys.argv[1]} ended by signal {-code}')
            return 128 - code
        left = sorted(os.listdir(tmp))
        if left:
            print(f'{sys.argv[1]} left behind in {tmp}: {" ".join(left)}')
            return code or 1
        return code
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
