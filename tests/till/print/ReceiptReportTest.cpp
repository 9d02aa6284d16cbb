// The print form's receipts and reports (layby, refund and deposit receipts; shift, open-sales
// and attendance reports) as saledrv runs them with the real print-job component against the
// real server, on a copy of the till's fixture data (store 100, terminal 001, clerk 7 JOHN).

#include "core/IniFile.h"
#include "dbf/NtxIndex.h"
#include "dbf/NtxTable.h"
#include "schema/TableDefs.h"
#include "support/DbfRows.h"
#include "support/SaleDriverRun.h"
#include "support/ShopperFixture.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// The clock given to the drivers through --now. Expected dates, due dates and ages of laybys are
// worked out from it, so changing it changes the golden files too.
const QString Now = QStringLiteral("2024-12-14 10:30:00");

// Gives each test its own copy of the till's data and a server that starts with the first run.
// Every run is a new driver process, so what one run leaves for the next is in the tables and the
// state folder, not in memory. Tables and settings therefore have to be prepared before the run
// that needs them.
class ReceiptReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(tillData(), data));
        // Clerk 7, JOHN, in the store's summary table.
        addClerkRow(data, "7", "JOHN");
        // The receipt printer belongs to another terminal: its jobs stay in the print folder.
        append("PRNTPORT.DBF", {{"FILENAME=RECEIPT|PORTDESC=RECEIPT|PORTID=100999"}});
        // New transaction numbers from 501.
        {
            dbf::DbfTable next;
            next.open(QString(data + "/NEXTRANS.DBF").toStdString());
            next.goTop();
            next.edit();
            // The table holds the last number used, so 500 makes the first new transaction 501.
            // The enclosing block ends the table object's life before the server is started.
            next.setText("NUMBER", "500");
            next.post();
        }
        QDir().mkpath(state);
        writeFile(state + "/Halcyon.cfg", "[Alias]\r\nPOSPATH=" + QFile::encodeName(data) + "/\r\n");
        writeFile(state + "/Server.INI", "[Store]\r\nServer=127.0.0.1\r\n");
        // This makes the driver terminal 001 of store 100, the pair the reports select their
        // transactions by, and sends its first printer's output to RECEIPT.
        writeFile(state + "/TillexL.INI",
                  "[Store]\r\nNumber=100\r\nTermID=001\r\n[Print]\r\nPort1=RECEIPT\r\nOutput1=Printer\r\n");
        // Settings text for Tillex.INI, kept in memory until the first run writes it. Tests add
        // whole sections to its end, so each piece has to finish with a line break.
        shared = "[Message]\r\nInvMsg1=My Cafe\r\n[ClerkS]\r\n100    7=000000100111111\r\n[ClerkR]\r\n100    7=11111111\r\n";
        // The server is pointed at the same data folder as the driver, so both work on the same
        // tables.
        writeProfileString(server.configDir() + "/Halcyon.cfg", "Alias", "POSPATH", data);
    }

    void TearDown() override
    {
        // A test that never got its server running has nothing to stop, and the failed start has
        // already shown in its output.
        if (started) {
            EXPECT_EQ(server.stop(), 0);
        }
    }

    // Appends rows ("FIELD=value|...") to a table of the data folder with python3-dbf, then
    // rebuilds the table's general indexes.
    void append(const char *table, const QStringList &rows)
    {
        // The ASSERT macros in this helper return from the helper only. A test that calls it goes
        // on after a failed append, with the failure recorded, while a failure during SetUp keeps
        // the test body from running.
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(NORVIK_TEST_DIR "/dbf_append.py"), data + '/' + table} + rows);
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
        // Rows written by the Python script are not in the till's index files, so FindKey and
        // SetRange could miss them until the indexes are built anew. A table that is not in the
        // list is left with its rows only.
        for (const TableIndexes &t : GeneralIndexes())
            if (t.table == table) {
                dbf::NtxTable nt;
                nt.open(QString(data + '/' + table).toStdString());
                for (const IndexDef &i : t.indexes)
                    nt.createIndex(QString(data + '/' + QString::fromStdString(i.file)).toStdString(), i.key,
                                   i.forCondition);
            }
    }

    // Runs the commands on a driver started at the fixed time (the server started first); what
    // it printed after its start-up.
    QStringList run(const QStringList &commands)
    {
        // The shared settings are written once, just before the server starts. Text added to them
        // after the first run reaches neither the server nor the drivers.
        if (!started) {
            writeFile(data + "/Tillex.INI", shared);
            started = server.start();
            if (!started)
                return {"the server did not start"};
        }
        const SaleDriverRun driven = runSaleDriver(state, server.base(), commands, {"--now", Now});
        EXPECT_EQ(driven.exitCode, 0) << driven.errors.constData();
        // The server's job notices come when they come.
        QStringList lines = driven.lines;
        // Print job notices arrive at no fixed point among the answers. Left in, they would upset
        // the tests that compare the last lines or the whole output.
        lines.removeIf([](const QString &l) { return l.startsWith("event|PrintJob|"); });
        return lines;
    }

    // The receipt printer's spooled jobs, oldest first, as their bytes.
    QList<QByteArray> jobs() const
    {
        const QDir folder(data + "/Print");
        QStringList names = folder.entryList({"RECEIPT.*"}, QDir::Files, QDir::Name);
        const auto written = [&folder](const QString &name) {
            return std::filesystem::last_write_time(QFile::encodeName(folder.filePath(name)).toStdString());
        };
        // The names are already sorted, and the sort by write time is stable, so jobs with the
        // same time stamp stay in the order of their names.
        std::stable_sort(names.begin(), names.end(),
                         [&](const QString &a, const QString &b) { return written(a) < written(b); });
        QList<QByteArray> out;
        for (const QString &name : names)
            out << readFile(folder.filePath(name));
        return out;
    }

    // The job against its golden file (NORVIK_RECORD_GOLDEN=1 writes it).
    static void expectGolden(const QByteArray &job, const char *name)
    {
        const QString path = QStringLiteral(NORVIK_TEST_DIR "/golden/") + QLatin1String(name);
        // When recording, the file is written first and then compared with itself, so such a run
        // passes and proves nothing about the receipt.
        if (qEnvironmentVariableIsSet("NORVIK_RECORD_GOLDEN"))
            writeFile(path, job);
        // Latin-1 gives each byte one character, so no difference between the bytes is lost, and
        // the text handed to the failure message is still valid.
        EXPECT_EQ(QString::fromLatin1(job).toStdString(), QString::fromLatin1(readFile(path)).toStdString()) << name;
    }

    // Every status-log line the drivers wrote in their state folders.
    QString statusLog() const
    {
        QString text;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Everything in the state folder except tables is read, so the text also holds the
            // settings and the kept receipt. That does for a search for a message, but not for
            // counting lines. The state folder of a second terminal is not covered.
            if (path.startsWith(state) && !path.endsWith(".DBF", Qt::CaseInsensitive))
                text += QString::fromLatin1(readFile(path));
        }
        return text;
    }

    // Has to stay the first member: the two paths below are built from it in declaration order.
    // Being first it is also destroyed last, after the server object that works on its files.
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString state = dir.path() + "/state";
    QByteArray shared;
    ServerProcess server;
    bool started = false;
};

