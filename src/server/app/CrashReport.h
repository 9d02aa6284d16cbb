#pragma once

#include <QString>

namespace norvik::CrashReport {

// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): each writes
// "crash-<pid>.txt" with the signal and a backtrace into the report folder, then ends the process
// with the signal's default action.
void install();
// The report folder (the data folder's Debug/); empty: no report is written.
void setFolder(const QString &folder);
// The report file that a crash now would write, or empty.
QString reportFile();

} // namespace norvik::CrashReport
