// A day Z run while a till lies dead in the middle of booking a sale: terminal 002 sells, terminal
// 001 is killed inside its sale's booking, terminal 003 runs the Z, 001 starts again (its start-up
// books the rest) and 003 runs the Z again. Every sale is wholly in one printed Z, and each printed
// Z's figures agree with each other.

#include "core/IniFile.h"
#include "core/base/Currency.h"
#include "dbf/DbfTable.h"
#include "schema/Indexes.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestPaths.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Driver = norvik::test::binaryDir() + QStringLiteral("/bin/saledrv");
const QString Now = QStringLiteral("2025-03-04 18:30:00");
const QString Refusal =
    QStringLiteral("Terminal 001 stopped in the middle of a sale: start it, then run the report");

const QByteArray OtherSale = "TPosClerk.SetClerk|7\ncell|1|CODE=2005\nTPosMain.EnterCode\n"
                             "TCheckout.StartSale\nTCheckout.Pay|1\n";
const QByteArray KilledSale = "TPosClerk.SetClerk|7\ncell|1|CODE=2001\nTPosMain.EnterCode\n"
                              "TPosMain.AdvanceRow\ncell|2|CODE=2*2008\nTPosMain.EnterCode\nTCheckout.StartSale\n"
                              "TCheckout.SetAmount|CASH|20.00\nTCheckout.Pay|1\n";
const QByteArray DayZ =
    "TPosClerk.SetClerk|7\nTStore.SetPrintOutput|1|Screen\nanswer|yes\nTfPrinter.RunReport|1\n";

// One printed report: per section, its rows' quantity and value by label.
struct Printed {
    struct Row {
        QString Qty;
        QString Value;
    };
    std::map<QString, std::map<QString, Row>> Sections;
    QString value(const QString &Section, const QString &Label) const
    {
        const auto s = Sections.find(Section);
        if (s == Sections.end())
            return QStringLiteral("(no %1)").arg(Section);
        const auto r = s->second.find(Label);
        return r == s->second.end() ? QStringLiteral("(no %1)").arg(Label) : r->second.Value;
    }
};

// The report a Z run printed through the driver's memo lines; none when it printed none.
std::optional<Printed> printedReport(const QStringList &Lines)
{
    static const QRegularExpression row(QStringLiteral("^(\\S.*?)\\s+(-?\\d+)\\s+(-?\\d+\\.\\d\\d)$"));
    const QString memo = QStringLiteral("event|AddToMemo|");
    std::optional<Printed> p;
    QString section;
    for (const QString &line : Lines) {
        if (!line.startsWith(memo))
            continue;
        const QString text = line.mid(memo.size()).trimmed();
        if (!p)
            p.emplace();
        if (text == u"SALES SUMMARY" || text == u"TRANSACTION SUMMARY" || text == u"SALES BY CLERK" ||
            text == u"DEPARTMENT SALES" || text.startsWith(QLatin1String("Item Sales")))
            section = text.startsWith(QLatin1String("Item Sales")) ? QStringLiteral("ITEMS") : text;
        else if (const auto m = row.match(text); m.hasMatch())
            p->Sections[section][m.captured(1).trimmed()] = {m.captured(2), m.captured(3)};
    }
    return p;
}