// ---- layby, refund and deposit receipts ----

// A money line of the form's documents.
QString moneyLine(const QString &label, const char *amount)
{
    // The label ends at column 24, the dollar sign is column 28 and the amount ends at column 38.
    // A longer label is not cut but pushes the amount to the right.
    return label.rightJustified(24) + "   $" + QString::fromLatin1(amount).rightJustified(10);
}

// A layby line as printed: the text padded to 28, two blanks and the price in 8 places.
QString laybyLine(const QString &text, const char *price)
{
    return text.leftJustified(28) + "  " + QString::fromLatin1(price).rightJustified(8);
}

// Adds three laybys of shopper 5001: 101 is new and partly paid, 102 is paid in full, and 103 is
// old enough to be past its due date on the run's day.
class LaybyReceipts : public ReceiptReportTest {
protected:
    void SetUp() override
    {
        // The base must run first, since it makes the data folder and sets the shared text that is
        // extended here.
        ReceiptReportTest::SetUp();
        shared += "[Credit]\r\nCardName1=VISA\r\n";
        append("LAYBYHED.DBF",
               {"NUMBER=101|CUSTOMER=5001|INVDATE=20241214|INVTOTAL=120.00|OWING=70.00|GSTAMOUNT=10.91|CLERK=7",
                "NUMBER=102|CUSTOMER=5001|INVDATE=20241201|INVTOTAL=100.00|OWING=0|GSTAMOUNT=9.09|CLERK=7",
                "NUMBER=103|CUSTOMER=5001|INVDATE=20240901|INVTOTAL=50.00|OWING=20.00|GSTAMOUNT=4.55|CLERK=7"});
        // Quantity times price adds up to each header's total. For layby 101 that is 80 + 3 x
        // 13.3333 = 120.00 after rounding, and for 103 it is 2.5 x 20 = 50.00.
        append("POSLINE.DBF", {"TRSNUM=101|QTY=1|DESC=Hand Knitted Merino Wool Winter Scarf XL|PRICE=80",
                               "TRSNUM=101|QTY=3|DESC=Scarf|PRICE=13.3333",
                               "TRSNUM=102|QTY=1|DESC=Leather Gloves|PRICE=100",
                               "TRSNUM=103|QTY=2.5|DESC=Wool|PRICE=20"});
        // Two of these values are starting points for later results: the shopper's 25.00 is the
        // deposit balance, and the 7 is the purchase count that a layby payment raises to 8.
        makeShopperTables(data, {{"5001", "SMITH", "JANE", "", "25.00", "0", 7, 0}}, {});
    }

    // The sale the receipts print: clerk JOHN, shopper 5001, transaction 42, 50.00 due, 60.00
    // cash and 10.00 by card 1.
    static QStringList sale()
    {
        // These commands fill the driver's memory and write no table, so they have to be in the
        // same run as the print command that uses them.
        return {"TPosClerk.SetClerk|7", "TPosShopper.SetAccount|5001",
                "hub|DocketNo=       42|SaleDateTime=2024-12-14 10:30:00", "TPosMoney.SetSaleTotal|60.00",
                "TPosMoney.SetCash|60.00", "TPosMoney.SetTender|1|10.00"};
    }
    // The layby positioned as its callers do: its header row and its transaction's lines.
    static QStringList layby(const QString &number)
    {
        // The print methods work on the current header row and the current range of lines, so both
        // must be set before printing. Cases that check nothing about the article lines set the
        // header alone.
        return {"TDM.FindKey|tLaybyHead|LYBNUMHD|" + number, "TDM.SetRange|tPosLine|POSNUMLN|" + number};
    }
};

TEST_F(LaybyReceipts, ReceiptsMatchTheirGoldens)
{
    // The order of the commands is the order of the four jobs below. Layby 102 is positioned once
    // and serves both its receipt and its refund.
    const QStringList out = run(sale() + layby("101") + QStringList{"TfPrinter.PrintLaybyReceipt|1|false"}
                                + layby("102")
                                + QStringList{"TfPrinter.PrintLaybyReceipt|1|false",
                                              "TfPrinter.PrintLaybyRefund|1|100.00",
                                              "TfPrinter.PrintShopperDeposit|1|false"});
    // An exception in a command is printed as a line that starts with an exclamation mark.
    EXPECT_FALSE(out.join('\n').contains("! ")) << out.join('\n').toStdString();
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 4) << out.join('\n').toStdString();
    expectGolden(printed[0], "layby_receipt.job");
    expectGolden(printed[1], "layby_paid.job");
    expectGolden(printed[2], "layby_refund.job");
    expectGolden(printed[3], "shopper_deposit.job");
    // The last receipt is kept for reprints without the server's head.
    EXPECT_EQ(readFile(state + "/INVOICE.TXI"), printed[3].mid(2));
}

// The two lists are matched differently. A present entry must equal a whole line, while an absent
// entry may not occur anywhere in the job, even inside a line.
struct ReceiptCase {
    const char *name;
    QStringList commands;
    QStringList present;
    QStringList absent;
    int jobs;
};

class LaybyReceiptCases : public LaybyReceipts, public testing::WithParamInterface<ReceiptCase> { };

TEST_P(LaybyReceiptCases, Print)
{
    const ReceiptCase &c = GetParam();
    const QStringList out = run(sale() + c.commands);
    // Only the first job is searched for the lines. Further copies are compared with it byte by
    // byte at the end.
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), c.jobs) << out.join('\n').toStdString();
    const QStringList lines = QString::fromLatin1(printed.value(0)).split("\r\n");
    // A line may be in the job or in the driver's output, which lets one list name both printed
    // text and message boxes.
    for (const QString &line : c.present)
        EXPECT_TRUE(lines.contains(line) || out.contains(line)) << line.toStdString() << " in\n"
                                                                 << lines.join('\n').toStdString();
    for (const QString &line : c.absent)
        EXPECT_FALSE(lines.join('\n').contains(line)) << line.toStdString();
    for (qsizetype i = 1; i < printed.size(); ++i)
        EXPECT_EQ(printed[i], printed[0]);
}

