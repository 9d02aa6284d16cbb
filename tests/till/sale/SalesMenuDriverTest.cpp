// The sales form's popup menus on the controller (discounts, price levels, the menu list and the
// electronic journal) as saledrv runs them against the real server on a copy of the till's fixture
// data (store 100, terminal 001). The journal's requests pass a recording stand-in on their way.

#include "core/IniFile.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxIndex.h"
#include "support/DbfRows.h"
#include "support/FakeServer.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// A Sunday.
const QString Sunday = QStringLiteral("2024-12-15 10:30:00");

class SalesMenuDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        {
            // Clerk 7 in the store's summary table.
            dbf::DbfTable trsum;
            trsum.open(QString(data + "/TRSUM100.DBF").toStdString());
            const auto index = dbf::NtxIndex::open(trsum, QString(data + "/TRNUM100.NTX").toStdString());
            trsum.addIndexHook(index.get());
            trsum.append();
            trsum.setText("CATEG", "5");
            trsum.setText("NUMBR", "    7");
            trsum.setText("DESCRIP", "ANN");
            trsum.post();
            trsum.removeIndexHook(index.get());
        }
        {
            dbf::DbfTable setup;
            setup.open(QString(data + "/O7SETUP.DBF").toStdString());
            setup.goTop();
            setup.edit();
            setup.setText("NAMEPRICE1", "Retail");
            setup.setText("NAMEPRICE3", "Trade");
            setup.post();
        }
        QDir().mkpath(data + "/Table");
        {
            dbf::DbfTable tables;
            tables.open(QString(data + "/TABLE100.DBF").toStdString());
            tables.append();
            tables.setText("ID", "101");
            tables.setText("NAME", "T1");
            tables.post();
        }
        QDir().mkpath(state);
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        writeFile(state + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=001\r\n");
        writeFile(data + "/Tillex.INI", "[Disc]\r\n"
                                        "Name1=Sunday\r\nRate1=10\r\nDays1=64\r\nApply1=0\r\n"
                                        "Name2=Saturday\r\nRate2=7.1\r\nDays2=1\r\nApply2=1\r\n"
                                        "Name3=\r\nRate3=5\r\n"
                                        "Name4=Staff\r\nRate4=15\r\n"
                                        "Name5=Junk days\r\nDays5=x\r\n"
                                        "Name9=Nine\r\nRate9=12.5\r\nApply9=2\r\n");
        addOlderClerkRights(data, "7");
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
        ASSERT_TRUE(server.start());
    }

    void TearDown() override { EXPECT_EQ(server.stop(), 0); }

    // Runs the commands on a driver at time Now whose server is at Base; what it printed after
    // its start-up, without the job notices.
    QStringList run(const QStringList &commands, const QString &now = Sunday, int base = 0)
    {
        const SaleDriverRun driven = runSaleDriver(state, base ? base : server.base(), commands, {"--now", now});
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        QStringList lines = driven.lines;
        lines.removeIf([](const QString &l) { return l.startsWith("event|PrintJob|"); });
        return lines;
    }

    // As run, with clerk 7 signed on holding only the discount and price-level rights (the gate's
    // scripted answer: the right's own); what the sign-on answered is left out.
    QStringList runAsClerk(const QStringList &commands)
    {
        QString rights(20, u'0');
        rights[3 - 1] = u'1';
        rights[18 - 1] = u'1';
        QStringList lines =
            run(QStringList{"TPosClerk.SetClerk|7", "TPosClerk.OptionRights=" + rights} + commands);
        for (int n = 0; n < 2; ++n)
            lines.removeAt(lines.indexOf("="));
        return lines;
    }

    // Only the result lines ("= ..." and "! ...").
    static QStringList results(const QStringList &lines)
    {
        return lines.filter(QRegularExpression("^[=!]"));
    }

    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    ServerProcess server;
};

// Three lines: a plain one, a main line and its condiment.
const QStringList ThreeLines = {
    "line|1|CODE=1001|DESCR=Soup|QTY=1|LEVEL=1|Prices[0]=4.00|Prices[1]=4.00",
    "line|2|CODE=1002|DESCR=Steak|QTY=1|LEVEL=1|Prices[0]=20.00|Prices[1]=20.00",
    "line|3|CODE=1003|DESCR=Sauce|QTY=1|LEVEL=1|LCOND=true|Prices[0]=1.00|Prices[1]=1.00",
    "TSell.LineCount=3",
};

struct DayCase {
    const char *name;
    const char *now;
    const char *items;
};

class DiscountDays : public SalesMenuDriver, public testing::WithParamInterface<DayCase> { };

