// The site's tables as the schema defines them: written by the engine and read back independently,
// every index key built over its table, and the sales-summary rows fitting the summary's fields.
#include "dbf/NtxTable.h"
#include "schema/Indexes.h"
#include "schema/SalesSummary.h"
#include "schema/TableDefs.h"
#include "support/DbfRows.h"
#include "support/SchemaTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace norvik;

namespace {

// The engine takes paths as byte strings, so the name is encoded the way Qt encodes file names for
// the system.
std::string local(const QString &folder, const std::string &file)
{
    return QFile::encodeName(folder + u'/' + QString::fromStdString(file)).toStdString();
}

// The pointers refer to the elements of the two lists themselves, general tables first, so they
// hold as long as those lists do. Nothing is copied.
std::vector<const TableDef *> allDefs()
{
    std::vector<const TableDef *> defs;
    for (const auto *list : {&GeneralTableDefs(), &StoreTableDefs()})
        for (const TableDef &d : *list)
            defs.push_back(&d);
    return defs;
}

} // namespace

// The tables are written by the engine but dumped by a separate reader, so a mistake made alike in
// the engine's writing and reading cannot hide. Paths are collected in the order of the
// definitions, and the dump is matched to them by position.
TEST(TableDefs, EveryTableWrittenByTheEngineReadsBackWithItsFieldsAndStartingRows)
{
    QTemporaryDir dir;
    const std::vector<const TableDef *> defs = allDefs();
    QStringList paths;
    for (const TableDef *def : defs) {
        const std::string path = local(dir.path(), def->fileFor("101"));
        // Overwrite is off, so two definitions that came out at the same file name for store 101
        // would throw here instead of one replacing the other.
        CreateTable(*def, path, false);
        paths << QString::fromStdString(path);
    }
    QString error;
    const std::optional<QByteArray> out = test::dumpDbfTables(paths, &error);
    ASSERT_TRUE(out) << error.toStdString();
    // Each table: a form feed line, its field specs, then a line per live row.
    QList<QStringList> tables;
    // Lines ahead of the first form feed belong to no table and are dropped.
    for (const QString &line : QString::fromLatin1(*out).split(u'\n', Qt::SkipEmptyParts)) {
        if (line == QLatin1String("\f"))
            tables.append(QStringList());
        else if (!tables.isEmpty())
            tables.last().append(line);
    }
    // Must hold before the loop below, which uses one index for both lists.
    ASSERT_EQ(size_t(tables.size()), defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        QStringList specs;
        for (const dbf::DbfField &f : defs[i]->fields())
            specs << QString::fromStdString(f.spec());
        // value(0) gives an empty string for a table without lines, so a missing spec line shows
        // as a mismatch and not as a bad access.
        EXPECT_EQ(tables[qsizetype(i)].value(0), specs.join(u'|')) << defs[i]->file;
        // The first line holds the field specs, so a table with one starting row has two lines and
        // 2 - 1 = 1 is compared.
        EXPECT_EQ(size_t(tables[qsizetype(i)].size() - 1), defs[i]->rows.size()) << defs[i]->file;
    }
    // A starting row's values are the ones written.
    const auto nextrans = std::find_if(defs.begin(), defs.end(),
                                       [](const TableDef *d) { return d->file == "NEXTRANS.DBF"; });
    // paths was filled in step with defs, so the position found in one is the index into the
    // other.
    const test::DbfRows next = test::readDbfRows(paths[int(nextrans - defs.begin())]);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].value("NUMBER"), "0");
}

TEST(TableDefs, CreatingOverAnExistingTableNeedsOverwrite)
{
    QTemporaryDir dir;
    const TableDef *def = FindTableDefForFile("NEXTRANS.DBF");
    ASSERT_NE(def, nullptr);
    const std::string path = local(dir.path(), "NEXTRANS.DBF");
    CreateTable(*def, path, false);
    EXPECT_THROW(CreateTable(*def, path, false), dbf::DbfError);
    // Overwriting starts the table again: the count below stays at the one starting row and does
    // not grow to two.
    CreateTable(*def, path, true);
    EXPECT_EQ(test::readDbfRows(QString::fromStdString(path)).size(), 1);
}

TEST(TableDefs, FieldMetadataComesFromTheSiteList)
{
    const TableDef *head = FindTableDef("tPosHead");
    ASSERT_NE(head, nullptr);
    // Asked for in lower case on purpose: field names are found whatever their case, and an
    // unknown name gives an empty optional.
    const std::optional<dbf::DbfField> total = head->field("invtotal");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->type, 'N');
    EXPECT_EQ(total->length, 12);
    EXPECT_EQ(total->decimals, 2);
    EXPECT_EQ(head->field("INVDATE")->type, 'D');
    EXPECT_FALSE(head->field("NOSUCH"));
    // Field names are unique within each table.
    for (const TableDef *def : allDefs()) {
        std::set<std::string> names;
        // insert reports false in second when the name is already in the set, which is how a
        // repeated field shows.
        for (const dbf::DbfField &f : def->fields())
            EXPECT_TRUE(names.insert(f.name).second) << def->file << " " << f.name;
    }
}

struct FileCase {
    const char *file;
    const char *component; // "" for none, "-" for not found
    const char *definedAs;
};

class TableForFile : public testing::TestWithParam<FileCase> {};

TEST_P(TableForFile, FindsTheDefinitionOfASiteFileName)
{
    const FileCase &c = GetParam();
    const TableDef *def = FindTableDefForFile(c.file);
    // "-" is kept apart from "" because a table can be defined without a component: Plusa100.dbf
    // is found and has an empty one, while NOPE.DBF is not found at all.
    if (std::string(c.component) == "-") {
        EXPECT_EQ(def, nullptr);
        return;
    }
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->component, c.component);
    EXPECT_EQ(def->file, c.definedAs);
}

