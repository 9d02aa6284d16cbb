#pragma once

// Item tables and item-database helpers for the tests of the item database and its loader.

#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "sqlite/XRSQLite.h"
#include "support/TestPrint.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvik::test {

// One item-table row: field name -> text (memo bytes for NOTES).
using ItemRow = std::map<std::string, std::string>;

// A row with number, caption, price 1.5 and the discount and description flags, then extra.
ItemRow itemRow(const std::string &plu, const std::string &caption, ItemRow extra = {});

// A path as the DBF engine takes it.
std::string nativeName(const QString &path);

// PLU__<store>.DBF (with its memo file) in the site's item layout, and its index PLNML<store>.NTX.
void writeItemTable(const QString &folder, const QString &store, const std::vector<ItemRow> &rows);

// Rows of a query as lines of values joined by "|".
QList<QByteArray> rows(TSQLiteDB &db, const QByteArray &sql);

// The first column of the first row of a query as a number; -1 when it fails.
qint64 count(TSQLiteDB &db, const QByteArray &sql);

} // namespace norvik::test