TEST_P(DiscountDays, OnlyTodaysNamedPresetsAreOffered)
{
    const QStringList out = run({"TPosMain.DiscountItems"}, GetParam().now);
    EXPECT_EQ(out.join('\n').toStdString(), std::string("= ") + GetParam().items);
}

// Sunday is bit 6, Saturday bit 0; an empty name is hidden; Days "x" reads 127.
INSTANTIATE_TEST_SUITE_P(
    Weekdays, DiscountDays,
    testing::Values(DayCase{"Sunday", "2024-12-15 10:30:00", "Remove Discounts;Sunday;Staff;Junk days;Nine"},
                    DayCase{"Saturday", "2024-12-14 10:30:00",
                            "Remove Discounts;Saturday;Staff;Junk days;Nine"},
                    DayCase{"Wednesday", "2024-12-11 10:30:00", "Remove Discounts;Staff;Junk days;Nine"}),
    [](const testing::TestParamInfo<DayCase> &row) { return std::string(row.param.name); });

TEST_F(SalesMenuDriver, JunkDaysAreLogged)
{
    run({"TPosMain.DiscountItems"});
    QString log;
    for (const QString &name : QDir(state).entryList(QDir::Files))
        if (!name.endsWith(".INI", Qt::CaseInsensitive))
            log += QString::fromLatin1(readFile(state + '/' + name));
    EXPECT_TRUE(log.contains("Days5")) << log.toStdString();
}

struct ApplyCase {
    const char *name;
    QStringList commands;
    const char *expected;
};

class ApplyDiscount : public SalesMenuDriver, public testing::WithParamInterface<ApplyCase> { };

TEST_P(ApplyDiscount, LinesAndSaleState)
{
    const QStringList probes = {"line?|1|DISCOUNT", "line?|1|DISCRATE", "line?|2|DISCOUNT",
                                "line?|2|DISCRATE",
                                "line?|3|DISCOUNT", "line?|3|DISCRATE", "hub?|SaleDiscount",
                                "TPosMain.SaleDiscount"};
    const QStringList out = results(runAsClerk(GetParam().commands + probes));
    EXPECT_EQ(out.mid(out.size() - probes.size()).join(' ').toStdString(), GetParam().expected);
    EXPECT_TRUE(out.filter(QRegularExpression("^!")).isEmpty()) << out.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Presets, ApplyDiscount,
    testing::Values(
        // Apply 0: the last line and its main line; the sale discount stays 0.
        ApplyCase{"LastLineAndItsMainLine", ThreeLines + QStringList{"TPosMain.ApplyDiscount|1"},
                  "= 0.0000 = 0 = 10.0000 = 1 = 10.0000 = 1 = 1 = 0.0000"},
        // Apply 1: the present lines, but an offer-marked line and one with its own preset keep theirs;
        // later lines are not discounted. A single-precision 7.1 is 7.1000.
        ApplyCase{"PresentLinesOnly",
                  ThreeLines + QStringList{"line|2|Flags=2", "line|3|DISCOUNT=5|DISCRATE=4",
                                           "TPosMain.ApplyDiscount|2"},
                  "= 7.1000 = 2 = 0.0000 = 0 = 5.0000 = 4 = 0 = 0.0000"},
        // Apply 2 (default): later lines too.
        ApplyCase{"LaterLinesToo", ThreeLines + QStringList{"TPosMain.ApplyDiscount|4"},
                  "= 15.0000 = 4 = 15.0000 = 4 = 15.0000 = 4 = 4 = 15.0000"},
        // Another preset replaces the current one's lines.
        ApplyCase{"AnotherPresetReplaces",
                  ThreeLines + QStringList{"TPosMain.ApplyDiscount|4", "TPosMain.ApplyDiscount|9"},
                  "= 12.5000 = 9 = 12.5000 = 9 = 12.5000 = 9 = 9 = 12.5000"},
        // Tag 0 clears the current number's lines.
        ApplyCase{"RemoveClears", ThreeLines + QStringList{"TPosMain.ApplyDiscount|4",
                                                           "TPosMain.ApplyDiscount|0"},
                  "= 0.0000 = 0 = 0.0000 = 0 = 0.0000 = 0 = 0 = 0.0000"}),
    [](const testing::TestParamInfo<ApplyCase> &row) { return std::string(row.param.name); });

TEST_F(SalesMenuDriver, ApplyZeroOnAnEmptySaleChangesNothing)
{
    const QStringList out = results(runAsClerk({"TPosMain.ApplyDiscount|1", "hub?|SaleDiscount",
                                         "TSell.LineCount"}));
    EXPECT_EQ(out.join(' ').toStdString(), "= = 0 = 0");
}

