// Day Zs run around a layby payment: terminal 002 sells, terminal 001 pays 50.00 cash off a layby
// and is killed inside the payment's booking (or frozen there while terminal 003's Z waits for
// it), 001 starts again and 003 runs the Z again. The payment's cash and its "Layby Payments" are
// in the same printed Z. And a Z whose server is gone before its number tells so and closes nothing.

#include "core/IniFile.h"
#include "core/base/Currency.h"
#include "dbf/DbfTable.h"
#include "schema/Indexes.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <signal.h>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Now = QStringLiteral("2025-03-04 18:30:00");

const QByteArray OtherSale = "TPosClerk.SetClerk|7\ncell|1|CODE=2005\nTPosMain.EnterCode\n"
                             "TCheckout.StartSale\nTCheckout.Pay|1\n";
const QByteArray LaybyPayment = "TPosClerk.SetClerk|7\nTPosMoney.SetSaleTotal|50.00\nTPosMoney.SetCash|50.00\n"
                                "TCalc.FinaliseLaybyPayment|900|1\n";
const QByteArray DayZ =
    "TPosClerk.SetClerk|7\nTStore.SetPrintOutput|1|Screen\nanswer|yes\nTfPrinter.RunReport|1\n";
// The Z run while the killed till has not yet come back: the manager does not close the day without
// its payment (the till is started again to finish it).
const QByteArray DayZKeepingTheSale =
    "TPosClerk.SetClerk|7\nTStore.SetPrintOutput|1|Screen\nanswer|no\nanswer|yes\nTfPrinter.RunReport|1\n";

// A printed report's rows, value by label (every section); empty when the run printed none.
std::map<QString, QString> printedRows(const QStringList &Lines)
{
    static const QRegularExpression row(QStringLiteral("^(\\S.*?)\\s+(-?\\d+)\\s+(-?\\d+\\.\\d\\d)$"));
    const QString memo = QStringLiteral("event|AddToMemo|");
    std::map<QString, QString> rows;
    for (const QString &line : Lines)
        if (line.startsWith(memo))
            if (const auto m = row.match(line.mid(memo.size()).trimmed()); m.hasMatch())
                rows.emplace(m.captured(1).trimmed(), m.captured(3));
    return rows;
}

Currency amount(const std::map<QString, QString> &Rows, const QString &Label)
{
    const auto r = Rows.find(Label);
    return r == Rows.end() ? Currency() : Currency::parse(r->second.toStdString());
}