// Payment is due 90 days after the layby's date: 14 Dec 2024 gives 14 Mar 2025, and 1 Sep gives 30
// Nov, which has passed on the run's day. Lines show the unit price, and a quantity of 1 is left
// out. A 40-character description is wrapped between words with the price on its last row. Layby
// 101 has 120.00 - 70.00 = 50.00 paid even when nothing is tendered. Zero copies still prints one,
// and a refund without a shopper shows a box but prints all the same.
INSTANTIATE_TEST_SUITE_P(
    , LaybyReceiptCases,
    testing::Values(
        ReceiptCase{"Reprint", {"TDM.FindKey|tLaybyHead|LYBNUMHD|101", "TfPrinter.PrintLaybyReceipt|1|true"},
                    {"", "       * * *  R E P R I N T  * * *", ""}, {}, 1},
        ReceiptCase{"PastItsDueDate",
                    {"TDM.FindKey|tLaybyHead|LYBNUMHD|103", "TDM.SetRange|tPosLine|POSNUMLN|103",
                     "TfPrinter.PrintLaybyReceipt|1|false"},
                    {"Please Note:  This Layby should have", "been paid out in full by 30 Nov 2024",
                     laybyLine("2.5 x Wool", "20.00")},
                    {"Full payment due by"}, 1},
        ReceiptCase{"DueLater",
                    {"TDM.FindKey|tLaybyHead|LYBNUMHD|101", "TDM.SetRange|tPosLine|POSNUMLN|101",
                     "TfPrinter.PrintLaybyReceipt|1|false"},
                    {"Full payment due by -> 14 Mar 2025", laybyLine("3 x Scarf", "13.33"),
                     "Hand Knitted Merino Wool", laybyLine("Winter Scarf XL", "80.00")},
                    {"Please Note", "1 x ", "Layby paid in full", "GST Paid"}, 1},
        ReceiptCase{"NothingTenderedLeavesItsLinesOut",
                    {"TPosMoney.SetCash|0", "TPosMoney.SetTender|1|0", "TDM.FindKey|tLaybyHead|LYBNUMHD|101",
                     "TfPrinter.PrintLaybyReceipt|1|false"},
                    {moneyLine("Total Amt Paid:", "50.00")},
                    {"Paid Today:", "Tendered", "C H A N G E", "VISA"}, 1},
        ReceiptCase{"NoCopiesPrintsOne",
                    {"TDM.FindKey|tLaybyHead|LYBNUMHD|101", "TfPrinter.PrintLaybyReceipt|0|false"}, {}, {}, 1},
        ReceiptCase{"TwoCopies", {"TDM.FindKey|tLaybyHead|LYBNUMHD|101", "TfPrinter.PrintLaybyReceipt|2|false"},
                    {}, {}, 2},
        ReceiptCase{"RefundWithoutShopper",
                    {"TPosShopper.SetAccount|", "TDM.FindKey|tLaybyHead|LYBNUMHD|101",
                     "TfPrinter.PrintLaybyRefund|1|50.00"},
                    {"box|Sorry!|Print Layby Refund - Could not find customer - Printer",
                     "¦H      Sequence : ", "¦L", "Sale No & Date : 101 on 14/12/2024",
                     "   Refund Date : 14/12/2024"},
                    {}, 1}),
    [](const testing::TestParamInfo<ReceiptCase> &row) { return std::string(row.param.name); });

TEST_F(LaybyReceipts, WithoutACurrentLaybyNothingIsPrinted)
{
    // No layby has number 999, so the header table has no current row when the two print commands
    // run.
    const QStringList out = run(sale() + QStringList{"TDM.FindKey|tLaybyHead|LYBNUMHD|999",
                                                     "TfPrinter.PrintLaybyReceipt|1|false",
                                                     "TfPrinter.PrintLaybyRefund|1|5.00"});
    // The failed search answers false, and both print methods return normally with an empty
    // answer. The refusal shows up in the status log and not as an error to the caller.
    EXPECT_EQ(out.mid(out.size() - 3), (QStringList{"= false", "=", "="}));
    EXPECT_TRUE(jobs().isEmpty());
    EXPECT_TRUE(QDir(data + "/Print").entryList({"RECEIPT.*"}).isEmpty());
    EXPECT_TRUE(statusLog().contains("TfPrinter.PrintLaybyReceipt - no current layby")) << statusLog().toStdString();
    EXPECT_TRUE(statusLog().contains("TfPrinter.PrintLaybyRefund - no current layby"));
}

// ---- shift report ----

class ShiftReport : public ReceiptReportTest {
protected:
    // This terminal's transactions in two drawers, with rows the report passes over.
    void transactions()
    {
        // Selects what this terminal's report covers. Rows 108 and 109 differ from it in the
        // terminal or the store, and 107 has the type of an earlier report, so their large amounts
        // would stand out if they were counted.
        const char *const mine = "TERMINAL=001|STORNUM=100|INVDATE=20241214|";
        append("POSHEAD.DBF",
               {mine + QString("NUMBER=>101|TR_TYPE=PUR|INVTOTAL=10.00|CASH_AMT=20.00|CHANGE_AMT=10.00|FS_AMT=1.00|"
                               "VOUCH_AMT=2.00"),
                mine + QString("NUMBER=>102|TR_TYPE=PUR|DRAWER=BAR|INVTOTAL=30.00|CCARD1_AMT=25.00|CCARD6_AMT=5.00"),
                mine + QString("NUMBER=>103|TR_TYPE=CHG|INVTOTAL=15.00"),
                mine + QString("NUMBER=>104|TR_TYPE=PO|INVTOTAL=0|CASH_AMT=5.00"),
                mine + QString("NUMBER=>105|TR_TYPE=LBY|DRAWER=BAR|INVTOTAL=20.00|CASH_AMT=20.00|FS_AMT=2.00|"
                               "VOUCH_AMT=3.00|CCARD2_AMT=1.00|CCARD3_AMT=1.00|CCARD4_AMT=1.00|CCARD5_AMT=1.00|"
                               "CASHOUT=4.00"),
                mine + QString("NUMBER=>106|TR_TYPE=DPY|INVTOTAL=7.00|CHQ_AMT=7.00"),
                mine + QString("NUMBER=>107|TR_TYPE=X|INVTOTAL=999.00|CASH_AMT=999.00"),
                "TERMINAL=002|STORNUM=100|INVDATE=20241214|NUMBER=>108|TR_TYPE=PUR|INVTOTAL=500.00|CASH_AMT=500",
                "TERMINAL=001|STORNUM=200|INVDATE=20241214|NUMBER=>109|TR_TYPE=PUR|INVTOTAL=600.00|CASH_AMT=600"});
    }
};

