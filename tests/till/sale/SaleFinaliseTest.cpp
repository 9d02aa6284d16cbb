// Finalising a paid sale: what it books, what it answers when the docket or a step fails, and the
// journal it leaves.
#include "support/till/SaleBooksFixture.h"

#include "dbf/DbfTestPoints.h"
#include "support/DbfRows.h"
#include "support/TestFiles.h"
#include "support/TestRetry.h"
#include "till/sale/customers/ChargeBookings.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/FinaliseJournal.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/journal/SaleSnapshot.h"
#include "till/sale/journal/SaleValue.h"

#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace norvik;
using namespace data_test;

namespace {

Currency money(const char *text) { return Currency::parse(text); }

// Runs a SaleFinaliser over temporary books with a scripted server, a fixed clock and a recording
// printer. Most tests ring a sale with cashSale, finalise it and count the rows booked. Tests of
// an interrupted sale then call restart and ResumePending, to show that the journal in the state
// folder is enough to finish the booking.
class SaleFinalise : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        // Option 1 off: not in training.
        SetUpBooks(true, "01111111111111011111");
        till.Paths.TermID = "002";
        state.SetTableName("OTC");
        makeFinaliser();
        // The server's answer to the request for a docket number. Tests put an error answer under
        // the same key to leave a sale without a docket, and a good one later to let it through.
        replies.insert("GLOBAL", {bar("NUMBER|501"), bar("STAT|OK|0")});
    }
    // Each finaliser made here uses the same state folder, so a new one finds the journals the
    // last one left. Just the clock and the printer are set: a test that needs the layby or
    // shopper callbacks has to set them again after restart.
    void makeFinaliser()
    {
        finaliser = std::make_unique<SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                    dir.path() + "/state");
        finaliser->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)); };
        // Notes the trimmed docket and the copies, so docket 501 printed twice becomes "501x2".
        // Returning true says that a receipt came out; false is the case of a till without a
        // printer.
        finaliser->Print = [this](const SaleView &, const QString &docket, int copies) {
            printed << docket.trimmed() + "x" + QString::number(copies);
            return true;
        };
    }
    // The till started again: a new finaliser over an empty sale.
    void restart()
    {
        // The old finaliser goes first, so that two never work on one state folder. The SaleState
        // object itself is kept and only the values below are cleared; the sale type and table
        // name, for instance, stay as the test set them.
        finaliser.reset();
        sale.Clear();
        tenders->Reset();
        state.StampDocket(QString());
        state.StampTime(QDateTime());
        // RecordTotals takes the whole set of totals, so the present ones are read first and only
        // Gross is changed.
        SaleState::Totals totals = state.GetTotals();
        totals.Gross = Currency();
        state.RecordTotals(totals);
        state.RecordCardNumber(1, QString());
        makeFinaliser();
    }
    void TearDown() override
    {
        // The finaliser works on the books, sale and tenders of the base fixture, so it has to be
        // gone before the base takes those down.
        finaliser.reset();
        SaleBooksTest::TearDown();
    }

    // A cash sale of two lines, 7.50 paid with 10.00.
    void cashSale()
    {
        // Adds its lines to whatever the sale already holds, so a test that rings it twice in one
        // sale object clears the sale first. 3.00 and 4.50 make the 7.50 total, and the 10.00 in
        // cash leaves 2.50 change.
        for (const auto &[code, total] : {std::pair{"APPLE", "3.00"}, std::pair{"PEAR", "4.50"}}) {
            TISell &l = sale.GetItem(sale.AddLine());
            l.CODE = code;
            l.QTY = money("1");
            l.LINETOT = money(total);
            l.GrossTotal = l.LINETOT;
            l.SetAllPrices(l.LINETOT);
            l.DEPT = 7;
            l.GROUP = 3;
            l.CLERK = "7";
            l.TIME = "0930";
        }
        SaleState::Totals totals = state.GetTotals();
        totals.Gross = money("7.50");
        state.RecordTotals(totals);
        tenders->SetSaleTotal(money("7.50"));
        tenders->SetCash(money("10.00"));
    }

    // Opens and closes the table itself, so it can't be called while the test is still reading
    // through the same table object.
    int rows(TDbfDataSet &t)
    {
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            ++n;
        t.Close();
        return n;
    }
    // The D (or another) column of a sales-summary row; empty when the row is missing.
    QString summary(const QString &categ, const QString &numbr, const QString &column = "DYES")
    {
        // Stays empty when there is no such row, which lets a test tell "not booked" from an
        // amount of 0.00. DYES holds the day's amount and QYES its count, both as text such as
        // "7.50".
        QString value;
        calc->WithTrSum("test", [&] {
            if (calc->LocateTrSum(categ, numbr))
                value = dm->tTrSum.AsString(column);
        });
        return value;
    }

    std::unique_ptr<SaleFinaliser> finaliser;
    QStringList printed;
};

// A stop inside the finalisation, as a crash would leave it (the handler is a plain function).
const char *stopAt = nullptr;
// FinaliseSale catches this and answers Pending, whereas at "fin.filed" it comes out of
// ResumePending as an exception, which the restored-copy test expects.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};
void stopHere(const char *point)
{
    // Clears stopAt before throwing, so a point stops the run once and the resume can pass it. A
    // null stopAt afterwards is also how a test knows that the point was reached.
    if (stopAt && std::strcmp(point, stopAt) == 0) {
        stopAt = nullptr;
        throw Stopped();
    }
}

// A sale stopped anywhere is rebuilt after a restart from its journal alone and booked once: rows
// written before the stop but not journalled are found under the docket.
// A finaliser whose fault points stop at `stopAt`.
class SaleFinaliseStops : public SaleFinalise {
protected:
    void SetUp() override
    {
        SaleFinalise::SetUp();
        dbf::setTestPointHandler(stopHere);
    }
    void TearDown() override
    {
        // The handler is one function for the whole process, so it is taken out before the base
        // cleans up. Clearing stopAt keeps a stop that was not reached from firing in the next
        // test.
        dbf::setTestPointHandler(nullptr);
        stopAt = nullptr;
        SaleFinalise::TearDown();
    }
};

// The parameter is the name of the point at which the sale is stopped.
class SaleFinaliseStopped : public SaleFinaliseStops, public testing::WithParamInterface<const char *> {};

