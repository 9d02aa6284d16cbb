#pragma once
// DBF READ and APPEND on the tables of one data folder, for the peers of one list. The site server
// serves every table; the shopper server only its own, with record numbers and kept indexes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace norvik {

namespace dbf {
class DbfTable;
}

class TSvrRxTx;

struct DbfAccess {
    QString dataFolder;
    // The AllowedPeers form: addresses and subnets joined by ",".
    QByteArray allowedPeers;
    // Why Server.Ini was not read (then allowedPeers lists nobody); empty when it was.
    QByteArray settingsProblem;
    // READ: the tables served (upper case); empty serves every table.
    QList<QByteArray> readTables;
    // READ: a request without a filter line is refused.
    bool filterNeeded = false;
    // READ: a "RECNO=1" line adds the record number as the last column.
    bool recnoLine = false;
    // APPEND: the tables that take rows; empty: every table.
    QList<QByteArray> appendTables;
    // APPEND: an "INDEX=" line before DATA may name these indexes (upper case), which then take every
    // appended row; empty: no such line (rows stay out of the indexes until a reindex).
    QList<QByteArray> appendIndexes;
    // APPEND: indexes (upper case, beside the table) that a table's rows always enter when the
    // index file is there, whether or not an INDEX line names them.
    QList<std::pair<QByteArray, QList<QByteArray>>> keptIndexes = {{"TRACKLOG", {"TRACKLOG", "TRAKHIST"}}};
};

// "DBF¦READ¦table" with its optional FILTER, FIELDS (and RECNO) lines.
void DbfRead(TSvrRxTx &c, const DbfAccess &access);
// "DBF¦APPEND¦table" and its DATA block.
void DbfAppend(TSvrRxTx &c, const DbfAccess &access);
// A field of the current row as READ sends it.
QByteArray DbfReadValue(const dbf::DbfTable &table, int index);

} // namespace norvik
