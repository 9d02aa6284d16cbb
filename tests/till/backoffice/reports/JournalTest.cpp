// The electronic journal's operations over the DBF engine: the browser (filter, kinds, lines and
// part payments, go to date), the media change (bookings read back, the gate, a locked
// sales-summary row, the memo and the log line), the reprints into job files on the fake spooler, and
// a tender added to the catalogue showing in each of them and in the shift report.

#include "ReportsFixture.h"
#include "schema/TableDefs.h"
#include "support/TestRetry.h"
#include "support/till/TillData.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/backoffice/reports/JournalBrowser.h"
#include "till/backoffice/reports/JournalReprint.h"
#include "till/backoffice/reports/MediaChange.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/base/SaleState.h"
#include "till/print/DocumentFrames.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/ShiftReport.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/sale/journal/SaleSnapshot.h"
#include "till/sale/journal/SaleValue.h"
#include "till/sale/values/RightGate.h"

#include <QCoreApplication>

namespace norvik::reports_test {
namespace {

// Stands in for the host that reprints and the shift report talk to: the preview callbacks do
// nothing, and asking for a start date gives a null QDate, so printing runs without a window or a
// question.
class NoHost : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    QDate AskStartDate() override { return {}; }
};

Currency money(const char *Text)
{
    return Currency::parse(Text);
}

// Shared ground for the journal tests. Rows go into the tables through head() and line(), open()
// puts the browser on them, mover() builds a media change behind a scripted gate, and booked() and
// headField() read the results back from the tables rather than from the objects under test.
class Journal : public Reports {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines after it already use its tables and its
        // sale.
        Reports::SetUp();
        emptyTable(dm().tPosLine);
        emptyTable(dm().tSerials);
        emptyTable(dm().tLaybyHead);
        // Clerks 7 and 8 are the ones the reprint tests look up; 99 is left out on purpose there.
        // These two rows also come first in the sales summary, so the rows which the lock tests
        // add follow as 3 and 4.
        sum("5", "7", "ANN", "0", "0");
        sum("5", "8", "BOB", "0", "0");
        sale->Clerk().SetClerk("7");
    }
    void TearDown() override
    {
        // The browser works on the fixture's tables, so it has to go before the base class takes
        // them down.
        browser.reset();
        Reports::TearDown();
    }

    // A header of type, date (yyyymmdd) and total; more fields as text.
    void head(const char *number, const char *type, const char *date, const char *total, const Row &more = {})
    {
        // Numbers are right-justified to nine places, so "42" is stored as seven blanks and 42.
        // That is why the readers trim before they compare.
        Row r{{"NUMBER", QString(number).rightJustified(9)}, {"TR_TYPE", type}, {"INVDATE", date},
              {"TRN_TIME", "12:30"}, {"CLERK", "7"}, {"INVTOTAL", total}};
        // Extra fields go in after the defaults. A test that passes CLERK again, such as "99",
        // relies on the later value being the one that ends up in the record.
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tPosHead, r);
    }
    // LINETOT is filled with the price as given, not with quantity times price, so a line with a
    // quantity other than 1 needs its own LINETOT in the extra fields. A part payment is a line
    // with an empty code and PSTATUS "PP".
    void line(const char *number, const char *code, const char *desc, const char *qty, const char *price,
              const Row &more = {})
    {
        Row r{{"TRSNUM", QString(number).rightJustified(9)}, {"CODE", code}, {"DESC", desc}, {"QTY", qty},
              {"PRICE", price}, {"LINETOT", price}, {"CLERK", "7"}, {"TIME", "1230"}};
        r.insert(r.end(), more.begin(), more.end());
        data_test::addRow(dm().tPosLine, r);
    }
    // Each call makes a new browser that replaces the previous one, so a reference from an earlier
    // call dangles afterwards. Rows must be added before the call when the test expects to start
    // on them, as Open goes to the last transaction.
    JournalBrowser &open()
    {
        browser = std::make_unique<JournalBrowser>(dm(), ui);
        EXPECT_TRUE(browser->Open());
        return *browser;
    }
    // DYES of the sales-summary row described so (0 when missing).
    Currency booked(const char *descrip)
    {
        // Opens and closes the table itself, so it must not be called while a test still needs
        // tTrSum open. Rows with the same description are added together, and a missing row cannot
        // be told from one that holds zero.
        TDbfDataSet &t = dm().tTrSum;
        t.Open();
        Currency sumOf;
        for (t.First(); !t.Eof(); t.Next())
            if (t.AsString("DESCRIP").trimmed() == descrip)
                sumOf += t.AsCurrency("DYES");
        t.Close();
        return sumOf;
    }
    // A field of the header Number.
    QString headField(const char *number, const char *field)
    {
        TDbfDataSet &t = dm().tPosHead;
        // The table may already be open when this is called, so it is closed again just when this
        // method opened it. The loop has no early exit: with two headers of one number the last
        // one wins, and an unknown number gives an empty string.
        const bool wasOpen = t.Active();
        if (!wasOpen)
            t.Open();
        QString out;
        for (t.First(); !t.Eof(); t.Next())
            if (t.AsString("NUMBER").trimmed() == number)
                out = t.AsString(field).trimmed();
        if (!wasOpen)
            t.Close();
        return out;
    }
    QString log() const { return QString::fromLatin1(test::readFile(Config().StatusFileName())); }
    // Scripts the gate: the handler notes R.Held for each question and gives the fixed answer. A
    // test can therefore check both the outcome and whether the clerk was asked at all, by the
    // size of gateAsked.
    MediaChange mover(bool allow = true)
    {
        gate.OnClerkPassword = [this, allow](const TRightRequest &R) {
            gateAsked << R.Held;
            return allow;
        };
        return MediaChange(dm(), sale->Calc(), sale->Clerk(), ui, gate);
    }

    std::unique_ptr<JournalBrowser> browser;
    TRightGate gate;
    QList<bool> gateAsked;
};

