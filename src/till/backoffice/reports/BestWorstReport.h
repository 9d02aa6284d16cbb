#pragma once

#include "till/foundation/base/KavTypes.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace norvik {

class TDM;

// The best and worst sellers report: the N best or worst items by quantity or by value, either
// from the running period totals of the store's item table or summed from the journal lines of
// the sales ("PUR", "LBY", "RCH") of a date range (part-payment lines, PSTATUS "PP", skipped;
// the value of a line is its LINETOT). Equal values keep the order met (item table: record order;
// date range: first sold first). Reads the tables read-only, shared; main thread; table errors
// are thrown.
namespace BestWorstReport {

enum class Period { Week = 0, Month = 1, Year = 2 };

struct Choice {
    bool Worst = false;
    bool ByDollars = false;
    bool DateRange = false;
    Period Totals = Period::Week;
    QDate Start, End;
    bool ExcludePrep = false;
    int Count = 10;
};

// The report's lines; empty for a date range without any item (the caller shows NoItems).
// Progress (when set) hears the search: a step once the headers are read and every 4096 journal
// lines (position the record number of the lines' table).
QList<QByteArray> Lines(TDM &Data, const QString &Store, const Choice &C,
                        const TShowProgressEvent &Progress = {});

inline constexpr char NoItems[] = "There are no PLU items to print. Try selecting a different date range.";

} // namespace BestWorstReport

} // namespace norvik
