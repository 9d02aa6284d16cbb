#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>

namespace norvik {

class TDM;
class TillServer;

// The clerk report: for one clerk or every active clerk, the items sold and refunded in the
// transactions dated Start to End (whole days), grouped by department, by group or not at all,
// with gross sales and refunds per group, optional averages and the count of cancelled sales.
// Lines are read in item order within the grouping, equal keys by record number. Reads the journal
// read-only, shared; main thread; table errors are thrown.
namespace ClerkReport {

enum class Grouping { Department = 0, Group = 1, None = 2 };

struct Choice {
    QDate Start, End;
    Grouping By = Grouping::Department;
    bool ShowItems = false;
    bool ShowAverages = false;
    bool DoAll = false;
    int Selected = 0; // the clerk reported when DoAll is off
};

// The store's active clerks from the server ("TRSUM¦store¦CLERKS"), numbers and names in step;
// false when the request fails (the form is not shown).
bool Clerks(TillServer &Server, const QString &Store, QStringList &Numbers, QStringList &Names);
QList<QByteArray> Lines(TDM &Data, const Choice &C, const QStringList &Numbers, const QStringList &Names);

inline constexpr char NoClerks[] = "There are no active clerks in this store.";

} // namespace ClerkReport

} // namespace norvik