// ---- browser ----

TEST_F(Journal, EmptyJournalShowsSorryAndNoForm)
{
    // Built by hand instead of through open(), which expects Open to succeed.
    JournalBrowser b(dm(), ui);
    EXPECT_FALSE(b.Open());
    EXPECT_FALSE(b.Active());
    EXPECT_TRUE(shown.join('\n').contains(JournalBrowser::EmptyText));
}

TEST_F(Journal, BlankRowOfASafePackIsNoTransaction)
{
    // The table now holds a blank row alone, which has to count as an empty journal. The same
    // browser is then opened again once a real header stands between two blank ones, so a failed
    // Open must not spoil a later one.
    data_test::addRow(dm().tPosHead, {{"NUMBER", ""}, {"TR_TYPE", ""}});
    JournalBrowser b(dm(), ui);
    EXPECT_FALSE(b.Open());
    head("5", "PUR", "20240201", "1.00");
    data_test::addRow(dm().tPosHead, {{"NUMBER", ""}, {"TR_TYPE", ""}});
    EXPECT_TRUE(b.Open());
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "5") << "the blank last row is passed";
    b.Back();
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "5") << "and so is the blank first row";
    b.Forward();
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "5");
}

TEST_F(Journal, OpensAtTheLastAndSteps)
{
    head("1", "PUR", "20240201", "1.00");
    head("2", "PUR", "20240201", "2.00");
    JournalBrowser &b = open();
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "2");
    // Stepping past either end stays on the end record: Forward on the last header keeps 2, and
    // the second Back from header 1 keeps 1.
    b.Forward();
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "2");
    b.Back();
    b.Back();
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "1");
}

// One transaction type with its comment, and what Describe has to make of the pair: the page to
// show, the layby, money and print flags, and the caption.
struct KindCase {
    const char *type;
    const char *comment;
    JournalBrowser::Page page;
    bool layby;
    bool money;
    bool print;
    const char *caption;
};

// No tables are set up here, because Describe works from the two texts alone.
class JournalKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(JournalKinds, PageCaptionAndPrint)
{
    const KindCase &c = GetParam();
    const JournalBrowser::Kind k = JournalBrowser::Describe(c.type, c.comment);
    EXPECT_EQ(k.page, c.page);
    EXPECT_EQ(k.layby, c.layby);
    EXPECT_EQ(k.money, c.money);
    EXPECT_EQ(k.print, c.print);
    EXPECT_EQ(k.caption, c.caption);
}

using P = JournalBrowser::Page;
// The cases pin the less obvious choices. Lower-case "chg" is recognised; LBY is a sale with a
// deposit and does not set the layby flag, while LPY, LBR and FSD do; LBR and FSD show money but
// cannot be printed. Type M depends on its comment: one starting with MEDIA is a media change,
// "1>2" is a moved table.
INSTANTIATE_TEST_SUITE_P(Types, JournalKinds,
                         ::testing::Values(KindCase{"PUR", "", P::PosLine, false, true, true, "Purchase"},
                                           KindCase{"chg", "", P::PosLine, false, true, true, "Charge to Account"},
                                           KindCase{"RCH", "", P::PosLine, false, true, true, "Charge to Room"},
                                           KindCase{"LBY", "", P::PosLine, false, true, true, "Layby with Deposit"},
                                           KindCase{"LPY", "", P::PosLine, true, true, true, "Layby Payment"},
                                           KindCase{"LBR", "", P::PosLine, true, true, false, "Layby Refund Payment"},
                                           KindCase{"FSD", "", P::PosLine, true, true, false, "Shopper Dollars Deposit"},
                                           KindCase{"PO", "", P::PayOut, false, false, false, "Pay Out"},
                                           KindCase{"NS", "", P::PayOut, false, false, false, "Non Sale"},
                                           KindCase{"C", "", P::PayOut, false, false, false, "Cancel Sale"},
                                           KindCase{"M", "1>2", P::Move, false, false, false, "Table Moved"},
                                           KindCase{"M", "MEDIA Cash>Cheque 1.00", P::Move, false, false, false,
                                                    "Media Change"},
                                           KindCase{"Z", "", P::Report, false, false, false, ""}));

