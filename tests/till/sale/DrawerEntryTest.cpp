// Drawer entries that are no sale (pay-out, no-sale, cancelled sale) booked by the finaliser: the
// header, the sales-summary rows, the reason list and the docket's data; without a transaction
// number; for a training clerk. And the reasons of the pay-out dialog with their completion.
#include "support/DbfRows.h"
#include "support/till/SaleBooksFixture.h"

#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PayoutReasons.h"
#include "till/sale/journal/SaleFinalise.h"

using namespace norvik;
using namespace data_test;

namespace {

using Kind = SaleFinaliser::EntryKind;

// Each test books through book() and then reads the result back from the DBF files with heads(),
// autoText() and summary(), while the docket hook collects what would have been printed.
class DrawerEntry : public sale_test::SaleBooksTest {
protected:
    void SetUp() override
    {
        SetUpBooks(true, "01111111111111011111");
        till.Paths.TermID = "002";
        // Only the header of a cancelled sale is expected to carry this table name, in CUSTOMER.
        state.SetTableName("T12");
        // Built after SetUpBooks, because it is handed the calc, clerk, tenders and store objects
        // of the base fixture.
        finaliser = std::make_unique<SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                    dir.path() + "/state");
        // A fixed time keeps the bookings independent of the day the tests run.
        finaliser->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)); };
        // Stands in for the printer: it notes docket number, amount, reason and training mark as
        // one text, and returns true.
        finaliser->PrintDocket = [this](const SaleFinaliser::EntryDocket &d) {
            dockets << QStringLiteral("%1|%2|%3|%4").arg(d.Docket.trimmed(), QString::fromStdString(d.Amount.toFixed(2)),
                                                          d.Reason, d.Training ? "training" : "");
            stores << d.Store + "  " + d.StoreId;
            return true;
        };
        // The member is read at the time of the call, so a test can still change noSaleDocket
        // after SetUp.
        finaliser->NoSaleDocket = [this] { return noSaleDocket; };
        // The server's answer to a request for a transaction number: 501, with an OK status. Tests
        // replace it to refuse the number or give another.
        replies.insert("GLOBAL", {bar("NUMBER|501"), bar("STAT|OK|0")});
    }
    void TearDown() override
    {
        // The finaliser uses objects of the base fixture, so it has to go before the base tears
        // them down.
        finaliser.reset();
        SaleBooksTest::TearDown();
    }
    SaleFinaliser::Result book(Kind K, const char *Amount, const QString &Reason)
    {
        SaleFinaliser::Entry e;
        e.Kind = K;
        e.Amount = Currency::parse(Amount);
        e.Reason = Reason;
        return finaliser->FinaliseEntry(e);
    }
    // Gives the row's DYES and QYES as "12.50/1.00", or an empty string when LocateTrSum finds no
    // such row, which is how tests check that nothing was booked.
    QString summary(const QString &categ, const QString &numbr)
    {
        QString value;
        calc->WithTrSum("test", [&] {
            if (calc->LocateTrSum(categ, numbr))
                value = dm->tTrSum.AsString("DYES") + "/" + dm->tTrSum.AsString("QYES");
        });
        return value;
    }
    // One text per header, as type|cash|comment|customer|number, read from the file itself and not
    // through the open tables.
    QStringList heads()
    {
        QStringList h;
        for (const auto &row : test::readDbfRows(data + "/POSHEAD.DBF"))
            h << row.value("TR_TYPE") + "|" + row.value("CASH_AMT") + "|" + row.value("COMMENT") + "|" +
                     row.value("CUSTOMER") + "|" + row.value("NUMBER").trimmed();
        return h;
    }
    QStringList autoText()
    {
        QStringList a;
        for (const auto &row : test::readDbfRows(data + "/AUTOTEXT.DBF"))
            a << row.value("CODE") + "|" + row.value("REASON");
        return a;
    }

    std::unique_ptr<SaleFinaliser> finaliser;
    QStringList dockets;
    QStringList stores; // the docket's "STORE   : " text
    bool noSaleDocket = true;
};

// One kind of entry with what it must leave behind; head and docket are written the way heads()
// and the docket hook write them.
struct EntryCase {
    const char *name;
    Kind kind;
    const char *amount;
    bool noSaleDocket;
    const char *head;
    // "categ/numbr=DYES/QYES" of the summary; empty: none.
    const char *row;
    // Empty when no docket may be printed.
    const char *docket;
};

