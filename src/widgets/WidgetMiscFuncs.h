#pragma once

#include <QString>

class QAbstractButton;

namespace norvik::MiscFuncs {

// Makes MakeDirectory (core) report a folder it cannot make with MessageOk. Runs by itself when
// the application object is made in a program that links these routines.
void InstallFailureReporter();

} // namespace norvik::MiscFuncs

namespace norvik::KavMiscFuncs {

// Shows the button's caption on several lines: every "|" starts a new line.
void SetMultiLineCaption(QAbstractButton *button);

} // namespace norvik::KavMiscFuncs
