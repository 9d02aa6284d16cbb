#!/bin/sh
# The layers check of cmake/Norvik.cmake: a library links only libraries the table names before it and
# includes headers only of what it links, every library is in the table, and project headers are
# included by their path from src/ in quotes (no "..", no angle brackets); a class's members are defined
# in the library that defines the class, and no file forward-declares a class of a library it does not link.
# usage: layers_guard_test.sh SOURCE_DIR CMAKE GENERATOR
guard=layers_guard
build_args=""
. "$1/tests/cmake/guard_fixture.sh"

# Every arrow allowed: configures.
if ! configure clean; then
    fail "allowed arrows refused" "$work/clean.log"
fi

# Each case fails, naming what is wrong.
refused_at_configure link "high -> low: not an allowed link"
refused_at_configure include "lowup -> high: lowup/LowUp.cpp includes \"high/High.h\""
refused_at_configure unlisted "high (high) is not in"
refused_at_configure dotdot 'dotdot/DotDot.cpp includes "../low/Low.h": a path with ".."'
refused_at_configure angled "angled/Angled.cpp includes <low/Low.h>"
refused_at_configure member "member: member/Member.cpp defines Counter::Reset: Counter is a class of low"
refused_at_configure forward "forward: forward/Forward.h declares Step: Step is a class of high"

[ "$failures" -eq 0 ] && echo "layers guard: all cases as expected"
exit "$failures"
