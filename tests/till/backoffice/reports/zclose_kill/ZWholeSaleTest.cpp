// A day Z run while a till lies dead in the middle of booking a sale: terminal 002 sells, terminal
// 001 is killed inside its sale's booking, terminal 003 runs the Z, 001 starts again (its start-up
// books the rest) and 003 runs the Z again. Every sale is wholly in one printed Z, and each printed
// Z's figures agree with each other.

#include "core/IniFile.h"
#include "core/base/Currency.h"
#include "dbf/DbfScan.h"
#include "dbf/DbfTable.h"
#include "schema/Indexes.h"
#include "support/SaleDriverRun.h"
#include "support/TestClient.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"
#include "support/till/TillData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace norvik;
using namespace norvik::test;

namespace {

const QString Driver = norvik::test::binaryDir() + QStringLiteral("/bin/saledrv");
const QString Now = QStringLiteral("2025-03-04 18:30:00");
const QString Refusal = QStringLiteral("Terminal 001 stopped in the middle of sale ");
const QString Finishing =
    QStringLiteral("Terminal 001 has a sale not yet booked: it is finished there within a minute");

const QByteArray OtherSale = "TPosClerk.SetClerk|7\ncell|1|CODE=2005\nTPosMain.EnterCode\n"
                             "TCheckout.StartSale\nTCheckout.Pay|1\n";
const QByteArray KilledSale = "TPosClerk.SetClerk|7\ncell|1|CODE=2001\nTPosMain.EnterCode\n"
                              "TPosMain.AdvanceRow\ncell|2|CODE=2*2008\nTPosMain.EnterCode\nTCheckout.StartSale\n"
                              "TCheckout.SetAmount|CASH|20.00\nTCheckout.Pay|1\n";
const QByteArray DayZ =
    "TPosClerk.SetClerk|7\nTStore.SetPrintOutput|1|Screen\nanswer|yes\nTfPrinter.RunReport|1\n";
// The same where the manager closes the day without a sale of a till that stopped in it.
const QByteArray DayZWithout = "TPosClerk.SetClerk|7\nTStore.SetPrintOutput|1|Screen\nanswer|yes\nanswer|yes\n"
                               "TfPrinter.RunReport|1\n";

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

    // Inside the booking the manager keeps the day open (the till comes back).
    const bool insideBooking = GetParam() != QLatin1String("fin.27.begin");
    const DriverRun first = run(site + "/003", insideBooking ? "answer|no\n" + DayZ : DayZ);
    const DriverRun restart = run(site + "/001", "TPosClerk.SetClerk|7\n");
    EXPECT_FALSE(restart.Killed);
    EXPECT_TRUE(QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty())
        << "sale left pending";
    const DriverRun second = run(site + "/003", DayZ);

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

// The sale whose booking of the summary is marked under way in Site's data folder ("001-1001");
// empty when none is.
QString markedSale(const QString &Site)
{
    const QStringList marks = QDir(Site + "/data/PENDING").entryList({"*.bkg"}, QDir::Files);
    return marks.size() == 1 ? marks.front().section(u'.', 0, 0) : QString();
}

// A state folder with its subfolders (the journals), as carried to another machine.
bool copyTree(const QString &From, const QString &To)
{
    if (!copyFolder(From, To))
        return false;
    for (const QString &sub : QDir(From).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!copyTree(From + "/" + sub, To + "/" + sub))
            return false;
    return true;
}

// POSHEAD rows of Site's data folder under Docket.
int headersOf(const QString &Site, const QString &Docket)
{
    dbf::DbfTable head;
    head.open((Site + "/data/POSHEAD.DBF").toStdString(), dbf::DbfTable::OpenMode::Shared);
    dbf::DbfScan scan(head);
    const int number = scan.column("NUMBER");
    int found = 0;
    while (scan.next())
        found += QString::fromLatin1(scan.trimmed(number)) == Docket ? 1 : 0;
    return found;
}

// Every printed Z agrees with itself: Gross Sales is the items' Grand Total. Answers the Gross.
Currency checkPrintedZ(const Printed &P)
{
    const QString g = P.value("SALES SUMMARY", "Gross Sales");
    EXPECT_EQ(P.value("ITEMS", "Grand Total"), g);
    EXPECT_EQ(P.value("DEPARTMENT SALES", "Section Total"), g);
    return Currency::parse(g.toStdString());
}

// Waits until no booking of the summary is marked under way in Folder (the data folder's PENDING),
// woken by the folder's changes; false when marks are still there after the hang guard.
bool marksGone(const QString &Folder)
{
    const auto none = [&] { return QDir(Folder).entryList({"*.bkg"}, QDir::Files).isEmpty(); };
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return false;
    ::inotify_add_watch(fd, QFile::encodeName(Folder).constData(), IN_MOVED_FROM | IN_DELETE | IN_MOVED_TO | IN_CREATE);
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    bool gone = none();
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ::poll(&p, 1, int(std::max<long long>(left.count(), 1)));
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        gone = none();
    }
    ::close(fd);
    return gone;
}