TEST_F(Journal, LinesAndPartPaymentsByClerkAndTime)
{
    head("9", "PUR", "20240201", "30.00");
    line("9", "A1", "Apple", "1.000", "10.0000");
    // Lines marked PP must leave the item rows and be grouped by clerk and time. The 5.00 and 7.50
    // at 1230 become one text, and the 2.00 at 1300 starts another, so four lines give one item
    // row and two part-payment texts.
    line("9", "", "Cash", "1.000", "5.0000", {{"PSTATUS", "PP"}});
    line("9", "", "Card", "1.000", "7.5000", {{"PSTATUS", "PP"}});
    line("9", "", "Cash", "1.000", "2.0000", {{"PSTATUS", "PP"}, {"TIME", "1300"}});
    head("10", "PUR", "20240201", "0.00");
    JournalBrowser &b = open();
    EXPECT_TRUE(b.ReadLines().rows.empty()) << "a header without lines";
    b.Back();
    // The callback turns a clerk number into a name, which is how "7" in the lines becomes ANN in
    // the texts.
    const JournalBrowser::Lines l = b.ReadLines([](const QString &c) { return c == "7" ? "ANN" : c; });
    ASSERT_EQ(l.rows.size(), 1u);
    EXPECT_EQ(l.rows[0].code, "A1");
    // The literals are split after each \xA6 because a hex escape takes in all hex digits that
    // follow. Written in one piece, the digits of 1230 or the C of Cash would become part of the
    // escape.
    EXPECT_EQ(l.partPays, QStringList({QString::fromLatin1("ANN\xA6" "1230\xA6" "Cash$5.00\xA6" "Card$7.50"),
                                       QString::fromLatin1("ANN\xA6" "1300\xA6" "Cash$2.00")}));
}

TEST_F(Journal, GoToDate)
{
    head("1", "PUR", "20240201", "1.00");
    head("2", "PUR", "20240201", "1.00");
    head("3", "PUR", "20240203", "1.00");
    head("4", "PUR", "20240205", "1.00");
    // The browser starts on the last record, so the first search has to go backwards and the later
    // ones start from wherever the previous one stopped.
    JournalBrowser &b = open();
    b.GoToDate(QDate(2024, 2, 1));
    EXPECT_EQ(b.Cursor().Row(), 0) << "the first record of the table";
    // The 4th has no record and lies one day from both the 3rd and the 5th. The expected result is
    // the later one, number 4.
    b.GoToDate(QDate(2024, 2, 4));
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "4") << "the nearest record";
    b.GoToDate(QDate(2024, 2, 3));
    EXPECT_EQ(b.Field("NUMBER").trimmed(), "3");
}

// ---- media change ----

struct MoveCase {
    // Also the name of the generated test, so it may hold just letters, digits and underscores and
    // must be unique in the list.
    const char *name;
    const char *total;
    const char *cash;
    const char *from;
    const char *to;
    const char *amount;
    MediaChange::Outcome outcome;
    const char *cashAfter;
    // The header field that receives the money, checked along with CASH_AMT, which is the source
    // in all these cases.
    const char *toField;
    const char *toAfter;
    // Expected DYES by row description. Rows that are not listed are not checked, and an empty
    // list checks none.
    std::vector<std::pair<const char *, const char *>> bookings;
};

// Journal already brings in the test base class, so the parameter interface alone is added.
// TestWithParam would bring that base in a second time.
class MediaMoves : public Journal, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MediaMoves, HeaderAndBookings)
{
    const MoveCase &c = GetParam();
    head("42", "PUR", "20240201", c.total, {{"CASH_AMT", c.cash}});
    JournalBrowser &b = open();
    MediaChange m = mover();
    const QStringList tenders = MediaChange::Tenders({});
    // The tenders are passed by their position in the list. A name that is not in it gives -1 from
    // indexOf, which is how the "Nowhere" case asks for a move to no tender.
    EXPECT_EQ(m.Move(b.Cursor(), int(tenders.indexOf(c.from)), int(tenders.indexOf(c.to)), c.amount), c.outcome);
    // Compared as numbers, because the field comes back as text with its own decimals and the
    // table above writes plain "0" or "6".
    EXPECT_EQ(headField("42", "CASH_AMT").toDouble(), QString(c.cashAfter).toDouble());
    EXPECT_EQ(headField("42", c.toField).toDouble(), QString(c.toAfter).toDouble());
    for (const auto &[descrip, value] : c.bookings)
        EXPECT_EQ(booked(descrip), money(value)) << descrip;
    const bool moved = c.outcome == MediaChange::Outcome::Moved;
    // A completed move adds a memo header of its own beside header 42; any other outcome has to
    // leave the single header.
    EXPECT_EQ(headRows(), moved ? 2 : 1) << "the memo header";
    // The gate is asked once for a move that goes through and not at all for a refused or empty
    // one, so a clerk is not bothered for a password when the amount already rules the move out.
    EXPECT_EQ(gateAsked.size(), c.outcome == MediaChange::Outcome::Moved ? 1 : 0);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_TRUE(sale->Finaliser().Journal().Pending().isEmpty()) << "the move's journal is filed";
}

