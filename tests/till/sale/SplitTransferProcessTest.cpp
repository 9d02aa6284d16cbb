// Table moves as saledrv runs them against the real server: a whole order and part of one onto a
// free table with the docket and memo row, the unlock list, a bad source address, a destination
// another terminal opens just before the hold, a source open at another terminal, and a TRANSFER
// whose answer never comes.

#include "support/DbfRows.h"
#include "support/PassThrough.h"
#include "support/till/TableProcessFixture.h"

using namespace norvik;
using namespace norvik::test;

namespace {

using SplitTransferProcess = TableProcess;

QStringList memoRows(const QString &data)
{
    QStringList out;
    for (const auto &row : readDbfRows(data + "/POSHEAD.DBF"))
        if (row.value("TR_TYPE").trimmed() == "M")
            out << row.value("COMMENT").trimmed() + ">" + row.value("CUSTOMER").trimmed();
    return out;
}

TEST_F(SplitTransferProcess, WholeAndPartOrdersMoveOntoFreeTables)
{
    // A fine-dining outlet: a cleared table stays on the plan.
    writeFile(data + "/Tillex.INI", "[Reg]\r\nIndustry=1\r\n");
    parkedTable("T1", "1", {"SOUP", "BREAD"});
    ASSERT_TRUE(other("TABLE|100|NEW|T2|2| | ||0|").last().startsWith("STAT|OK"));
    ASSERT_TRUE(other("TABLE|100|NEW|T3|3| | ||0|").last().startsWith("STAT|OK"));
    ASSERT_TRUE(startDriver("2024-12-14 15:20:00"));

    // One line of T1 onto T2: the line with index 2 (BREAD sorts after SOUP by seat, kept in order).
    EXPECT_EQ(result("answer|2"), "=");
    const QStringList part = run("TTableTransfer.TransferTable|T1|T2");
    EXPECT_EQ(part.last(), "= Moved") << part.join('\n').toStdString();
    EXPECT_FALSE(part.filter("event|TableMoved|T1|T2").isEmpty());
    EXPECT_EQ(parkedCodes("T1"), QStringList{"SOUP"});
    EXPECT_EQ(parkedCodes("T2"), QStringList{"BREAD"});

    // All of T2 onto T3: nothing parked again.
    EXPECT_EQ(result("answer|all"), "=");
    const QStringList whole = run("TTableTransfer.TransferTable|T2|T3");
    EXPECT_EQ(whole.last(), "= Moved") << whole.join('\n').toStdString();
    EXPECT_EQ(parkedCodes("T3"), QStringList{"BREAD"});
    EXPECT_TRUE(parkedCodes("T2").isEmpty());
    EXPECT_EQ(memoRows(data), (QStringList{"T1>T2", "T2>T3"}));
    for (const char *name : {"T1", "T2", "T3"})
        EXPECT_NE(other(QByteArray("TABLE|100|GET|") + name).value(0).section('|', 5, 5), "B") << name;

    // Nothing is busy; then T1 left open elsewhere is listed and unlocked.
    EXPECT_EQ(result("TTableTransfer.BusyTables"), "=");
    ASSERT_FALSE(valueOf(other("TABLE|100|RESUME|T1"), "RESUME").isEmpty());
    EXPECT_EQ(result("TTableTransfer.BusyTables"), "= T1");
    EXPECT_EQ(result("answer|T1"), "=");
    EXPECT_EQ(result("TTableTransfer.UnlockTables"), "= T1");
    EXPECT_EQ(result("TTableTransfer.BusyTables"), "=");
}

// The server keys holds by peer address: a terminal speaking from the holder's address may write to
// the held table, another may not.
TEST_F(SplitTransferProcess, TheSourceAddressIsTheTerminalsOwn)
{
    ASSERT_TRUE(other("TABLE|100|NEW|T5|5| | ||0|").last().startsWith("STAT|OK"));
    ASSERT_TRUE(other("TABLE|100|NEW|T6|6| | ||0|").last().startsWith("STAT|OK"));
    ASSERT_TRUE(other("TABLE|100|HOLD|T5|T6").last().startsWith("STAT|OK"));
    for (const bool sameAddress : {false, true}) {
        const QString name = sameAddress ? "BRAVO" : "ALPHA";
        QHash<QString, QString> env;
        if (sameAddress)
            env.insert("NORVIK_SOURCE_ADDRESS", "127.0.0.2");
        ASSERT_TRUE(startDriver("2024-12-14 15:20:00", env));
        EXPECT_EQ(result("hub|TableName=T5"), "=");
        run("TPosMain.SetTableCustomer|" + name);
        driver.closeWriteChannel();
        ASSERT_TRUE(driver.waitForFinished(30000));
        EXPECT_EQ(other("TABLE|100|GROUP|0").join('\n').contains(name), sameAddress) << name.toStdString();
    }
}

// How the items move: all of T1's order ("all") or only BREAD (index 2).
struct RaceCase {
    const char *name;
    const char *items;
    QStringList movedFrom; // T1's codes once the items moved
    QStringList movedTo;   // T2's codes once the items moved
};

class TransferRace : public TableProcess, public ::testing::WithParamInterface<RaceCase> {
protected:
    void SetUp() override
    {
        TableProcess::SetUp();
        writeFile(data + "/Tillex.INI", "[Reg]\r\nIndustry=1\r\n");
        parkedTable("T1", "1", {"SOUP", "BREAD"});
        ASSERT_TRUE(other("TABLE|100|NEW|T2|2| | ||0|").last().startsWith("STAT|OK"));
    }
    static QStringList sorted(QStringList codes)
    {
        codes.sort();
        return codes;
    }
};

// Another terminal opens To between the state reads and the HOLD: its letter stays "B", TRANSFER is
// refused, From keeps exactly its order and the other terminal's later park holds its own rows.
TEST_P(TransferRace, ToOpenedElsewhereBeforeTheHoldKeepsEveryLine)
{
    ASSERT_TRUE(startTill(driver, state, "2024-12-14 15:20:00", {}, {"--wait-answers"}));
    EXPECT_EQ(driverRun(driver, "TTableTransfer.PauseBeforeHold=true", driverDefault).last(), "=");
    QString opened;
    const QStringList said =
        driverRun(driver, "TTableTransfer.TransferTable|T1|T2", [&](const QString &prompt, const QString &) {
            if (prompt == "Transfer Table: before HOLD")
                opened = valueOf(other("TABLE|100|RESUME|T2"), "RESUME");
            return prompt == "Transfer Items" ? QString(GetParam().items) : QString();
        });
    EXPECT_EQ(said.last(), "= Failed") << said.join('\n').toStdString();
    ASSERT_FALSE(opened.isEmpty()) << "the other terminal could not open T2";
    EXPECT_TRUE(said.filter("event|TableMoved").isEmpty());
    EXPECT_FALSE(said.filter("The table transfer did not complete.").isEmpty()) << said.join('\n').toStdString();
    EXPECT_TRUE(memoRows(data).isEmpty());
    EXPECT_EQ(sorted(parkedCodes("T1")), (QStringList{"BREAD", "SOUP"}));
    EXPECT_EQ(other("TABLE|100|GET|T2").value(0).section('|', 5, 5), "B");

    // The other terminal parks T2 with its own line: nothing of T1 on it.
    dbf::DbfTable t;
    t.open(QFile::encodeName(data + "/Table/" + opened).toStdString());
    t.append();
    t.setText("NAME", "T2");
    t.setText("CODE", "WINE");
    t.setText("DESCR", "WINE");
    t.setText("QTY", "1");
    t.setText("PRICE", "9");
    t.post();
    t.close();
    EXPECT_TRUE(other("TABLE|100|SUSPEND|T2|" + opened.toLatin1()).last().startsWith("STAT|OK"));
    EXPECT_EQ(parkedCodes("T2"), QStringList{"WINE"});
    EXPECT_EQ(sorted(parkedCodes("T1")), (QStringList{"BREAD", "SOUP"}));
}

// The server does the TRANSFER but its answer is lost on the way: From's RESUME shows the items
// left, so each line is parked once, the moved ones on To (no docket, no memo row: nothing was
// accepted).
TEST_P(TransferRace, AWithheldTransferAnswerLeavesEveryLineOnce)
{
    PassThrough pass(server.base(), "\xA6TRANSFER\xA6");
    ASSERT_NE(pass.base(), 0);
    ASSERT_TRUE(startTill(driver, state, "2024-12-14 15:20:00", {{"NORVIK_PORT_BASE", QString::number(pass.base())}},
                          {"--wait-answers"}));
    const QStringList said =
        driverRun(driver, "TTableTransfer.TransferTable|T1|T2", [&](const QString &prompt, const QString &given) {
            return prompt == "Transfer Items" ? QString(GetParam().items) : given;
        });
    EXPECT_EQ(said.last(), "= Moved") << said.join('\n').toStdString();
    EXPECT_EQ(pass.withheld(), 1);
    EXPECT_TRUE(said.filter("event|TableMoved").isEmpty());
    EXPECT_TRUE(memoRows(data).isEmpty());
    EXPECT_EQ(sorted(parkedCodes("T1")), GetParam().movedFrom);
    EXPECT_EQ(sorted(parkedCodes("T2")), GetParam().movedTo);
    EXPECT_NE(other("TABLE|100|GET|T1").value(0).section('|', 5, 5), "B");
    EXPECT_NE(other("TABLE|100|GET|T2").value(0).section('|', 5, 5), "B");
}

INSTANTIATE_TEST_SUITE_P(Moves, TransferRace,
                         ::testing::Values(RaceCase{"all_items", "all", {}, {"BREAD", "SOUP"}},
                                           RaceCase{"one_line", "2", {"SOUP"}, {"BREAD"}}),
                         [](const ::testing::TestParamInfo<RaceCase> &row) { return std::string(row.param.name); });

// From is open at another terminal when its state is read and parked there before the HOLD (its
// SUSPEND passed the hold check first): a busy source is not moved, so no stale "B" is written back
// and nobody is left locked out of the table.
class SourceOpenRace : public TransferRace {};

TEST_P(SourceOpenRace, ASourceOpenElsewhereIsNotMovedNorLeftBusy)
{
    const QString opened = valueOf(other("TABLE|100|RESUME|T1"), "RESUME");
    ASSERT_FALSE(opened.isEmpty());
    const auto park = [&] { return other("TABLE|100|SUSPEND|T1|" + opened.toLatin1()).last(); };
    ASSERT_TRUE(startTill(driver, state, "2024-12-14 15:20:00", {}, {"--wait-answers"}));
    EXPECT_EQ(driverRun(driver, "TTableTransfer.PauseBeforeHold=true", driverDefault).last(), "=");
    QString parked;
    const QStringList said =
        driverRun(driver, "TTableTransfer.TransferTable|T1|T2", [&](const QString &prompt, const QString &) {
            if (prompt == "Transfer Table: before HOLD")
                parked = park();
            return prompt == "Transfer Items" ? QString(GetParam().items) : QString();
        });
    if (parked.isEmpty())
        parked = park();
    EXPECT_EQ(said.last(), "= NotStarted") << said.join('\n').toStdString();
    EXPECT_TRUE(parked.startsWith("STAT|OK")) << parked.toStdString();
    for (const char *name : {"T1", "T2"})
        EXPECT_NE(other(QByteArray("TABLE|100|GET|") + name).value(0).section('|', 5, 5), "B") << name;
    EXPECT_EQ(sorted(parkedCodes("T1")), (QStringList{"BREAD", "SOUP"}));
    EXPECT_TRUE(parkedCodes("T2").isEmpty());
    EXPECT_TRUE(memoRows(data).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Moves, SourceOpenRace,
                         ::testing::Values(RaceCase{"all_items", "all", {}, {}}, RaceCase{"one_line", "2", {}, {}},
                                           RaceCase{"cancelled", "none", {}, {}}),
                         [](const ::testing::TestParamInfo<RaceCase> &row) { return std::string(row.param.name); });

TEST_F(SplitTransferProcess, ABadSourceAddressFailsTheConnect)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NORVIK_PORT_BASE", QString::number(server.base()));
    env.insert("NORVIK_SOURCE_ADDRESS", "nonsense");
    env.remove("NORVIK_HOME");
    driver.setProcessEnvironment(env);
    driver.start(Driver, {"--state-dir", state, "--now", "2024-12-14 15:20:00"});
    ASSERT_TRUE(driver.waitForStarted());
    driver.write("TTableTransfer.BusyTables\n");
    driver.closeWriteChannel();
    ASSERT_TRUE(driver.waitForFinished(60000));
    EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(driver.readAllStandardOutput() + driver.readAllStandardError());
    EXPECT_TRUE(out.contains("NORVIK_SOURCE_ADDRESS is not a numeric address: nonsense")) << out.toStdString();
}

} // namespace
