// The store reindex against the real server: duplicate sections merged without losing amounts,
// store order, and a store whose item index cannot be built.
#include "support/server/StoreFixture.h"

#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>

using namespace norvik;
using namespace norvik::test;

namespace {

// Every numeric column summed over the live rows, and each live row's key.
struct Totals {
    std::map<QByteArray, Currency> sums;
    QList<QByteArray> keys;
};

Totals totals(const XbTable &t)
{
    static const QList<QByteArray> text{"CATEG", "NUMBR", "DESCRIP", "ACTIVE"};
    Totals out;
    for (int i : t.live()) {
        out.keys << t.value(i, "CATEG") + t.value(i, "NUMBR").trimmed().rightJustified(5, ' ');
        for (const QByteArray &f : t.fields)
            if (!text.contains(f) && !f.startsWith('P'))
                out.sums[f] += t.amount(i, f);
    }
    return out;
}

int liveRowOf(const XbTable &t, const QByteArray &categ, const QByteArray &numbr)
{
    for (int i : t.live())
        if (t.value(i, "CATEG") == categ && t.value(i, "NUMBR").trimmed() == numbr)
            return i;
    return -1;
}

TEST_F(StoreServer, ReindexMergesDuplicateSections)
{
    makeSite(dir(), {"101", "103"});
    makeStore101();
    start();
    // Stores load in any order; the reindex visits them by number.
    ASSERT_TRUE(ask(port(), "TABLE|103|INIT").ok());
    ASSERT_TRUE(ask(port(), "TABLE|101|INIT").ok());

    // Terminals appending a new section together leave twins: two adjacent pairs, two far apart.
    addRows(file("TRSUM101.DBF"),
            {{{"CATEG", "2"}, {"NUMBR", "    1"}, {"DESCRIP", "SALES"}, {"QYTD", "1"}, {"DYTD", "10.00"},
              {"GSTYTD", "1"}},
             {{"CATEG", "2"}, {"NUMBR", "1"}, {"DESCRIP", "OTHER"}, {"QYTD", "2"}, {"DYTD", "5.50"}},
             {{"CATEG", "3"}, {"NUMBR", "   20"}, {"DESCRIP", "X"}, {"DWTD", "1"}},
             {{"CATEG", "3"}, {"NUMBR", "   20"}, {"DWTD", "2"}, {"TIPYTD", "0.5"}},
             {{"CATEG", "4"}, {"NUMBR", "    9"}, {"DESCRIP", "NINE"}, {"QYES", "1"}},
             {{"CATEG", "2"}, {"NUMBR", "    5"}, {"DESCRIP", "FIVE"}, {"DYES", "3"}},
             {{"CATEG", "4"}, {"NUMBR", "    9"}, {"QYES", "4"}, {"WEEK1", "2"}},
             {{"CATEG", "5"}, {"NUMBR", "    7"}, {"QMTD", "5"}, {"DMTD", "7.77"}, {"SALEQYTD", "0.01"}}},
            {file("TRNUM101.NTX")});
    const XbTable before = readWithXBase(file("TRSUM101.DBF"));
    ASSERT_TRUE(before.error.isEmpty()) << before.error.toStdString();
    const Totals was = totals(before);

    const Reply reindex = ask(port(), "REINDEX");
    ASSERT_TRUE(reindex.ok()) << reindex.status().toStdString();
    const qsizetype first = reindex.progress.indexOf(bar("PROGRESS|Reindex Store : 101"));
    const qsizetype second = reindex.progress.indexOf(bar("PROGRESS|Reindex Store : 103"));
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(reindex.progress.contains(bar("PROGRESS|\tTRSUM101.DBF")));
    EXPECT_TRUE(reindex.progress.contains(bar("PROGRESS|\tPLU__101.DBF")));

    const XbTable after = readWithXBase(file("TRSUM101.DBF"));
    const Totals now = totals(after);
    EXPECT_EQ(now.sums, was.sums) << "a merge lost or doubled an amount";
    QList<QByteArray> keys = now.keys;
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "a section is still there twice";
    EXPECT_EQ(now.keys.size(), 8);

    int r = liveRowOf(after, "2", "1");
    EXPECT_EQ(after.value(r, "DESCRIP"), "SALES");
    EXPECT_EQ(after.amount(r, "QYTD"), Currency::fromInt(3));
    EXPECT_EQ(after.amount(r, "DYTD"), Currency::parse("15.50"));
    EXPECT_EQ(after.amount(r, "GSTYTD"), Currency::fromInt(1));
    r = liveRowOf(after, "3", "20");
    EXPECT_EQ(after.value(r, "DESCRIP"), "X");
    EXPECT_EQ(after.amount(r, "DWTD"), Currency::fromInt(3));
    EXPECT_EQ(after.amount(r, "TIPYTD"), Currency::parse("0.5"));
    r = liveRowOf(after, "4", "9");
    EXPECT_EQ(after.amount(r, "QYES"), Currency::fromInt(5));
    EXPECT_EQ(after.amount(r, "WEEK1"), Currency::fromInt(2));
    r = liveRowOf(after, "5", "7");
    EXPECT_EQ(after.value(r, "DESCRIP"), "ALICE");
    EXPECT_EQ(after.value(r, "ACTIVE"), "1");
    EXPECT_EQ(after.amount(r, "DMTD"), Currency::parse("7.77"));

    // The merged rows go with the next pack; the sections read the same through the server.
    ASSERT_TRUE(ask(port(), "REINDEX").ok());
    const XbTable packed = readWithXBase(file("TRSUM101.DBF"));
    EXPECT_EQ(packed.records.size(), 8);
    EXPECT_EQ(totals(packed).sums, was.sums);
    ASSERT_TRUE(ask(port(), "TRSUM|101|ONE|2|1||1").ok());
    EXPECT_EQ(readWithXBase(file("TRSUM101.DBF")).records.size(), 8);
}

// A pack that empties a table keeps a blank row only in the sales summary: an item table or the
// item-sales archive left empty stays empty.
TEST_F(StoreServer, ReindexKeepsABlankRowOnlyInTheSalesSummary)
{
    makeSite(dir(), {"101"});
    const QString archive = dir() + "/PLUSA101.DBF";
    dbf::DbfTable::create(QFile::encodeName(archive).toStdString(), {"PLU_NUM;C;16;0", "TR_DATE;D;8;0"}, true);
    addRows(file("TRSUM101.DBF"), {{{"CATEG", "1"}, {"NUMBR", "    1"}, {"DESCRIP", "FOOD"}}});
    addRows(file("PLU__101.DBF"), {{{"PLU_NUM", "             100"}, {"CAPTION", "TEA"}}});
    addRows(archive, {{{"PLU_NUM", "100"}, {"TR_DATE", "20240201"}}});
    for (const QString &path : {file("TRSUM101.DBF"), file("PLU__101.DBF"), archive}) {
        dbf::DbfTable t;
        t.open(QFile::encodeName(path).toStdString());
        t.goTo(1);
        t.deleteRecord();
        t.close();
    }
    start();
    ASSERT_TRUE(ask(port(), "TABLE|101|INIT").ok());
    const Reply reindex = ask(port(), "REINDEX");
    ASSERT_TRUE(reindex.ok()) << reindex.status().toStdString();

    const XbTable summary = readWithXBase(file("TRSUM101.DBF"));
    ASSERT_TRUE(summary.error.isEmpty()) << summary.error.toStdString();
    ASSERT_EQ(summary.records.size(), 1);
    EXPECT_EQ(summary.value(0, "CATEG").trimmed(), "");
    for (const QString &path : {file("PLU__101.DBF"), archive}) {
        const XbTable items = readWithXBase(path);
        ASSERT_TRUE(items.error.isEmpty()) << items.error.toStdString();
        EXPECT_EQ(items.records.size(), 0) << path.toStdString();
    }
}

// A sales-summary row added by a writer that kept only the number index (or died before the
// name index): the next load of the store rebuilds the name index alone and says so.
TEST_F(StoreServer, SummaryIndexOutOfStepIsRebuiltWhenTheStoreLoads)
{
    makeSite(dir(), {"101"});
    makeStore101();
    start();
    ASSERT_TRUE(ask(port(), "TABLE|101|INIT").ok()); // the store's indexes are built
    ASSERT_EQ(server.stop(), 0);
    addRows(file("TRSUM101.DBF"), {{{"CATEG", "1"}, {"NUMBR", "    2"}, {"DESCRIP", "DRINK"}}},
            {file("TRNUM101.NTX")});
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(ask(port(), "TABLE|101|INIT").ok());

    const auto native = [&](const char *name) { return QFile::encodeName(file(name)).toStdString(); };
    dbf::NtxTable t;
    t.open(native("TRSUM101.DBF"));
    t.attach({native("TRNUM101.NTX"), native("TRNAM101.NTX")});
    EXPECT_TRUE(t.verify().empty());
    const QByteArray log = statusLog(dir());
    EXPECT_TRUE(log.contains("TRNAM101.NTX was out of step with its table (")) << log.constData();
    EXPECT_FALSE(log.contains("TRNUM101.NTX was out of step")) << log.constData();
}

TEST_F(StoreServer, UnbuildableItemIndexFailsTheLoad)
{
    makeSite(dir(), {"101", "102"});
    // An item table without the field its RNDID index is built on, and no index files.
    std::vector<std::string> specs;
    for (const std::string &spec : FindTableDef("tPLU__")->site)
        if (spec.rfind("RNDMID;", 0) != 0)
            specs.push_back(spec);
    dbf::DbfTable::create(QFile::encodeName(file("PLU__101.DBF")).toStdString(), specs, true);
    start();

    const QList<QByteArray> failed{bar("STAT|Failed to re-build index : PLU__101.DBF")};
    // Within 15 s, not after a long wait.
    EXPECT_EQ(ask(port(), QList<QByteArray>{bar("TABLE|101|ALL")}, "127.0.0.1", 15000).lines, failed);
    EXPECT_TRUE(ask(port(), "TABLE|102|ALL").ok());
    // The next request tries again, and other stores keep being served.
    EXPECT_EQ(reply("TRSUM|101|ALL"), failed);
    EXPECT_TRUE(ask(port(), "TRSUM|102|ALL").ok());
    EXPECT_TRUE(ask(port(), "REINDEX").ok());
}

} // namespace