using O = MediaChange::Outcome;
// The booking signs follow the header. In a sale, moving 10 out of cash books -10 to the cash rows
// and 10 to the cards. In a refund the header holds -20, so cash gets 20 back and the cheque
// drawer -20, yet Media Change is still booked as a positive 20. A typed "-$4.00" counts as 4,
// leaving 6 in cash, and 10.01 out of 10.00 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaMoves,
    ::testing::Values(
        MoveCase{"CashToCard1", "10.00", "10.00", "Cash", "C/Card 1", "$10.00", O::Moved, "0", "CCARD1_AMT", "10",
                 {{"Cash Sale", "-10"}, {"Cash in Drawer", "-10"}, {"Credit Cards", "10"}, {"Media Change", "10"}}},
        MoveCase{"MoreThanTheTender", "10.00", "10.00", "Cash", "C/Card 1", "10.01", O::Refused, "10",
                 "CCARD1_AMT", "0", {{"Cash Sale", "0"}, {"Credit Cards", "0"}, {"Media Change", "0"}}},
        MoveCase{"RefundCashToCheque", "-20.00", "-20.00", "Cash", "Cheque", "20.00", O::Moved, "0", "CHQ_AMT",
                 "-20", {{"Cash Sale", "20"}, {"Cash in Drawer", "20"}, {"Chq in Drawer", "-20"},
                         {"Media Change", "20"}}},
        MoveCase{"SignsStripped", "10.00", "10.00", "Cash", "Cheque", "-$4.00", O::Moved, "6", "CHQ_AMT", "4",
                 {{"Cash in Drawer", "-4"}, {"Chq in Drawer", "4"}, {"Media Change", "4"}}},
        MoveCase{"NotANumber", "10.00", "10.00", "Cash", "Cheque", "ten", O::Nothing, "10", "CHQ_AMT", "0", {}},
        MoveCase{"EmptyAmount", "10.00", "10.00", "Cash", "Cheque", "", O::Nothing, "10", "CHQ_AMT", "0", {}},
        MoveCase{"NoTender", "10.00", "10.00", "Cash", "Nowhere", "1.00", O::Nothing, "10", "CHQ_AMT", "0", {}}),
    [](const ::testing::TestParamInfo<MoveCase> &row) { return std::string(row.param.name); });

struct AmountCase {
    const char *typed;
    const char *shown;
};

class KeypadAmounts : public ::testing::TestWithParam<AmountCase> {};

TEST_P(KeypadAmounts, ShownAsMoney)
{
    EXPECT_EQ(MediaChange::AmountText(GetParam().typed), GetParam().shown);
}

// Text that is not a number shows as zero here, where Move reports Nothing for it. The dollar sign
// is optional on input, and a third decimal is dropped: 1.234 shows as $1.23.
INSTANTIATE_TEST_SUITE_P(Texts, KeypadAmounts,
                         ::testing::Values(AmountCase{"$12.5", "$12.50"}, AmountCase{"", "$0.00"},
                                           AmountCase{"$", "$0.00"}, AmountCase{"ten", "$0.00"},
                                           AmountCase{"1.234", "$1.23"}));

TEST_F(Journal, MoveWritesTheMemoAndTheLogLine)
{
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}});
    JournalBrowser &b = open();
    MediaChange m = mover();
    // Position 0 is Cash and 4 is C/Card 1, as Cash, Cheque, Voucher and FS Dollars come before
    // the cards.
    ASSERT_EQ(m.Move(b.Cursor(), 0, 4, "2.50"), MediaChange::Outcome::Moved);
    // The memo is filed under 123, the transaction number the fixture hands out, and keeps the
    // number of the changed sale in CUSTOMER. Its comment starts with MEDIA, which is what
    // Describe goes by to caption it a media change.
    EXPECT_EQ(headField("123", "TR_TYPE"), "M");
    EXPECT_EQ(headField("123", "COMMENT"), "MEDIA Cash>C/Card 1 2.50");
    EXPECT_EQ(headField("123", "CUSTOMER"), "42");
    EXPECT_TRUE(log().contains("Media change 42 Cash -> C/Card 1 2.50 by 7")) << log().toStdString();
}

TEST_F(Journal, GateRefusedChangesNothing)
{
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}});
    JournalBrowser &b = open();
    MediaChange m = mover(false);
    EXPECT_EQ(m.Move(b.Cursor(), 0, 1, "5"), MediaChange::Outcome::GateRefused);
    EXPECT_EQ(gateAsked.size(), 1);
    EXPECT_EQ(headField("42", "CASH_AMT").toDouble(), 10.0);
    EXPECT_EQ(headRows(), 1);
    EXPECT_EQ(booked("Media Change"), Currency());
    // The transaction number is requested after the gate has agreed, so a refusal does not use one
    // up.
    EXPECT_EQ(transRequests, 0);
}

TEST_F(Journal, NoTransactionNumberChangesNothing)
{
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}});
    // Leaves the request for a transaction number unanswered. The gate still agrees, so the move
    // gets as far as needing the number and must stop there, before the header or the sales
    // summary is touched.
    transAnswered = false;
    JournalBrowser &b = open();
    MediaChange m = mover();
    EXPECT_EQ(m.Move(b.Cursor(), 0, 1, "5"), MediaChange::Outcome::NoNumber);
    EXPECT_TRUE(shown.join('\n').contains(MediaChange::NoNumberText));
    EXPECT_EQ(headField("42", "CASH_AMT").toDouble(), 10.0);
    EXPECT_EQ(booked("Cash in Drawer"), Currency());
}