class ZWholeSale : public testing::TestWithParam<QString> {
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
                   {{{"PLU_NUM", "2001"}, {"CAPTION", "SOUP"}, {"PRICE1", "3.50"}, {"STOKCODE", "S2001"},
                     {"QTYPERSALE", "1"}, {"DEPT", "5"}, {"GROUP", "2"}},
                    {{"PLU_NUM", "2005"}, {"CAPTION", "PIE"}, {"PRICE1", "6.35"}, {"DEPT", "5"},
                     {"GROUP", "2"}},
                    {{"PLU_NUM", "2008"}, {"CAPTION", "JUICE"}, {"PRICE1", "4.25"}, {"DEPT", "6"},
                     {"GROUP", "3"}}});
        addDbfRows(seed, "STOCK10_.DBF", IndexFileNames(StockIndexes(), "10_", false),
                   {{{"STOKCODE", "S2001"}, {"TOTALSTOCK", "100"}, {"AVGCOST", "1.5"}, {"UNITSRATIO", "1"}}});
        {
            dbf::DbfTable reports;
            reports.open((seed + "/REPORTS.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
            reports.zap();
        }
        addDbfRows(seed, "REPORTS.DBF", {},
                   {{{"RNAME", "Day Z"}, {"RTYPE", "D"}, {"XORZ", "Z"}, {"DPTSALES", "T"}, {"SALES_SUM", "T"},
                     {"TRANS_SUM", "T"}, {"CLERKSALES", "T"}, {"PLUSALES", "T"}}});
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
    // A data folder of the seed with terminals 001, 002 and 003 on it.
    static QString newSite()
    {
        const QString site = root->path() + QStringLiteral("/site%1").arg(++sites);
        EXPECT_TRUE(copyFolder(seed, site + "/data"));
        for (const char *terminal : {"001", "002", "003"}) {
            writeTerminalState(site + "/" + terminal, site + "/data", terminal);
            writeFile(site + "/" + terminal + "/TillexL.INI",
                      QByteArray("[Store]\r\nTermID=") + terminal + "\r\n");
        }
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

    static inline std::unique_ptr<QTemporaryDir> root;
    static inline std::unique_ptr<ServerProcess> server;
    static inline QString seed;
    static inline int sites = 0;
};

// Param: where terminal 001 dies in its sale. Inside the summary's booking the first Z is refused
// naming the terminal; once the booking is whole (the header's step) the first Z takes the sale.
TEST_P(ZWholeSale, ZAfterATillDiedInItsSaleTakesEverySaleWhole)
{
    const QString site = newSite();
    const DriverRun other = run(site + "/002", OtherSale);
    ASSERT_EQ(other.Lines.filter("= Booked").size(), 1) << other.Lines.join('\n').toStdString();
    const DriverRun killed = run(site + "/001", KilledSale, {"--kill-at", GetParam()});
    ASSERT_TRUE(killed.Killed) << killed.Lines.join('\n').toStdString();
    ASSERT_FALSE(QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty())
        << "killed before the sale was journalled";

    const DriverRun first = run(site + "/003", DayZ);
    const DriverRun restart = run(site + "/001", "TPosClerk.SetClerk|7\n");
    EXPECT_FALSE(restart.Killed);
    EXPECT_TRUE(QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty())
        << "sale left pending";
    const DriverRun second = run(site + "/003", DayZ);

    const bool insideBooking = GetParam() != QLatin1String("fin.27.begin");
    EXPECT_EQ(first.Lines.filter(Refusal).size(), insideBooking ? 1 : 0)
        << first.Lines.join('\n').toStdString();
    EXPECT_TRUE(second.Lines.filter(QStringLiteral("stopped in the middle")).isEmpty())
        << second.Lines.join('\n').toStdString();

    // Every printed Z agrees with itself; together they hold both sales, each once.
    Currency gross;
    int customers = 0;
    for (const DriverRun *z : {&first, &second}) {
        const std::optional<Printed> p = printedReport(z->Lines);
        if (!p)
            continue;
        SCOPED_TRACE(z->Lines.join('\n').toStdString());
        const QString g = p->value("SALES SUMMARY", "Gross Sales");
        EXPECT_EQ(p->value("SALES SUMMARY", "Net Sales"), g);
        EXPECT_EQ(p->value("ITEMS", "Grand Total"), g);
        EXPECT_EQ(p->value("DEPARTMENT SALES", "Section Total"), g);
        EXPECT_EQ(p->value("SALES BY CLERK", "Section Total"), g);
        EXPECT_EQ(p->value("TRANSACTION SUMMARY", "Cash Sale"), g);
        gross += Currency::parse(g.toStdString());
        const auto s = p->Sections.find("SALES SUMMARY");
        if (s != p->Sections.end() && s->second.count("Number of Customers"))
            customers += s->second.at("Number of Customers").Qty.toInt();
    }
    EXPECT_EQ(gross.toFixed(2), "18.35");
    EXPECT_EQ(customers, 2);
    // Nothing marks a booking under way any more.
    EXPECT_TRUE(QDir(site + "/data/PENDING").entryList({"*.bkg"}, QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Points, ZWholeSale,
                         testing::Values(QStringLiteral("fin.10.written"), QStringLiteral("fin.12.done"),
                                         QStringLiteral("fin.25.begin"),
                                         QStringLiteral("post:before-index#5"),
                                         QStringLiteral("fin.25.done"), QStringLiteral("fin.27.begin")),
                         [](const testing::TestParamInfo<QString> &row) {
                             QString name = row.param;
                             return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

} // namespace
