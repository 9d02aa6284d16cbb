// The general tables at start-up: a new site, REPORTS.DBF, the index test, the offers conversion
// and the general reindex.
#include "dbf/NtxTable.h"
#include "server/protocol/StatusLog.h"
#include "server/tables/SrvDM.h"
#include "support/server/TableTestUtil.h"

#include <algorithm>
#include <map>

using namespace norvik;
using namespace norvik::test;

namespace {

class GeneralTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dm.SetDataPath(dir.path());
    }
    QString path(const QString &file) const { return dir.filePath(file); }
    // The ASSERT leaves this helper, not the test that called it. The file is closed when f goes
    // out of scope, so the text is on disk before the next check reads it.
    void writeText(const QString &file, const QByteArray &text)
    {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Files are keyed by name, so comparing two of these maps also notices a file that was added
    // or lost. The inode in a stamp tells a file that was replaced from one that was left in
    // place.
    std::map<QString, Stamp> stamps(const QString &mask)
    {
        std::map<QString, Stamp> out;
        for (const QString &f : QDir(dir.path()).entryList({mask}, QDir::Files))
            out[f] = stamp(path(f));
        return out;
    }

    // dm is declared after dir and so is destroyed first, while the folder still exists.
    QTemporaryDir dir;
    TSrvDM dm;
};

// Tables read back give their field names in upper case, so the definitions are raised to match
// before they are compared.
QStringList upper(const std::vector<std::string> &specs)
{
    QStringList out;
    for (const std::string &s : specs)
        out << QString::fromStdString(s).toUpper();
    return out;
}

TEST_F(GeneralTables, NewSiteGetsEveryTableWithItsSiteFieldsRowsAndIndexes)
{
    dm.CheckGeneralTables();

    QStringList files;
    for (const TableDef &def : GeneralTableDefs())
        files << path(QString::fromStdString(def.file));
    const QList<Dump> dumps = readBackAll(files);
    ASSERT_EQ(dumps.size(), files.size());
    for (const TableDef &def : GeneralTableDefs()) {
        // The position of def in its container picks the matching dump, because files was filled
        // in the same order. This works as long as GeneralTableDefs() returns the same contiguous
        // container on each call.
        const Dump &d = dumps[int(&def - GeneralTableDefs().data())];
        EXPECT_EQ(d.specs, upper(def.site)) << def.file;
        // The reindex packs its tables and keeps one blank row in an empty one.
        const bool packed = std::any_of(GeneralIndexes().begin(), GeneralIndexes().end(),
                                        [&](const TableIndexes &t) { return t.table == def.file; });
        // A definition without starting rows gives one row if its table is indexed, since max(1,
        // 0) is 1, and none otherwise. With six starting rows the count is six either way.
        EXPECT_EQ(d.rows.size(), qsizetype(packed ? std::max<size_t>(1, def.rows.size()) : def.rows.size()))
            << def.file;
    }
    const Dump head = readBack(path("POSHEAD.DBF"));
    for (const char *f : {"NUMBER", "INVDATE", "TR_TYPE", "LAYBY_ACC", "TIP_AMT"})
        EXPECT_GE(head.column(f), 0) << f;
    const Dump next = readBack(path("NEXTRANS.DBF"));
    EXPECT_EQ(next.value(0, "NUMBER"), "0");
    const Dump reports = readBack(path("REPORTS.DBF"));
    QStringList names;
    for (int r = 0; r < reports.rows.size(); ++r)
        names << QString::fromLatin1(reports.value(r, "RNAME"));
    // The order counts as well as the names: Date To Date is the sixth row, which the Reports
    // cases below rely on.
    EXPECT_EQ(names, (QStringList{"End of Day", "End of Week", "End of Month", "End of Year",
                                  "Custom Report #5", "Date To Date"}));
    EXPECT_EQ(readBack(path("O7SETUP.DBF")).value(0, "NEXTINV"), "1");

    for (const std::string &ntx : GeneralIndexFiles())
        EXPECT_TRUE(QFile::exists(path(QString::fromStdString(ntx)))) << ntx;
    // Existence was checked above; this opens each table with its whole set of indexes and
    // compares keys with records. An empty list from verify() means that they agree.
    for (const TableIndexes &t : GeneralIndexes()) {
        dbf::NtxTable table;
        table.open(native(path(QString::fromStdString(t.table))));
        std::vector<std::string> ntxFiles;
        for (const IndexDef &i : t.indexes)
            ntxFiles.push_back(native(path(QString::fromStdString(i.file))));
        table.attach(ntxFiles);
        EXPECT_TRUE(table.verify().empty()) << t.table;
    }

    // A second start finds everything in place and changes nothing.
    const auto dbfs = stamps("*.DBF");
    const auto ntxs = stamps("*.NTX");
    dm.CheckGeneralTables();
    EXPECT_TRUE(stamps("*.DBF") == dbfs);
    EXPECT_TRUE(stamps("*.NTX") == ntxs);
}