TEST_F(ShiftReport, TwoDrawersAndTheirSummaryMatchTheGolden)
{
    transactions();
    // The answer is queued before the command that asks. "No" to clearing the journal gives an X
    // report, "yes" a Z report.
    const QStringList out = run({"TPosClerk.SetClerk|7", "answer|no", "TfPrinter.PrintShiftReport"});
    // The last field of an ask line is not the answer that was given: the attendance test answers
    // yes and its line ends in "no" as well.
    EXPECT_TRUE(out.contains("ask|Are you Sure ?: Clear the Sales Journal ?|no")) << out.join('\n').toStdString();
    EXPECT_EQ(out.last(), "=");
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    expectGolden(printed[0], "shift_report.job");
    // The report's own row, read back by python3-dbf.
    const DbfRows rows = readDbfRows(data + "/POSHEAD.DBF");
    // Nine rows from the fixture and one that the report adds for itself.
    ASSERT_EQ(rows.size(), 10);
    const QHash<QString, QString> &own = rows.last();
    // The first number after the 500 that SetUp stored, padded on the left to the field's width.
    EXPECT_EQ(own["NUMBER"], "      501");
    EXPECT_EQ(own["TR_TYPE"], "X");
    EXPECT_EQ(own["TERMINAL"], "001");
    EXPECT_EQ(own["STORNUM"], "100");
    EXPECT_EQ(own["CLERK"], "    7");
    EXPECT_EQ(own["INVDATE"], "2024-12-14");
    EXPECT_EQ(own["TRN_TIME"], "10:30");
}

TEST_F(ShiftReport, AnXReportLeavesTheStartAndAZReportMovesIt)
{
    transactions();
    // Three reports in one run: the first answered no, the second yes, and the third without a
    // queued answer, which turns out as an X report.
    const QStringList out = run({"TPosClerk.SetClerk|7", "answer|no", "TfPrinter.PrintShiftReport", "answer|yes",
                                 "TfPrinter.PrintShiftReport", "TfPrinter.PrintShiftReport"});
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 3) << out.join('\n').toStdString();
    const auto lines = [&](int n) { return QString::fromLatin1(printed[n]).split("\r\n"); };
    // The X report's own row is passed over by the next report, which covers the same sales.
    EXPECT_TRUE(lines(0).contains("Report for Trans.          to       107"));
    EXPECT_TRUE(lines(0).contains("X  Report"));
    // The start is still blank after the X report, and the end has moved to that report's own row,
    // 501.
    EXPECT_TRUE(lines(1).contains("Report for Trans.          to       501"));
    // 10.00 + 30.00 + 15.00 + 20.00 + 7.00, from rows 101, 102, 103, 105 and 106. The pay-out 104
    // has a total of zero, and the 999.00 of the old report row is not added.
    EXPECT_TRUE(lines(1).contains(moneyLine("Net Sales", "82.00")));
    EXPECT_FALSE(lines(1).contains("X  Report"));
    // After the Z report nothing is left to report.
    EXPECT_TRUE(lines(2).contains("Report for Trans.      502 to       502")) << lines(2).join('\n').toStdString();
    EXPECT_TRUE(lines(2).contains(moneyLine("Net Sales", "0.00")));
    EXPECT_TRUE(lines(2).contains("Number of Cust.                  0"));
    const DbfRows rows = readDbfRows(data + "/POSHEAD.DBF");
    ASSERT_EQ(rows.size(), 12);
    // The report rows follow the nine of the fixture in the order in which they were printed.
    EXPECT_EQ(rows[9]["TR_TYPE"] + rows[10]["TR_TYPE"] + rows[11]["TR_TYPE"], "XZX");
}

// An empty answer stands for no limit by date, so the report takes all the sales.
struct StartDateCase {
    const char *name;
    const char *answer;
    const char *netSales;
};

class ShiftStartDate : public ReceiptReportTest, public testing::WithParamInterface<StartDateCase> { };

TEST_P(ShiftStartDate, AnUnknownStartNumberAsksForADate)
{
    // No row has the number 999, so the report cannot find where to begin and falls back on asking
    // for a date.
    shared += "[Reports]\r\nzRepLastTr001=999\r\n";
    // The totals 1, 2 and 4 give a different sum for every choice of rows. From 12 December on it
    // is 2 + 4 = 6.00, and with all dates 1 + 2 + 4 = 7.00.
    append("POSHEAD.DBF",
           {"TERMINAL=001|STORNUM=100|NUMBER=>101|TR_TYPE=PUR|INVDATE=20241210|INVTOTAL=1.00",
            "TERMINAL=001|STORNUM=100|NUMBER=>102|TR_TYPE=PUR|INVDATE=20241212|INVTOTAL=2.00",
            "TERMINAL=001|STORNUM=100|NUMBER=>103|TR_TYPE=PUR|INVDATE=20241213|INVTOTAL=4.00"});
    // Answers are used in the order they are queued: the start date is asked for first, then
    // whether to clear the journal.
    const QStringList out = run({"TPosClerk.SetClerk|7", QString("answer|") + GetParam().answer, "answer|no",
                                 "TfPrinter.PrintShiftReport"});
    EXPECT_TRUE(out.contains("ask|Start date|")) << out.join('\n').toStdString();
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    const QStringList lines = QString::fromLatin1(printed[0]).split("\r\n");
    EXPECT_TRUE(lines.contains(moneyLine("Net Sales", GetParam().netSales))) << lines.join('\n').toStdString();
    // The heading keeps the stored start number even though the rows were chosen by date.
    EXPECT_TRUE(lines.contains("Report for Trans.      999 to       103"));
}

INSTANTIATE_TEST_SUITE_P(, ShiftStartDate,
                         testing::Values(StartDateCase{"FromADate", "2024-12-12", "6.00"},
                                         StartDateCase{"AllDates", "", "7.00"}),
                         [](const testing::TestParamInfo<StartDateCase> &row) { return std::string(row.param.name); });

TEST_F(ShiftReport, ARefusedTransactionNumberLeavesNoJobAndNoRow)
{
    transactions();
    // Starts the server and shows that a driver works with it while the number table is still
    // good, so the failure below comes from the damage alone.
    ASSERT_EQ(run({"TPosClerk.SetClerk|7"}).last(), "=");
    // The server can no longer read its number table.
    writeFile(data + "/NEXTRANS.DBF", "not a table");
    const QStringList out = run({"TPosClerk.SetClerk|7", "answer|yes", "TfPrinter.PrintShiftReport"});
    // The exception ends the command and appears as its answer. The two checks that follow show
    // that the report neither prints nor adds its row when it cannot get a number.
    EXPECT_TRUE(out.last().startsWith("! SilentAbort")) << out.join('\n').toStdString();
    EXPECT_TRUE(QDir(data + "/Print").entryList({"RECEIPT.*"}).isEmpty());
    // The nine rows of the fixture, without one for the report.
    EXPECT_EQ(readDbfRows(data + "/POSHEAD.DBF").size(), 9);
}

