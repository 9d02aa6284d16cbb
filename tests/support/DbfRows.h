#pragma once

// Tables read back by an independent reader (python3-dbf). Header only: it reports through
// GoogleTest, which the support library does not link. Needs NORVIK_SOURCE_DIR.

#include "Cp1252.h"

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace norvik::test {

// Live rows of the table at Path in file order, each by field name; empty (and a test failure)
// when the reader fails.
inline QList<QHash<QString, QString>> readDbfRows(const QString &Path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(NORVIK_SOURCE_DIR "/tests/till/foundation/settings_dump.py"), Path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "settings_dump.py failed on " << Path.toStdString();
        return {};
    }
    QStringList lines = Cp1252::toUnicode(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return {};
    QStringList names;
    for (const QString &field : lines.takeFirst().split(u'|'))
        names << field.section(u';', 0, 0);
    QList<QHash<QString, QString>> rows;
    for (const QString &line : lines) {
        const QStringList values = line.split(u'\t');
        QHash<QString, QString> row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], values.value(i));
        rows << row;
    }
    return rows;
}

} // namespace norvik::test