TEST_P(SaleFinaliseStopped, RestartedTillBooksItFromTheJournalOnce)
{
    cashSale();
    // Replaces the 10.00 in cash, so that 2.50 in cash and 5.00 on card pay the 7.50 exactly. The
    // resume then has two tender rows to bring back from the journal.
    tenders->SetCash(money("2.50"));
    tenders->SetAmount(*TenderCatalogue::ByCard(1), money("5.00"));
    state.RecordCardNumber(1, "4111222233334444");
    stopAt = GetParam();
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    ASSERT_EQ(stopAt, nullptr) << "the stop was reached";
    const QString journal = test::readFile(finaliser->Journal().PathOf(1));
    // The journal lies on disk, so it may hold just the masked number. "41112222" is the start of
    // the number recorded above and shows that the full one was not written.
    EXPECT_FALSE(journal.contains("41112222")) << "card numbers only by their last four digits";
    EXPECT_TRUE(journal.contains("4444"));

    // Clears the sale, the tenders and the card number, so what is booked from here on can't come
    // from memory.
    restart();
    const QStringList report = finaliser->ResumePending();
    EXPECT_TRUE(report.isEmpty()) << report.join("; ").toStdString();
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    EXPECT_EQ(sale.LineCount(), 0) << "the sale on screen stays as it was";
    // A stop before the receipt lets the resume print it, and a stop after it must not print
    // another. Both runs together give at most one.
    EXPECT_LE(printed.size(), 1) << "no second receipt";
    EXPECT_EQ(rows(dm->tPosHead), 1);
    EXPECT_EQ(rows(dm->tPosLine), 2);
    // A step booked both before the stop and on the resume would show here as a doubled amount,
    // such as 15.00 in place of 7.50.
    EXPECT_EQ(summary("2", "01"), "7.50");
    EXPECT_EQ(summary("2", "02"), "7.50");
    EXPECT_EQ(summary("2", "04"), "2.50");
    EXPECT_EQ(summary("2", "06"), "5.00");
    EXPECT_EQ(summary("5", "7"), "7.50");
    EXPECT_EQ(summary("4", "10"), "7.50");
    dm->tPosHead.Open();
    dm->tPosHead.First();
    EXPECT_EQ(dm->tPosHead.AsString("NUMBER").trimmed(), "501");
    // The card number was cleared by restart, so the masked form in the sale's head row was taken
    // from the journal.
    EXPECT_EQ(dm->tPosHead.AsString("CCARD1_NUM"), "************4444");
    dm->tPosHead.Close();
}

// The "begin" points stop a step before its work. The "written" points stop after the rows are in
// the table but before the journal notes them, so the resume has to recognise the rows itself. The
// last one stops once step 27 is done.
INSTANTIATE_TEST_SUITE_P(Points, SaleFinaliseStopped,
                         testing::Values("fin.6.begin", "fin.10.written", "fin.18.begin", "fin.27.written",
                                         "fin.27.done"));

// A layby stopped right after its layby row was written, before the journal knew: the resume finds
// the row under the docket and never writes a second one.
TEST_F(SaleFinaliseStops, LaybyRowWrittenBeforeTheStopIsNotWrittenAgain)
{
    cashSale();
    state.SetSaleType("LBY");
    tenders->SetCash(money("2.00"));
    tenders->SetPaymentAmount(money("2.00"));
    norvik::TPosDebtors debtors(*dm);
    const norvik::TShopperCard card{};
    norvik::TChargeBookings bookings(*calc, debtors, card);
    // The layby booking is a callback that the finaliser doesn't set up itself, so the test joins
    // it to the real bookings.
    finaliser->ProcessLaybySale = [&bookings] { bookings.ProcessLaybySale(); };
    stopAt = "fin.22.written";
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    ASSERT_EQ(stopAt, nullptr) << "the stop was reached";
    // The row is already in the table at the stop. This makes the count of 1 after the resume mean
    // that none was added.
    ASSERT_EQ(rows(dm->tLaybyHead), 1);

    restart();
    // restart made a new finaliser without the callback. It has to be set before ResumePending,
    // which carries the layby step on.
    finaliser->ProcessLaybySale = [&bookings] { bookings.ProcessLaybySale(); };
    const QStringList report = finaliser->ResumePending();
    EXPECT_TRUE(report.isEmpty()) << report.join("; ").toStdString();
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    EXPECT_EQ(rows(dm->tLaybyHead), 1);
    EXPECT_EQ(rows(dm->tPosHead), 1);
}

// POSHEAD held whole by another program (a Z's purge, the server's work) when the sale meets it:
// waited for as a locked row is; freed during the wait the sale is booked, held throughout it is
// kept pending with a message that names the table, never the data folder, and booked once later.
class SaleFinaliseHeldTable : public SaleFinalise, public testing::WithParamInterface<bool> {};

TEST_P(SaleFinaliseHeldTable, IsWaitedForThenPendingWithAPlainMessage)
{
    const bool freedInTheWait = GetParam();
    cashSale();
    // Opening the table exclusively keeps the finaliser from opening it until the holder is
    // released.
    auto holder = std::make_unique<dbf::DbfTable>();
    holder->open((data + "/POSHEAD.DBF").toStdString(), dbf::DbfTable::OpenMode::Exclusive);
    test::RetryWaits waits;
    // Lets go of the table during the third wait, so a later try finds it free and the sale is
    // booked within the same call.
    if (freedInTheWait)
        waits.onWait(3, [&] { holder.reset(); });
    const SaleFinaliser::Result r = finaliser->FinaliseSale(1);
    // Has to be released before the rows are counted, as rows opens the same table. When it was
    // freed during the wait this does nothing.
    holder.reset();
    if (freedInTheWait) {
        EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    } else {
        ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Pending);
        EXPECT_EQ(r.Reason.toStdString(),
                  "The table POSHEAD.DBF is in use by another program: try again when it is free");
        // Ten tries have nine waits between them.
        EXPECT_EQ(waits.waits().size(), 9u) << "ten tries, as a locked row gets";
        EXPECT_EQ(rows(dm->tPosHead), 0);
        restart();
        // The table is free now, so the new finaliser books the kept sale from its journal and has
        // nothing to report.
        EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    }
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    EXPECT_EQ(rows(dm->tPosHead), 1);
    // Holds for both cases: the summary amounts are booked once, however often the sale had to try
    // for the head table.
    EXPECT_EQ(summary("2", "02"), "7.50");
}

INSTANTIATE_TEST_SUITE_P(Holder, SaleFinaliseHeldTable, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &row) {
                             return std::string(row.param ? "FreedInTheWait" : "HeldThroughout");
                         });

// A refund books the same Net Sales whichever way it was rung: refund mode on at the finalisation
// (toggled before the Total), or a negative total the payment took as a refund and left refund
// mode for; a sale counts 1.
struct RefundCase {
    // Total and Qty are also the amounts expected in the Net Sales row, so a refund of -3.00 has
    // to count -1 there.
    const char *Name;
    bool RefundMode;
    const char *Total;
    const char *Qty;
};

class SaleFinaliseRefund : public SaleFinalise, public testing::WithParamInterface<RefundCase> {};

TEST_P(SaleFinaliseRefund, NetSalesCountsTheRefundOnce)
{
    const RefundCase &c = GetParam();
    TISell &l = sale.GetItem(sale.AddLine());
    l.CODE = "APPLE";
    // The line's quantity takes the sign of the total while its price stays positive, as on a real
    // refund line: -1 at 3.00 is -3.00.
    l.QTY = money(c.Total) < Currency() ? money("-1") : money("1");
    l.LINETOT = money(c.Total);
    l.GrossTotal = l.LINETOT;
    l.SetAllPrices(money("3.00"));
    l.CLERK = "7";
    l.TIME = "0930";
    // Only the first case finalises in refund mode. The second has the same negative total with
    // the mode off and must book the same figures, so a sign turned once for the mode and once for
    // the total would show.
    if (c.RefundMode)
        state.ToggleRefund();
    SaleState::Totals totals = state.GetTotals();
    totals.Gross = money(c.Total);
    state.RecordTotals(totals);
    tenders->SetSaleTotal(money(c.Total));
    tenders->SetCash(money(c.Total));
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Booked);
    EXPECT_EQ(summary("2", "02"), c.Total);
    // Compared as amounts, because the column reads "-1.00" where the case says "-1".
    EXPECT_EQ(Currency::parse(summary("2", "02", "QYES").trimmed().toStdString()), money(c.Qty));
}

