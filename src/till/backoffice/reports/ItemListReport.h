#pragma once

#include "till/foundation/base/KavTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace norvik {

class TDM;

// The item list report: every item of the store's item table that is not deleted ("#" in
// PSTATUS), with number, caption and first price, in item-number order or grouped by department
// or group (equal keys by record number). Reads the table read-only, shared; main thread; table
// errors are thrown. Progress (when set) hears the walk: from 1 to the table's record count,
// every 50 records.
namespace ItemListReport {

enum class Order { Number = 0, Department = 1, Group = 2 };

QList<QByteArray> Lines(TDM &Data, const QString &Store, const QDateTime &Now, Order By,
                        const TShowProgressEvent &Progress = {});

} // namespace ItemListReport

} // namespace norvik
