#!/bin/sh
# The layers check of cmake/Norvik.cmake: a library links only libraries the table names before it and
# includes headers only of what it links, every library is in the table, and project headers are
# included by their path from src/ in quotes (no "..", no angle brackets).
# usage: layers_guard_test.sh SOURCE_DIR CMAKE GENERATOR
src=$1
cmake=$2
generator=$3
fixture=$src/tests/cmake/fixtures/layers_guard
build_args=""
. "$src/tests/cmake/guard_fixture.sh"

# Every arrow allowed: configures.
if ! configure clean; then
    fail "allowed arrows refused" "$work/clean.log"
fi

# Each case fails, naming what is wrong.
check() {
    if configure "$1"; then
        fail "$1: not refused" "$work/$1.log"
    elif ! grep -q "$2" "$work/$1.log"; then
        fail "$1: refused without naming \"$2\"" "$work/$1.log"
    fi
}
check link "high -> low: not an allowed link"
check include "lowup -> high: lowup/LowUp.cpp includes \"high/High.h\""
check unlisted "high (high) is not in"
check dotdot 'dotdot/DotDot.cpp includes "../low/Low.h": a path with ".."'
check angled "angled/Angled.cpp includes <low/Low.h>"

[ "$failures" -eq 0 ] && echo "layers guard: all cases as expected"
exit "$failures"