// A charge sale paid later in cash (11.48 taken as 11.50): one sale, the cash as taken in the drawer;
// the cash sale of 4.97 counts as the 4.95 taken.
TEST_F(ShiftReport, ADebtorPaymentIsDrawerCashNotASale)
{
    const char *const mine = "TERMINAL=001|STORNUM=100|INVDATE=20241214|";
    append("POSHEAD.DBF",
           {mine + QString("NUMBER=>101|TR_TYPE=CHG|INVTOTAL=11.48"),
            mine + QString("NUMBER=>102|TR_TYPE=PAY|INVTOTAL=11.48|CASH_AMT=20.00|CHANGE_AMT=8.50"),
            mine + QString("NUMBER=>103|TR_TYPE=PUR|INVTOTAL=4.97|CASH_AMT=5.00"),
            mine + QString("NUMBER=>104|TR_TYPE=PAY|INVTOTAL=3.00|CCARD1_AMT=3.00")});
    const QStringList out = run({"TPosClerk.SetClerk|7", "answer|no", "TfPrinter.PrintShiftReport"});
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    // Customers are the charge sale and the cash sale, not the two payments. Net sales are 11.48 +
    // 4.95 = 16.43. The drawer takes cash less change, 20.00 - 8.50 + 5.00 = 16.50, so its figure
    // does not follow from the rounded totals. The payment by card shows under Card 1 and adds to
    // no sale.
    for (const char *line : {"Number of Cust.                  2", "               Net Sales   $     16.43",
                             "          Cash in Drawer   $     16.50", "            Charge Sales   $     11.48",
                             "                  Card 1   $      3.00"})
        EXPECT_TRUE(printed[0].contains(QByteArray("\r\n") + line + "\r\n")) << line << "\n" << printed[0].constData();
}

// One report over one or more sales. The test puts the terminal, store, date and a running number
// in front of each entry.
struct RoundingCase {
    const char *name;
    QStringList heads; // POSHEAD fields after this terminal's own
    const char *netSales;
};

class ShiftRounding : public ReceiptReportTest, public testing::WithParamInterface<RoundingCase> { };

// Net Sales is after cash rounding, as the day reports count it: a sale's total rounded to five
// cents when its cash covers the rounded total, else to the cent.
TEST_P(ShiftRounding, NetSalesIsAfterCashRounding)
{
    QStringList rows;
    int number = 101;
    for (const QString &head : GetParam().heads)
        rows << QString("TERMINAL=001|STORNUM=100|INVDATE=20241214|NUMBER=>%1|").arg(number++) + head;
    append("POSHEAD.DBF", rows);
    const QStringList out = run({"TPosClerk.SetClerk|7", "answer|no", "TfPrinter.PrintShiftReport"});
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    const QStringList lines = QString::fromLatin1(printed[0]).split("\r\n");
    EXPECT_TRUE(lines.contains(moneyLine("Net Sales", GetParam().netSales))) << lines.join('\n').toStdString();
}

// 4.97 becomes 4.95 and 4.98 becomes 5.00 because the cash covers the rounded total, while 2.00 in
// cash does not cover 4.95 and leaves 4.97 as it is. The day adds 437.50 + 100.00 + 0.02 = 537.52.
// Its last sale is paid by card alone and keeps its 0.02, although that would round to 0.00, an
// amount that no cash at all would seem to cover.
INSTANTIATE_TEST_SUITE_P(
    , ShiftRounding,
    testing::Values(
        RoundingCase{"CashRoundsDown", {"TR_TYPE=PUR|INVTOTAL=4.97|CASH_AMT=5.00|CHANGE_AMT=0.05"}, "4.95"},
        RoundingCase{"CashRoundsUp", {"TR_TYPE=PUR|INVTOTAL=4.98|CASH_AMT=5.00"}, "5.00"},
        RoundingCase{"CashShortOfTheTotal", {"TR_TYPE=PUR|INVTOTAL=4.97|CASH_AMT=2.00|CCARD1_AMT=2.97"}, "4.97"},
        RoundingCase{"ADay",
                     {"TR_TYPE=PUR|INVTOTAL=437.52|CASH_AMT=440.00|CHANGE_AMT=2.50",
                      "TR_TYPE=PUR|INVTOTAL=100.01|CASH_AMT=100.00", "TR_TYPE=PUR|INVTOTAL=0.02|CCARD1_AMT=0.02"},
                     "537.52"}),
    [](const testing::TestParamInfo<RoundingCase> &row) { return std::string(row.param.name); });

TEST_F(ShiftReport, ADrawerNameWithTheBrokenBarPrintsWithoutMarkup)
{
    append("POSHEAD.DBF", {"TERMINAL=001|STORNUM=100|INVDATE=20241214|NUMBER=>101|TR_TYPE=PUR|DRAWER=TILL¦B1|"
                           "INVTOTAL=1.00"});
    const QStringList out = run({"TPosClerk.SetClerk|7", "TfPrinter.PrintShiftReport"});
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    // The broken bar introduces markup in a print job, so one that comes from data is printed as a
    // plain bar. Otherwise the characters after it could be taken as a command.
    EXPECT_TRUE(printed[0].contains("\r\nDRAWER  : 1, TILL|B1\r\n")) << printed[0].constData();
}

// ---- open sales ----

struct OpenSalesCase {
    // The industry number selects the column heading and how a parked sale's name is shown: as a
    // table with its covers, as a clerk, or as a plain label.
    const char *name;
    int industry;
    QStringList parked; // rows of SUSP_100.DBF
    QStringList lines;  // the report's lines after its rule, in order
};

class OpenSales : public ReceiptReportTest, public testing::WithParamInterface<OpenSalesCase> { };

TEST_P(OpenSales, ListsTheParkedSales)
{
    const OpenSalesCase &c = GetParam();
    shared += "[Reg]\r\nIndustry=" + QByteArray::number(c.industry) + "\r\n";
    append("SUSP_100.DBF", c.parked);
    const QStringList out = run({"TPosClerk.SetClerk|7", "TfPrinter.PrintOpenSales"});
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    QStringList lines = QString::fromLatin1(printed[0]).split("\r\n");
    ASSERT_TRUE(lines.contains("Clerk : JOHN            14/12/2024 10:30")) << lines.join('\n').toStdString();
    // Starts one line above the first rule, at the column heading, and takes as many lines as the
    // case lists. Lines after those are not compared.
    lines = lines.mid(lines.indexOf(QString(40, u'-')) - 1, c.lines.size());
    EXPECT_EQ(lines.join('\n').toStdString(), c.lines.join('\n').toStdString());
}

