#!/bin/sh
# The check that src/ opens shared-folder names only through core's shared-file helper: its fixture
# (a raw QFile open of a data-folder name beside an allowed local line) is refused naming that line
# alone, and the tree passes.
# usage: raw_file_guard_test.sh SOURCE_DIR
src=$1
guard=$src/tests/cmake/raw_file_guard.py
fixture=$src/tests/cmake/fixtures/raw_file_guard
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $1"
    sed 's/^/    /' "$2"
    failures=$((failures + 1))
}

if python3 "$guard" "$fixture" "$fixture/allow" >"$work/fixture.log" 2>&1; then
    fail "fixture: the raw QFile open of Font1.bin passed" "$work/fixture.log"
else
    grep -q "^src/till/MenuFont.cpp:7: raw QFile" "$work/fixture.log" \
        || fail "fixture: refused without naming MenuFont.cpp:7" "$work/fixture.log"
    grep -q "LocalState.cpp" "$work/fixture.log" \
        && fail "fixture: the allowed local line was refused" "$work/fixture.log"
fi

if ! python3 "$guard" "$src" "$src/tests/cmake/raw_file_guard.allow" >"$work/tree.log" 2>&1; then
    fail "the tree holds raw file calls outside the helper" "$work/tree.log"
fi

[ "$failures" -eq 0 ] && echo "raw file guard: all cases as expected"
exit "$failures"
