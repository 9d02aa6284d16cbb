/*
 * Writes small tables with the engine, reads them back through a Python script, and takes
 * snapshots of files to show whether they were touched. The script's text output is parsed into
 * one Dump per table, which tests query by field name and row position. Using an outside reader
 * keeps the check independent of the engine that wrote the table.
 */
#pragma once

// Fixtures for the table tests: small tables written with the engine, read back with python3-dbf.

#include "dbf/DbfTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace norvik::test {

inline std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Creates a table and appends rows, each given as field texts in field order.
inline void makeTable(const QString &path, const std::vector<std::string> &specs,
                      const std::vector<std::vector<std::string>> &rows = {})
{
    dbf::DbfTable::create(native(path), specs, true);
    dbf::DbfTable t;
    t.open(native(path));
    for (const auto &row : rows) {
        t.append();
        // Values go in by position, so a row shorter than the specs leaves its last fields as
        // append() made them.
        for (std::size_t i = 0; i < row.size(); ++i)
            t.setText(int(i), row[i]);
        t.post();
    }
}

// A table as python3-dbf reads it.
struct Dump {
    QStringList specs;
    struct Row {
        bool deleted = false;
        QList<QByteArray> values;
    };
    QList<Row> rows;

    int column(const QString &name) const
    {
        // The field name is the part of a spec before its first semicolon, compared without regard
        // to case.
        for (int i = 0; i < specs.size(); ++i)
            if (specs[i].section(u';', 0, 0).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QByteArray value(int row, const QString &name) const
    {
        const int c = column(name);
        return c < 0 || row >= rows.size() ? QByteArray("<none>") : rows[row].values.value(c);
    }
    QString spec(const QString &name) const
    {
        const int c = column(name);
        return c < 0 ? QString() : specs[c];
    }
};

// Several tables in one run of the reader.
inline QList<Dump> readBackAll(const QStringList &paths)
{
    std::string cmd = "/usr/bin/python3 '" NORVIK_SOURCE_DIR "/tests/support/server/table_dump.py'";
    for (const QString &p : paths)
        cmd += " '" + native(p) + "'";
    cmd += " 2>&1";
    FILE *p = ::popen(cmd.c_str(), "r");
    QByteArray out;
    char buf[4096];
    std::size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, qsizetype(n));
    const int rc = p ? ::pclose(p) : -1;
    QList<Dump> dumps;
    if (rc != 0) {
        ADD_FAILURE() << "python3-dbf could not read " << paths.join(u' ').toStdString() << ": "
                      << out.toStdString();
        // One empty Dump per path, so a caller that indexes the result by path still can after the
        // failure is recorded.
        return QList<Dump>(paths.size());
    }
    QList<QByteArray> lines = out.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // A "#" line starts a table and the line after it holds the specs; ++i consumes that line
        // so it isn't read as a row.
        if (line.startsWith('#')) {
            dumps.append(Dump());
            dumps.last().specs = QString::fromLatin1(lines.value(++i)).split(u'|');
            continue;
        }
        // Output before the first table, such as a warning from the merged error stream, is passed
        // over.
        if (line.isEmpty() || dumps.isEmpty())
            continue;
        const QList<QByteArray> cells = line.split('\t');
        Dump::Row r;
        r.deleted = cells.value(0) == "*";
        // Cells arrive as hex, so tabs and line breaks inside a value can't upset the split:
        // "4142" becomes "AB".
        for (int c = 1; c < cells.size(); ++c)
            r.values << QByteArray::fromHex(cells[c]);
        dumps.last().rows << r;
    }
    return dumps;
}

inline Dump readBack(const QString &path)
{
    return readBackAll({path}).value(0);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes alone miss a rewrite with the same content. The modification time can show that, and the
// inode shows a file replaced by another one.
struct Stamp {
    QByteArray bytes;
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const Stamp &o) const
    {
        return bytes == o.bytes && inode == o.inode && mtimeNs == o.mtimeNs;
    }
};

inline Stamp stamp(const QString &path)
{
    Stamp s;
    s.bytes = fileBytes(path);
    struct stat st {};
    // A missing file keeps the zeros and empty bytes, so two stamps of it are equal.
    if (::stat(native(path).c_str(), &st) == 0) {
        s.inode = st.st_ino;
        // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
        s.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

inline QStringList filesIn(const QString &folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files);
    // Sorting again by plain string comparison gives an order tests can compare against a fixed
    // list.
    files.sort();
    return files;
}

} // namespace norvik::test
