// The STOCK family and the stock registry: sub-commands, the stock update and the stock reindex.
#include "StoreCmdFixture.h"

#include "schema/Indexes.h"
#include "server/protocol/HelpText.h"
#include "server/stores/OneStock.h"
#include "support/SchemaTables.h"
#include "support/TestFiles.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// These tests send STOCK requests to a running server and then read the stock table and its index
// files directly to see what changed. Stores 101 and 102 share the stock group 10_, so an update
// asked for through either one works on the same STOCK10_.DBF. A test lays out the site first,
// starts the server, and puts down drop files afterwards. The last suite damages the indexes
// before the start and tells a rebuilt index from an untouched one by its inode number.
const std::vector<std::string> StockUpdSpecs = {"STOKCODE;C;16;0", "STKDESCR;C;40;0", "TOTALSTOCK;N;12;3",
                                                "NOTES;M;10;0"};

class StockCmd : public StoreCmdServer {
protected:
    // Three rows in neither code nor description order, with mixed case in both, so that an index
    // holding record order or raw case shows up. The code b7, for instance, must sort as B7 ahead
    // of S1.
    void makeStockSite()
    {
        makeSite(dir(), {"101", "102"});
        makeStock10();
        appendMemoRows(file("STOCK10_.DBF"),
                       {{{"STOKCODE", "S2"}, {"STKDESCR", "Rice"}, {"STKGROUP", "DRY"}, {"SUP_CODE", "acme"}},
                        {{"STOKCODE", "S1"}, {"STKDESCR", "flour"}, {"STKGROUP", "dry"}, {"SUPSTOKCOD", "F1"}},
                        {{"STOKCODE", "b7"}, {"STKDESCR", "Beer"}, {"STKGROUP", "DRINK"}}});
    }
    // The NOTES memo field gives the drop file a companion STUPD10_.DBT, so a finished update has
    // two files to remove.
    void dropUpdate(const QList<Row> &rows) { makeDropFile(dir() + "/STUPD10_.DBF", StockUpdSpecs, rows); }
    // Goes through the live rows in record order, so it shows in-place edits and appended rows
    // apart; deleted rows are left out.
    QList<QByteArray> codes()
    {
        const XbTable t = readWithXBase(file("STOCK10_.DBF"));
        QList<QByteArray> out;
        for (int r : t.live())
            out << t.value(r, "STOKCODE") + "=" + t.value(r, "STKDESCR");
        return out;
    }
    // The keys of an index as Perl XBase reads them, in index order.
    QList<QByteArray> ntxKeys(const QString &index)
    {
        // An independent reader is used, so a mistake shared by the server's index writer and
        // reader would not hide itself. Error output is joined to the keys so that it appears in
        // the failure text.
        const std::string cmd =
            "perl '" NORVIK_SOURCE_DIR "/tests/support/server/ntx_keys.pl' '" + nativeOf(file(index)) + "' 2>&1";
        FILE *p = ::popen(cmd.c_str(), "r");
        QByteArray out;
        char buf[4096];
        size_t n;
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, qsizetype(n));
        // A failed popen counts as -1 and a failing script gives a nonzero status; both fail here
        // instead of passing as an empty index.
        EXPECT_EQ(p ? ::pclose(p) : -1, 0) << out.toStdString();
        QList<QByteArray> keys;
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty())
                keys << line.split('\t').value(0);
        return keys;
    }
};

TEST_F(StockCmd, SubCommandsAndStoreNumbers)
{
    makeStockSite();
    start();
    // Each inner list is one request, line by line. In the sixth case the sub-command is missing
    // from the first line, so the blank lines are passed over and foo is taken and upper-cased.
    // Store 201 is well formed but its group 20_ has no stock table, which gives the file error
    // rather than the store number error.
    const QList<std::pair<QList<QByteArray>, QList<QByteArray>>> cases = {
        {{bar("STOCK|101")}, only("STAT|Incomplete command after : STOCK|101")},
        {{bar("STOCK|1|UPDATE")}, only("STAT|Store number needed after STOCK : STOCK|1|UPDATE")},
        {{bar("STOCK")}, only("STAT|Store number needed after STOCK : STOCK")},
        {{bar("STOCK|1*1|UPDATE")}, only("STAT|Store number needed after STOCK : STOCK|1*1|UPDATE")},
        {{bar("STOCK|101|FOO")}, only("STAT|Unknown Command - \"FOO\"")},
        {{bar("STOCK|101"), "", "  ", "foo"}, only("STAT|Unknown Command - \"FOO\"")},
        {{bar("STOCK|201|UPDATE")}, only("STAT|File \"STOCK20_.DBF\" not found!")},
    };
    for (const auto &[request, reply] : cases)
        EXPECT_EQ(ask(port(), request).lines, reply) << request.join("/").toStdString();
    const Reply help = ask(port(), "STOCK|101|HELP");
    // The last line is the status, so it is cut off before the comparison with the help text.
    EXPECT_EQ(help.lines.mid(0, help.lines.size() - 1), HelpLines(HelpFamily::Stock, "10_"));
    EXPECT_TRUE(help.ok());
    // With no drop file waiting the update is a success with nothing but its status line.
    const Reply none = ask(port(), "STOCK|101|UPDATE");
    EXPECT_EQ(none.lines.size(), 1);
    EXPECT_TRUE(none.ok());
}