class DrawerEntryBooking : public DrawerEntry, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(DrawerEntryBooking, BooksHeaderRowAndDocketOnce)
{
    const EntryCase &c = GetParam();
    noSaleDocket = c.noSaleDocket;
    const auto r = book(c.kind, c.amount, "Milk for staff");
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(heads(), QStringList{QString::fromLatin1(c.head)});
    // The clerk number is stored right-aligned in five characters.
    EXPECT_EQ(test::readDbfRows(data + "/POSHEAD.DBF").value(0).value("CLERK"), "    7");
    // With an empty row the summary is not looked at, as for the cancelled sale.
    if (*c.row) {
        const QString row = c.row;
        // "3/90=12.50/1.00" is split into category 3, number 90 and the expected "12.50/1.00"; the
        // number has to be cut at the equals sign because the value holds a slash too.
        EXPECT_EQ(summary(row.section('/', 0, 0), row.section('/', 1, 1).section('=', 0, 0)).toStdString(),
                  row.section('=', 1).toStdString());
    }
    EXPECT_EQ(dockets, *c.docket ? QStringList{QString::fromLatin1(c.docket)} : QStringList());
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    EXPECT_EQ(state.GetDocketNo(), QString()) << "the sale on screen keeps its number";
}

// A negative pay-out moves to row 2/04 with its sign turned, so -5.00 is summed as 5.00, while
// header and docket keep the minus. A no-sale is booked as 0.00 even when 3.00 is passed in.
// Opening the drawer shares type NS with the no-sale but has its own row 3/95, loses the reason
// and prints nothing although noSaleDocket is true.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DrawerEntryBooking,
    ::testing::Values(
        EntryCase{"PayOut", Kind::PayOut, "12.50", true, "PO|12.50|Milk for staff||501", "3/90=12.50/1.00",
                  "501|12.50|Milk for staff|"},
        EntryCase{"PayOutRefund", Kind::PayOut, "-5.00", true, "PO|-5.00|Milk for staff||501", "2/04=5.00/1.00",
                  "501|-5.00|Milk for staff|"},
        EntryCase{"NoSale", Kind::NoSale, "3.00", true, "NS|0.00|Milk for staff||501", "3/79=0.00/1.00",
                  "501|0.00|Milk for staff|"},
        EntryCase{"NoSaleWithoutDocket", Kind::NoSale, "0", false, "NS|0.00|Milk for staff||501", "3/79=0.00/1.00",
                  ""},
        EntryCase{"CancelSale", Kind::CancelSale, "23.40", true, "C|23.40|Milk for staff|T12|501", "",
                  "501|23.40|Milk for staff|"},
        EntryCase{"OpenDrawer", Kind::OpenDrawer, "0", true, "NS|0.00|||501", "3/95=0.00/1.00", ""}),
    [](const auto &Case) { return std::string(Case.param.name); });

TEST_F(DrawerEntry, TheDocketNamesTheStoreByItsStoreListId)
{
    // The store list's name of the store, not the export id of the store's settings.
    till.Paths.StoreID = "MAIN";
    ASSERT_EQ(book(Kind::PayOut, "1.00", "Ink").Answer, SaleFinaliser::Outcome::Booked);
    ASSERT_EQ(book(Kind::NoSale, "0", "Change").Answer, SaleFinaliser::Outcome::Booked);
    ASSERT_EQ(book(Kind::CancelSale, "4.00", "Wrong table").Answer, SaleFinaliser::Outcome::Booked);
    // Store 100 and its list name MAIN, once for each of the three entries.
    EXPECT_EQ(stores, QStringList(3, QStringLiteral("100  MAIN")));
}

TEST_F(DrawerEntry, NewReasonJoinsItsKindOnlyOnceAndIsCutTo40)
{
    const QString sixty(60, u'x');
    ASSERT_EQ(book(Kind::PayOut, "1.00", "Window cleaner").Answer, SaleFinaliser::Outcome::Booked);
    // The same reason a second time must not add another AUTOTEXT row.
    ASSERT_EQ(book(Kind::PayOut, "2.00", "Window cleaner").Answer, SaleFinaliser::Outcome::Booked);
    ASSERT_EQ(book(Kind::NoSale, "0", sixty).Answer, SaleFinaliser::Outcome::Booked);
    // The code in front tells the kinds apart: 1 for pay-out, 2 for no-sale.
    EXPECT_EQ(autoText(), (QStringList{"1|Window cleaner", "2|" + QString(40, u'x')}));
    TPayoutReasons reasons(*dm);
    EXPECT_EQ(reasons.Reasons(TPayoutReasons::PayOut), QStringList{"Window cleaner"});
    EXPECT_EQ(reasons.Reasons(TPayoutReasons::CancelSale), QStringList{});
    // A reason of blanks only is refused.
    EXPECT_FALSE(reasons.Add(TPayoutReasons::CancelSale, "   "));
}