// Table 7 comes before 12, so tables sort by number, not as text. Its value is 2 x 5 = 10.00, and
// its covers of -1 are shown and summed as 0. With clerk interrupt the name 7 is looked up and
// printed as JOHN. For labels, case is ignored, since by character code B would come before a, and
// the two-letter AB follows both single letters.
INSTANTIATE_TEST_SUITE_P(
    , OpenSales,
    testing::Values(
        OpenSalesCase{"TableService",
                      1,
                      {"NAME=12|QTY=1|PRICE=30|COVERS=3", "NAME=7|QTY=2|PRICE=5|COVERS=-1"},
                      {"         TABLE # (COVERS)  V A L U E", QString(40, u'-'), moneyLine("7 (0)", "10.00"),
                       moneyLine("12 (3)", "30.00"), QString(40, u'-'), "              Open Sales   :     2",
                       "        Number of Covers   :     3", moneyLine("T O T A L   V A L U E ", "40.00")}},
        OpenSalesCase{"ClerkInterrupt",
                      2,
                      {"NAME=7|QTY=1|PRICE=4.50|COVERS=0"},
                      {"C L E R K   N A M E        V A L U E", QString(40, u'-'), moneyLine("JOHN", "4.50"),
                       QString(40, u'-'), "              Open Sales   :     1",
                       "        Number of Covers   :     0"}},
        OpenSalesCase{"LabelsSortAsTextIgnoringCase",
                      0,
                      {"NAME=AB|QTY=1|PRICE=1", "NAME=B|QTY=1|PRICE=2", "NAME=a|QTY=1|PRICE=3"},
                      {"S A L E  I D               V A L U E", QString(40, u'-'), moneyLine("a", "3.00"),
                       moneyLine("B", "2.00"), moneyLine("AB", "1.00"), QString(40, u'-')}}),
    [](const testing::TestParamInfo<OpenSalesCase> &row) { return std::string(row.param.name); });

TEST_F(ReceiptReportTest, NoOpenSalesNeedsNoReport)
{
    const QStringList out = run({"TPosClerk.SetClerk|7", "TfPrinter.PrintOpenSales"});
    // The first line is the answer to SetClerk. The box comes before the closing answer of the
    // print command, which returns normally although there is nothing to report.
    EXPECT_EQ(out.join('\n').toStdString(), "=\nbox|No report required|There are no outstanding sales !\n=");
    EXPECT_TRUE(QDir(data + "/Print").entryList({"RECEIPT.*"}).isEmpty());
}

TEST_F(ReceiptReportTest, TableQueriesAnswerNamesAndValues)
{
    append("SUSP_100.DBF", {"NAME=12|QTY=2|PRICE=7.25|COVERS=4", "NAME=12|QTY=1|PRICE=1|COVERS=4", "NAME=BAR|QTY=1|PRICE=3"});
    const QStringList out = run({"TfSuspend.GetTableNames", "TfSuspend.GetTableValue|12", "TfSuspend.GetTableValue|NONE"});
    // Two rows share the name 12: it is listed once, and its value is 2 x 7.25 + 1 x 1 = 15.5000.
    // Its covers stay 4 and are not added up to 8. An unknown name gives zeros instead of an
    // error.
    EXPECT_EQ(out.join('\n').toStdString(), "= 12;BAR\n= 15.5000;4\n= 0.0000;0");
}

// ---- attendance ----

class Attendance : public ReceiptReportTest {
protected:
    // Five kinds of row in one table: a normal day, a shift over midnight (22:00 to 06:15), a
    // shift on the day before, a clerk who has not signed off, and a sign-on time of three digits
    // that cannot be read as a time.
    void signOns()
    {
        append("CLERK100.DBF", {"CLKID=7|ON_DATE=20241214|ON_TIME=0930|OFF_DATE=20241214|OFF_TIME=1745",
                                "CLKID=9|ON_DATE=20241213|ON_TIME=2200|OFF_DATE=20241214|OFF_TIME=0615",
                                "CLKID=7|ON_DATE=20241213|ON_TIME=1000|OFF_DATE=20241213|OFF_TIME=1200",
                                "CLKID=7|ON_DATE=20241214|ON_TIME=1800",
                                "CLKID=8|ON_DATE=20241214|ON_TIME=093|OFF_DATE=20241214|OFF_TIME=1000"});
    }
};

TEST_F(Attendance, ReportMatchesTheGoldenAndDeletesWhatItReported)
{
    signOns();
    const QStringList out = run({"TPosClerk.SetClerk|7", "answer|yes", "TfPrinter.PrintAttendance"});
    EXPECT_TRUE(out.contains("ask|Delete History?: Do you want to delete the clerk entries that were reported on?|no"))
        << out.join('\n').toStdString();
    // Packing removes the deleted rows from the file, which is why the two rows that are left can
    // be read back as the first and second.
    EXPECT_TRUE(out.contains("box|Status|Clerk file has been packed!")) << out.join('\n').toStdString();
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1) << out.join('\n').toStdString();
    expectGolden(printed[0], "attendance.job");
    // Kept: the clerk still signed on and the row whose times could not be read.
    const DbfRows rows = readDbfRows(data + "/CLERK100.DBF");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["ON_TIME"], "1800");
    EXPECT_EQ(rows[1]["CLKID"], "8");
    // The record number counts from 1 in file order, so 5 is the row of clerk 8. It is left out of
    // the report but not deleted.
    EXPECT_TRUE(statusLog().contains("record 5 left out")) << statusLog().toStdString();
}

TEST_F(Attendance, WithoutTheClerkFileABoxNamesIt)
{
    // Has to happen before the first run, so that neither the server nor the driver has the file
    // open.
    QFile::remove(data + "/CLERK100.DBF");
    const QStringList out = run({"TPosClerk.SetClerk|7", "TfPrinter.PrintAttendance"});
    EXPECT_EQ(out.join('\n').toStdString(),
              "=\nbox|Attendance Report|The clerk attendance file CLERK100.DBF could not be found.\n=");
    EXPECT_TRUE(QDir(data + "/Print").entryList({"RECEIPT.*"}).isEmpty());
}