INSTANTIATE_TEST_SUITE_P(Ways, SaleFinaliseRefund,
                         testing::Values(RefundCase{"ToggledBeforeTheTotal", true, "-3.00", "-1"},
                                         RefundCase{"ThroughThePayment", false, "-3.00", "-1"},
                                         RefundCase{"Sale", false, "3.00", "1"}),
                         [](const testing::TestParamInfo<RefundCase> &row) {
                             return std::string(row.param.Name);
                         });

// A hold's bytes: one sale snapshot of store 100, then junk.
QByteArray heldWithJunk(const QByteArray &junk)
{
    // Builds one properly encoded snapshot record and puts the junk behind it. The damage then
    // lies after a record that can be read, which a reader that stops at the first good record
    // would miss.
    QByteArray bytes;
    SaleSnapshot::Fields f;
    f.insert(QStringLiteral("journal"), QStringLiteral("1f2e"));
    f.insert(QStringLiteral("store"), QStringLiteral("100"));
    FinaliseJournal::EncodeNamedInto(bytes, QLatin1String(FinaliseJournal::SnapshotKind), f);
    return bytes + junk;
}

// The pair holds the name of the case and the exact bytes of the held file.
class DamagedHold : public SaleFinalise, public testing::WithParamInterface<std::pair<const char *, QByteArray>> {};

// A part-paid sale kept when the till stopped whose file is damaged (no snapshot, or junk after its
// record): told, set aside whole in "bad" (a later hold never writes over it), and the sale on
// screen stays empty.
TEST_P(DamagedHold, IsSetAsideAndReported)
{
    const QString folder = finaliser->Journal().Folder();
    const QByteArray damaged = GetParam().second;
    test::writeFile(folder + "/held.sale", damaged);
    const QStringList said = finaliser->RestoreHeld();
    // One message for one damaged file, and it names the folder where the clerk's support can find
    // it.
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().startsWith("A sale part paid before the till stopped could not be read and was "
                                        "set aside in the folder \"bad\""))
        << said.front().toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/held.sale"));
    // The bytes are moved unchanged, so whatever can still be read in the file is not lost.
    EXPECT_EQ(test::readFile(folder + "/bad/held.sale"), damaged);
    EXPECT_EQ(sale.LineCount(), 0);
    // The file has left its place, so a second call finds nothing and does not repeat the message.
    EXPECT_TRUE(finaliser->RestoreHeld().isEmpty());
}

// Covers a file without a record, 1 MiB of junk that ends with a line feed, 4096 zero bytes that
// don't, and a second good record. The last is refused too, because a hold is exactly one
// snapshot.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedHold,
    testing::Values(std::pair<const char *, QByteArray>{"NotAKeptSale", "not a kept sale\n"},
                    std::pair<const char *, QByteArray>{"JunkLinesAfterTheRecord", heldWithJunk(QByteArray(1 << 20, 'j') + "\n")},
                    std::pair<const char *, QByteArray>{"JunkNotEndedAfterTheRecord", heldWithJunk(QByteArray(4096, '\0'))},
                    std::pair<const char *, QByteArray>{"SecondRecord", heldWithJunk(heldWithJunk({}))}),
    [](const testing::TestParamInfo<std::pair<const char *, QByteArray>> &row) { return std::string(row.param.first); });

// A hold of another sale never opened again here (another store's, say) is not written over by
// the next part payment's hold: it goes to "bad" whole.
TEST_F(SaleFinalise, HeldSaleOfAnotherSaleIsSetAsideNotReplaced)
{
    const QString folder = finaliser->Journal().Folder();
    const QByteArray earlier = "an earlier sale's hold\n";
    test::writeFile(folder + "/held.sale", earlier);
    cashSale();
    // Keeping this sale needs the name held.sale, which another sale's hold already has. The older
    // file is moved to "bad" before the new one is written.
    ASSERT_TRUE(finaliser->HoldPartPaid());
    EXPECT_EQ(test::readFile(folder + "/bad/held.sale"), earlier);
    EXPECT_NE(test::readFile(folder + "/held.sale"), earlier);
    // The sale's own hold again: written over in place.
    ASSERT_TRUE(finaliser->HoldPartPaid());
    // A second file set aside would have been given this name. Its absence shows that a sale's own
    // hold is replaced without being treated as someone else's.
    EXPECT_FALSE(QFile::exists(folder + "/bad/held.sale.1"));
}

// A sale journalled at another store's till is left pending, never booked into this store.
TEST_F(SaleFinalise, PendingSaleOfAnotherStoreIsNotBookedHere)
{
    cashSale();
    // Without a docket nothing is booked, which leaves a whole journal that still has its steps
    // ahead of it.
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    const QString path = finaliser->Journal().PathOf(1);
    auto records = FinaliseJournal::Read(path).Records;
    ASSERT_TRUE(records.front().Fields.contains("store=100"));
    // The pattern is tied to both ends, so only the field that is exactly "store=100" changes. The
    // records are then encoded anew, which keeps the journal readable and leaves the store as the
    // one reason to refuse it.
    records.front().Fields.replaceInStrings(QRegularExpression("^store=100$"), "store=200");
    QByteArray bytes;
    for (const auto &r : records)
        bytes += FinaliseJournal::Encode(r);
    restart();
    // Written after restart, when the finaliser that had the journal in use is gone.
    test::writeFile(path, bytes);
    replies.insert("GLOBAL", {bar("NUMBER|502"), bar("STAT|OK|0")});
    const QStringList report = finaliser->ResumePending();
    ASSERT_EQ(report.size(), 1);
    EXPECT_TRUE(report.front().contains("store 200")) << report.front().toStdString();
    // The sale stays pending under its number, so it is not lost to the store it belongs to.
    EXPECT_EQ(finaliser->Journal().Pending(), QList<int>{1});
    EXPECT_EQ(rows(dm->tPosHead), 0);
    EXPECT_EQ(summary("2", "02"), "");
}

// Other pending sales are booked before the sale on screen, which stays what it was.
TEST_F(SaleFinalise, PendingSaleIsResumedBeforeTheNextSaleWhichIsKept)
{
    cashSale();
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    restart();
    replies.insert("GLOBAL", {bar("NUMBER|601"), bar("STAT|OK|0")});
    cashSale();
    // The two sales are otherwise alike. The changed first line shows which sale's lines were
    // written first and that the sale on screen kept its own.
    sale.GetItem(1).CODE = "PLUM";
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    // The pending sale keeps journal 1, so the sale on screen is given 2. The result describes the
    // sale on screen, not the one booked ahead of it.
    EXPECT_EQ(r.Journal, 2);
    EXPECT_EQ(rows(dm->tPosHead), 2);
    // Both sales are in the row: 7.50 and 7.50.
    EXPECT_EQ(summary("2", "02"), "15.00");
    dm->tPosLine.Open();
    QStringList codes;
    for (dm->tPosLine.First(); !dm->tPosLine.Eof(); dm->tPosLine.Next())
        codes << dm->tPosLine.AsString("CODE");
    dm->tPosLine.Close();
    EXPECT_EQ(codes, (QStringList{"APPLE", "PEAR", "PLUM", "PEAR"}));
}

