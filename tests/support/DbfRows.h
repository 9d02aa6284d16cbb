#pragma once

// Tables read back by an independent reader (python3-dbf, one process per test program: DbfReader.h).
// Header only: it reports through GoogleTest, which the support library does not link.

#include "core/base/Cp1252.h"
#include "DbfReader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace norvik::test {

using DbfRows = QList<QHash<QString, QString>>;

// The rows of one table as the reader printed them: a line of field specs, then a line per row.
inline DbfRows parseDbfRows(QStringList lines)
{
    if (lines.isEmpty())
        return {};
    QStringList names;
    for (const QString &field : lines.takeFirst().split(u'|'))
        names << field.section(u';', 0, 0);
    DbfRows rows;
    for (const QString &line : lines) {
        const QStringList values = line.split(u'\t');
        QHash<QString, QString> row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], values.value(i));
        rows << row;
    }
    return rows;
}

// Live rows of each table of Paths in file order, each by field name, read in one request to the
// reader; empty (and a test failure) when the reader fails.
inline QList<DbfRows> readDbfTables(const QStringList &Paths)
{
    QString error;
    const std::optional<QByteArray> out = dumpDbfTables(Paths, &error);
    if (!out) {
        ADD_FAILURE() << "settings_dump.py failed on " << Paths.join(u' ').toStdString() << ": "
                      << error.toStdString();
        return {};
    }
    const QStringList lines = Cp1252::toUnicode(*out).split(u'\n', Qt::SkipEmptyParts);
    if (Paths.size() == 1)
        return {parseDbfRows(lines)};
    QList<QStringList> groups;
    for (const QString &line : lines) {
        if (line == QLatin1String("\f"))
            groups.append(QStringList());
        else if (!groups.isEmpty())
            groups.last().append(line);
    }
    QList<DbfRows> tables;
    for (const QStringList &group : groups)
        tables << parseDbfRows(group);
    return tables;
}

// Live rows of the table at Path in file order, each by field name; empty (and a test failure)
// when the reader fails.
inline DbfRows readDbfRows(const QString &Path)
{
    const QList<DbfRows> tables = readDbfTables({Path});
    return tables.isEmpty() ? DbfRows() : tables.front();
}

} // namespace norvik::test
