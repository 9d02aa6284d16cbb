#pragma once

#include "till/foundation/base/KavTypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class TDM;

// The print journal report: this terminal's transactions of a range of days, optionally only
// those whose hour lies in a range of hours, each with its clerk, its items (optional) and one
// line per tender used. Reads the journal read-only, shared; main thread; table errors are thrown.
namespace PrintJournalReport {

struct Choice {
    QDate Start, End;
    bool DateAndTime = false;
    int StartHour = 0, EndHour = 24; // 0 "Start of Day" .. 12 "Noon" .. 24 "End of Day"
    bool Items = false;
    bool PageBreaks = false;
};

// What the report takes of the till: terminal id, store number, now, the clerk names, the names
// of cards 1 to 6 and whether the store serves tables.
struct Till {
    QString Terminal, Store;
    QDateTime Now;
    std::function<QString(const QString &Code)> ClerkName;
    QStringList CardNames;
    bool TableService = false;
};

// The time list's entry of Hour: "Start of Day", "1:00 AM" .. "Noon" .. "11:00 PM", "End of Day".
QString HourText(int Hour);
// Progress (when set) hears the run: a step once the journal's headers and lines are read, then
// every 50 transactions written (position the transactions done of the range's).
QList<QByteArray> Lines(TDM &Data, const Till &T, const Choice &C, const TShowProgressEvent &Progress = {});

} // namespace PrintJournalReport

} // namespace norvik
