#!/bin/sh
# The process-globals guard of cmake/Norvik.cmake against the fixture project in its two cases.
# usage: globals_guard_test.sh SOURCE_DIR CMAKE GENERATOR
guard=globals_guard
build_args=""
. "$1/tests/cmake/guard_fixture.sh"

# Constants, functions, classes and the allowed globals: builds.
if ! configure clean || ! build clean; then
    fail "clean sources refused" "$work/clean.log"
fi

# New globals of each kind: the build fails and names each, and only those.
refused_at_build global \
    "till/global.cpp:5: externCount (extern object)" \
    "till/global.cpp:6: lastName (namespace-scope object)" \
    "till/global.cpp:7: currentName (namespace-scope object)" \
    "till/global.cpp:9: hook (namespace-scope object)" \
    "till/global.cpp:14: Instance (static member)" \
    "till/global.cpp:20: registry (function-local static)" \
    "till/global.cpp:26: lock (function-local static)"
if grep -q "clean\.\(h\|cpp\):" "$work/global.log"; then
    fail "an allowed or constant object refused" "$work/global.log"
fi

[ "$failures" -eq 0 ] && echo "globals guard: all cases as expected"
exit "$failures"