TEST_F(StockCmd, StoresOfOneGroupShareTheUpdate)
{
    makeStockSite();
    start();
    // One row for each outcome: s1 finds S1 whatever the case and rewrites it, the exclamation
    // mark deletes b7, and N1 with an empty description is passed over and not added.
    dropUpdate({{{"STOKCODE", "s1"}, {"STKDESCR", "Flour fine"}, {"NOTES", "memo"}},
                {{"STOKCODE", "b7"}, {"STKDESCR", "!"}},
                {{"STOKCODE", "N1"}, {"STKDESCR", ""}}});
    const Reply first = ask(port(), "STOCK|101|UPDATE");
    EXPECT_TRUE(first.ok()) << first.status().toStdString();
    EXPECT_FALSE(QFile::exists(dir() + "/STUPD10_.DBF"));
    EXPECT_FALSE(QFile::exists(dir() + "/STUPD10_.DBT"));
    // The edited row keeps its place after S2 but takes the spelling of the update, so S1 now
    // reads s1.
    EXPECT_EQ(codes(), (QList<QByteArray>{"S2=Rice", "s1=Flour fine"}));

    // The sub-command on the next line, store 102 of the same group.
    dropUpdate({{{"STOKCODE", "N2"}, {"STKDESCR", "Salt"}, {"TOTALSTOCK", "3.25"}}});
    const Reply second = ask(port(), QList<QByteArray>{bar("STOCK|102"), "", "update"});
    EXPECT_TRUE(second.ok()) << second.status().toStdString();
    EXPECT_EQ(second.progress, (QList<QByteArray>{bar("PROGRESS|Update Stock : Store 10_ - 0%"),
                                                  bar("PROGRESS|+Update Stock : Store 10_ - 100%")}));
    EXPECT_EQ(codes(), (QList<QByteArray>{"S2=Rice", "s1=Flour fine", "N2=Salt"}));
    EXPECT_TRUE(indexFaults("STOCK10_.DBF", stockIndexStems(), "10_").empty());
    // Keys of this index are upper case and padded to 16 characters, so a seek must pad too; B7
    // below is the key of the deleted row b7.
    EXPECT_TRUE(seekKey("STOCK10_.DBF", "STCOD10_", QByteArray("N2").leftJustified(16)));
    EXPECT_FALSE(seekKey("STOCK10_.DBF", "STCOD10_", QByteArray("B7").leftJustified(16)));

    // An update file that another program still has open stays.
    dropUpdate({{{"STOKCODE", "N3"}, {"STKDESCR", "Oil"}}});
    // The bytes are taken before the refused request, so the comparison below catches a merge that
    // began before the file was found to be in use.
    const QByteArray stock = readFile(file("STOCK10_.DBF"));
    dbf::DbfTable writer;
    writer.open(nativeOf(dir() + "/STUPD10_.DBF"), dbf::DbfTable::OpenMode::Exclusive);
    EXPECT_EQ(ask(port(), "STOCK|101|UPDATE").lines,
              only("STAT|STOCK_Update - The update file STUPD10_.DBF is in use by another program"));
    writer.close();
    EXPECT_EQ(readFile(file("STOCK10_.DBF")), stock);
    EXPECT_TRUE(QFile::exists(dir() + "/STUPD10_.DBT"));
}