TEST_F(SalesMenuDriver, AnUnknownPresetIsAnErrorAndChangesNothing)
{
    const QStringList out = results(runAsClerk(ThreeLines + QStringList{"TPosMain.ApplyDiscount|4",
                                                                "TPosMain.ApplyDiscount|11",
                                                                "line?|1|DISCRATE",
                                                                "hub?|SaleDiscount"}));
    ASSERT_EQ(out.size(), 8);
    EXPECT_TRUE(out[5].startsWith("! ")) << out[5].toStdString();
    EXPECT_EQ(out.mid(6).join(' ').toStdString(), "= 4 = 4");
}

TEST_F(SalesMenuDriver, PriceLevelsAreHeldAndCleared)
{
    const QStringList out = results(runAsClerk({"TPosMain.PriceLevelItems", "TPosMain.HoldPriceLevel|3|1",
                                         "TPosMain.HeldLevelOn", "TPosMain.HeldLevelScope",
                                         "TPosMain.HeldLevel",
                                         "TPosMain.ClearPriceLevel", "TPosMain.HeldLevelOn",
                                         "TPosMain.HoldPriceLevel|7|1", "TPosMain.HeldLevelOn"}));
    ASSERT_EQ(out.size(), 9);
    const QStringList items = out[0].mid(2).split(';');
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0], "Clear");
    EXPECT_EQ(items[1], "Price Level 1: Retail");
    EXPECT_EQ(items[3], "Price Level 3: Trade");
    EXPECT_EQ(items[6], "Price Level 6: ");
    EXPECT_EQ(out.mid(1, 6).join(' ').toStdString(), "= = true = 1 = 3 = = false");
    EXPECT_TRUE(out[7].startsWith("! ")) << out[7].toStdString();
    EXPECT_EQ(out[8], "= false");
}

TEST_F(SalesMenuDriver, AChosenMenuBecomesTheTerminalsMainMenu)
{
    const QStringList out =
        results(run({"TPosMain.SelectMenu|7", "TPosMain.CurrentMenu", "TPosMain.SelectMenu|12x"}));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out.mid(0, 2).join(' ').toStdString(), "= = 00007");
    EXPECT_TRUE(out[2].startsWith("! ")) << out[2].toStdString();
    // The terminal store: rows of section:key and value.
    QString mainMenu = "(none)";
    for (const auto &row : readDbfRows(state + "/TillexL.DBF"))
        if (row.value("SECTION").trimmed().compare("Store:MainMenu", Qt::CaseInsensitive) == 0)
            mainMenu = row.value("VALUE").trimmed();
    EXPECT_EQ(mainMenu.toStdString(), "00007");
}

// A preset above 7 does not fit bits 12-14 of a parked row: the sale parks with none there, its
// lines keep their own.
TEST_F(SalesMenuDriver, APresetAboveSevenParksAsNone)
{
    const QStringList out = results(runAsClerk(QStringList{"hub|TableName=T1",
                                                           "TPosMain.ResumeTable|false|false"} +
                                        ThreeLines +
                                        QStringList{"TPosMain.ApplyDiscount|9", "TPosMain.SuspendTable"}));
    EXPECT_EQ(out.last(), "= true") << out.join('\n').toStdString();
    const auto rows = readDbfRows(data + "/SUSP_100.DBF");
    ASSERT_EQ(rows.size(), 3);
    for (const auto &row : rows) {
        EXPECT_EQ((row.value("STATUS").trimmed().toInt() >> 12) & 7, 0);
        EXPECT_EQ(row.value("DISCRATE").trimmed(), "9");
    }
}

// ---- the electronic journal, its requests recorded on their way to the server

class Journal : public SalesMenuDriver {
protected:
    void SetUp() override
    {
        SalesMenuDriver::SetUp();
        const int target = server.base() + 1;
        relay.setScript([target](FakeServer::Conn &conn, const FakeServer::Request &request) {
            conn.reply(Client::request(target, request.lines));
        });
    }

    // The table requests that passed the stand-in, their fields joined by "¦" as sent.
    QStringList tableRequests() const
    {
        QStringList out;
        for (const FakeServer::Request &r : relay.requests())
            for (const QByteArray &line : r.lines)
                if (line.startsWith("TABLE"))
                    out << QString::fromLatin1(line).replace(QChar(0xA6), u'|');
        return out;
    }

    QStringList journal(const QStringList &commands) { return run(commands, Sunday, relay.port()); }

    FakeServer relay;
};

const QStringList OnT1 = QStringList{"TPosClerk.SetClerk|7", "hub|TableName=T1",
                                     "TPosMain.ResumeTable|false|false"} +
                         ThreeLines;