// Terminal 001 dies halfway through its sale's booking (its items and Gross Sales booked, the rest
// not); Param: what becomes of it. Every row ends in a Z that runs, never one refused for good, and
// no sale booked twice.
class DeadTill : public ZWholeSale {};

TEST_P(DeadTill, TheDayClosesAndNoSaleIsBookedTwice)
{
    const QString site = newSite();
    const QString row = GetParam();
    ASSERT_EQ(run(site + "/002", OtherSale).Lines.filter("= Booked").size(), 1);
    const DriverRun killed = run(site + "/001", KilledSale, {"--kill-at", "fin.12.done"});
    ASSERT_TRUE(killed.Killed) << killed.Lines.join('\n').toStdString();
    const QString sale = markedSale(site);
    ASSERT_FALSE(sale.isEmpty());
    const QString docket = sale.section(u'-', 1);
    const QStringList journals = QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    const QString journal = site + "/001/finalise/" + journals.front();

    DriverRun before;  // what the till's restart said, where it restarts
    bool notClosed = true;  // the Z lists the sale as not closed
    if (row == u"replacement") {
        // A new machine started as terminal 001 sells on; the old one never comes back.
        writeTerminalState(site + "/001b", site + "/data", "001");
        writeFile(site + "/001b/TillexL.INI", "[Store]\r\nTermID=001\r\n");
        ASSERT_EQ(run(site + "/001b", OtherSale).Lines.filter("= Booked").size(), 1);
        // Refused, naming the sale; the manager first keeps the day open.
        const DriverRun refused = run(site + "/003", "answer|no\n" + DayZ);
        EXPECT_EQ(refused.Lines.filter("Close the day without sale " + docket + " of terminal 001").size(), 1);
        EXPECT_EQ(refused.Lines.filter(Refusal + docket + ": start that till").size(), 1)
            << refused.Lines.join('\n').toStdString();
        EXPECT_FALSE(printedReport(refused.Lines));
        EXPECT_EQ(markedSale(site), sale);
    } else if (row == u"unreadable" || row == u"cut") {
        QByteArray bytes = readFile(journal);
        if (row == u"unreadable") {
            bytes = "not a journal\n";
        } else {
            // Lost from inside the record that begins the summary's booking.
            const qsizetype at = bytes.indexOf(" begin\t10\n");
            ASSERT_GT(at, 0);
            bytes.truncate(at + 4);
        }
        writeFile(journal, bytes);
        before = run(site + "/001", "TPosClerk.SetClerk|7\n");
        EXPECT_EQ(before.Lines.filter(QStringLiteral("Sale %1 of terminal 001 was half booked").arg(docket)).size(), 1)
            << before.Lines.join('\n').toStdString();
        EXPECT_TRUE(markedSale(site).isEmpty());
    } else {
        // The dead till's state folder carried to a new machine books the rest; then the old one
        // starts with its own copy.
        ASSERT_TRUE(copyTree(site + "/001", site + "/001c"));
        const DriverRun carried = run(site + "/001c", "TPosClerk.SetClerk|7\n");
        EXPECT_TRUE(markedSale(site).isEmpty()) << carried.Lines.join('\n').toStdString();
        before = run(site + "/001", "TPosClerk.SetClerk|7\n");
        EXPECT_EQ(before.Lines.filter(QStringLiteral("Sale %1 of terminal 001 is booked already").arg(docket)).size(), 1)
            << before.Lines.join('\n').toStdString();
        notClosed = false;
    }
    if (row != u"replacement") {
        EXPECT_TRUE(QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
    }

    const DriverRun z = run(site + "/003", row == u"replacement" ? DayZWithout : DayZ);
    SCOPED_TRACE(z.Lines.join('\n').toStdString());
    const std::optional<Printed> p = printedReport(z.Lines);
    ASSERT_TRUE(p) << "the Z was refused";
    checkPrintedZ(*p);
    EXPECT_EQ(z.Lines.filter(QStringLiteral("Sale %1 of terminal 001").arg(docket)).size(), notClosed ? 1 : 0);
    // Booked whole once, or its header never.
    EXPECT_EQ(headersOf(site, docket), notClosed ? 0 : 1);
    EXPECT_EQ(p->value("SALES SUMMARY", "Net Sales"),
              notClosed ? (row == u"replacement" ? "12.70" : "6.35") : "18.35");
    EXPECT_TRUE(markedSale(site).isEmpty());

    // A later start of the old till's folder books nothing of it.
    if (row == u"replacement") {
        const DriverRun late = run(site + "/001", "TPosClerk.SetClerk|7\n");
        EXPECT_EQ(late.Lines.filter(QStringLiteral("Sale %1 of terminal 001 was closed without").arg(docket)).size(), 1)
            << late.Lines.join('\n').toStdString();
        EXPECT_EQ(headersOf(site, docket), 0);
        EXPECT_TRUE(markedSale(site).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DeadTill,
                         testing::Values(QStringLiteral("replacement"), QStringLiteral("unreadable"),
                                         QStringLiteral("cut"), QStringLiteral("carried")),
                         [](const testing::TestParamInfo<QString> &row) { return row.param.toStdString(); });

// A row of the summary held by another program while a running till books its sale: the sale is
// kept pending, the Z meanwhile says the till finishes it, and once the row is free the till's own
// retries book it without any command; the next Z takes it whole.
class HeldRow : public ZWholeSale {};

TEST_P(HeldRow, ARunningTillFinishesItsHalfBookingOnItsOwn)
{
    const QString site = newSite();
    const std::string padded = "   " + GetParam().toStdString();
    addDbfRows(site + "/data", "TRSUM100.DBF", {"TRNUM100.NTX", "TRNAM100.NTX"},
               {{{"CATEG", "2"}, {"NUMBR", padded.c_str()}, {"DESCRIP", GetParam() == u"02" ? "Net Sales" : "Gross Sales"}}});
    dbf::DbfTable trsum;
    trsum.open((site + "/data/TRSUM100.DBF").toStdString(), dbf::DbfTable::OpenMode::Shared);
    std::uint32_t held = 0;
    {
        dbf::DbfScan scan(trsum);
        const int categ = scan.column("CATEG"), numbr = scan.column("NUMBR");
        while (held == 0 && scan.next())
            if (scan.trimmed(categ) == "2" && scan.trimmed(numbr) == GetParam().toStdString())
                held = scan.recNo();
    }
    ASSERT_NE(held, 0u);
    ASSERT_TRUE(trsum.tryLockRecord(held));

    QProcess till;
    startSaleDriver(till, site + "/001", server->base(), {"--now", Now, "--retry-base", "50"});
    QByteArray pending;
    ASSERT_TRUE(awaitSaleDriverLine(till, pending, "= ready"));
    // Paid, and the next sale begun, as the sales screen does once the payment ends.
    QStringList said;
    for (const QString &line :
         QString::fromLatin1(KilledSale + "TCheckout.ResetSale\n").split(u'\n', Qt::SkipEmptyParts))
        said << saleDriverCommand(till, pending, line);
    EXPECT_EQ(said.filter("Could not lock TRSUM100.DBF").size() > 0, true) << said.join('\n').toStdString();
    ASSERT_FALSE(markedSale(site).isEmpty());

    const DriverRun refused = run(site + "/003", DayZ);
    EXPECT_EQ(refused.Lines.filter(Finishing).size(), 1) << refused.Lines.join('\n').toStdString();
    EXPECT_TRUE(refused.Lines.filter("Close the day without").isEmpty());
    EXPECT_FALSE(printedReport(refused.Lines));

    trsum.unlockRecord(held);
    trsum.close();
    EXPECT_TRUE(marksGone(site + "/data/PENDING")) << "the half booking was not finished";

    const DriverRun z = run(site + "/003", DayZ);
    SCOPED_TRACE(z.Lines.join('\n').toStdString());
    const std::optional<Printed> p = printedReport(z.Lines);
    ASSERT_TRUE(p);
    EXPECT_EQ(checkPrintedZ(*p).toFixed(2), "12.00");
    EXPECT_EQ(p->value("SALES SUMMARY", "Net Sales"), "12.00");

    till.closeWriteChannel();
    EXPECT_TRUE(till.waitForFinished(60000));
    EXPECT_TRUE(QDir(site + "/001/finalise").entryList({"*.jnl"}, QDir::Files).isEmpty());
}

// The row held: Net Sales (a booking stopped halfway) and Gross Sales (its first row).
INSTANTIATE_TEST_SUITE_P(Rows, HeldRow, testing::Values(QStringLiteral("02"), QStringLiteral("01")),
                         [](const testing::TestParamInfo<QString> &row) {
                             return row.param == u"02" ? std::string("NetSales") : std::string("GrossSales");
                         });

} // namespace
