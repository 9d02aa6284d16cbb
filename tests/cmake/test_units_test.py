#!/usr/bin/env python3
"""cmake/TestUnits.py: which test programs share a unit, and that a unit compiles as its programs do
alone (their same local names, their own definitions, the project's namespaces they open).

usage: test_units_test.py SOURCE_DIR COMPILER"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT, COMPILER = sys.argv[1], sys.argv[2]

# A project header, and programs that each define the same local names and open its namespace.
THING = '''#pragma once
namespace norvik { struct Thing { int n = 1; }; inline int twice(int v) { return 2 * v; } }
namespace norvik::test { struct Kit { int k = 3; }; }
'''
PROGRAM = '''#include "Thing.h"
#include <string>
namespace { int helper() { return 1; } struct Fixture { norvik::Thing thing; }; }
namespace norvik::test {
static_assert(WHERE[0] == '%s', "each program sees its own definition");
int used() { Fixture f; Kit kit; return twice(f.thing.n) + helper() + kit.k + Thing{}.n; }
}
int main() { return norvik::test::used() == 6 ? 0 : 1; }
'''

failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, 'src')
    os.makedirs(os.path.join(src, 'a'))
    os.makedirs(os.path.join(src, 'b'))

    def write(name, text):
        with open(os.path.join(src, name), 'w') as f:
            f.write(text)

    write('Thing.h', THING)
    write('a/Test.cpp', PROGRAM.replace('#include "Thing.h"', '#include "../Thing.h"') % 'x')
    write('b/Test.cpp', PROGRAM.replace('#include "Thing.h"', '#include "../Thing.h"') % 'y')
    write('c.cpp', PROGRAM % 'z')
    write('d.cpp', PROGRAM % 'x')
    write('metatype.cpp', '#include <QMetaType>\nQ_DECLARE_METATYPE(int *)\n')
    write('Own.h', 'struct Own { void f(); };\n')
    write('Own.cpp', '#include "Own.h"\nvoid Own::f() {}\n')
    write('shared.cpp', 'int shared() { return 0; }\n')
    write('one.cpp', 'int one() { return shared(); }\n')
    p = lambda name: os.path.join(src, name)
    manifest = os.path.join(tmp, 'manifest')
    with open(manifest, 'w') as f:
        f.write('prog_a\tK\t%s\tWHERE="x";FLAG\n' % p('a/Test.cpp'))
        f.write('prog_b\tK\t%s\tWHERE="y"\n' % p('b/Test.cpp'))
        f.write('prog_c\tK\t%s\tWHERE="z"\n' % p('c.cpp'))
        f.write('prog_other\tL\t%s\tWHERE="x"\n' % p('d.cpp'))
        f.write('prog_meta\tK\t%s\t\n' % p('metatype.cpp'))
        f.write('prog_own\tK\t%s\t\n' % p('Own.cpp'))
        f.write('prog_s1\tK\t%s;%s\t\n' % (p('shared.cpp'), p('one.cpp')))
        f.write('prog_s2\tK\t%s\t\n' % p('shared.cpp'))
    out_dir = os.path.join(tmp, 'units')
    run = subprocess.run([sys.executable, os.path.join(ROOT, 'cmake', 'TestUnits.py'), '--manifest', manifest,
                          '--out-dir', out_dir, '--size', '2'], capture_output=True, text=True)
    check('TestUnits.py runs: ' + run.stderr, run.returncode == 0)
    lines = [l.split('\t') for l in run.stdout.splitlines()]
    alone = sorted(l[1] for l in lines if l[0] == 'alone')
    units = [(l[1], l[2].split(',')) for l in lines if l[0] == 'unit']
    # A metatype, a header's own source and a file two programs share keep their programs apart.
    check('alone: %s' % alone, alone == ['prog_meta', 'prog_own', 'prog_s1', 'prog_s2'])
    # Two a unit at most; another key, another unit.
    check('units: %s' % units, [u[1] for u in units] == [['prog_a', 'prog_b'], ['prog_c'], ['prog_other']])
    for path, programs in units:
        compiled = subprocess.run([COMPILER, '-std=c++20', '-fsyntax-only', '-Wall', '-Wextra', '-Wshadow',
                                   '-Werror', '-I' + src, '-DWHERE="x"', path], capture_output=True, text=True)
        check('%s compiles: %s' % (programs, compiled.stderr), compiled.returncode == 0)
    # An unchanged unit is not written again (a build would compile it again).
    if units:
        before = os.stat(units[0][0]).st_mtime_ns
        os.utime(units[0][0], ns=(before - 10**9, before - 10**9))
        subprocess.run([sys.executable, os.path.join(ROOT, 'cmake', 'TestUnits.py'), '--manifest', manifest,
                        '--out-dir', out_dir, '--size', '2'], capture_output=True, text=True)
        check('unit left as it was', os.stat(units[0][0]).st_mtime_ns == before - 10**9)

for failure in failures:
    print('FAIL:', failure)
print('%s' % ('ok' if not failures else '%d failed' % len(failures)))
sys.exit(1 if failures else 0)