TEST_F(Journal, ATableIsParkedAroundTheJournalAndItsLinesComeBack)
{
    const QStringList out =
        journal(OnT1 + QStringList{"answer|true", "TPosMain.ElectronicJournal", "TSell.LineCount",
                                   "line?|2|CODE",
                                   "hub?|TableName"});
    EXPECT_TRUE(out.contains("event|ShowJournal")) << out.join('\n').toStdString();
    EXPECT_EQ(results(out).mid(results(out).size() - 4).join(' ').toStdString(), "= true = 3 = 1002 = T1");
    const QStringList sent = tableRequests();
    ASSERT_GE(sent.size(), 3) << sent.join('\n').toStdString();
    EXPECT_EQ(sent[0], "TABLE|100|RESUME|T1");
    EXPECT_TRUE(QRegularExpression("^TABLE\\|100\\|SUSPEND\\|T1\\|.+").match(sent[1]).hasMatch())
        << sent[1].toStdString();
    EXPECT_EQ(sent[2], "TABLE|100|RESUME|T1");
}

TEST_F(Journal, ARefusedParkKeepsTheSaleAndOpensNoJournal)
{
    relay.addReply("TABLE\\|100\\|SUSPEND\\|.*", {"STAT|ERROR|Refused"});
    const QStringList out =
        journal(OnT1 + QStringList{"answer|true", "TPosMain.ElectronicJournal", "TSell.LineCount",
                                   "hub?|TableName"});
    EXPECT_FALSE(out.contains("event|ShowJournal")) << out.join('\n').toStdString();
    EXPECT_TRUE(out.join('\n').contains("Please Suspend Sale")) << out.join('\n').toStdString();
    EXPECT_EQ(results(out).mid(results(out).size() - 3).join(' ').toStdString(), "= false = 3 = T1");
    EXPECT_EQ(tableRequests().filter("RESUME").size(), 1);
}

struct RefusalCase {
    const char *name;
    QStringList commands;
    const char *shown;
};

class JournalRefusal : public Journal, public testing::WithParamInterface<RefusalCase> { };

TEST_P(JournalRefusal, NothingIsSentAndNoJournalOpens)
{
    const QStringList out = journal(QStringList{"TPosClerk.SetClerk|7"} + GetParam().commands +
                                    QStringList{"TPosMain.ElectronicJournal", "TSell.LineCount"});
    EXPECT_FALSE(out.contains("event|ShowJournal")) << out.join('\n').toStdString();
    EXPECT_TRUE(out.join('\n').contains(GetParam().shown)) << out.join('\n').toStdString();
    EXPECT_EQ(results(out).mid(results(out).size() - 2).join(' ').toStdString(), "= false = 3");
    EXPECT_TRUE(tableRequests().filter("SUSPEND").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRefusal,
    testing::Values(RefusalCase{"OverTheCounter",
                                QStringList{"hub|TableName=OTC"} + ThreeLines + QStringList{"answer|true"},
                                "Save OTC items before using this function"},
                    RefusalCase{"NoTableOrName", ThreeLines + QStringList{"answer|true"},
                                "Please Suspend Sale"},
                    RefusalCase{"GateRefused",
                                QStringList{"hub|TableName=T1"} + ThreeLines + QStringList{"answer|false"},
                                "Clerk Password is not valid"}),
    [](const testing::TestParamInfo<RefusalCase> &row) { return std::string(row.param.name); });

} // namespace

// ---- the permission gate: each protected operation asks it once with the clerk's right

