#!/bin/sh
# The link check of cmake/Norvik.cmake: a shared library that uses a symbol only a library its line does
# not name defines fails to build.
# usage: link_guard_test.sh SOURCE_DIR CMAKE GENERATOR
guard=link_guard
build_args=""
. "$1/tests/cmake/guard_fixture.sh"

if ! configure clean || ! build clean; then
    fail "a library whose line names what it uses was refused" "$work/clean.log"
fi
refused_at_build undefined "undefined.*base()"

[ "$failures" -eq 0 ] && echo "link guard: all cases as expected"
exit "$failures"
