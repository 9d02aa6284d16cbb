#pragma once

// Helpers of the store tests: a site data folder made from the table definitions, requests from a
// chosen loopback address, and tables read back with Perl XBase.

#include "core/base/Currency.h"
#include "support/TestText.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace norvik::test {

struct Reply {
    QList<QByteArray> lines;    // the reply, status line included
    QList<QByteArray> progress; // "PROGRESS¦" lines
    QByteArray raw;             // every byte received
    bool closed = false;        // the server closed the connection without a reply
    bool timedOut = false;

    QByteArray status() const { return lines.isEmpty() ? QByteArray() : lines.back(); }
    bool ok() const { return status().startsWith(bar("STAT|OK|")); }
    // The rows between "DATA" and "¦DATA".
    QList<QByteArray> rows() const;
};

// One request on a new connection from `source` (127.0.0.x) to the server's request port.
Reply ask(int port, const QList<QByteArray> &lines, const char *source = "127.0.0.1", int ms = 20000);
inline Reply ask(int port, const char *line, const char *source = "127.0.0.1")
{
    return ask(port, QList<QByteArray>{bar(line)}, source);
}

// A data folder with every general table, the tables of the given stores, and the Debug and Table
// folders. Rows are field=value texts.
using Row = QMap<QByteArray, QByteArray>;
void makeSite(const QString &dir, const QStringList &stores);
void makeStoreTables(const QString &dir, const QString &store);
// Appends rows as a terminal does, keeping the given index files up to date.
void addRows(const QString &path, const QList<Row> &rows, const QStringList &indexes = {});
// Clerks of the store as the clerk setup page makes them: active clerk rows (category 5) of its sales
// summary, named "CLERK <code>".
void addClerks(const QString &dir, const QString &store, const QList<QByteArray> &codes);
// Field values of a row read with the project's engine (for quick looks inside one test).
Row readRow(const QString &path, int recNo);

// A table as Perl XBase reads it.
struct XbTable {
    QList<QByteArray> fields;
    struct Record {
        bool deleted = false;
        QList<QByteArray> values;
    };
    QList<Record> records;
    QString error;

    QByteArray value(int record, const QByteArray &field) const;
    Currency amount(int record, const QByteArray &field) const;
    // Records not deleted.
    QList<int> live() const;
};
XbTable readWithXBase(const QString &path);

// The status log of a data folder.
QByteArray statusLog(const QString &dataDir);

} // namespace norvik::test
