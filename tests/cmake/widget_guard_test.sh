#!/bin/sh
# The QtWidgets and QtGui guard of cmake/Norvik.cmake against the fixture project in its cases.
# usage: widget_guard_test.sh SOURCE_DIR CMAKE GENERATOR
src=$1
cmake=$2
generator=$3
fixture=$src/tests/cmake/fixtures/widget_guard
build_args="--target guarded"
. "$src/tests/cmake/guard_fixture.sh"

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

# A library without painting linking QtGui: the configure fails and names the link.
if configure gui_link; then
    fail "QtGui link not refused" "$work/gui_link.log"
elif ! grep -q "guarded -> Qt6::Gui" "$work/gui_link.log"; then
    fail "QtGui link refused without naming it" "$work/gui_link.log"
fi

# Including QtGui headers: the build fails and names both.
if ! configure gui_source; then
    fail "gui_source case did not configure" "$work/gui_source.log"
elif build gui_source; then
    fail "QtGui include not refused" "$work/gui_source.log"
elif ! grep -q "gui_include.cpp: <QColor>" "$work/gui_source.log" \
    || ! grep -q "gui_include.cpp: <QtGui/qrgb.h>" "$work/gui_source.log"; then
    fail "QtGui include refused without naming it" "$work/gui_source.log"
fi

# A library that is only without windows may paint.
if ! configure gui_allowed || ! build gui_allowed; then
    fail "QtGui refused in a library without windows" "$work/gui_allowed.log"
fi

[ "$failures" -eq 0 ] && echo "widget guard: all cases as expected"
exit "$failures"
