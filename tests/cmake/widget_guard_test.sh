#!/bin/sh
# The QtWidgets guard of cmake/Norvik.cmake against the fixture project in its three cases.
# usage: widget_guard_test.sh SOURCE_DIR CMAKE GENERATOR
src=$1
cmake=$2
generator=$3
fixture=$src/tests/cmake/fixtures/widget_guard
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $1"
    sed 's/^/    /' "$2"
    failures=$((failures + 1))
}

configure() {
    "$cmake" -S "$fixture" -B "$work/$1" -G "$generator" -DNORVIK_SOURCE_DIR="$src" -DCASE="$1" \
        >"$work/$1.log" 2>&1
}

build() {
    "$cmake" --build "$work/$1" --target guarded >>"$work/$1.log" 2>&1
}

# Allowed: configures and builds.
if ! configure clean || ! build clean; then
    fail "clean library refused" "$work/clean.log"
fi

# Linked through another library: the configure fails and names the chain.
if configure link; then
    fail "QtWidgets link not refused" "$work/link.log"
elif ! grep -q "guarded -> middle -> visual -> Qt6::Widgets" "$work/link.log"; then
    fail "QtWidgets link refused without naming the chain" "$work/link.log"
fi

# Included without linking: the build fails and names both includes.
if ! configure source; then
    fail "source case did not configure" "$work/source.log"
elif build source; then
    fail "QtWidgets include not refused" "$work/source.log"
elif ! grep -q "widget_include.cpp: <QLabel>" "$work/source.log" \
    || ! grep -q "widget_include.cpp: <QtWidgets/QWidget>" "$work/source.log"; then
    fail "QtWidgets include refused without naming it" "$work/source.log"
fi

[ "$failures" -eq 0 ] && echo "widget guard: all cases as expected"
exit "$failures"