// rows is the number of reports before the check and expected the number after it.
struct ReportsCase {
    int rows;
    int expected;
};

class Reports : public GeneralTables, public ::testing::WithParamInterface<ReportsCase> {};

TEST_P(Reports, FiveRowsGainTheDateToDateReport)
{
    dm.CheckGeneralTables();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < GetParam().rows; ++i)
        rows.push_back({"Report " + std::to_string(i + 1)});
    // The first check has made a complete site, so REPORTS.DBF is the one table that differs when
    // the second check runs. It is emptied here and filled below in a scope of its own, which
    // closes it before that check.
    makeTable(path("REPORTS.DBF"), FindTableDef("tReports")->site, {});
    {
        dbf::DbfTable t;
        t.open(native(path("REPORTS.DBF")));
        for (const auto &r : rows) {
            t.append();
            t.setText("RNAME", r[0]);
            t.post();
        }
    }
    dm.CheckGeneralTables();
    const Dump d = readBack(path("REPORTS.DBF"));
    // Five rows become six, while four and six stay as they are. In the unchanged cases the last
    // row must still be the last one written here, so nothing was added or swapped.
    ASSERT_EQ(d.rows.size(), GetParam().expected);
    if (GetParam().rows == 5)
        EXPECT_EQ(d.value(5, "RNAME"), "Date To Date");
    else
        EXPECT_EQ(d.value(d.rows.size() - 1, "RNAME"),
                  QByteArray("Report ") + QByteArray::number(GetParam().rows));
}

// Five is the case that triggers the addition; four and six test the counts on either side of it.
INSTANTIATE_TEST_SUITE_P(Rows, Reports,
                         ::testing::Values(ReportsCase{5, 6}, ReportsCase{4, 4}, ReportsCase{6, 6}));

TEST_F(GeneralTables, MissingClubIndexRebuildsEveryGeneralIndex)
{
    dm.CheckGeneralTables();
    const auto before = stamps("*.NTX");
    // The sizes agree only if the folder holds the general indexes and no others, which lets the
    // loop below treat each file it finds as one that must be rebuilt.
    ASSERT_EQ(before.size(), GeneralIndexFiles().size());
    ASSERT_TRUE(QFile::remove(path("CLUB.NTX")));

    dm.CheckGeneralTables();
    const auto after = stamps("*.NTX");
    ASSERT_EQ(after.size(), before.size());
    // The removed index is back (counted above); its new file may take the inode it freed. Every
    // other one is a new file in place of the old.
    for (const auto &[file, old] : before)
        if (file.compare(QStringLiteral("CLUB.NTX"), Qt::CaseInsensitive) != 0) {
            EXPECT_NE(after.at(file).inode, old.inode) << file.toStdString() << " was not rebuilt";
        }
}