TEST_F(Journal, UnknownMediaTypeIsAProgramBug)
{
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}});
    JournalBrowser &b = open();
    MediaChange m = mover();
    // ApplyMedia is called directly here, without Move around it, so the test puts the row into
    // edit mode itself and cancels afterwards to drop whatever was changed.
    b.Cursor().Edit();
    // Ten tenders are listed at positions 0 to 9, so 10 is the first position past the end.
    EXPECT_FALSE(m.ApplyMedia(b.Cursor(), 10, money("1")));
    b.Cursor().Cancel();
    EXPECT_TRUE(shown.join('\n').contains("Unknown Media Type - Journal / Move Money")) << shown.join('\n').toStdString();
}

TEST_F(Journal, LockedSummaryRowTakesBackTheBookings)
{
    // Becomes row 3 of the sales summary, the one the peer locks below. A move from cash to a card
    // has to book this row, so it cannot be completed.
    sum("2", "06", "Credit Cards", "0", "0");
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}});
    data_test::Peer peer;
    ASSERT_TRUE(peer.start({"lock", QString::fromStdString(LocalPath(dm().tTrSum.FilePath())), "3"}));
    test::RetryWaits waits;
    JournalBrowser &b = open();
    MediaChange m = mover();
    // The move gets past the gate and fails while booking. What follows checks that it is undone
    // as a whole: no amounts left in the summary, the header as before and no memo.
    EXPECT_EQ(m.Move(b.Cursor(), 0, 4, "10"), MediaChange::Outcome::Failed);
    EXPECT_TRUE(shown.join('\n').contains("The media change could not be booked: Could not lock"))
        << shown.join('\n').toStdString();
    // Zero is right whether the row was set back or not there at all, since booked() gives 0 for
    // both.
    EXPECT_EQ(booked("Cash Sale"), Currency());
    EXPECT_EQ(booked("Cash in Drawer"), Currency());
    EXPECT_EQ(booked("Media Change"), Currency());
    EXPECT_EQ(headField("42", "CASH_AMT").toDouble(), 10.0);
    EXPECT_EQ(headField("42", "CCARD1_AMT").toDouble(), 0.0);
    EXPECT_EQ(headRows(), 1) << "no memo";
    EXPECT_FALSE(dm().tTrSum.Active());
    EXPECT_TRUE(sale->Finaliser().Journal().Pending().isEmpty()) << "the take-back is finished, not left pending";
}

TEST_F(Journal, LockedCardRowTakesBackItsCreditCardsBooking)
{
    const TenderEntry &card = *TenderCatalogue::ByCard(1);
    // Rows 3 and 4 are the shared Credit Cards row and the card's own row, whose keys come from
    // the catalogue. The peer locks the fourth, so the shared row can still be booked before the
    // move fails, and that booking has to be taken back too.
    sum("2", "06", "Credit Cards", "0", "0");
    sum(card.Own.categ, card.Own.numbr, "C/Card 1", "0", "0");
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}});
    data_test::Peer peer;
    ASSERT_TRUE(peer.start({"lock", QString::fromStdString(LocalPath(dm().tTrSum.FilePath())), "4"}));
    test::RetryWaits waits;
    JournalBrowser &b = open();
    MediaChange m = mover();
    EXPECT_EQ(m.Move(b.Cursor(), 0, 4, "10"), MediaChange::Outcome::Failed);
    EXPECT_EQ(booked("Credit Cards"), Currency());
    EXPECT_EQ(booked("Cash in Drawer"), Currency());
    EXPECT_EQ(headField("42", "CCARD1_AMT").toDouble(), 0.0);
}

// ---- reprints ----