TEST_F(DrawerEntry, NoNumberDropsAPayOutAndWritesNothing)
{
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    // Yes to the first question makes the finaliser ask the server again; that fails too, and the
    // No to the second question ends the entry. Hence the question is expected twice.
    answers = {true, false};
    const auto r = book(Kind::PayOut, "12.50", "Petrol");
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
    const QString question = "Not Recorded: No transaction number from the server. Try again now?";
    EXPECT_EQ(asked, (QStringList{question, question}));
    EXPECT_TRUE(heads().isEmpty());
    EXPECT_TRUE(autoText().isEmpty());
    EXPECT_TRUE(dockets.isEmpty());
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    EXPECT_EQ(summary("3", "90"), "");
}

// Unlike a pay-out, a cancelled sale is not dropped when the number is missing: it stays pending
// in the journal until a resume gets one.
TEST_F(DrawerEntry, CancelledSaleWithoutNumberIsBookedOnceWhenTheServerAnswers)
{
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    answers = {false};
    const auto r = book(Kind::CancelSale, "23.40", "Customer left");
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Pending);
    EXPECT_EQ(dockets, QStringList{"|23.40|Customer left|"}) << "printed at once, without a number";
    EXPECT_TRUE(heads().isEmpty());
    // From here on the server hands out a number, so the pending entry can be booked.
    replies.insert("GLOBAL", {bar("NUMBER|502"), bar("STAT|OK|0")});
    EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    // The second resume must find nothing left to do; a repeated booking would show as a second
    // header below.
    EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    EXPECT_EQ(heads(), QStringList{"C|23.40|Customer left|T12|502"});
    // The docket printed without a number is not printed again on resume.
    EXPECT_EQ(dockets.size(), 1);
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

TEST_F(DrawerEntry, TrainingClerkGetsTheBannerDocketAndNothingElse)
{
    // These flags differ from those in SetUp only in the first character, and the check below
    // confirms that the clerk now has the Training right.
    ini->SetClerkOptions("100    7", "11111111111111011111");
    clerk->SetClerk("7");
    ASSERT_TRUE(clerk->Has(TClerkRight::Training));
    const auto r = book(Kind::PayOut, "12.50", "Petrol");
    // The answer is Failed although the docket was printed, because nothing was booked; the docket
    // has no number either.
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_EQ(dockets, QStringList{"|12.50|Petrol|training"});
    EXPECT_TRUE(heads().isEmpty());
    EXPECT_TRUE(autoText().isEmpty());
    EXPECT_EQ(summary("3", "90"), "");
}

// The text before the keystroke, the text after it, and the completed text with the position where
// its selection starts.
struct CompletionCase {
    const char *previous;
    const char *typed;
    const char *text;
    int selStart;
};

class ReasonCompletion : public ::testing::TestWithParam<CompletionCase> {};

// The first reason in list order that begins with the typed text wins, whatever the case: "p"
// gives Petrol, "po" gives Postage. The selection starts behind the typed letters, and text that
// matches nothing stays as typed.
TEST_P(ReasonCompletion, CompletesFromTheFirstReasonInUpperCase)
{
    const CompletionCase &c = GetParam();
    const auto got = TPayoutReasons::Complete({"Petrol", "Postage", "Milk"}, c.previous, c.typed);
    EXPECT_EQ(got.Text.toStdString(), c.text);
    EXPECT_EQ(got.SelStart, c.selStart);
}

// In the case where "po" follows "po", the text is shortened to "p", which then completes to
// Petrol with the selection from 1.
INSTANTIATE_TEST_SUITE_P(Cases, ReasonCompletion,
                         ::testing::Values(CompletionCase{"", "p", "Petrol", 1}, CompletionCase{"p", "po", "Postage", 2},
                                           CompletionCase{"", "MI", "Milk", 2}, CompletionCase{"", "x", "x", 1},
                                           // The completed part deleted: the typed text loses a letter.
                                           CompletionCase{"po", "po", "Petrol", 1},
                                           CompletionCase{"", "", "", 0}));

} // namespace
