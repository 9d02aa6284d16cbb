#!/bin/sh
# The process-globals guard of cmake/Norvik.cmake against the fixture project in its two cases.
# usage: globals_guard_test.sh SOURCE_DIR CMAKE GENERATOR
src=$1
cmake=$2
generator=$3
fixture=$src/tests/cmake/fixtures/globals_guard
build_args=""
. "$src/tests/cmake/guard_fixture.sh"

# Constants, functions, classes and the allowed globals: builds.
if ! configure clean || ! build clean; then
    fail "clean sources refused" "$work/clean.log"
fi

# New globals of each kind: the build fails and names each, and only those.
if ! configure global; then
    fail "global case did not configure" "$work/global.log"
elif build global; then
    fail "new globals not refused" "$work/global.log"
else
    for expected in "global.cpp:5: externCount (extern object)" \
        "global.cpp:6: lastName (namespace-scope object)" \
        "global.cpp:7: currentName (namespace-scope object)" \
        "global.cpp:9: hook (namespace-scope object)" \
        "global.cpp:14: Instance (static member)" \
        "global.cpp:20: registry (function-local static)" \
        "global.cpp:26: lock (function-local static)"; do
        grep -qF "till/$expected" "$work/global.log" || fail "not named: $expected" "$work/global.log"
    done
    if grep -q "clean\.\(h\|cpp\):" "$work/global.log"; then
        fail "an allowed or constant object refused" "$work/global.log"
    fi
fi

[ "$failures" -eq 0 ] && echo "globals guard: all cases as expected"
exit "$failures"