TEST_F(GeneralTables, ReindexRightAlignsLaybyNumbers)
{
    dm.CheckGeneralTables();
    // NUMBER is nine characters wide. "123" needs six blanks in front, "      456" is already
    // aligned, and "  7890" has two of the five blanks it needs.
    makeTable(path("LAYBYHED.DBF"), FindGeneralTableDef("LAYBYHED.DBF")->site,
              {{"123", "A1"}, {"      456", "A2"}, {"  7890", "A3"}});
    // An empty result means success; a failure returns a message, as in the next test.
    EXPECT_EQ(dm.ReindexGeneral(nullptr, true), QByteArray());
    const Dump d = readBack(path("LAYBYHED.DBF"));
    ASSERT_EQ(d.rows.size(), 3);
    EXPECT_EQ(d.value(0, "NUMBER"), "      123");
    EXPECT_EQ(d.value(1, "NUMBER"), "      456");
    EXPECT_EQ(d.value(2, "NUMBER"), "     7890");

    dbf::NtxTable t;
    t.open(native(path("LAYBYHED.DBF")));
    t.attach({native(path("LYBNUMHD.NTX"))});
    t.setOrder("LYBNUMHD");
    // The key is found with its leading blanks, so the index was built from the aligned numbers.
    // Built before the alignment, it would still hold "123" at the left.
    EXPECT_TRUE(t.seek("      123"));
}

TEST_F(GeneralTables, ReindexStopsAtATableHeldExclusively)
{
    dm.CheckGeneralTables();
    const auto before = stamps("*.NTX");
    // holder stays open to the end of the test, so the reindex cannot get DEBTORS.DBF.
    dbf::DbfTable holder;
    holder.open(native(path("DEBTORS.DBF")), dbf::DbfTable::OpenMode::Exclusive);

    EXPECT_EQ(dm.ReindexGeneral(nullptr, true), "Failed to re-build index : DEBTORS.DBF");
    const auto after = stamps("*.NTX");
    // The tables are reindexed in a fixed order and the work stops at the first failure. Indexes
    // handled before DEBTORS.DBF are new files and the later ones keep their inode. If that order
    // changes, names have to move between these two lists.
    for (const char *done : {"POSNUMLN.NTX", "POSDATE1.NTX", "INVNUMLN.NTX", "LYBNUMHD.NTX"})
        EXPECT_NE(after.at(done).inode, before.at(done).inode) << done << " was not rebuilt";
    for (const char *left : {"ACCTNUM.NTX", "TLEXMENU.NTX", "CLUB.NTX"})
        EXPECT_EQ(after.at(left).inode, before.at(left).inode) << left << " was touched";
}

// An offers table of an older site: no STORE field, so every offer needs the default store.
void makeOldOffers(const QString &path)
{
    makeTable(path, {"OFFERNAME;C;25;0", "TYPE;N;2;0", "OFFERID;C;2;0", "DISC;N;5;2"},
              {{"Two for one", "1", "A1", "50"}, {"Happy days", "2", "B2", "10"}});
}

