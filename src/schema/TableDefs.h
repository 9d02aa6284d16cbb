#pragma once

// The site's table definitions, shared by the server, the till and their tests: for every general
// and per-store DBF table the list the server checks at start-up or store load, followed by every
// further field the programs write there. A missing table is created from its whole site list; an
// existing one is only ever checked against the server's list. The lists are constant data built
// on first use (thread-safe); nothing here touches a file except CreateTable.

#include "dbf/DbfTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvik {

struct TableDef {
    enum class Kind {
        Full,     // exactly the listed fields, in order
        Required, // the table's own fields plus the listed ones
        None      // used as found; the site list only serves a new site
    };
    // One initial row: field name and value as text.
    using Row = std::vector<std::pair<std::string, std::string>>;

    std::string component; // "tTrSum"; empty for tables without a server definition
    std::string file;      // "TRSUMxxx.DBF": "xxx" the store number, "xx_" the stock key
    Kind kind = Kind::None;
    std::vector<std::string> server; // the checked list, "NAME;T;LEN;DEC"
    std::vector<std::string> site;   // server list followed by the other fields of the site
    bool rebuildEmpty = false;       // report work tables lose their rows when rebuilt
    std::vector<Row> rows;           // rows a new table starts with

    bool perStore() const;
    // The fields of the site list with their kind (type letter), width and decimals, in order.
    // Throws dbf::DbfError when a definition is malformed (a fault of this file, caught by its tests).
    std::vector<dbf::DbfField> fields() const;
    // One field of the site list (name in any letter case), or null.
    std::optional<dbf::DbfField> field(std::string_view name) const;
    // The file name for a store ("101" gives "TRSUM101.DBF", stock "10_").
    std::string fileFor(std::string_view store) const;
};

// The general tables in the order of the start-up check and then those without a definition.
const std::vector<TableDef> &GeneralTableDefs();
// The per-store tables: TABLE, CLERK, TRSUM, SUSP_, PLU__, then the stock table and archives.
const std::vector<TableDef> &StoreTableDefs();
// The definition held under a component name ("tTable"), or null.
const TableDef *FindTableDef(std::string_view component);
// The definition of a general file name (any letter case), or null.
const TableDef *FindGeneralTableDef(std::string_view file);

// The definition of a general or per-store file name ("TRSUM101.DBF", "stock10_.dbf"), or null.
const TableDef *FindTableDefForFile(std::string_view file);
// Creates the table at path from the site list with the rows a new table starts with. An existing
// file is replaced when overwrite is set, else it fails (dbf::DbfError). A failure while adding the
// rows leaves the file behind: the caller removes it.
void CreateTable(const TableDef &def, const std::string &path, bool overwrite);

// The general index files, table by table, in the order of the general reindex.
struct IndexDef {
    std::string file; // "POSNUMLN.NTX"
    std::string key;
    std::string forCondition;
};
struct TableIndexes {
    std::string table;
    std::vector<IndexDef> indexes;
};
const std::vector<TableIndexes> &GeneralIndexes();
// The index files of one general table ("POSHEAD.DBF", any letter case); empty when it has none.
std::vector<std::string> GeneralIndexFilesOf(std::string_view table);
// Every general index file, in the order above; one missing makes the start-up reindex the general
// tables.
const std::vector<std::string> &GeneralIndexFiles();

} // namespace norvik