class ZWholePayment : public testing::TestWithParam<QString> {
public:
    static void SetUpTestSuite()
    {
        root = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(root->isValid());
        seed = root->path() + "/seed";
        ASSERT_TRUE(copyFolder(tillData(), seed));
        addDbfRows(seed, "TRSUM100.DBF", {"TRNUM100.NTX", "TRNAM100.NTX"},
                   {{{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "ANN"}}});
        addOlderClerkRights(seed, "7");
        addDbfRows(seed, "PLU__100.DBF", IndexFileNames(PluIndexes(), "100", false),
                   {{{"PLU_NUM", "2005"}, {"CAPTION", "PIE"}, {"PRICE1", "6.35"}, {"DEPT", "5"}, {"GROUP", "2"}}});
        addDbfRows(seed, "LAYBYHED.DBF", {"LYBNUMPD.NTX", "LYBDATE1.NTX", "LYBNUMHD.NTX"},
                   {{{"NUMBER", "      900"}, {"CUSTOMER", "A1"}, {"INVTOTAL", "150"}, {"OWING", "100"}}});
        {
            dbf::DbfTable reports;
            reports.open((seed + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
            reports.zap();
        }
        addDbfRows(seed, "REPORTS.DBF", {},
                   {{{"RNAME", "Day Z"}, {"RTYPE", "D"}, {"XORZ", "Z"}, {"SALES_SUM", "T"}, {"TRANS_SUM", "T"}}});
        server = std::make_unique<ServerProcess>();
        const QString serverData = root->path() + "/server";
        ASSERT_TRUE(copyFolder(seed, serverData));
        writeProfileString(server->configDir() + "/Halcyon.cfg", "Alias", "POSPATH", serverData);
        ASSERT_TRUE(server->start());
        const auto reply = Client::request(server->base() + 1, {"STORE\xA6" "100\xA6PLU\xA6" "ALL"});
        ASSERT_FALSE(reply.isEmpty());
        ASSERT_TRUE(reply.last().startsWith("STAT\xA6OK")) << reply.last().constData();
    }
    static void TearDownTestSuite()
    {
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
        server.reset();
        root.reset();
    }

protected:
    // A data folder of the seed with terminals 001, 002 and 003 on it, and 002's sale booked.
    static QString newSite()
    {
        const QString site = root->path() + QStringLiteral("/site%1").arg(++sites);
        EXPECT_TRUE(copyFolder(seed, site + "/data"));
        for (const char *terminal : {"001", "002", "003"}) {
            writeTerminalState(site + "/" + terminal, site + "/data", terminal);
            writeFile(site + "/" + terminal + "/TillexL.INI", QByteArray("[Store]\r\nTermID=") + terminal + "\r\n");
        }
        const DriverRun other = run(site + "/002", OtherSale);
        EXPECT_EQ(other.Lines.filter("= Booked").size(), 1) << other.Lines.join('\n').toStdString();
        return site;
    }

    static DriverRun run(const QString &State, const QByteArray &Input, const QStringList &Options = {})
    {
        DriverRun r = runKillableSaleDriver(State, server->base(), Input, QStringList{"--now", Now} + Options);
        if (!r.Killed) {
            EXPECT_EQ(r.ExitCode, 0) << r.Lines.join('\n').toStdString() << r.Errors.constData();
        }
        return r;
    }

    // Terminal 001's payment stops inside its booking; 003's Z runs meanwhile and stops where its
    // cut waits for that booking (a Z that never waits runs to its end). The payment goes on, then
    // the Z: what the Z printed.
    static QStringList zDuringThePayment(const QString &Site, const QString &Point)
    {
        QProcess pay, z;
        QByteArray paid, said;
        startSaleDriver(pay, Site + "/001", server->base(), {"--now", Now, "--stop-at", Point});
        pay.write(LaybyPayment);
        pay.closeWriteChannel();
        EXPECT_TRUE(awaitSaleDriverLine(pay, paid, "stopped|" + Point.toLatin1())) << paid.constData();
        startSaleDriver(z, Site + "/003", server->base(), {"--now", Now, "--stop-at", "gate:cut-wait-round"});
        z.write(DayZ);
        z.closeWriteChannel();
        const bool waited = awaitSaleDriverLine(z, said, "stopped|gate:cut-wait-round");
        ::kill(pid_t(pay.processId()), SIGCONT);
        EXPECT_TRUE(pay.waitForFinished(120000));
        paid += pay.readAllStandardOutput();
        EXPECT_TRUE(paid.contains("= Booked")) << paid.constData();
        if (waited)
            ::kill(pid_t(z.processId()), SIGCONT);
        EXPECT_TRUE(z.state() == QProcess::NotRunning || z.waitForFinished(120000));
        said += z.readAllStandardOutput();
        return QString::fromUtf8(said).split(u'\n', Qt::SkipEmptyParts);
    }

    static inline std::unique_ptr<QTemporaryDir> root;
    static inline std::unique_ptr<ServerProcess> server;
    static inline QString seed;
    static inline int sites = 0;
};

// Param: a point of the payment's booking. Killed there: the first Z is refused while the
// booking lies half done, the second takes all of it once 001 has finished it. "stop:" and a
// point: the payment is frozen there while the Z runs, which waits for it.
TEST_P(ZWholePayment, ThePaymentsCashAndItsLaybyPaymentsAreInOneZ)
{
    const QString site = newSite();
    QStringList first;
    if (GetParam().startsWith(QLatin1String("stop:"))) {
        first = zDuringThePayment(site, GetParam().mid(5));
    } else {
        const DriverRun killed = run(site + "/001", LaybyPayment, {"--kill-at", GetParam()});
        ASSERT_TRUE(killed.Killed) << killed.Lines.join('\n').toStdString();
        first = run(site + "/003", DayZKeepingTheSale).Lines;
        const DriverRun restart = run(site + "/001", "TPosClerk.SetClerk|7\n");
        EXPECT_FALSE(restart.Killed);
    }
    EXPECT_TRUE(QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty()) << "payment left pending";
    const DriverRun second = run(site + "/003", DayZ);

    // Every printed Z's cash is its sales' and its layby payments'; together they hold the
    // payment once.
    Currency layby;
    int printed = 0;
    for (const QStringList *z : {static_cast<const QStringList *>(&first), &second.Lines}) {
        const std::map<QString, QString> rows = printedRows(*z);
        if (rows.empty())
            continue;
        ++printed;
        SCOPED_TRACE(z->join('\n').toStdString());
        EXPECT_EQ(amount(rows, "Cash in Drawer").toFixed(2),
                  (amount(rows, "Gross Sales") + amount(rows, "Layby Payments")).toFixed(2));
        layby += amount(rows, "Layby Payments");
    }
    EXPECT_EQ(printed, 1) << first.join('\n').toStdString() << "\n----\n" << second.Lines.join('\n').toStdString();
    EXPECT_EQ(layby.toFixed(2), "50.00");
    EXPECT_TRUE(QDir(site + "/data/PENDING").entryList({"*.bkg"}, QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Points, ZWholePayment,
                         testing::Values(QStringLiteral("lpy.2.begin"), QStringLiteral("lpy.4.done"),
                                         QStringLiteral("lpy.6.begin"), QStringLiteral("stop:lpy.2.begin")),
                         [](const testing::TestParamInfo<QString> &row) {
                             QString name = row.param;
                             return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

// The server stops after the Z's till has started and before the Z asks its number: the Z says so
// in a box and reads, completes and closes nothing; with the server back the next Z runs whole.
TEST_F(ZWholePayment, ZWithoutItsNumberClosesNothing)
{
    const QString site = newSite();
    const QByteArray trsum = readFile(site + "/data/TRSUM100.DBF");
    QProcess z;
    QByteArray pending;
    startSaleDriver(z, site + "/003", server->base(), {"--now", Now});
    ASSERT_TRUE(z.waitForStarted());
    ASSERT_TRUE(awaitSaleDriverLine(z, pending, "= ready")) << pending.constData();
    ASSERT_EQ(saleDriverCommand(z, pending, "TPosClerk.SetClerk|7").last(), "=");
    ASSERT_EQ(server->stop(), 0);
    saleDriverCommand(z, pending, "TStore.SetPrintOutput|1|Screen");
    saleDriverCommand(z, pending, "answer|yes");
    const QStringList refused = saleDriverCommand(z, pending, "TfPrinter.RunReport|1");
    z.closeWriteChannel();
    EXPECT_TRUE(z.waitForFinished(120000));
    const bool back = server->restart();
    ASSERT_TRUE(back);

    EXPECT_EQ(refused.filter("No transaction number from the server").size(), 1) << refused.join('\n').toStdString();
    EXPECT_TRUE(printedRows(refused).empty()) << refused.join('\n').toStdString();
    EXPECT_TRUE(refused.filter("Printing report").isEmpty()) << refused.join('\n').toStdString();
    EXPECT_TRUE(readFile(site + "/data/TRSUM100.DBF") == trsum) << "the summary changed";
    EXPECT_TRUE(QDir(site + "/data").entryList({"ZCLOSE*"}, QDir::Files).isEmpty());

    const DriverRun again = run(site + "/003", DayZ);
    const std::map<QString, QString> rows = printedRows(again.Lines);
    EXPECT_EQ(amount(rows, "Gross Sales").toFixed(2), "6.35") << again.Lines.join('\n').toStdString();
    EXPECT_EQ(amount(rows, "Cash in Drawer").toFixed(2), "6.35") << again.Lines.join('\n').toStdString();
}

} // namespace