class Reprints : public Journal {
protected:
    void SetUp() override
    {
        Journal::SetUp();
        // Wraps the real invoice builder, so that a test can look at the rebuilt sale as well as
        // at the job text. The capture comes before PrintSale because it has to show what the
        // document is given, not what printing leaves behind.
        printer->InvoiceBuilder = [this](TPosPrinter &Printer, const QString &tr_no, bool DocketOnly, bool Reprint,
                                         int Copies) {
            // The sale the document reads, as it stands when printing starts.
            const SaleView p = Printer.Printed();
            printedSale = SaleSnapshot::Capture(p.State(), p.Services.Paths, p.Clerk, p.Money, p.Sell, false);
            return invoice.PrintSale(Printer, tr_no, DocketOnly, Reprint, Copies);
        };
    }
    // The sale on screen whole: lines, part payments, tender totals, the sale's values, the clerk.
    SaleSnapshot::Fields screen() const
    {
        // Takes the same fields as the capture in the invoice builder, but from the clerk's own
        // sale. Comparing this before and after a reprint shows whether any of them changed.
        return SaleSnapshot::Capture(sale->State(), foundation->Paths(), sale->Clerk(), sale->Money(), sale->Sale(),
                                     false);
    }
    // A sale being rung up while the journal reprints another.
    void saleOnScreen()
    {
        // The code ONSCREEN and the docket number 777 are chosen to stand out: if either turns up
        // in a job file, the reprint has read the sale on screen instead of the journal.
        TISell &l = sale->Sale().GetItem(sale->Sale().AddLine());
        l.CODE = "ONSCREEN";
        l.QTY = money("2");
        l.LINETOT = money("6.00");
        // RecordTotals takes the whole set, so the current totals are read first and the gross
        // alone is changed.
        SaleState::Totals totals = sale->State().GetTotals();
        totals.Gross = money("6.00");
        sale->State().RecordTotals(totals);
        sale->State().StampDocket("      777");
        sale->Money().SetSaleTotal(money("6.00"));
        sale->Money().SetCash(money("20.00"));
    }
    JournalReprint::Result print()
    {
        // Reprints the record the browser opens on, which is the last header. The browser stays
        // open afterwards, and tests that check tables being given back reset it themselves.
        JournalBrowser &b = open();
        return JournalReprint(*printer, host).Print(b.Cursor().RecNo());
    }
    NoHost host;
    TInvoicePrinter invoice;
    // Stays empty until the invoice builder from SetUp has run, so it says nothing for a reprint
    // that stops earlier or for a test that puts in its own builder.
    SaleSnapshot::Fields printedSale;
};

TEST_F(Reprints, DeletedClerkPrintsUnderTheCurrentOne)
{
    // Clerk 99 has no row in the sales summary. The reprint has to go on under the signed-on clerk
    // and leave a line in the log, not fail.
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}, {"CLERK", "99"}});
    line("42", "A1", "Apple", "1.000", "10.0000");
    EXPECT_EQ(print(), JournalReprint::Result::Printed);
    EXPECT_EQ(jobs().size(), 1);
    EXPECT_TRUE(log().contains("EJournal.CM_PrintClick - Old Clerk not found"));
    EXPECT_EQ(sale->Clerk().GetClerkNumber().trimmed(), "7");
}

TEST_F(Reprints, ClerkRestoredWhenPrintingFails)
{
    head("42", "PUR", "20240201", "10.00", {{"CASH_AMT", "10.00"}, {"CLERK", "8"}});
    line("42", "A1", "Apple", "1.000", "10.0000");
    // Replaces the builder from SetUp with one that fails half-way. The return type is spelled out
    // because a body that just throws would be deduced as void.
    printer->InvoiceBuilder = [this](TPosPrinter &Printer, const QString &, bool, bool, int) -> int {
        // The document sees clerk 8 while the sale on screen still has 7, so the two are separate
        // clerks and there is nothing to switch back when printing throws.
        EXPECT_EQ(Printer.Printed().Clerk.GetClerkNumber().trimmed(), "8");
        EXPECT_EQ(sale->Clerk().GetClerkNumber().trimmed(), "7") << "the current clerk is not switched";
        throw std::runtime_error("printer on fire");
    };
    EXPECT_THROW(print(), std::runtime_error);
    EXPECT_EQ(sale->Clerk().GetClerkNumber().trimmed(), "7");
}

TEST_F(Reprints, SaleRebuiltWithWarrantyTaxAndPartPayment)
{
    // The amounts add up: two kettles at 11.50 make 23.00, paid by 10.00 as a part payment and
    // 13.00 in cash.
    head("42", "PUR", "20240201", "23.00", {{"CASH_AMT", "13.00"}, {"CLERK", "8"}});
    line("42", "W1", "Kettle", "1.000", "11.5000", {{"STAX", "1"}});
    line("42", "W1", "Kettle", "1.000", "11.5000", {{"STAX", "1"}});
    line("42", "", "Cash", "1.000", "10.0000", {{"PSTATUS", "PP"}});
    // Two warranty rows share one invoice and product code. They have to be dealt out in order,
    // SN-1 to the first kettle and SN-2 to the second, and not the first match to both.
    data_test::addRow(dm().tSerials, {{"INV_NUM", "42"}, {"PRODCODE", "W1"}, {"USERDEF1", "SN-1"}, {"PERIOD", "1 year"}});
    data_test::addRow(dm().tSerials, {{"INV_NUM", "42"}, {"PRODCODE", "W1"}, {"USERDEF1", "SN-2"}, {"PERIOD", "1 year"}});
    // The clerk's sale on screen stays exactly as it was: the reprint rebuilds the past sale apart.
    saleOnScreen();
    const SaleSnapshot::Fields before = screen();
    EXPECT_EQ(print(), JournalReprint::Result::Printed);
    EXPECT_EQ(screen(), before);
    const SaleSnapshot::Fields &s = printedSale;
    // Two and not three: the part-payment line is counted under partpays, not among the sale's
    // lines.
    ASSERT_EQ(s.value("lines"), "2");
    EXPECT_EQ(s.value("line.1.W_USER1"), "SN-1");
    EXPECT_EQ(s.value("line.2.W_USER1"), "SN-2");
    EXPECT_EQ(s.value("partpays"), "1");
    EXPECT_EQ(s.value("clerk.Number").trimmed(), "8");
    const Currency rate = foundation->Store().GetTaxRate(1);
    // The price includes the tax, so the share is price times rate over 100 plus rate; at a rate
    // of 15 that would be 11.50 x 15 / 115 = 1.50. It is worked out for one line and then doubled,
    // because rounding once on 23.00 could give a different last digit.
    const Currency share = Currency::mulDiv(money("11.50"), rate, Currency::fromInt(100) + rate);
    // The snapshot keeps amounts as text of the raw integer, so they are read back with fromRaw
    // and not parsed as money.
    EXPECT_EQ(Currency::fromRaw(s.value("hub.TaxTotal").toLongLong()), share + share);
    EXPECT_EQ(Currency::fromRaw(s.value("hub.TotalQty").toLongLong()), money("2"));
    const QByteArray text = jobText();
    EXPECT_TRUE(text.contains("Taken By")) << text.toStdString();
    EXPECT_TRUE(text.contains("Kettle")) << text.toStdString();
    EXPECT_FALSE(text.contains("ONSCREEN")) << text.toStdString();
    EXPECT_EQ(sale->Clerk().GetClerkNumber().trimmed(), "7");
    EXPECT_FALSE(dm().tSerials.Active());
    // The lines table belongs to the browser while the journal is open, so it can be checked as
    // closed only after the browser has gone.
    browser.reset();
    EXPECT_FALSE(dm().tPosLine.Active()) << "given back with the journal";
}

