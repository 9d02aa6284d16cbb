#!/bin/sh
# The link check of cmake/Norvik.cmake: a shared library that uses a symbol only a library its line does
# not name defines fails to build.
# usage: link_guard_test.sh SOURCE_DIR CMAKE GENERATOR
src=$1
cmake=$2
generator=$3
fixture=$src/tests/cmake/fixtures/link_guard
build_args=""
. "$src/tests/cmake/guard_fixture.sh"

if ! configure clean || ! build clean; then
    fail "a library whose line names what it uses was refused" "$work/clean.log"
fi
if ! configure undefined; then
    fail "undefined: the configure failed" "$work/undefined.log"
elif build undefined; then
    fail "undefined: built" "$work/undefined.log"
elif ! grep -q "undefined.*base()" "$work/undefined.log"; then
    fail "undefined: refused without naming base()" "$work/undefined.log"
fi

[ "$failures" -eq 0 ] && echo "link guard: all cases as expected"
exit "$failures"