TEST_F(StockCmd, LoadingAStockGroupBuildsItsIndexes)
{
    makeStockSite();
    // The log table belongs to the same group, and its STLOG and STTRN indexes are expected to be
    // built along with the stock ones. Its dates are out of order on purpose.
    createSiteTable(dir(), QStringLiteral("STLOG10_.DBF"));
    appendMemoRows(file("STLOG10_.DBF"), {{{"STKCODE", "s2"}, {"TRDATE", "20261201"}, {"TRTYPE", "in"}},
                                          {{"STKCODE", "S1"}, {"TRDATE", "20261130"}, {"TRTYPE", "OUT"}},
                                          {{"STKCODE", "a9"}, {"TRDATE", "20261215"}, {"TRTYPE", "adj"}}});
    start();
    // No drop file exists, so this request serves only to make the server load the group.
    ASSERT_TRUE(ask(port(), "STOCK|101|UPDATE").ok());
    for (const QString &stem : stockIndexStems() + QStringList{"STLOG", "STTRN"}) {
        const QList<QByteArray> keys = ntxKeys(stem + "10_.NTX");
        // Both tables have three live rows, so each index must hold three keys whichever table it
        // belongs to.
        EXPECT_EQ(keys.size(), 3) << stem.toStdString();
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << stem.toStdString();
    }
    const auto code = [](const char *c) { return QByteArray(c).leftJustified(16); };
    EXPECT_EQ(ntxKeys("STCOD10_.NTX"), (QList<QByteArray>{code("B7"), code("S1"), code("S2")}));
    // The key is the date, the code padded to 16 and the type padded to 3, all upper case: 8 + 16
    // + 3 = 27 characters. The type in becomes IN and a space, and the rows come out by date, not
    // in the order they were added.
    EXPECT_EQ(ntxKeys("STTRN10_.NTX"), (QList<QByteArray>{"20261130" + code("S1") + "OUT",
                                                           "20261201" + code("S2") + "IN ",
                                                           "20261215" + code("A9") + "ADJ"}));
    // REINDEX rebuilds them again.
    EXPECT_TRUE(ask(port(), "REINDEX").ok());
    EXPECT_TRUE(indexFaults("STOCK10_.DBF", stockIndexStems(), "10_").empty());
}

// A row added by a writer that kept only some of the stock indexes (or died before the others):
// loading the stock group rebuilds each index out of step, alone, with a status-log line.
class StockIndexCheck : public StockCmd, public testing::WithParamInterface<QStringList> {};

// The parameter lists the indexes that the careless writer kept up. Every other stock index lacks
// the new row and must be rebuilt, while the kept ones must not be touched.
TEST_P(StockIndexCheck, LoadRebuildsEachIndexOutOfStepWithItsTable)
{
    const QStringList kept = GetParam();
    makeStockSite();
    {
        dbf::NtxTable t;
        t.open(nativeOf(file("STOCK10_.DBF")));
        // All the indexes are built first and match the three rows. The table is then reopened
        // with only the kept files attached, so the row Z9 reaches those and the others stay one
        // key short.
        for (const IndexSpec &i : StockIndexes())
            t.createIndex(nativeOf(dir() + "/" + i.stem + "10_.NTX"), i.key);
        t.close();
        std::vector<std::string> files;
        for (const QString &stem : kept)
            files.push_back(nativeOf(file(stem + "10_.NTX")));
        t.open(nativeOf(file("STOCK10_.DBF")));
        t.attach(files);
        t.table().append();
        t.table().setText("STOKCODE", "Z9");
        t.table().setText("STKDESCR", "Zest");
        t.table().setText("STKGROUP", "DRY");
        t.table().post();
    }
    // A rebuilt index is expected to be a new file under the old name, so its inode number
    // differs; an index left alone keeps its number.
    const auto inode = [&](const QString &stem) {
        struct stat st{};
        ::stat(nativeOf(file(stem + "10_.NTX")).c_str(), &st);
        return st.st_ino;
    };
    std::map<QString, ino_t> inodes;
    // These must be read before the server starts, since loading the group may replace the files.
    for (const QString &stem : stockIndexStems())
        inodes[stem] = inode(stem);
    QDir().mkpath(dir() + "/Debug");
    start();
    ASSERT_TRUE(ask(port(), "STOCK|101|UPDATE").ok());

    EXPECT_TRUE(indexFaults("STOCK10_.DBF", stockIndexStems(), "10_").empty());
    const QByteArray log = statusLog(dir());
    for (const QString &stem : stockIndexStems()) {
        // With STCOD and SDESC kept, for example, the other five must have a new inode and a log
        // line, and these two must have neither.
        const bool stale = !kept.contains(stem);
        EXPECT_EQ(inode(stem) != inodes[stem], stale) << stem.toStdString();
        EXPECT_EQ(log.contains((stem + "10_.NTX was out of step with its table (").toLatin1()),
                  stale)
            << stem.toStdString() << "\n" << log.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Kept, StockIndexCheck,
                         testing::Values(QStringList{"STCOD", "SDESC"}, QStringList{"SGRUP"},
                                         stockIndexStems()),
                         [](const testing::TestParamInfo<QStringList> &kept) {
                             // Test names allow no separators, so the stems are run together, as
                             // in STCODSDESC; the full list, where nothing is stale, is called
                             // All.
                             return kept.param.size() == stockIndexStems().size()
                                        ? std::string("All")
                                        : kept.param.join("").toStdString();
                         });

} // namespace
