#pragma once

#include <QString>

class QAbstractButton;

// The message routines of MiscFuncs: both programs show their messages and questions through them.
// They go through the current prompter (Prompter.h) and may be called from any thread.
namespace norvik::MiscFuncs {

// Ok only; the modal result (6).
int MessageOk(const QString &text, const QString &caption);
// Cancel only, Escape presses it; the modal result (2).
int MessageCancel(const QString &text, const QString &caption);
// True when Yes was pressed.
bool MessageYesNo(const QString &text, const QString &caption);
// 6 Yes, 7 No, 2 Cancel.
int MessageYesNoCancel(const QString &text, const QString &caption);
// A notice without buttons that stays up until MessageHide; returns at once.
void MessageWait(const QString &text, const QString &caption);
void MessageHide();

// Makes MakeDirectory (core) report a folder it cannot make with MessageOk. Runs by itself when
// the application object is made in a program that links these routines.
void InstallFailureReporter();

} // namespace norvik::MiscFuncs

namespace norvik::KavMiscFuncs {

// Shows the button's caption on several lines: every "|" starts a new line.
void SetMultiLineCaption(QAbstractButton *button);

} // namespace norvik::KavMiscFuncs