TEST_F(Attendance, TwoTerminalsReportAtOnceWithoutAnIndexFile)
{
    signOns();
    // The drivers below are started directly and not through run(), so this call is what writes
    // the shared settings and starts the server.
    ASSERT_EQ(run({"TPosClerk.SetClerk|7"}).last(), "=");
    const QString other = dir.path() + "/other";
    QDir().mkpath(other);
    // Copying the configuration gives the second terminal the same data folder and server. Its own
    // settings, written next, differ in the terminal number.
    for (const char *file : {"Halcyon.cfg", "Server.INI"})
        QFile::copy(state + "/" + file, other + "/" + file);
    writeFile(other + "/TillexL.INI", "[Store]\r\nNumber=100\r\nTermID=002\r\n[Print]\r\nPort1=RECEIPT\r\nOutput1=Printer\r\n");
    QProcess drivers[2];
    const QString states[2] = {state, other};
    for (int i = 0; i < 2; ++i) {
        startSaleDriver(drivers[i], states[i], server.base(), {"--now", Now});
        ASSERT_TRUE(drivers[i].waitForStarted());
        // Both processes get all their commands before either is waited for, so that their reports
        // can overlap.
        drivers[i].write("TPosClerk.SetClerk|7\nTfPrinter.PrintAttendance\nTfPrinter.PrintAttendance\n");
    }
    for (QProcess &driver : drivers) {
        // Closing the input tells the driver that no more commands follow, and it then ends by
        // itself.
        driver.closeWriteChannel();
        ASSERT_TRUE(driver.waitForFinished(120000));
        const QStringList lines = QString::fromUtf8(driver.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // One empty answer for setting the clerk and one for each of the two reports.
        EXPECT_EQ(lines.count("="), 3) << lines.join('\n').toStdString();
        EXPECT_FALSE(lines.join('\n').contains("\n! ")) << lines.join('\n').toStdString();
    }
    EXPECT_EQ(jobs().size(), 4);
    // The pattern needs a dot straight after CLERK, so it finds a leftover index or work file but
    // not CLERK100.DBF itself.
    EXPECT_TRUE(QDir(data).entryList({"CLERK.*"}, QDir::Files).isEmpty());
    // No answer was queued for the question about deleting the history, so all five rows are still
    // there.
    EXPECT_EQ(readDbfRows(data + "/CLERK100.DBF").size(), 5);
}

} // namespace

namespace {

// ---- pay-out, no-sale and cancelled-sale dockets ----

struct PayoutCase {
    // The commands may queue an answer or set a mode before the pay-out itself. The shared text is
    // added to the settings before the first run, so it is in force for the whole case.
    const char *name;
    QStringList commands;
    const char *shared;
    const char *answer;
    // The header row "TR_TYPE|CASH_AMT|COMMENT"; empty: none.
    const char *head;
    // A line of the docket; empty: no job.
    const char *docketLine;
};

class PayoutDockets : public ReceiptReportTest, public ::testing::WithParamInterface<PayoutCase> {};

TEST_P(PayoutDockets, InputGivesItsRowsAndDocket)
{
    const PayoutCase &c = GetParam();
    shared += c.shared;
    const QStringList out = run(QStringList{"TPosClerk.SetClerk|7"} + c.commands);
    // The outcome comes back as text, so a refused or cancelled input is an ordinary answer and
    // not an exception.
    EXPECT_TRUE(out.contains(QStringLiteral("= ") + c.answer)) << out.join('\n').toStdString();
    QStringList heads;
    for (const auto &row : readDbfRows(data + "/POSHEAD.DBF"))
        heads << row.value("TR_TYPE") + "|" + row.value("CASH_AMT") + "|" + row.value("COMMENT");
    // An empty expected header means that the table must have no rows at all, not just none of
    // this type.
    EXPECT_EQ(heads, *c.head ? QStringList{c.head} : QStringList()) << c.name;
    const QList<QByteArray> printed = jobs();
    if (!*c.docketLine) {
        EXPECT_TRUE(printed.isEmpty());
        return;
    }
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.front().contains(c.docketLine)) << printed.front().constData();
    EXPECT_TRUE(printed.front().contains("Clerk   : JOHN")) << printed.front().constData();
    // A6 is the broken bar in Latin-1, the code page of the job, and with the letter O behind it
    // the printer would open the drawer.
    EXPECT_FALSE(printed.front().contains("\xA6O")) << "a reason kicks no drawer";
}

// In refund mode the amount is stored as -5.00 but printed as 5.00. A negative input is refused
// with a reason, while text that is not a number, "abc" or "1.2.3", counts as cancelled; none of
// these leaves a row or a docket. With NonSale=0 the no-sale is booked without a docket. A broken
// bar in the reason is kept in the table and replaced only on paper.
INSTANTIATE_TEST_SUITE_P(
    Input, PayoutDockets,
    ::testing::Values(
        // Clerk 7 may not pay cash out: the gate lets a manager's ID through.
        PayoutCase{"PayOut", {"answer|true", "TCalc.FinalisePayout|po|12.50|Petrol"}, "", "Booked",
                   "PO|12.50|Petrol", "Paid Out Amount: $12.50"},
        PayoutCase{"RefundMode",
                   {"hub|RefundMode=true", "answer|true", "TCalc.FinalisePayout|po|5.00|Float back"}, "",
                   "Booked", "PO|-5.00|Float back", "Paid Out Refund Amount: $5.00"},
        PayoutCase{"Negative", {"TCalc.FinalisePayout|po|-5|Petrol"}, "", "Refused: The amount cannot be negative.",
                   "", ""},
        PayoutCase{"NoNumber", {"TCalc.FinalisePayout|po|abc|Petrol"}, "", "Cancelled", "", ""},
        PayoutCase{"ThreePoints", {"TCalc.FinalisePayout|po|1.2.3|Petrol"}, "", "Cancelled", "", ""},
        PayoutCase{"NoSaleWithoutDocket", {"TCalc.FinalisePayout|ns|0|Change"}, "[Options]\r\nNonSale=0\r\n",
                   "Booked", "NS|0.00|Change", ""},
        PayoutCase{"MarkupInReason", {"TCalc.FinalisePayout|c|9.00|Tip\xC2\xA6O"}, "", "Booked", "C|9.00|Tip\xC2\xA6O",
                   "Reason: Tip|O"}),
    [](const auto &Case) { return std::string(Case.param.name); });

} // namespace

