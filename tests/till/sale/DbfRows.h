#pragma once

// Tables read back by an independent reader (python3-dbf).

#include <QHash>
#include <QList>
#include <QString>

namespace norvik::test {

// Live rows of the table at Path in file order, each by field name; empty (and a test failure)
// when the reader fails.
QList<QHash<QString, QString>> readDbfRows(const QString &Path);

} // namespace norvik::test
