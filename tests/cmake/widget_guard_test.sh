#!/bin/sh
# The QtWidgets and QtGui guard of cmake/Norvik.cmake against the fixture project in its cases.
# usage: widget_guard_test.sh SOURCE_DIR CMAKE GENERATOR
guard=widget_guard
build_args="--target guarded"
. "$1/tests/cmake/guard_fixture.sh"

# Allowed: configures and builds.
if ! configure clean || ! build clean; then
    fail "clean library refused" "$work/clean.log"
fi

# Linked through another library: the configure fails and names the chain.
refused_at_configure link "guarded -> middle -> visual -> Qt6::Widgets"

# Included without linking: the build fails and names both includes.
refused_at_build source "widget_include.cpp: <QLabel>" "widget_include.cpp: <QtWidgets/QWidget>"

# A library without painting linking QtGui: the configure fails and names the link.
refused_at_configure gui_link "guarded -> Qt6::Gui"

# Including QtGui headers: the build fails and names both.
refused_at_build gui_source "gui_include.cpp: <QColor>" "gui_include.cpp: <QtGui/qrgb.h>"

# A library that is only without windows may paint.
if ! configure gui_allowed || ! build gui_allowed; then
    fail "QtGui refused in a library without windows" "$work/gui_allowed.log"
fi

[ "$failures" -eq 0 ] && echo "widget guard: all cases as expected"
exit "$failures"
