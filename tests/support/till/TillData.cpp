#include "TillData.h"

#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/TableDefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvik::test {

namespace {

using Rows = std::vector<TableDef::Row>;

std::string local(const QString &folder, const std::string &file)
{
    return QFile::encodeName(folder + u'/' + QString::fromStdString(file)).toStdString();
}

// The indexes the server's store and stock reindex builds, by table (the optional ones too).
std::span<const IndexSpec> storeIndexes(const std::string &file)
{
    static const std::map<std::string, std::span<const IndexSpec>> indexes = {
        {"TRSUMxxx.DBF", TrSumIndexes()}, {"PLU__xxx.DBF", PluIndexes()}, {"PLUSAxxx.DBF", PluArchiveIndexes()},
        {"STOCKxx_.DBF", StockIndexes()}, {"STLOGxx_.DBF", StockLogIndexes()}};
    const auto it = indexes.find(file);
    return it == indexes.end() ? std::span<const IndexSpec>() : it->second;
}

// The rows a shop adds, by table file.
const std::map<std::string, Rows> &shopRows()
{
    static const std::map<std::string, Rows> rows = {
        {"TRSUM100.DBF", {{{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "JOHN"}, {"ACTIVE", "T"}}}},
        {"PLU__100.DBF",
         {{{"PLU_NUM", "1001"}, {"CAPTION", "Flat White"}, {"PRICE1", "2.50"}, {"QTYPERSALE", "1"},
           {"DEPT", "1"}, {"GROUP", "1"}},
          {{"PLU_NUM", "1002"}, {"CAPTION", "Blueberry Muffin"}, {"PRICE1", "4.95"}, {"QTYPERSALE", "1"},
           {"DEPT", "1"}, {"GROUP", "1"}}}},
        {"PRNTPORT.DBF",
         {{{"FILENAME", "RCPT"}, {"PORTTYPE", "C"}, {"PORTNAME", "COM1"}, {"PORTDESC", "Receipts"},
           {"PORTID", "100002"}}}},
    };
    return rows;
}

// Writes file with its first rows, then the shop's when asked for: those have every numeric field 0
// before their values, as the back office writes them (a blank number is no price). Builds the
// indexes over the rows.
void writeTable(const QString &folder, const std::string &file, const TableDef &def, Rows rows,
           const std::vector<IndexDef> &indexes, bool shop)
{
    const size_t first = rows.size();
    if (shop) {
        const auto it = shopRows().find(file);
        if (it != shopRows().end())
            rows.insert(rows.end(), it->second.begin(), it->second.end());
    }
    const std::string path = local(folder, file);
    dbf::DbfTable::create(path, def.site, true);
    dbf::NtxTable table;
    table.open(path, dbf::DbfTable::OpenMode::Exclusive);
    for (size_t i = 0; i < rows.size(); ++i) {
        table.table().append();
        if (i >= first)
            for (const dbf::DbfField &f : table.table().fields())
                if (f.type == 'N')
                    table.table().setNumber(f.name, 0);
        for (const auto &[field, value] : rows[i])
            table.table().setText(field, value);
        table.table().post();
    }
    for (const IndexDef &i : indexes)
        table.createIndex(local(folder, i.file), i.key, i.forCondition);
    table.close();
}

} // namespace

void writeGeneralTable(const QString &folder, const TableDef &def)
{
    std::vector<IndexDef> indexes;
    for (const TableIndexes &t : GeneralIndexes())
        if (t.table == def.file)
            indexes = t.indexes;
    writeTable(folder, def.file, def, def.rows, indexes, false);
}

void writeTillData(const QString &folder, bool shop)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot make " + folder.toStdString());
    std::map<std::string, std::vector<IndexDef>> general;
    for (const TableIndexes &t : GeneralIndexes())
        general[t.table] = t.indexes;
    for (const TableDef &def : GeneralTableDefs()) {
        Rows rows = def.rows;
        if (def.file == "STORLIST.DBF")
            rows.push_back({{"STORENUM", "100"}, {"STORE_ID", "Main Street"}});
        writeTable(folder, def.file, def, rows, general[def.file], shop);
    }
    for (const TableDef &def : StoreTableDefs()) {
        const std::string file = def.fileFor("100");
        // The index files take the store number or stock key where the table name has it.
        const std::string suffix = file.substr(5, 3);
        std::vector<IndexDef> indexes;
        for (const IndexSpec &i : storeIndexes(def.file))
            indexes.push_back({std::string(i.stem) + suffix + ".NTX", i.key, {}});
        writeTable(folder, file, def, def.rows, indexes, shop);
    }
}

QString tillData()
{
    // Written on first use and removed when the program ends.
    static QTemporaryDir dir;
    static const bool written = [] {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder for the till data");
        writeTillData(dir.path());
        return true;
    }();
    (void)written;
    return dir.path();
}

} // namespace norvik::test