TEST_F(GeneralTables, OffersConversionAsksUntilThreeCharacters)
{
    dm.CheckGeneralTables();
    makeOldOffers(path("OFFERS.DBF"));
    // The first line is the store number that gets proposed; 105 on the second line is not used.
    writeText("PreLoad.Txt", "102\r\n105\r\n");
    QList<QByteArray> asked;
    // "10" is too short and "1000" too long, so the question comes again until "101" fits. A
    // fourth question would get no answer, because the callback must not take from an empty list.
    QList<QByteArray> answers = {"10", "1000", "101"};
    dm.SetStoreQuestion([&](const QByteArray &proposed) -> std::optional<QByteArray> {
        asked << proposed;
        return answers.isEmpty() ? std::nullopt : std::optional<QByteArray>(answers.takeFirst());
    });
    dm.CheckGeneralTables();

    // The proposal stays 102 each time and is not replaced by a rejected answer.
    EXPECT_EQ(asked, (QList<QByteArray>{"102", "102", "102"}));
    const Dump offers = readBack(path("OFFERS.DBF"));
    // The converted table follows the server list of its definition, not the site list that a new
    // site gets.
    EXPECT_EQ(offers.specs, upper(FindTableDef("tOffers")->server));
    ASSERT_EQ(offers.rows.size(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(offers.value(r, "STORE"), "101");
        EXPECT_EQ(offers.value(r, "MIX1"), offers.value(r, "OFFERID"));
    }
    // Each offer also gets a row in OFF_NAME.DBF, which carries its name, its old OFFERID as MIXID
    // and the chosen store.
    const Dump names = readBack(path("OFF_NAME.DBF"));
    ASSERT_EQ(names.rows.size(), 2);
    EXPECT_EQ(names.value(0, "OFFERNAME"), "Two for one");
    EXPECT_EQ(names.value(1, "MIXID"), "B2");
    EXPECT_EQ(names.value(1, "STORE"), "101");
}

TEST_F(GeneralTables, OffersConversionWithoutOperatorTakesThePreloadStore)
{
    dm.CheckGeneralTables();
    makeOldOffers(path("OFFERS.DBF"));
    // No question is set in this test, so the number in the file is taken without being confirmed.
    writeText("PreLoad.Txt", "205\n");
    dm.CheckGeneralTables();
    EXPECT_EQ(readBack(path("OFFERS.DBF")).value(1, "STORE"), "205");
    EXPECT_EQ(readBack(path("OFF_NAME.DBF")).rows.size(), 2);
}

TEST_F(GeneralTables, OffersConversionWithoutAnyStoreStopsBeforeTheRebuild)
{
    dm.CheckGeneralTables();
    makeOldOffers(path("OFFERS.DBF"));
    // "1001" has four characters and cannot serve as a store, and there is nobody to ask, so no
    // number is left to use.
    writeText("PreLoad.Txt", "1001\n");
    const Stamp before = stamp(path("OFFERS.DBF"));
    try {
        dm.CheckGeneralTables();
        FAIL() << "the offers were converted without a store";
    } catch (const ETableCheck &e) {
        EXPECT_NE(std::string(e.what()).find("default store number"), std::string::npos) << e.what();
    }
    // The check gave up before it touched the table: the file is unchanged and no copy was moved
    // aside.
    EXPECT_TRUE(stamp(path("OFFERS.DBF")) == before);
    EXPECT_FALSE(QFile::exists(path("OFFERS.old.dbf")));
}

TEST_F(GeneralTables, TableThatCannotBeUpgradedStopsTheCheckNamingIt)
{
    dm.CheckGeneralTables();
    // The definition wants a number in QTY, and "many" cannot become one. The old layout, with QTY
    // still a character field, must survive the failed conversion.
    makeTable(path("POSLINE.DBF"), {"CODE;C;16;0", "QTY;C;10;0"}, {{"A", "many"}});
    try {
        dm.CheckGeneralTables();
        FAIL() << "a quantity that is not a number was converted";
    } catch (const ETableCheck &e) {
        EXPECT_NE(std::string(e.what()).find("POSLINE.DBF"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBack(path("POSLINE.DBF")).specs, (QStringList{"CODE;C;16;0", "QTY;C;10;0"}));
}

// A record added to POSLINE without its index entries (a writer that died between them, or one
// that keeps only some indexes): the next start-up rebuilds that index alone and says so.
TEST_F(GeneralTables, IndexOutOfStepWithItsTableIsRebuiltAtStartUp)
{
    dm.CheckGeneralTables();
    {
        dbf::NtxTable t;
        t.open(native(path("POSLINE.DBF")));
        // Only POSNUMLN is attached, so the new record gets its key there and POSACNUM is left one
        // entry short. The scope closes both files before the check.
        t.attach({native(path("POSNUMLN.NTX"))});
        t.table().append();
        t.table().setText("TRSNUM", "1001");
        t.table().setText("CODE", "APPLE");
        t.table().post();
    }
    QDir().mkpath(path("Debug"));
    // The log path is shared by the whole process, so it is set back at the end of the test.
    SetStatusLogDataPath(dir.path());
    const auto before = stamps("*.NTX");

    dm.CheckGeneralTables();
    const auto after = stamps("*.NTX");
    // One comparison covers both directions: the inode must change for POSACNUM.NTX and must not
    // change for any other index.
    for (const auto &[file, old] : before)
        EXPECT_EQ(after.at(file).inode != old.inode, file == "POSACNUM.NTX") << file.toStdString();
    dbf::NtxTable t;
    t.open(native(path("POSLINE.DBF")));
    t.attach({native(path("POSNUMLN.NTX")), native(path("POSACNUM.NTX"))});
    EXPECT_TRUE(t.verify().empty());
    QFile log(StatusLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("POSACNUM.NTX was out of step with its table")) << text.constData();
    SetStatusLogDataPath({});
}

} // namespace