TEST_F(Reprints, DeletedLaybyShowsSorryAndPrintsNothing)
{
    // Layby 55 does not exist, as SetUp empties the layby table. The reprint has to find that out
    // before it starts a job and must still close the table on the way out.
    head("42", "LPY", "20240201", "5.00", {{"CASH_AMT", "5.00"}, {"LAYBY_ACC", "55"}});
    EXPECT_EQ(print(), JournalReprint::Result::NotFound);
    EXPECT_TRUE(shown.join('\n').contains(JournalReprint::NoLaybyText));
    EXPECT_TRUE(jobs().isEmpty());
    EXPECT_FALSE(dm().tLaybyHead.Active());
    EXPECT_EQ(sale->Clerk().GetClerkNumber().trimmed(), "7");
}

// A layby payment's receipt is rebuilt from its header apart from the sale on screen.
TEST_F(Reprints, LaybyPaymentPrintsItsOwnReceiptAndLeavesTheSaleOnScreen)
{
    head("43", "LPY", "20240201", "5.00", {{"CASH_AMT", "5.00"}, {"LAYBY_ACC", "55"}, {"CLERK", "8"}});
    data_test::addRow(dm().tLaybyHead, {{"NUMBER", "55"}, {"INVDATE", "20240101"}});
    saleOnScreen();
    const SaleSnapshot::Fields before = screen();
    EXPECT_EQ(print(), JournalReprint::Result::Printed);
    EXPECT_EQ(screen(), before);
    const QByteArray text = jobText();
    // Number, date and time come from the header: 20240201 prints as 01/02/2024, and 12:30 is the
    // time head() writes. The docket number 777 of the sale on screen must not show up.
    EXPECT_TRUE(text.contains("Trans No.         43  01/02/2024 12:30")) << text.toStdString();
    EXPECT_FALSE(text.contains("777")) << text.toStdString();
    EXPECT_EQ(sale->Clerk().GetClerkNumber().trimmed(), "7");
    EXPECT_FALSE(dm().tLaybyHead.Active());
}

TEST_F(Reprints, ShopperDepositPrintsNothing)
{
    head("42", "FSD", "20240201", "5.00", {{"CASH_AMT", "5.00"}});
    // Agrees with the kinds table above, where FSD is not printable. The result is Nothing, which
    // is kept apart from the NotFound of a missing layby.
    EXPECT_EQ(print(), JournalReprint::Result::Nothing);
    EXPECT_TRUE(jobs().isEmpty());
}

// ---- a tender added to the catalogue ----

// A gift card with its own POSHEAD field, one row more in the catalogue for the test's scope.
constexpr TenderEntry GiftCard{"GIFT", TenderCatalogue::SlotCount, 0, 0, "Gift Card", "GIFT CARD",
                               {"2", "90", "Gift Cards"}, {}, TenderSurcharge::None, TenderOverPay::Never, false, 0,
                               "PPGIFT", "Gift Card", "GIFT_AMT", nullptr, false, 0, 0, "Gift Card", 11, 11,
                               "Gift Card Sales", 12, false, -1};

