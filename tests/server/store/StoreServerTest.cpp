// The store families against the real server: store registry, TABLE, TRSUM and CLERK.
#include "support/server/StoreFixture.h"

#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "schema/TableDefs.h"
#include "server/protocol/HelpText.h"
#include "support/TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace norvik;
using namespace norvik::test;

namespace {

TEST_F(StoreServer, StoreNumbersAndLoading)
{
    makeSite(dir(), {"101", "102", "103", "104"});
    makeStore101();
    QFile::remove(file("TRSUM102.DBF"));
    QFile::remove(file("PLU__103.DBT"));
    // Store files are found whatever the case they were written in.
    for (const char *name : {"TRSUM104.DBF", "SUSP_104.DBF", "PLU__104.DBF", "PLU__104.DBT", "CLERK104.DBF",
                             "TABLE104.DBF"})
        ASSERT_TRUE(QFile::rename(file(name), dir() + "/" + QString::fromLatin1(name).toLower()));
    start();

    EXPECT_EQ(reply("TABLE|10|ALL"), only("STAT|Store number needed after TABLE : TABLE|10|ALL"));
    const Reply longer = ask(port(), "TABLE|1011|ALL");
    ASSERT_TRUE(longer.ok()) << longer.status().toStdString();
    EXPECT_TRUE(longer.rows().contains(bar("101|T1| | ||0.00")));

    // Characters that could reach a file name never name a store.
    for (const char *line :
         {"TRSUM|1/1|ALL", "TRSUM|..1|ALL", "TRSUM|1\\1|ALL", "TRSUM|1 1|ALL", "CLERK|1*1|ALL"}) {
        const QByteArray word = bar(line).split('\xA6').front();
        EXPECT_EQ(ask(port(), line).lines,
                  QList<QByteArray>{bar("STAT|Store number needed after ") + word + " : " + bar(line)})
            << line;
    }

    const QStringList before = listTree(dir());
    Reply missing = ask(port(), "TRSUM|102|ALL");
    EXPECT_EQ(missing.raw, bar("STAT|File \"TRSUM102.DBF\" not found!\r\nWill not load store 102\r\n"));
    missing = ask(port(), "TABLE|103|ALL");
    EXPECT_EQ(missing.raw, bar("STAT|File \"PLU__103.DBT\" not found!\r\nWill not load store 103\r\n"));
    EXPECT_EQ(listTree(dir()), before) << "a store that failed to load left files behind";

    // Eight first requests for one store at once: it is loaded once, so every hold survives.
    std::vector<std::thread> threads;
    std::vector<Reply> replies(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const QByteArray n = QByteArray::number(i);
            replies[std::size_t(i)] =
                ask(port(), QList<QByteArray>{bar("TABLE|104|HOLD|A") + n + Bar + "B" + n});
        });
    for (std::thread &t : threads)
        t.join();
    for (const Reply &r : replies)
        EXPECT_TRUE(r.ok()) << r.status().toStdString();
    EXPECT_EQ(reply("TABLE|104|HOLDLIST").size(), 1 + 16 + 1);
    EXPECT_TRUE(ask(port(), "TRSUM|104|ONE|1|1|Food|1|1").ok());
    EXPECT_FALSE(QFile::exists(dir() + "/TRSUM104.DBF"));

    // Help after the store; sub-commands in any case.
    const Reply help = ask(port(), "tABLE|101|help");
    QList<QByteArray> expected = HelpLines(HelpFamily::Table, "101");
    ASSERT_EQ(help.lines.size(), expected.size() + 1);
    EXPECT_EQ(help.lines.mid(0, expected.size()), expected);
    EXPECT_TRUE(help.ok());
    EXPECT_EQ(reply("TRSUM|101|HELP").mid(0, HelpLines(HelpFamily::TrSum, "101").size()),
              HelpLines(HelpFamily::TrSum, "101"));
    EXPECT_EQ(reply("CLERK|101|HELP").mid(0, HelpLines(HelpFamily::Clerk, "101").size()),
              HelpLines(HelpFamily::Clerk, "101"));