namespace {

// ---- shopper deposit through the misc payment menu's booking ----

TEST_F(ReceiptReportTest, DepositByCashWithChangeIsBookedCreditedAndReceipted)
{
    // The shopper starts with a balance of 25.00, which the deposit is added to.
    makeShopperTables(data, {{"5001", "SMITH", "JANE", "", "25.00", "0", 7, 0}}, {});
    const QStringList out =
        run({"TPosClerk.SetClerk|7", "TPosShopper.SetAccount|5001", "TPosMoney.SetSaleTotal|50.00",
             "TPosMoney.SetCash|60.00", "TCalc.FinaliseDeposit|1"});
    EXPECT_TRUE(out.contains("= Booked")) << out.join('\n').toStdString();
    const auto trackers = readDbfRows(data + "/TRACKER.DBF");
    ASSERT_EQ(trackers.size(), 1);
    // 25.00 + 50.00: the shopper is credited with the deposit, not with the 60.00 handed over.
    EXPECT_EQ(trackers[0].value("DOLLAVAIL").toStdString(), "75.00");
    QStringList heads;
    for (const auto &row : readDbfRows(data + "/POSHEAD.DBF"))
        heads << row.value("TR_TYPE") + "|" + row.value("CUSTOMER") + "|" + row.value("CASH_AMT") + "|" +
                     row.value("CHANGE_AMT");
    // The header keeps the cash as tendered and the change beside it, so the amount that stayed is
    // their difference, 50.00.
    EXPECT_EQ(heads, QStringList{"FSD|5001|60.00|10.00"});
    QStringList summary;
    for (const auto &row : readDbfRows(data + "/TRSUM100.DBF"))
        if (row.value("DESCRIP") == "Cash in Drawer" || row.value("DESCRIP") == "Shopper Deposits")
            summary << row.value("DESCRIP") + "=" + row.value("DYES");
    // Sorting makes the comparison independent of the order of the rows in the summary table.
    summary.sort();
    // The drawer gains the 60.00 less the 10.00 change, which is the same 50.00 as the deposit.
    EXPECT_EQ(summary, (QStringList{"Cash in Drawer=50.00", "Shopper Deposits=50.00"}));
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.front().contains(moneyLine("Deposit Amount:", "50.00").toLatin1())) << printed.front().constData();
    EXPECT_TRUE(printed.front().contains(moneyLine("C H A N G E :", "10.00").toLatin1())) << printed.front().constData();
}

} // namespace

namespace {

// ---- debtor payment receipts, the outstanding-laybys report and the layby payment's header ----

// A debtor's payment of 50.00 by 60.00 cash: its receipt prints the tenders of its "PAY" header;
// a later run (tenders empty) reprints it from that header with the balance as it stands.
TEST_F(ReceiptReportTest, DebtorReceiptPrintsAndReprintsFromItsHeader)
{
    append("DEBTORS.DBF", {"ACCOUNTNUM=>ABC|SHRTNAME=ABCLTD|CNAME=Abc|TNAME=Trading Ltd|"
                           "ADDR1=1 Main St|CURRENTBAL=200"});
    const QStringList paid = run({"TPosClerk.SetClerk|7", "TPosDebtors.SetAccount|ABC", "TPosMoney.SetCash|60.00",
                                  "TCalc.FinaliseDebtorPayment|50.00|1"});
    ASSERT_TRUE(paid.contains("= Booked")) << paid.join('\n').toStdString();
    // A new driver with no account and no tenders set, so everything on the reprint has to come
    // from the tables. 501 is the number the payment was given. 999 has no header and answers
    // false without printing, which is why two jobs are expected.
    const QStringList again = run({"TPosClerk.SetClerk|7", "DebtorReceipts.Reprint|501", "DebtorReceipts.Reprint|999"});
    EXPECT_EQ(again.mid(again.size() - 2), (QStringList{"= true", "= false"})) << again.join('\n').toStdString();
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 2);
    for (const QByteArray &job : printed) {
        const QStringList lines = QString::fromLatin1(job).split("\r\n");
        // These lines must be on both the receipt and the reprint. The balance is 200 - 50.00 =
        // 150.00 on each, because nothing was booked in between.
        for (const QString &line : {moneyLine("Payment Received", "50.00"), moneyLine("CASH Tendered", "60.00"),
                                    moneyLine("C H A N G E", "10.00"), moneyLine("TOTAL OUTSTANDING", "150.00"),
                                    QString("Customer: Abc")})
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n" << job.constData();
    }
    EXPECT_FALSE(printed[0].contains("REPRINT"));
    EXPECT_TRUE(printed[1].contains("- - - REPRINT on 14/12/2024")) << printed[1].constData();
}

// The report printed through the print component: the open laybys of shopper 5001 by start date,
// aged from the run's clock.
TEST_F(LaybyReceipts, OutstandingReportIsPrinted)
{
    const QStringList out = run({"TPosClerk.SetClerk|7", "LaybyLines.PrintOutstanding|JOHN"});
    EXPECT_EQ(out.last(), "= Printed 21 lines") << out.join('\n').toStdString();
    const QList<QByteArray> printed = jobs();
    ASSERT_EQ(printed.size(), 1);
    const QStringList lines = QString::fromLatin1(printed[0]).split("\r\n");
    // Layby 103 from September comes before 101, and 102 is left out because nothing is owing on
    // it. The 70.00 of layby 101, started on the day of the run, falls in the first month. The
    // 20.00 of 103 is 104 days old and goes to the remainder, which makes 90.00 in all.
    for (const QString &line : {QString("Outstanding Laybys"), QString("Clerk : JOHN"),
                                QString("103         SMITH, JANE"), QString("101         SMITH, JANE"),
                                QString("Amount in First Month      $      70.00"),
                                QString("Remainder                  $      20.00"),
                                QString("Total Outstanding          $      90.00")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n" << printed[0].constData();
}

// A layby payment's "LPY" header names the layby and carries the shopper's next purchase number.
TEST_F(LaybyReceipts, LaybyPaymentHeaderCarriesThePurchaseNumber)
{
    // Pays the whole 20.00 still owing on layby 103, in cash and without change.
    const QStringList out = run({"TPosClerk.SetClerk|7", "TPosShopper.SetAccount|5001",
                                 "TPosMoney.SetSaleTotal|20.00", "TPosMoney.SetCash|20.00",
                                 "TCalc.FinaliseLaybyPayment|103|1"});
    EXPECT_TRUE(out.contains("= Booked")) << out.join('\n').toStdString();
    QStringList heads;
    for (const auto &row : readDbfRows(data + "/POSHEAD.DBF"))
        heads << row.value("TR_TYPE") + "|" + row.value("LAYBY_ACC").trimmed() + "|" + row.value("COMMENT");
    // The shopper was set up with a purchase count of 7, so this payment is number 8, and it is
    // stored in the comment field.
    EXPECT_EQ(heads, QStringList{"LPY|103|8"});
}

} // namespace
