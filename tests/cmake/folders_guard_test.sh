#!/bin/sh
# The guard of cmake/Norvik.cmake that every folder with a CMakeLists.txt is added by its parent.
# usage: folders_guard_test.sh SOURCE_DIR CMAKE GENERATOR
guard=folders_guard
build_args=""
. "$1/tests/cmake/guard_fixture.sh"

# Every folder added: configures.
if ! configure clean; then
    fail "added folders refused" "$work/clean.log"
fi

# A nested folder left out: the configure fails and names it, and only it.
refused_at_configure missing "^ *src/lib/part$"
if grep -q "fixtures" "$work/missing.log"; then
    fail "fixture project named as left out" "$work/missing.log"
fi

[ "$failures" -eq 0 ] && echo "folders guard: all cases as expected"
exit "$failures"
