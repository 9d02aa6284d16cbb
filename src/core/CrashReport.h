#pragma once

#include <QByteArray>
#include <QString>

// Crash reports: a fatal signal (SEGV, BUS, FPE, ILL, ABRT) writes the program and version, the
// signal, the time in seconds and a backtrace into the report folder with async-signal-safe calls
// only, then ends the process as the signal would. Other events (a debug break) append a report
// the same way and the program goes on.
namespace norvik::CrashReport {

// How a program names and heads its reports.
enum class Style {
    // The server's: "crash-<pid>.txt", headed "<program> <version> ended by signal <n> (<ABBR>) at
    // <seconds> seconds since 1970" (an event: its text for "ended by ..."), then "Backtrace:".
    PerProcess,
    // The till's: "crash-<seconds>-<pid>.txt", headed by the lines "<program> <version>",
    // "Signal <n> SIG<ABBR>" (an event: its text), "Time <seconds>", "Pid <pid>", then "Backtrace:"
    // and a blank line. An event reported from another thread shows the main thread's backtrace
    // first (taken on it through SIGUSR2).
    PerEvent
};

// Call once, from the main thread, before the first report.
void install(const QString &programName, Style style);
// The folder of the reports, made when missing at the first report; one trailing "/" or more is
// dropped; empty: no reports. A signal may arrive at any moment.
void setFolder(const QString &folder);
QString folder();
// Writes a report headed by text (a debug break's message) and goes on. Returns the file written
// to, empty when it could not be written.
QString writeEvent(const QByteArray &text);

} // namespace norvik::CrashReport
