#!/usr/bin/python3
"""The sanitized build runs sanitized code: a test program of it is loaded with every symbol bound at
start (LD_BIND_NOW) and the dynamic loader's bindings listed (LD_DEBUG=bindings). Each binding that a
project library makes to an object of the build folder (a project library or the test program, which
exports its own copies of inline and template code) must reach an object compiled with the address
or undefined-behaviour sanitizer; an object compiled without them would run that code unchecked.

usage: sanitizer_bindings_test.py BUILD_DIR PROGRAM

An object counts as instrumented when it calls the sanitizers' runtime from outside (undefined
__asan_report_* or __ubsan_handle_* symbols: g++, and clang's shared libraries) or holds the module
constructor that clang's instrumentation adds to each unit of a program with the runtime linked in
(asan.module_ctor)."""

import collections
import os
import re
import subprocess
import sys
import tempfile

BINDING = re.compile(r"binding file (\S+) \[\d+\] to (\S+) \[\d+\]: \S+ symbol `([^']+)'")
INSTRUMENTED = re.compile(r"^\s+U (__asan_report_|__ubsan_handle_)|\sasan\.module_ctor$", re.M)


def bindings(program):
    """(from object, to object, symbol) of every binding the loader makes for program."""
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, LD_DEBUG="bindings", LD_BIND_NOW="1",
                   LD_DEBUG_OUTPUT=os.path.join(work, "ld"), ASAN_OPTIONS="detect_leaks=0")
        run = subprocess.run([program, "--gtest_list_tests"], env=env, capture_output=True, text=True,
                             check=False)
        if run.returncode != 0:
            sys.exit(f"FAIL: {program} --gtest_list_tests ended with {run.returncode}:\n{run.stderr}")
        found = []
        for name in os.listdir(work):
            with open(os.path.join(work, name), encoding="utf-8", errors="replace") as log:
                for line in log:
                    match = BINDING.search(line)
                    if match:
                        found.append(match.groups())
        return found


def instrumented(path):
    """True when the object at path carries sanitizer instrumentation (see above)."""
    symbols = subprocess.run(["nm", path], capture_output=True, text=True, check=False).stdout
    if not symbols:
        symbols = subprocess.run(["nm", "-D", path], capture_output=True, text=True, check=False).stdout
    return INSTRUMENTED.search(symbols) is not None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build = os.path.realpath(sys.argv[1]) + os.sep
    program = os.path.realpath(sys.argv[2])
    libraries = build + "lib" + os.sep

    per_object = collections.defaultdict(list)
    for source, target, symbol in bindings(program):
        source, target = os.path.realpath(source), os.path.realpath(target)
        if source.startswith(libraries) and target.startswith(build):
            per_object[target].append((os.path.basename(source), symbol))
    if not per_object:
        sys.exit(f"FAIL: no binding of a project library seen in {program} (LD_DEBUG unsupported?)")

    failures = 0
    for target, seen in sorted(per_object.items()):
        state = "instrumented" if instrumented(target) else "NOT instrumented"
        print(f"{len(seen):6d} bindings to {os.path.relpath(target, build)}: {state}")
        if state != "instrumented":
            failures += 1
            # C++ code first: the runtime's own symbols also bind to a program that links it in.
            for source, symbol in sorted(seen, key=lambda s: not s[1].startswith("_Z"))[:5]:
                print(f"         {source} -> {symbol}")
    if failures:
        sys.exit(f"FAIL: project libraries bind to {failures} object(s) compiled without the sanitizers")
    print("ok: every binding of a project library reaches sanitized code")


main()