// Runs the reprint set-up with one tender more: the catalogue gets the gift card row and POSHEAD
// gets the field that row names. Both are needed, since the catalogue entry points to GIFT_AMT in
// the header.
class AddedTender : public Reprints {
protected:
    void SetUp() override
    {
        Reprints::SetUp();
        // A copy, so the extra field does not leak into the shared definition that other tests
        // use.
        TableDef heads = *FindGeneralTableDef("POSHEAD.DBF");
        // Numeric, nine wide with two decimals. The table is written anew with this field before
        // the test adds a header, as a row added earlier would have no place for the amount.
        heads.site.push_back("GIFT_AMT;N;9;2");
        test::writeGeneralTable(dir.path() + "/data", heads);
    }
    // The job file's text after the server's head.
    QByteArray job(const QString &name)
    {
        QByteArray bytes = jobBytes(name);
        // The head is two bytes, \xA6 and H. It is taken off when present, so that the text can be
        // searched like plain receipt lines.
        if (bytes.startsWith("\xA6H"))
            bytes.remove(0, 2);
        return bytes;
    }
    // The line of text holding label.
    static QByteArray lineOf(const QByteArray &text, const char *label)
    {
        // The first match counts. Without one the result is empty, so a check for an amount on it
        // fails instead of finding the amount on some other line.
        for (const QByteArray &l : text.split('\n'))
            if (l.contains(label))
                return l;
        return {};
    }

    // A member, so the row is in the catalogue before SetUp runs and stays until the fixture is
    // destroyed, after TearDown.
    TenderCatalogue::ExtraRows gift{std::span(&GiftCard, 1)};
};

TEST_F(AddedTender, ShowsInTheJournalTheReprintTheMediaChangeAndTheShiftReport)
{
    // 10.00 in cash and 20.00 on the gift card make up the 30.00. The later steps build on these
    // figures, so their order matters.
    head("42", "PUR", "20240201", "30.00",
         {{"CASH_AMT", "10.00"}, {"GIFT_AMT", "20.00"}, {"TERMINAL", "001"}, {"STORNUM", "100"}});
    line("42", "A1", "Apple", "1.000", "30.0000");

    // The journal's money panel: the tenders in their order, the new one last, then the others.
    QStringList panel;
    // One card name is given, so the first card shows as Visa and the other five keep their
    // default captions.
    for (const JournalBrowser::MoneyField &m : JournalBrowser::MoneyFields({"Visa"}))
        panel << m.field + '=' + m.caption;
    EXPECT_EQ(panel.join(", ").toStdString(),
              "CASH_AMT=Cash, CHQ_AMT=Cheque, CCARD1_AMT=Visa, CCARD2_AMT=C/Card 2, CCARD3_AMT=C/Card 3, "
              "CCARD4_AMT=C/Card 4, CCARD5_AMT=C/Card 5, CCARD6_AMT=C/Card 6, VOUCH_AMT=Voucher, "
              "FS_AMT=FS Dollars, GIFT_AMT=Gift Card, CASHOUT=Cash Out, CHANGE_AMT=Change, "
              "SURCH_AMT=Surcharge, TIP_AMT=Tip");

    // The reprint loads the header's tenders and prints the new one's receipt line.
    EXPECT_EQ(print(), JournalReprint::Result::Printed);
    EXPECT_EQ(browser->Money("GIFT_AMT"), money("20"));
    ASSERT_EQ(jobs().size(), 1);
    const QByteArray receipt = lineOf(job(jobs().front()), "GIFT CARD");
    EXPECT_TRUE(receipt.contains("20.00")) << job(jobs().front()).toStdString();

    // The media change lists it and moves from its field, booking its drawer row.
    const QStringList tenders = MediaChange::Tenders({});
    // This order differs from the money panel: voucher and FS Dollars come before the cards here.
    // Positions are therefore looked up by name below.
    EXPECT_EQ(tenders.join(", ").toStdString(), "Cash, Cheque, Voucher, FS Dollars, C/Card 1, C/Card 2, "
                                                "C/Card 3, C/Card 4, C/Card 5, C/Card 6, Gift Card");
    JournalBrowser &b = open();
    ASSERT_EQ(b.Field("NUMBER").trimmed(), "42");
    MediaChange m = mover();
    EXPECT_EQ(m.Move(b.Cursor(), int(tenders.indexOf("Gift Card")), int(tenders.indexOf("Cash")), "5.00"),
              MediaChange::Outcome::Moved);
    // Moving 5.00 takes the gift card from 20 to 15 and cash from 10 to 15, while the sales
    // summary receives just the differences, -5 and 5.
    EXPECT_EQ(headField("42", "GIFT_AMT").toDouble(), 15);
    EXPECT_EQ(headField("42", "CASH_AMT").toDouble(), 15);
    EXPECT_EQ(booked("Gift Cards"), money("-5"));
    EXPECT_EQ(booked("Cash in Drawer"), money("5"));
    browser.reset();

    // The shift report adds it up on its own line after the others.
    TShiftReport(*printer, host).Print();
    // The receipt was the first job, so the shift report is the last.
    ASSERT_EQ(jobs().size(), 2);
    const QByteArray shift = job(jobs().back());
    // Both lines show 15.00, the header's amounts after the move, and not the -5 and 5 booked in
    // the sales summary.
    EXPECT_TRUE(lineOf(shift, "Gift Card Sales").contains("15.00")) << shift.toStdString();
    EXPECT_TRUE(lineOf(shift, "Cash in Drawer").contains("15.00")) << shift.toStdString();
    EXPECT_LT(shift.indexOf("Voucher Sales"), shift.indexOf("Gift Card Sales"));
}

} // namespace
} // namespace norvik::reports_test

int main(int argc, char **argv)
{
    // Created before the tests run and alive until they end, because Qt classes that depend on an
    // event loop expect an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