// A pending sale resumed while the clerk rings another: it is booked and its receipt printed from
// its journal alone, and the sale on screen stays exactly as it was all the while.
TEST_F(SaleFinalise, PendingSaleIsBookedApartFromTheSaleOnScreen)
{
    cashSale();
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    restart();
    // The clerk's next sale: a line, a card tender, its values.
    TISell &l = sale.GetItem(sale.AddLine());
    l.CODE = "PLUM";
    l.QTY = money("3");
    l.LINETOT = money("4.20");
    SaleState::Totals totals = state.GetTotals();
    totals.Gross = money("4.20");
    state.RecordTotals(totals);
    state.SetTableName("T12");
    state.RecordCardNumber(1, "4111222233334444");
    tenders->SetSaleTotal(money("4.20"));
    tenders->SetAmount(*TenderCatalogue::ByCard(1), money("4.20"));
    // Takes everything a snapshot holds about the sale on screen, so one comparison covers lines,
    // tenders and state together.
    const auto screen = [this] { return SaleSnapshot::Capture(state, till.Paths, *clerk, *tenders, sale, false); };
    const SaleSnapshot::Fields before = screen();
    QStringList receiptLines;
    // Checks the screen while the receipt is printed, not just afterwards. A finaliser that
    // borrowed the live sale and put it back later would pass the last comparison but fail here.
    finaliser->Print = [&](const SaleView &Sale, const QString &docket, int) {
        EXPECT_EQ(screen(), before) << "the sale on screen while the pending one prints";
        printed << docket.trimmed();
        // Lines are counted from 1. They come from the SaleView passed in, which has to hold the
        // pending sale's lines and not the PLUM on screen.
        for (int i = 1; i <= Sale.Sell.LineCount(); ++i)
            receiptLines << Sale.Sell.GetItem(i).CODE;
        receiptLines << QString::fromStdString(Sale.Money.CashAmount().toFixed(2));
        return true;
    };
    replies.insert("GLOBAL", {bar("NUMBER|502"), bar("STAT|OK|0")});
    const QStringList report = finaliser->ResumePending();
    EXPECT_TRUE(report.isEmpty()) << report.join("; ").toStdString();
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    EXPECT_EQ(printed, QStringList{"502"});
    // The cash is the 10.00 handed over, not the 7.50 total, so the tenders too were brought back
    // from the journal.
    EXPECT_EQ(receiptLines, (QStringList{"APPLE", "PEAR", "10.00"}));
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(rows(dm->tPosHead), 1);
    EXPECT_EQ(summary("2", "02"), "7.50");
    dm->tPosHead.Open();
    dm->tPosHead.First();
    EXPECT_EQ(dm->tPosHead.AsString("NUMBER").trimmed(), "502");
    dm->tPosHead.Close();
}

// The journal's snapshot puts every value of the sale state back through its operations.
TEST_F(SaleFinalise, SnapshotBringsTheWholeSaleStateBack)
{
    cashSale();
    // Nearly every value below is set to something other than a new SaleState would have, so one
    // left out of the snapshot shows up as a difference.
    state.SetTableName("T12");
    state.SetOrderNo("77");
    state.SetSaleType("CHG");
    state.SetCovers(3);
    state.ApplySaleDiscount(2);
    state.MarkVIP(true);
    state.EnterRefundMode();
    state.ApplySurchargeOn(true);
    state.SetSurchargePercent(money("2.5"));
    state.SetOrderRef("INV9");
    state.SetCustomerOrderNo("PO-1");
    state.RecordCheque({"000123", "J Smith", "BNZ", "Queen St"});
    state.RecordCardNumber(6, "4111111111111111");
    state.RecordRoomGuest("101", "Ann Lee");
    state.StampDocket("      55");
    state.StampTime(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    state.SetTareWeight(money("0.25"));
    state.SetHeaderUserText("Job 12");
    // The last amount, 0.40, is the surcharge, which is read back by name at the end of the test.
    state.RecordTotals({money("2"), money("7.50"), money("0.98"), money("6.52"), money("0.10"), money("7.00"),
                        money("0.40")});
    state.AddToDiscountTotal(money("1.00"));
    const SaleSnapshot::Fields before = SaleSnapshot::Capture(state, till.Paths, *clerk, *tenders, sale, false);

    // Restores into a new SaleState, so no value can be right just because it was there before.
    SaleState back;
    SaleSnapshot::Restore(before, back, till.Paths, *clerk, *tenders, sale);
    EXPECT_EQ(SaleSnapshot::Capture(back, till.Paths, *clerk, *tenders, sale, false), before);
    // These read the state directly. A value missing from both snapshots would still compare equal
    // above, so the comparison alone would not notice it.
    EXPECT_TRUE(back.InRefundMode());
    EXPECT_TRUE(back.IsVIPSale());
    EXPECT_EQ(back.GetRoomNo(), "101");
    EXPECT_EQ(back.GetGuestName(), "Ann Lee");
    EXPECT_EQ(back.GetCheque().Branch, "Queen St");
    EXPECT_EQ(back.GetCardNumber(6), "4111111111111111");
    EXPECT_EQ(back.GetTotals().Surcharge, money("0.40"));
    EXPECT_EQ(back.GetDiscountTotal(), money("1.00"));
}

TEST_F(SaleFinalise, CashSaleIsBookedOnceAndItsJournalFinished)
{
    cashSale();
    const auto r = finaliser->FinaliseSale(2);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    // The docket is kept with leading blanks, which is why the other checks trim it.
    EXPECT_EQ(state.GetDocketNo(), "      501");
    EXPECT_EQ(printed, QStringList{"501x2"});
    EXPECT_EQ(rows(dm->tPosHead), 1);
    EXPECT_EQ(rows(dm->tPosLine), 2);
    EXPECT_EQ(summary("2", "02"), "7.50");
    EXPECT_EQ(summary("2", "29"), "7.50");
    // The cash row gets 7.50, the 10.00 handed over less 2.50 change.
    EXPECT_EQ(summary("2", "04"), "7.50");
    EXPECT_EQ(summary("5", "7"), "7.50");
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    // A finished journal is moved to "done" under its own number. It stays readable there, with
    // its values and the steps it completed.
    const auto done = FinaliseJournal::Read(finaliser->Journal().Folder() + "/done/1.jnl");
    EXPECT_FALSE(done.Unreadable);
    EXPECT_TRUE(done.Problems.isEmpty());
    EXPECT_EQ(FinaliseJournal::Values(done.Records).value("docket"), "      501");
    for (const char *step : {"3", "6", "10", "25", "27"})
        EXPECT_TRUE(FinaliseJournal::StepDone(done.Records, step)) << step;
}

// Each clerk's row gets the lines that clerk rang, also when another clerk's line comes between.
TEST_F(SaleFinalise, ClerkRowsGetTheirOwnLines)
{
    // Clerk 7 rings three lines, 3.00, 4.50 and 1.00, which make 8.50 with a count of 3; clerk 9
    // rings one of 2.00. The last line returns to clerk 7 after clerk 9, so closing a clerk's sum
    // at the first change of clerk would lose 1.00.
    for (const auto &[lineClerk, total] : {std::pair{"7", "3.00"}, {"7", "4.50"}, {"9", "2.00"}, {"7", "1.00"}}) {
        TISell &l = sale.GetItem(sale.AddLine());
        l.CODE = "APPLE";
        l.QTY = money("1");
        l.LINETOT = money(total);
        l.GrossTotal = l.LINETOT;
        l.SetAllPrices(l.LINETOT);
        l.DEPT = 7;
        l.GROUP = 3;
        l.CLERK = lineClerk;
        l.TIME = "0930";
    }
    SaleState::Totals totals = state.GetTotals();
    totals.Gross = money("10.50");
    state.RecordTotals(totals);
    tenders->SetSaleTotal(money("10.50"));
    tenders->SetCash(money("20.00"));
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(summary("5", "7"), "8.50");
    EXPECT_EQ(summary("5", "7", "QYES"), "3.00");
    EXPECT_EQ(summary("5", "9"), "2.00");
    EXPECT_EQ(summary("5", "9", "QYES"), "1.00");
}

TEST_F(SaleFinalise, NoDocketKeepsTheSalePendingAndBooksNothing)
{
    cashSale();
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    // The question comes up after each failed request, so one yes and one no make the two
    // questions expected below.
    answers = {true, false}; // try again once, then give up
    const auto r = finaliser->FinaliseSale(1);
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Pending);
    const QString question =
        "Sale Not Finalised: No transaction number from the server. The sale is kept and will "
        "be booked when the server answers. Try again now?";
    EXPECT_EQ(asked, (QStringList{question, question}));
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(rows(dm->tPosHead), 0);
    // Giving up keeps the journal, so the sale can still be booked when the server answers.
    EXPECT_EQ(finaliser->Journal().Pending(), QList<int>{1});
}

