// Writes the till's fixture data folder: every general table and the tables of store 100 (stock key
// 10_) from the server's table definitions with their first rows, store 100 in the store list, and
// the NTX indexes the server builds for them. With --shop the store also has a clerk, two items and a
// receipt printer that terminal 002 drives.
// Usage: make_till_data [--shop] <folder>
#include "NtxTable.h"
#include "schema/TableDefs.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace norvik;
using namespace norvik::dbf;

namespace {

// The indexes the server's store and stock reindex builds (the store text in place of "100"/"10_").
const std::map<std::string, std::vector<IndexDef>> &storeIndexes()
{
    static const std::map<std::string, std::vector<IndexDef>> indexes = {
        {"TRSUM100.DBF", {{"TRNUM100.NTX", "(categ+numbr)", ""}, {"TRNAM100.NTX", "UPPER(DESCRIP)", ""}}},
        {"PLU__100.DBF",
         {{"CAPTN100.NTX", "Upper(caption)", ""},
          {"PSTCD100.NTX", "stokcode", ""},
          {"UPDFL100.NTX", "Descend(updateflag)", ""},
          {"PLNUM100.NTX", "Upper(plu_num)+pstatus", ""},
          {"PLNML100.NTX", "PadR(LTrim(Upper(plu_num)),16)", ""},
          {"PLNUL100.NTX", "PadL(AllTrim(Upper(plu_num)),16)", ""},
          {"RNDID100.NTX", "rndmid", ""},
          {"PLCHG100.NTX", "lastchange", ""}}},
        {"PLUSA100.DBF", {{"PLUSA100.NTX", "PLU_NUM+DTOS(TR_DATE)", ""}}},
        {"STOCK10_.DBF",
         {{"STCOD10_.NTX", "Upper(stokcode)", ""},
          {"SDESC10_.NTX", "Upper(stkdescr)", ""},
          {"SSUPC10_.NTX", "Upper(sup_code)+Upper(stkgroup)+Upper(stokcode)", ""},
          {"SGRUP10_.NTX", "upper(stkgroup)+upper(stokcode)", ""},
          {"SGRDE10_.NTX", "upper(stkgroup)+upper(stkdescr)", ""},
          {"SSCDE10_.NTX", "Upper(supstokcod)", ""},
          {"SSNAM10_.NTX", "Upper(supstokcod) + Upper(stkdescr)", ""}}},
        {"STLOG10_.DBF",
         {{"STLOG10_.NTX", "UPPER(STKCODE) + DTOS(TRDATE)", ""},
          {"STTRN10_.NTX", "DTOS(TRDATE) + UPPER(STKCODE) + UPPER(TRTYPE)", ""}}},
    };
    return indexes;
}

// Rows from zeroFrom on have every numeric field 0 before their values, as the back office writes
// them (a blank number is no price).
void make(const std::filesystem::path &folder, const std::string &file, const TableDef &def,
          std::vector<TableDef::Row> rows, const std::vector<IndexDef> &indexes, size_t zeroFrom)
{
    const std::string path = (folder / file).string();
    DbfTable::create(path, def.site, true);
    NtxTable table;
    table.open(path, DbfTable::OpenMode::Exclusive);
    for (size_t i = 0; i < rows.size(); ++i) {
        const TableDef::Row &row = rows[i];
        table.table().append();
        if (i >= zeroFrom)
            for (const DbfField &f : table.table().fields())
                if (f.type == 'N')
                    table.table().setNumber(f.name, 0);
        for (const auto &[field, value] : row)
            table.table().setText(field, value);
        table.table().post();
    }
    for (const IndexDef &i : indexes)
        table.createIndex((folder / i.file).string(), i.key, i.forCondition);
    table.close();
}

// The rows --shop adds, by table file.
const std::map<std::string, std::vector<TableDef::Row>> &shopRows()
{
    static const std::map<std::string, std::vector<TableDef::Row>> rows = {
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

// Writes table file with its first rows, and the shop's when asked for.
void makeWithShop(bool shop, const std::filesystem::path &folder, const std::string &file,
                  const TableDef &def, std::vector<TableDef::Row> rows, const std::vector<IndexDef> &indexes)
{
    const size_t first = rows.size();
    if (shop) {
        const auto it = shopRows().find(file);
        if (it != shopRows().end())
            rows.insert(rows.end(), it->second.begin(), it->second.end());
    }
    make(folder, file, def, rows, indexes, first);
}

} // namespace

int main(int argc, char **argv)
{
    const bool shop = argc == 3 && std::string(argv[1]) == "--shop";
    if (argc != 2 && !shop) {
        std::fputs("usage: make_till_data [--shop] <folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path folder(argv[argc - 1]);
    try {
        std::filesystem::create_directories(folder);
        std::map<std::string, std::vector<IndexDef>> general;
        for (const TableIndexes &t : GeneralIndexes())
            general[t.table] = t.indexes;
        for (const TableDef &def : GeneralTableDefs()) {
            std::vector<TableDef::Row> rows = def.rows;
            if (def.file == "STORLIST.DBF")
                rows.push_back({{"STORENUM", "100"}, {"STORE_ID", "Main Street"}});
            makeWithShop(shop, folder, def.file, def, rows, general[def.file]);
        }
        for (const TableDef &def : StoreTableDefs()) {
            const std::string file = def.fileFor("100");
            const auto it = storeIndexes().find(file);
            makeWithShop(shop, folder, file, def, def.rows,
                         it == storeIndexes().end() ? std::vector<IndexDef>{} : it->second);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_till_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