    EXPECT_EQ(status("TABLE|101|FOO"), bar("STAT|Unknown Command - \"FOO\""));
    EXPECT_EQ(status("TABLE|101"), bar("STAT|Incomplete command : TABLE|101"));
    EXPECT_EQ(status("TRSUM|101"), bar("STAT|Incomplete command : TRSUM|101"));
}

TEST_F(StoreServer, TableStatus)
{
    makeSite(dir(), {"101"});
    makeStore101();
    start();
    const char *A = "127.0.0.1";
    const char *B = "127.0.0.2";

    // A holds T1 and T2: B may not set or create them, A may; everyone sees "B".
    EXPECT_TRUE(ask(port(), "TABLE|101|HOLD|T1|T2", A).ok());
    EXPECT_EQ(reply("TABLE|101|SET|T1|105|P|||0", B),
              only("STAT|TABLE_SetOne - \"T1\" is being held."));
    EXPECT_EQ(status("TABLE|101|NEW|T2|9999| | ||0|", B),
              bar("STAT|TABLE_SetOne - \"T2\" is being held."));
    EXPECT_EQ(reply("TABLE|101|HOLD|T1|T2", A),
              only("STAT|TABLE_Hold - \"T1\" is already being held."));
    EXPECT_EQ(status("TABLE|101|HOLD|T3|T2", B),
              bar("STAT|TABLE_Hold - \"T2\" is already being held."));
    EXPECT_EQ(getTable("T1", A).value(5), "B");
    EXPECT_EQ(getTable("T1", B).value(5), "B");
    EXPECT_TRUE(ask(port(), "TABLE|101|SET|T1||P|||3.5|", A).ok());
    EXPECT_EQ(getTable("T1").value(8), "3.50");

    // Holds belong to the address that placed them.
    const Reply holds = ask(port(), "TABLE|101|HOLDLIST");
    EXPECT_EQ(holds.lines.mid(0, 3),
              (QList<QByteArray>{bar("TABLE|101|HOLDLIST"), bar("T1|127.0.0.1"), bar("T2|127.0.0.1")}));
    EXPECT_TRUE(holds.ok());
    EXPECT_TRUE(ask(port(), "TABLE|101|UNHOLD|T1|T2", B).ok());
    EXPECT_EQ(reply("TABLE|101|HOLDLIST").size(), 4);
    EXPECT_TRUE(ask(port(), "TABLE|101|UNHOLD|T1|T2", A).ok());
    EXPECT_EQ(reply("TABLE|101|HOLDLIST").size(), 2);
    EXPECT_EQ(getTable("T1", B).value(5), "P");

    // HOLD and UNHOLD need both names.
    EXPECT_EQ(reply("TABLE|101|HOLD|T3"),
              only("STAT|TABLE_Hold - Incomplete command : TABLE|101|HOLD|T3"));
    EXPECT_EQ(status("TABLE|101|UNHOLD"),
              bar("STAT|TABLE_UnHold - Incomplete command : TABLE|101|UNHOLD"));
    EXPECT_EQ(reply("TABLE|101|HOLDLIST").size(), 2);

    // SET: empty fields keep the stored values, "." clears the display text.
    EXPECT_TRUE(ask(port(), "TABLE|101|SET|T5||||||JONES").ok());
    EXPECT_EQ(getTable("T5"), bar("STORE|101|TABLE|T5|105|U| ||12.50|JONES").split('\xA6'));
    EXPECT_TRUE(ask(port(), "TABLE|101|SET|T5||||||.").ok());
    EXPECT_EQ(getTable("T5").value(9), "");
    EXPECT_EQ(getTable("T5").value(5), "U");
    EXPECT_EQ(status("TABLE|101|SET|T99||||||"), bar("STAT|TABLE_SetOne - \"T99\" not found."));
    EXPECT_EQ(status("TABLE|101|NEW|T1|||||"), bar("STAT|TABLE_SetOne - \"T1\" is already present."));
    EXPECT_EQ(status("TABLE|101|NEW|N1|1|||| abc"),
              bar("STAT|TABLE_SetOne - 'abc' is not a valid number"));
    EXPECT_EQ(status("TABLE|101|NEW|N1|x||||"),
              bar("STAT|TABLE_SetOne - 'x' is not a valid integer value"));
    EXPECT_EQ(status("TABLE|101|GET|N1"), bar("STAT|TABLE_GetOne - \"N1\" not found."));
    EXPECT_TRUE(ask(port(), "TABLE|101|NEW|N1|9999| | ||0|").ok());
    EXPECT_EQ(getTable("N1"), bar("STORE|101|TABLE|N1|9999| | ||0.00|").split('\xA6'));
    // NEW refuses a name the NAME field cannot hold, and an empty one; nothing is added.
    // The rows only: the closing STAT line carries the request's time.
    const auto rows = [this] { QList<QByteArray> r = reply("TABLE|101|ALL"); r.removeLast(); return r; };
    const QList<QByteArray> allBefore = rows();
    EXPECT_EQ(status("TABLE|101|NEW|ABCDEFGHIJKLMNOPQ|||||"),
              bar("STAT|TABLE_New - Table name too long : ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(status("TABLE|101|NEW| |||||"), bar("STAT|TABLE_New - Table name needed"));
    EXPECT_EQ(rows(), allBefore);

    // GROUP: its reply is kept until the status table is opened again or a hold changes.
    const Reply group = ask(port(), "TABLE|101|GROUP|1");
    ASSERT_TRUE(group.ok());
    EXPECT_EQ(group.lines.front(), bar("F|ID|NAME|STAT-STATX|VALUE|DISPTEXT|HOLDER"));
    EXPECT_TRUE(group.rows().contains(bar("120|R1| |R|0.00|SMITH 7PM|")));
    EXPECT_TRUE(group.rows().contains(bar("105|T5|U| |12.50||")));
    for (const QByteArray &row : group.rows())
        EXPECT_TRUE(row.startsWith('1')) << row.toStdString();
    addRows(file("TABLE101.DBF"), {{{"ID", "140"}, {"NAME", "T40"}}});
    EXPECT_EQ(ask(port(), "TABLE|101|GROUP|1").rows(), group.rows());
    getTable("T1");
    EXPECT_EQ(ask(port(), "TABLE|101|GROUP|1").rows().size(), group.rows().size() + 1);
    addRows(file("TABLE101.DBF"), {{{"ID", "141"}, {"NAME", "T41"}}});
    EXPECT_EQ(ask(port(), "TABLE|101|GROUP|1").rows().size(), group.rows().size() + 1);
    EXPECT_TRUE(ask(port(), "TABLE|101|HOLD|X1|X2").ok());
    EXPECT_EQ(ask(port(), "TABLE|101|GROUP|1").rows().size(), group.rows().size() + 2);
    EXPECT_TRUE(ask(port(), "TABLE|101|UNHOLD|X1|X2").ok());
    // A table held for a transfer names the address that holds it.
    EXPECT_TRUE(ask(port(), "TABLE|101|HOLD|T5|X1", B).ok());
    EXPECT_TRUE(ask(port(), "TABLE|101|GROUP|1").rows().contains(bar("105|T5|B| |12.50||127.0.0.2")));
    EXPECT_TRUE(ask(port(), "TABLE|101|UNHOLD|T5|X1", B).ok());
    // A group that is not a whole number ends the connection without a reply.
    const Reply bad = ask(port(), "TABLE|101|GROUP|x");
    EXPECT_TRUE(bad.closed);
    EXPECT_TRUE(bad.raw.isEmpty());

    // DELETE only of an empty free table; the status table is free again afterwards.
    EXPECT_EQ(status("TABLE|101|DELETE|D1"), bar("STAT|TABLE_Delete - \"D1\" could not be deleted."));
    EXPECT_TRUE(ask(port(), "TABLE|101|DELETE|D2").ok());
    EXPECT_EQ(status("TABLE|101|DELETE|D2"), bar("STAT|TABLE_Delete - \"D2\" not found."));
    const XbTable tables = readWithXBase(file("TABLE101.DBF"));
    ASSERT_TRUE(tables.error.isEmpty()) << tables.error.toStdString();
    for (int i = 0; i < tables.records.size(); ++i)
        EXPECT_NE(tables.value(i, "NAME"), "D2");
    EXPECT_EQ(tables.records.size(), tables.live().size()) << "DELETE packs the table";

    // UNLOCK: a free table is refused; a locked one is freed with value 0 and its hold dropped.
    EXPECT_EQ(status("TABLE|101|UNLOCK|T2"), bar("STAT|TABLE_Unlock - \"T2\" is not locked."));
    EXPECT_TRUE(ask(port(), "TABLE|101|SET|T2||B|||7.25|").ok());
    EXPECT_TRUE(ask(port(), "TABLE|101|HOLD|T2|T3", B).ok());
    EXPECT_TRUE(ask(port(), "TABLE|101|UNLOCK|T2", A).ok());
    EXPECT_EQ(getTable("T2").mid(5, 4), (QList<QByteArray>{" ", " ", "", "0.00"}));
    EXPECT_EQ(reply("TABLE|101|HOLDLIST").mid(1, 1), only("T3|127.0.0.2"));
    EXPECT_EQ(status("TABLE|101|UNLOCK|ZZ"),
              bar("STAT|TABLE_Unlock - IntTABLE_IsLocked - \"ZZ\" not found."));

    // ALL: every row in file order, held ones as "B".
    const Reply all = ask(port(), "TABLE|101|ALL");
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.lines.front(), bar("F|ID|NAME|STAT-STATX|RESVD|VALUE"));
    EXPECT_EQ(all.rows().value(0), bar("101|T1|P| ||3.50"));
    EXPECT_TRUE(all.rows().contains(bar("103|T3|B| ||0.00")));
    EXPECT_TRUE(all.rows().contains(bar("120|R1| |R|SMITH 7PM|0.00")));

    // A table left locked when the server stopped is free after the restart; one that still has an
    // order parked on it stays busy until it is unlocked, which brings the order back.
    EXPECT_TRUE(ask(port(), "TABLE|101|SET|T5||B|||").ok());
    EXPECT_TRUE(ask(port(), "TABLE|101|SET|T10||B|||").ok());
    EXPECT_EQ(server.stop(), 0);
    addRows(file("SUSP_101.DBF"), {{{"NAME", "T10"}, {"CODE", "A"}, {"QTY", "1"}, {"PRICE", "8.50"}}});
    writeFile(dir() + "/PreLoad.Txt", "101\r\n105\r\n");
    start();
    auto statOf = [&](const QByteArray &name) {
        const XbTable t = readWithXBase(file("TABLE101.DBF"));
        for (int i = 0; i < t.records.size(); ++i)
            if (t.value(i, "NAME") == name)
                return t.value(i, "STAT");
        return QByteArray("<none>");
    };
    // The store is loaded once it answers.
    EXPECT_EQ(getTable("T5").value(5), " ");
    EXPECT_EQ(statOf("T5"), "");
    EXPECT_EQ(statOf("T10"), "B");
    EXPECT_TRUE(ask(port(), "TABLE|101|UNLOCK|T10").ok());
    EXPECT_EQ(getTable("T10").mid(5, 4), (QList<QByteArray>{"U", " ", "", "8.50"}));
    // Headless, a pre-loaded store that cannot load is reported in the status log.
    EXPECT_TRUE(statusLog(dir()).contains(
        "* * E R R O R * * File \"TRSUM105.DBF\" not found! Will not load store 105"))
        << statusLog(dir()).toStdString();
}

} // namespace