TEST_F(SaleFinalise, TrainingClerkBooksOnlyTrainingSales)
{
    // The first option is the training right. The assertion after it makes sure that the clerk
    // really has it, as the rest of the test would otherwise check an ordinary sale.
    ini->SetClerkOptions("100    7", "11111111111111011111");
    clerk->SetClerk("7");
    ASSERT_TRUE(clerk->Has(TClerkRight::Training));
    cashSale();
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_TRUE(boxes.contains("Training Mode: Draw just opened."));
    EXPECT_EQ(printed.size(), 1);
    // The training row takes the 7.50 and the ordinary Net Sales row is not even created. The
    // receipt is printed all the same.
    EXPECT_EQ(summary("2", "99"), "7.50");
    EXPECT_EQ(summary("2", "02"), "");
    EXPECT_EQ(rows(dm->tPosHead), 0);
    EXPECT_EQ(rows(dm->tPosLine), 0);
}

TEST_F(SaleFinalise, ReceiptWithoutPrinterOrWithAFailingOneStillBooks)
{
    // A printer callback can say no by returning false or fail by throwing. Both leave the sale
    // booked, but only the exception's text is shown to the clerk.
    const struct {
        const char *name;
        std::function<bool(const SaleView &, const QString &, int)> print;
        bool message;
    } cases[] = {
        {"no printer", [](const SaleView &, const QString &, int) { return false; }, false},
        {"printer fails",
         [](const SaleView &, const QString &, int) -> bool { throw std::runtime_error("paper out"); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one fixture and cashSale adds lines, so the second would otherwise be
        // a sale of four.
        sale.Clear();
        cashSale();
        boxes.clear();
        finaliser->Print = c.print;
        const auto r = finaliser->FinaliseSale(1);
        ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
        EXPECT_EQ(!boxes.filter("paper out").isEmpty(), c.message);
        const auto done = FinaliseJournal::Read(finaliser->Journal().Folder() + "/done/" +
                                                QString::number(r.Journal) + ".jnl");
        // Both cases leave this mark in the finished journal, whereas the clerk sees a message in
        // just one of them.
        EXPECT_EQ(FinaliseJournal::Values(done.Records).value("reprint"), "1");
    }
}

// A disk that is full when the snapshot is written (a file-size limit stands in for it) or a state
// folder that cannot hold the journal: Failed, nothing printed or booked, nothing kept.
TEST_F(SaleFinalise, SnapshotThatCannotBeStoredIsAFailureWithNothingBooked)
{
    const struct {
        const char *name;
        bool diskFull;
    } cases[] = {{"no journal folder", false}, {"disk full", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sale.Clear();
        cashSale();
        const QString folder = dir.path() + "/state/finalise";
        // Clears what the case before left, which may be a folder or the plain file put in its
        // place; each of the two calls deals with one kind.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        if (!c.diskFull)
            test::writeFile(folder); // a file where the folder belongs
        rlimit was{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        // Writing past the size limit raises SIGXFSZ, which would end the test program. With the
        // signal ignored the write fails with an error instead, as it would on a full disk.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.diskFull) {
            rlimit full = was;
            // Lowers only the soft limit. The hard limit stays as it was, so the old value can be
            // set again after the call.
            full.rlim_cur = 512;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
        }
        const auto r = finaliser->FinaliseSale(1);
        // The limit holds for the whole process, so it is lifted straight after the call, before
        // the checks open tables or anything else is written.
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
        // Failed differs from Pending: no journal was stored, so there is nothing to resume and
        // the reason has to reach the clerk now.
        EXPECT_FALSE(r.Reason.isEmpty());
        EXPECT_TRUE(printed.isEmpty());
        EXPECT_EQ(rows(dm->tPosHead), 0);
        EXPECT_EQ(rows(dm->tPosLine), 0);
        if (c.diskFull) {
            EXPECT_TRUE(finaliser->Journal().Pending().isEmpty()) << "nothing kept";
        }
    }
}

// The shopper update around a stop: one that never left is sent on resume; one sent and not
// answered is reported, never sent twice.
TEST_F(SaleFinaliseStops, ShopperUpdateIsSentAgainOnlyWhenItNeverLeft)
{
    const struct {
        const char *name;
        const char *stop;   // a stop before the update
        bool lostInFlight;  // the till died while the server had the update
        int sentAfterRestart;
    } cases[] = {{"stopped before sending", "fin.5.begin", false, 1},
                 {"stopped while sent", nullptr, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the callbacks and the sale of the one before.
        restart();
        int sends = 0;
        // Not a std::exception, so it passes right out of FinaliseSale, as if the till had died
        // there. Stopped, which is one, is turned into Pending.
        struct Died {};
        finaliser->Shopper = [] { return SaleFinaliser::ShopperInfo{"S100", {}, 0, {}, {}}; };
        finaliser->UpdateShopper = [&](Currency) {
            ++sends;
            if (c.lostInFlight)
                throw Died{};
        };
        cashSale();
        // Null in the second case: no test point stops the sale, and the update itself breaks off
        // after it was counted as sent.
        stopAt = c.stop;
        if (c.lostInFlight)
            EXPECT_THROW(finaliser->FinaliseSale(1), Died);
        else
            EXPECT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
        EXPECT_EQ(sends, c.lostInFlight ? 1 : 0);

        restart();
        sends = 0;
        // Only the sending is set again. The Shopper callback is not, so an update sent on the
        // resume works from what the journal kept.
        finaliser->UpdateShopper = [&](Currency) { ++sends; };
        const QStringList report = finaliser->ResumePending();
        EXPECT_EQ(sends, c.sentAfterRestart);
        // An update that was begun but has no answer may have reached the server. Sending it again
        // could count the sale twice for the shopper, so it is reported and the rest of the sale
        // is finished.
        EXPECT_EQ(report.filter("not answered").size(), c.lostInFlight ? 1 : 0)
            << report.join("; ").toStdString();
        EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    }
}

// A step that fails midway leaves the sale pending; finalising it again books what is missing once.
TEST_F(SaleFinalise, RowLockedElsewhereIsPendingThenBookedOnceAfterRelease)
{
    cashSale();
    std::uint32_t clerkRow = 0;
    // Finds the record number of clerk 7's summary row, which has to exist before the sale. The
    // assertion leaves just the lambda, so a missing row would keep clerkRow at 0.
    calc->WithTrSum("test", [&] {
        ASSERT_TRUE(calc->LocateTrSum("5", "7"));
        clerkRow = dm->tTrSum.Table().table().recNo();
    });
    {
        Peer peer;
        // Another process holds that one row, so the steps before the clerk's row succeed and the
        // sale breaks off in the middle. The closing brace ends the peer and frees the row.
        ASSERT_TRUE(peer.start({"lock", data + "/TRSUM100.DBF", QString::number(clerkRow)}));
        test::RetryWaits waits;
        const auto r = finaliser->FinaliseSale(1);
        ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Pending);
        EXPECT_TRUE(r.Reason.contains("Could not lock")) << r.Reason.toStdString();
        EXPECT_EQ(boxes.filter("Sale Not Finalised").size(), 1);
        // The head row comes after the clerk's row in the order of the steps, so it is not there
        // yet.
        EXPECT_EQ(rows(dm->tPosHead), 0);
    }
    // The sale is still on screen, and finalising it again carries on with journal 1 rather than
    // starting a second one. The steps already noted, the receipt among them, are passed over.
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(r.Journal, 1);
    EXPECT_EQ(printed.size(), 1) << "no second receipt";
    EXPECT_EQ(rows(dm->tPosHead), 1);
    EXPECT_EQ(rows(dm->tPosLine), 2);
    EXPECT_EQ(summary("2", "02"), "7.50");
    EXPECT_EQ(summary("2", "04"), "7.50");
    EXPECT_EQ(summary("5", "7"), "7.50");
    // The time row was written in the step that failed: judged written, not booked again.
    EXPECT_EQ(summary("4", "10"), "7.50");
    EXPECT_EQ(state.GetDocketNo(), "      501");
}

TEST_F(SaleFinalise, PendingForTheDocketIsBookedOnceWhenTheServerAnswers)
{
    cashSale();
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    // Takes the place of the error answer, so the second call gets its docket.
    replies.insert("GLOBAL", {bar("NUMBER|502"), bar("STAT|OK|0")});
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    // Still the first journal: the sale did not become a second pending one when it was finalised
    // again.
    EXPECT_EQ(r.Journal, 1);
    EXPECT_EQ(state.GetDocketNo(), "      502");
    EXPECT_EQ(rows(dm->tPosHead), 1);
    EXPECT_EQ(summary("2", "02"), "7.50");
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

TEST_F(SaleFinalise, UnreadableJournalIsSetAsideAndReportedOthersStayPending)
{
    cashSale();
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    const QString folder = finaliser->Journal().Folder();
    test::writeFile(folder + "/2.jnl", "garbage\n");
    // A last record without a proper end is what a stop in the middle of a write leaves. It must
    // not cost the whole journal, since the records before it are good.
    test::writeFile(folder + "/3.jnl", test::readFile(folder + "/1.jnl") + "00000000 torn");

    test::writeFile(folder + "/4.jnl", test::readFile(folder + "/1.jnl") + "00000000 torn");
    // Leaves 3 and 4 as the only two files with this sale in them.
    QFile::remove(folder + "/1.jnl");

    // 2 cannot be read; 4 (torn) stays; 3 is a copy of 4, the same sale under another number.
    const QStringList report = finaliser->CheckJournals(QDateTime::currentDateTime());
    ASSERT_EQ(report.size(), 2) << report.join('\n').toStdString();
    EXPECT_TRUE(report[0].contains("pending sale 2 could not be read")) << report[0].toStdString();
    EXPECT_TRUE(report[1].contains("pending sale 4 repeats the journal")) << report[1].toStdString();
    // Of the two copies the lower number stays pending and 4 goes to "bad". The torn end itself is
    // not reported to the clerk but only noted in the log.
    EXPECT_EQ(finaliser->Journal().Pending(), (QList<int>{3}));
    EXPECT_TRUE(QFileInfo::exists(folder + "/bad/2.jnl"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/bad/4.jnl"));
    EXPECT_TRUE(logText().contains("torn last record ignored"));
    replies.insert("GLOBAL", {bar("NUMBER|502"), bar("STAT|OK|0")});
    // The new finaliser holds nothing of the sale in memory, so the single row booked next comes
    // from journal 3.
    restart();
    EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    EXPECT_EQ(rows(dm->tPosHead), 1) << "the sale and its copy booked once";
}

// The journal folder as a copied, restored or damaged state folder leaves it.
TEST_F(SaleFinalise, JournalFolderOddsAreSetAsideOrPassedNeverBooked)
{
    const QString folder = finaliser->Journal().Folder();
    QDir().mkpath(folder + "/1.jnl");                                // a folder in the way
    // Opening a pipe for reading can wait for a writer that never comes, so the check has to pass
    // it by without trying to read it.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/2.jnl").constData(), 0600), 0); // and a pipe
    // Names that come close to a journal's but are not a plain number with a lower-case ending.
    // They hold some other file's text and are set aside.
    for (const char *name : {"01.jnl", "5.JNL", "+6.jnl"})
        test::writeFile(folder + "/" + name, test::readFile(folder + "/../Halcyon.cfg"));
    test::writeFile(folder + "/7.jnl.tmp-abc123", "half");
    test::writeFile(folder + "/done", "not a folder");

    const QStringList report = finaliser->CheckJournals(QDateTime::currentDateTime());
    // One message for each of the three odd names. The folder, the pipe and the deleted temporary
    // file are not reported.
    ASSERT_EQ(report.size(), 3) << report.join('\n').toStdString();
    for (const char *name : {"01.jnl", "5.JNL", "+6.jnl"}) {
        EXPECT_TRUE(QFileInfo::exists(folder + "/bad/" + name)) << name;
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "/7.jnl.tmp-abc123"));

    cashSale();
    const auto booked = finaliser->FinaliseSale(1);
    EXPECT_EQ(booked.Answer, SaleFinaliser::Outcome::Booked) << booked.Reason.toStdString();
    // Above every number named: the folder's and the pipe's, and 5 of "5.JNL" set aside.
    EXPECT_EQ(booked.Journal, 6);
    EXPECT_TRUE(QFileInfo(folder + "/done").isDir());
    EXPECT_TRUE(QFileInfo::exists(folder + "/done/6.jnl"));
    // The plain file named "done" is moved out of the way and not deleted, as the folder of that
    // name is needed to file the booked journal.
    EXPECT_TRUE(QFileInfo::exists(folder + "/done.not-a-folder.1"));
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

// A record damaged inside a journal (here the docket's, after the steps began): resuming it could
// book a step twice or under a new docket.
TEST_F(SaleFinalise, JournalWithADamagedRecordIsSetAsideNotResumed)
{
    FinaliseJournal &journal = finaliser->Journal();
    // Names this very store, so the damaged record is the one thing left that can keep the journal
    // from being resumed.
    ASSERT_TRUE(journal.Create(5, FinaliseJournal::Record{"sale", {"store=" + store->GetStoreNumber()}}));
    QByteArray docket = FinaliseJournal::Encode({"value", {"docket", "      777"}});
    // Swaps the first character for a different digit, whatever it was, so the record no longer
    // matches its own check.
    docket[0] = docket[0] == '0' ? '1' : '0';
    // The damaged record stands between two good ones. At the end of the file it could pass for a
    // torn last record, which is ignored; here records follow it, so it has to count as damage.
    ASSERT_TRUE(journal.AppendEncoded(FinaliseJournal::Encode({"value", {"datetime", "2025-03-04T09:30:00"}}) +
                                      docket + FinaliseJournal::Encode({"begin", {"3"}})));
    journal.Close();
    const QStringList report = finaliser->CheckJournals(QDateTime::currentDateTime());
    ASSERT_EQ(report.size(), 1);
    EXPECT_TRUE(report.front().contains("pending sale 5 has damaged records")) << report.front().toStdString();
    EXPECT_TRUE(journal.Pending().isEmpty());
}

// A state folder restored from before a sale was booked brings its pending journal back, under
// its number or another, after the journal was filed as booked (its note in the filed index made,
// or lost to a stop right after the move): set aside at start-up, reported once, never booked.
struct RestoredCopy {
    const char *name;
    int number;      // the copy's number (the original's is 1)
    bool noteLost;   // stopped between filing the original and noting it
};
// GoogleTest finds this by its name and prints the case's name in place of the bytes of the
// struct.
void PrintTo(const RestoredCopy &C, std::ostream *Out)
{
    *Out << C.name;
}

class SaleFinaliseRestored : public SaleFinaliseStops, public testing::WithParamInterface<RestoredCopy> {};

TEST_P(SaleFinaliseRestored, CopyOfABookedJournalIsSetAsideNotBookedAgain)
{
    const RestoredCopy c = GetParam();
    cashSale();
    // Stops after some steps, so the file copied below is a pending journal with work already
    // booked. That is what an older copy of the state folder would bring back.
    stopAt = "fin.10.written";
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Pending);
    const QString folder = finaliser->Journal().Folder();
    const QByteArray copy = test::readFile(folder + "/1.jnl");

    restart();
    if (c.noteLost) {
        // The journal has been moved to "done" by then but its note is not yet in filed.idx. The
        // copy must still be recognised from the filed journal itself.
        stopAt = "fin.filed";
        EXPECT_THROW(finaliser->ResumePending(), Stopped);
    } else {
        EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    }
    ASSERT_TRUE(QFileInfo::exists(folder + "/done/1.jnl"));
    // Makes sure that the case is set up as named: the index lists the journal unless the stop
    // came first.
    EXPECT_EQ(test::readFile(folder + "/done/filed.idx").contains("1.jnl"), !c.noteLost);
    ASSERT_EQ(rows(dm->tPosHead), 1);

    test::writeFile(folder + QStringLiteral("/%1.jnl").arg(c.number), copy);
    restart();
    const QStringList report = finaliser->CheckJournals(QDateTime::currentDateTime());
    ASSERT_EQ(report.size(), 1) << report.join('\n').toStdString();
    // The message gives the number of the copy and the number it was booked under, 7 and 1 for
    // instance.
    EXPECT_TRUE(report.front().contains(QStringLiteral("pending sale %1 repeats the journal ").arg(c.number)))
        << report.front().toStdString();
    EXPECT_TRUE(report.front().contains("of booked sale 1 and was set aside")) << report.front().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/bad/%1.jnl").arg(c.number)));
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    // With the copy set aside nothing is pending, so the resume books nothing and has nothing to
    // say.
    EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    EXPECT_TRUE(finaliser->CheckJournals(QDateTime::currentDateTime()).isEmpty()) << "reported once";

    cashSale();
    ASSERT_EQ(finaliser->FinaliseSale(1).Answer, SaleFinaliser::Outcome::Booked);
    // One head row for the original and one for this sale. A booked copy would have made three
    // rows and 22.50.
    EXPECT_EQ(rows(dm->tPosHead), 2) << "the copy never booked, the next sale once";
    EXPECT_EQ(summary("2", "02"), "15.00");
}

// Puts the copy under a new number or its old one, each with the index note made and lost.
INSTANTIATE_TEST_SUITE_P(Copies, SaleFinaliseRestored,
                         testing::Values(RestoredCopy{"OtherNumber", 7, false}, RestoredCopy{"SameNumber", 1, false},
                                         RestoredCopy{"NoteLost", 7, true}, RestoredCopy{"SameNumberNoteLost", 1, true}),
                         [](const testing::TestParamInfo<RestoredCopy> &copy) { return std::string(copy.param.name); });

TEST_F(SaleFinalise, TheLargestJournalNumberIsFollowedByTheLowestFree)
{
    const QString folder = finaliser->Journal().Folder();
    QDir().mkpath(folder + "/done");
    // The largest 32-bit signed number, so adding one would overflow. The search then starts from
    // the bottom, where 1 is taken, and finds 2.
    test::writeFile(folder + "/done/2147483647.jnl", "");
    test::writeFile(folder + "/1.jnl", "");
    EXPECT_EQ(finaliser->Journal().NextNumber(), 2);
}

TEST_F(SaleFinalise, AFloodOfJunkJournalsIsOneLine)
{
    const QString folder = finaliser->Journal().Folder();
    QDir().mkpath(folder);
    for (int n = 1; n <= 20; ++n)
        test::writeFile(folder + QStringLiteral("/%1.jnl").arg(n), "junk\n");
    const QStringList report = finaliser->CheckJournals(QDateTime::currentDateTime());
    ASSERT_EQ(report.size(), 1);
    // Twenty separate messages would bury the rest, so the files are counted in one line. They are
    // still all set aside.
    EXPECT_TRUE(report.front().startsWith("20 journal files were set aside")) << report.front().toStdString();
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

TEST_F(SaleFinalise, ChargeSaleTakesItsInvoiceNumberOrFailsWhenTheSetupRowIsLocked)
{
    cashSale();
    state.SetSaleType("CHG");
    dm->tO7Setup.Open();
    dm->tO7Setup.First();
    dm->tO7Setup.Edit();
    // The next free invoice number. The charge sale has to take this one and write it to its order
    // reference.
    dm->tO7Setup.SetAsInteger("NEXTINV", 120);
    dm->tO7Setup.Post();
    dm->tO7Setup.Close();
    {
        Peer peer;
        ASSERT_TRUE(peer.start({"lock", data + "/O7SETUP.DBF", "1"}));
        test::RetryWaits waits;
        const auto r = finaliser->FinaliseSale(1);
        // Failed and not Pending: the invoice number is needed before anything is kept, so the
        // clerk simply finalises the sale again.
        EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
        EXPECT_EQ(r.Reason, "The invoice number is in use at another terminal. Please try again.");
        EXPECT_TRUE(finaliser->Journal().Pending().isEmpty()) << "nothing kept of a failed sale";
        EXPECT_EQ(rows(dm->tPosHead), 0);
    }
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    // Still 120, so the attempt that failed did not use up a number.
    EXPECT_EQ(state.GetOrderRef(), "120");
    EXPECT_EQ(rows(dm->tPosHead), 1);
}

TEST_F(SaleFinalise, RefundBooksNetSalesWithQuantityMinusOneAndPositiveRefunds)
{
    addRow(dm->tPLU_, {{"PLU_NUM", "APPLE"}});
    TISell &l = sale.GetItem(sale.AddLine());
    l.CODE = "APPLE";
    l.QTY = money("-1");
    l.LINETOT = money("-3.00");
    l.GrossTotal = l.LINETOT;
    l.SetAllPrices(money("3.00"));
    l.DEPT = 7;
    l.GROUP = 3;
    l.CLERK = "7";
    l.TIME = "0930";
    state.EnterRefundMode();
    SaleState::Totals totals = state.GetTotals();
    totals.Gross = money("-3.00");
    state.RecordTotals(totals);
    tenders->SetSaleTotal(money("-3.00"));
    // The cash is negative as well, since the money goes out of the drawer.
    tenders->SetCash(money("-3.00"));
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(summary("2", "02"), "-3.00");
    // The refund is booked twice with opposite signs: Net Sales goes down by 3.00 with a count of
    // -1, while the refunds row goes up by 3.00 with a count of 1.
    EXPECT_EQ(summary("2", "13"), "3.00");
    calc->WithTrSum("test", [&] {
        ASSERT_TRUE(calc->LocateTrSum("2", "02"));
        EXPECT_EQ(dm->tTrSum.AsString("QYES"), "-1.00");
        ASSERT_TRUE(calc->LocateTrSum("2", "13"));
        EXPECT_EQ(dm->tTrSum.AsString("QYES"), "1.00");
    });
}

// Cash rounding to 5 cents, up or down: the amount as it falls, one rounding counted either way.
struct RoundingCase {
    const char *name;
    const char *total;
    const char *rounding;
};

class SaleRounding : public SaleFinalise, public testing::WithParamInterface<RoundingCase> {};

TEST_P(SaleRounding, EachRoundingCountsOnce)
{
    cashSale();
    // Changes just the totals. The nearest 5 cents to both 7.48 and 7.52 is 7.50, which gives a
    // rounding of 0.02 and -0.02.
    SaleState::Totals totals = state.GetTotals();
    totals.Gross = money(GetParam().total);
    state.RecordTotals(totals);
    tenders->SetSaleTotal(money(GetParam().total));
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(summary("2", "12"), GetParam().rounding);
    calc->WithTrSum("test", [&] {
        ASSERT_TRUE(calc->LocateTrSum("2", "12"));
        // The count is 1 in both directions, so a rounding down is not taken off the number of
        // roundings.
        EXPECT_EQ(dm->tTrSum.AsString("QYES"), "1.00");
    });
}

INSTANTIATE_TEST_SUITE_P(Cash, SaleRounding,
                         testing::Values(RoundingCase{"Up", "7.48", "0.02"}, RoundingCase{"Down", "7.52", "-0.02"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(SaleFinalise, LaybyWithoutShopperShowsTheProgramLogicMessageAndIsBooked)
{
    cashSale();
    // Neither a shopper nor a layby callback is set. The message tells the clerk that something is
    // wrong, but the paid sale is still booked with its head row.
    state.SetSaleType("LBY");
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_TRUE(boxes.contains(
        "Program Logic Error - Contact Supplier: Layby payment with no customer details - KavCalcs"));
    EXPECT_EQ(rows(dm->tPosHead), 1);
}

// Every date the sale writes is the day of the engine's one clock (the hub's), never the machine's.
class SaleDates : public SaleFinalise, public testing::WithParamInterface<QDateTime> {};

TEST_P(SaleDates, EveryDateOfTheSaleIsTheEngineClocksDay)
{
    const QDateTime when = GetParam();
    till.Clock.SetClock([when] { return when; });
    // Takes away the fixed clocks of the calculator and the finaliser, so both fall back on the
    // one clock set above. A step that asked the machine for the time would write another day.
    calc->Clock = nullptr;
    finaliser->Clock = nullptr;
    // Links the code sold to a stock item, so that the sale updates a stock row and its last-sold
    // date can be checked.
    addRow(dm->tPLU_, {{"PLU_NUM", "APPLE"}, {"STOKCODE", "APPLE"}, {"QTYPERSALE", "1"}});
    addRow(dm->tStock, {{"STOKCODE", "APPLE"}, {"UNITSRATIO", "1"}, {"AVGCOST", "1"}});
    cashSale();
    // The warranty period on the first line is what makes the sale write a serials row, and with
    // it a third date.
    sale.GetItem(1).W_PERIOD = "12 months";
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    const QString day = when.date().toString("yyyy-MM-dd");
    const auto heads = test::readDbfRows(data + "/POSHEAD.DBF");
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].value("INVDATE"), day);
    EXPECT_EQ(heads[0].value("TRN_TIME"), when.toString("hh:mm"));
    const auto stock = test::readDbfRows(data + "/STOCK10_.DBF");
    ASSERT_EQ(stock.size(), 1);
    EXPECT_EQ(stock[0].value("LASTSOLD"), day);
    const auto serials = test::readDbfRows(data + "/SERIALS.DBF");
    ASSERT_EQ(serials.size(), 1);
    EXPECT_EQ(serials[0].value("SER_DATE"), day);
}

// The last second of a leap day and the first moment of a year, where a wrong clock or a shift in
// time would move the date.
INSTANTIATE_TEST_SUITE_P(Days, SaleDates,
                         testing::Values(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
                                         QDateTime(QDate(2031, 1, 1), QTime(0, 0))));

// With tracing on the finalisation brackets its steps in the status log; with it off it writes none.
class SaleTraces : public SaleFinalise, public testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        // The configuration is shared by the whole process, so tracing is turned off again for the
        // tests that follow.
        Config().DebugEnabled = false;
        SaleFinalise::TearDown();
    }
};

TEST_P(SaleTraces, StepsAreBracketedInOrderOnlyWithTracingOn)
{
    Config().DebugEnabled = GetParam();
    // A clock that stands still makes every duration 0 ms, so the trace lines can be compared as
    // exact text.
    till.Clock.SetTickSource([] { return qint64(0); });
    addRow(dm->tPLU_, {{"PLU_NUM", "APPLE"}});
    cashSale();
    const auto r = finaliser->FinaliseSale(1);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    QStringList traces;
    for (const QString &line : logText().split('\n')) {
        const int at = line.indexOf("+--");
        // Drops what the log puts before the trace. Start, stop and progress lines all begin with
        // the same three characters, so one search finds them.
        if (at >= 0)
            traces << line.mid(at);
    }
    QStringList expected;
    if (GetParam()) {
        // A step with nothing traced inside it gives a start and a stop line next to each other.
        // The outer FinaliseSale pair is written separately because the steps lie between its two
        // lines.
        auto bracket = [&](const QString &name) {
            expected << "+--Start: " + name << "+---Stop: " + name + " [0ms]";
        };
        expected << "+--Start: TCalc.FinaliseSale";
        bracket("print invoice");
        expected << "+--->>>>: prepare - UpdatePurchaseItemHistory"
                 << "+--->>>>: loop - UpdatePurchaseItemHistory"
                 << "+--->>>>: ending - UpdatePurchaseItemHistory";
        for (const char *name : {"Track Gross sales", "record surcharge / discount", "Record Net Sales",
                                 "Record Refunds", "Count the number of customers going through the store ",
                                 "Process transfer of money ", "processchargesale/lby",
                                 "Record sales made within a club", "Store Sales by Time", "Store Sales by Clerk",
                                 "updateposhead"})
            bracket(name);
        expected << "+---Stop: TCalc.FinaliseSale [0ms]";
    }
    // With tracing off the expected list is empty, so a single trace line in the log fails the
    // test.
    EXPECT_EQ(traces, expected) << traces.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tracing, SaleTraces, testing::Bool());

} // namespace
