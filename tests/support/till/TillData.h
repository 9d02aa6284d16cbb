#pragma once

// The till's data folder made from the site's table definitions: every general table and every table
// of store 100 (stock key 10_) with the rows a new table starts with, store 100 in the store list, and
// the indexes the server builds for them. Nothing of it is committed: a test program writes it once
// and each test copies it.

#include <QString>

namespace norvik {
struct TableDef;
}

namespace norvik::test {

// Writes the folder (made when missing; tables already there are replaced). With shop set the store
// also has clerk 7, two items and a receipt printer that terminal 002 drives. Throws on a failure to
// write (std::runtime_error, dbf::DbfError).
void writeTillData(const QString &folder, bool shop = false);

// Writes one general table of def, as the site defines it or with more fields, into the folder
// with its general indexes and the rows a new table starts with, replacing what is there. Throws as
// writeTillData.
void writeGeneralTable(const QString &folder, const TableDef &def);

// The folder written once in this program (a temporary folder removed when the program ends). Safe
// from any thread; throws as writeTillData on the first call that fails.
QString tillData();

} // namespace norvik::test