// Each x in a defined name takes one character of the file's name, and case is ignored. TRSUM101
// fits TRSUMxxx, but TRSUM10 is one character short. The underscore in STOCKxx_ is literal, so
// stock10_ fits and STOCK101 does not.
INSTANTIATE_TEST_SUITE_P(Names, TableForFile,
                         testing::Values(FileCase{"PRNTPORT.DBF", "tPrntPort", "PRNTPORT.DBF"},
                                         FileCase{"posHead.dbf", "tPosHead", "POSHEAD.DBF"},
                                         FileCase{"TRSUM101.DBF", "tTrSum", "TRSUMxxx.DBF"},
                                         FileCase{"stock10_.dbf", "tStock", "STOCKxx_.DBF"},
                                         FileCase{"Plusa100.dbf", "", "PLUSAxxx.DBF"},
                                         FileCase{"TRSUM10.DBF", "-", ""},
                                         FileCase{"STOCK101.DBF", "-", ""},
                                         FileCase{"NOPE.DBF", "-", ""}));

// The flag adds the optional files after the required ones, so for store 101 TRNAM101.NTX appears
// when it is true and is left out when it is false.
TEST(Indexes, FileNamesForAStoreKeepTheOptionalOnesApart)
{
    EXPECT_EQ(IndexFileNames(TrSumIndexes(), "101", false), std::vector<std::string>{"TRNUM101.NTX"});
    EXPECT_EQ(IndexFileNames(TrSumIndexes(), "101", true),
              (std::vector<std::string>{"TRNUM101.NTX", "TRNAM101.NTX"}));
    EXPECT_EQ(OptionalIndexFileNames(TrSumIndexes(), "101"), std::vector<std::string>{"TRNAM101.NTX"});
    // The suffix goes into the name as given, underscore included: 10_ gives STLOG10_.NTX.
    EXPECT_EQ(IndexFileNames(StockLogIndexes(), "10_", false),
              (std::vector<std::string>{"STLOG10_.NTX", "STTRN10_.NTX"}));
    EXPECT_EQ(GeneralIndexFilesOf("poshead.dbf"),
              (std::vector<std::string>{"POSDATE1.NTX", "POSNUMHD.NTX", "LAYBYACC.NTX"}));
    EXPECT_TRUE(GeneralIndexFilesOf("PRNTPORT.DBF").empty());
}

// Every key names fields its table has: each index builds over the site table.
TEST(Indexes, EveryKeyBuildsOverItsSiteTable)
{
    QTemporaryDir dir;
    const std::pair<const char *, std::span<const IndexSpec>> store[] = {
        {"TRSUM101.DBF", TrSumIndexes()},      {"PLU__101.DBF", PluIndexes()},
        {"PLUSA101.DBF", PluArchiveIndexes()}, {"STOCK10_.DBF", StockIndexes()},
        {"STLOG10_.DBF", StockLogIndexes()}};
    for (const auto &[file, specs] : store) {
        const std::string path = test::createSiteTable(dir.path(), QString::fromLatin1(file));
        dbf::NtxTable t;
        t.open(path);
        // The store's suffix is the three characters after the first five: PLU__101.DBF gives 101
        // and STOCK10_.DBF gives 10_.
        const std::string suffix = std::string(file).substr(5, 3);
        // Goes through the specs themselves and not through IndexFileNames, so the optional
        // indexes are built as well.
        for (const IndexSpec &i : specs)
            EXPECT_NO_THROW(t.createIndex(local(dir.path(), i.stem + suffix + ".NTX"), i.key)) << i.stem;
    }
    // The table is created before its indexes because createSiteIndex is told just the folder and
    // the index file, and needs the table to be there.
    for (const TableIndexes &t : GeneralIndexes()) {
        test::createSiteTable(dir.path(), QString::fromStdString(t.table));
        for (const IndexDef &i : t.indexes)
            EXPECT_NO_THROW(test::createSiteIndex(dir.path(), QString::fromStdString(i.file))) << i.file;
    }
    EXPECT_THROW(test::createSiteIndex(dir.path(), QStringLiteral("NOPE.NTX")), std::runtime_error);
    EXPECT_THROW(test::createSiteTable(dir.path(), QStringLiteral("NOPE.DBF")), std::runtime_error);
}

TEST(SalesSummary, FixedRowsAreUniqueAndFitTheSummaryFields)
{
    const TableDef *trsum = FindTableDef("tTrSum");
    ASSERT_NE(trsum, nullptr);
    const int categ = trsum->field("CATEG")->length;
    const int numbr = trsum->field("NUMBR")->length;
    const int descrip = trsum->field("DESCRIP")->length;
    // A row is identified by category and number together, so either may repeat on its own.
    std::set<std::pair<std::string, std::string>> keys;
    for (const TrSumEntry &e : trsum::FixedEntries()) {
        EXPECT_TRUE(keys.insert({e.categ, e.numbr}).second) << e.categ << "/" << e.numbr;
        // A text exactly as long as its field still fits, hence less or equal.
        EXPECT_LE(int(std::string(e.categ).size()), categ) << e.descrip;
        EXPECT_LE(int(std::string(e.numbr).size()), numbr) << e.descrip;
        EXPECT_LE(int(std::string(e.descrip).size()), descrip) << e.descrip;
    }
    // Card numbers are looked up under the Counts category: a hit would mean that a card's row and
    // a fixed row share one key.
    for (const char *card : trsum::CardNumbers)
        EXPECT_FALSE(keys.count({trsum::Counts, card})) << card;
}