namespace {

// A protected operation as saledrv runs it: its command, what it answers when done and when
// refused, and a probe of what it changes (empty: its answer shows it).
struct GateOp {
    const char *name;
    const char *command;
    const char *done;
    const char *refused;
    const char *probe;
    const char *probeDone;
    const char *probeRefused;
    // Confirming who is signed on: the gate is asked as if the right were held.
    bool confirmOnly = false;
    // Never asked: a clerk without the right cannot reach it on the sales form either.
    bool rightOnly = false;
    // Typed at the operation's own prompt once the gate let it through.
    const char *typed = "";
};

const GateOp GateOps[] = {
    {"Discount", "TPosMain.ApplyDiscount|4", "=", "= Refused", "line?|1|DISCOUNT", "= 15.0000", "= 0.0000"},
    {"PriceLevel", "TPosMain.HoldPriceLevel|3|1", "=", "= Refused", "TPosMain.HeldLevelOn", "= true",
     "= false", false, true},
    {"RefundMode", "TPosMain.SetRefundMode|true", "=", "= Refused", "hub?|RefundMode", "= true", "= false"},
    {"ModifySale", "TPosMain.ModifySale", "=", "= Refused", "", "", ""},
    {"CountDown", "TPosMain.EditCountDowns", "=", "= Refused", "", "", "", true},
    {"PayOut", "TCalc.FinalisePayout|po|12.50|Petrol", "= Booked", "= Refused: not permitted", "", "", ""},
    {"NoSale", "TCalc.FinalisePayout|ns|0|Gave change", "= Booked", "= Refused: not permitted", "", "", ""},
    {"OpenDrawerButton", "TDrawerEntries.OpenDrawer", "= true", "= Refused", "", "", ""},
    {"CashOutButton", "TDrawerEntries.PayCashOut", "= true", "= Refused", "", "", ""},
    {"InvoiceButton", "TDrawerEntries.PayInvoice", "= true", "= Refused", "", "", ""},
    {"NewAccount", "TPosDebtors.NewAccountNumber", "= ACME", "= Refused", "", "", "", false, false, "acme"},
    {"DeleteAccount", "TPosDebtors.MayDeleteAccount", "= true", "= false", "", "", ""},
};

struct GateRow {
    const GateOp *op;
    bool hasRight;
    bool answer;
    QString name() const
    {
        return QString::fromLatin1(op->name) + (hasRight ? "_Right" : "_NoRight") + (answer ? "_Yes" : "_No");
    }
    bool asked() const { return !op->rightOnly; }
    bool done() const { return op->rightOnly ? hasRight : answer; }
    QString askedWith() const { return op->confirmOnly || hasRight ? "true" : "false"; }
};

} // namespace

// Every protected operation against every (clerk has the right?, gate's answer) in one driver run:
// the gate is asked once with whether the clerk holds the right, and a refusal changes nothing.
TEST_F(SalesMenuDriver, ProtectedOperationsAskTheGateOnceWithTheClerksRight)
{
    // Every right but training (right 1), or none.
    const auto rights = [](bool all) { return all ? "0" + QString(19, u'1') : QString(20, u'0'); };
    QList<GateRow> rows;
    for (const GateOp &op : GateOps)
        for (bool hasRight : {true, false})
            for (bool answer : {true, false})
                rows << GateRow{&op, hasRight, answer};
    QStringList commands;
    for (const GateRow &row : rows) {
        // Each case a new log-on: the gate asks a clerk's own ID once per log-on.
        commands << "TPosMain.NoteText=" + row.name() << "TPosMain.NoteText" << "TPosClerk.SetClerk|7"
                 << "TPosClerk.OptionRights=" + rights(row.hasRight) << "TSell.Clear"
                 << ThreeLines << "hub|RefundMode=false" << "TPosMain.HeldLevelOn=false";
        if (row.asked())
            commands << "answer|" + QString(row.answer ? "true" : "false");
        if (row.done() && *row.op->typed)
            commands << "answer|" + QString(row.op->typed);
        commands << row.op->command;
        if (*row.op->probe)
            commands << row.op->probe;
    }
    const QStringList out = run(commands);
    int booked = 0;
    for (const GateRow &row : rows) {
        SCOPED_TRACE(row.name().toStdString());
        const qsizetype from = out.indexOf("= " + row.name());
        ASSERT_GE(from, 0) << out.join('\n').toStdString();
        // The case's lines: from its marker to the next case's marker.
        qsizetype end = out.size();
        for (const GateRow &other : rows)
            if (const qsizetype at = out.indexOf("= " + other.name()); at > from && at < end)
                end = at;
        const QStringList lines = out.mid(from + 1, end - from - 1);
        const QStringList asks = lines.filter(QRegularExpression("^ask\\|OnClerkPassword\\|"));
        if (row.asked())
            EXPECT_EQ(asks, QStringList{"ask|OnClerkPassword|" + row.askedWith()})
                << lines.join('\n').toStdString();
        else
            EXPECT_TRUE(asks.isEmpty()) << lines.join('\n').toStdString();
        QStringList answers = results(lines);
        answers.removeAll("=");
        QStringList expected;
        const char *result = row.done() ? row.op->done : row.op->refused;
        if (QLatin1String(result) != QLatin1String("="))
            expected << result;
        if (*row.op->probe)
            expected << (row.done() ? row.op->probeDone : row.op->probeRefused);
        EXPECT_EQ(answers, expected) << lines.join('\n').toStdString();
        if (row.done() && QLatin1String(row.op->done) == QLatin1String("= Booked"))
            ++booked;
    }
    // Only the entries let through are in the books.
    EXPECT_EQ(readDbfRows(data + "/POSHEAD.DBF").size(), booked);
}
