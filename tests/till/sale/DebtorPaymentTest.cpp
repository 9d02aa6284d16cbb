// A debtor's payment booked by the finaliser: the tender kind's summary row, the "PAY" header, the
// balance, the open invoices in order with the payment log, the payment row, the banking row and
// the cheque details; an invoice held by another writer; no transaction number.
#include "DebtorBooksFixture.h"

#include "dbf/DbfTable.h"

#include <QFile>
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"

using namespace norvik;
using namespace data_test;
using namespace sale_test;

namespace {

using Kind = SaleFinaliser::EntryKind;

// How the debtor pays. pay() turns each value into amounts on the tender set; CardAndCash is
// always 10 in cash with the rest on the card.
enum class Tender { Cash, Voucher, Cheque, CardAndCash };

// One payment and the table contents it must leave behind, compared as text with the two decimals
// the tables hold.
struct PayCase {
    const char *Name;
    Tender By;
    const char *Amount;
    std::vector<const char *> Owing; // open invoices of the debtor, in row order
    // NUMBR of the CATEG 2 summary row that must receive the amount for this kind of tender.
    const char *TrSumNumbr;
    // Expected twice: as DESC of the payment row and as PAYMETH of the banking row.
    const char *Method;
    QStringList Invoices;  // OWING of each invoice afterwards
    QStringList Log;       // ARPAYLOG: INVNUMBER|AMOUNT|TOTALPAY
    // The part of the payment that no invoice took up.
    const char *PayOwing;  // OWING of the payment row
};

// Books payments against one debtor who starts with a balance of 200. A test adds invoices, sets
// the tenders with pay(), books with book(), then reads the tables back from disk through the
// helpers. Tendering and booking are separate steps, so the amount booked can differ from the
// money taken.
class DebtorPayment : public DebtorBooksTest {
protected:
    void SetUp() override
    {
        // Creates the data module, calc and the other objects that the finaliser is built from, so
        // it has to come first.
        SetUpDebtors();
        addRow(dm->tDebtors, {{"ACCOUNTNUM", "             ABC"}, {"SHRTNAME", "ABCLTD"}, {"TNAME", "Abc Ltd"},
                              {"CURRENTBAL", "200"}});
        finaliser = std::make_unique<SaleFinaliser>(*calc, *dm, services, *clerk, *tenders, sale, *store,
                                                    dir.path() + "/state");
        finaliser->Clock = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0)); };
        finaliser->WorkFolder = dir.path();
        // Records each receipt as "docket|amount|copies" instead of printing it, and reports
        // success.
        finaliser->PrintDebtorReceipt = [this](const QString &Docket, Currency Amount, int Copies) {
            receipts << QStringLiteral("%1|%2|%3").arg(Docket.trimmed(), QString::fromStdString(Amount.toFixed(2)))
                            .arg(Copies);
            return true;
        };
        // The number server's reply: 501 becomes the transaction number seen in the header, the
        // payment log and the receipt.
        replies.insert("GLOBAL", {bar("NUMBER|501"), bar("STAT|OK|0")});
    }
    void TearDown() override
    {
        // The finaliser works on objects of the base fixture, so it goes before they do.
        finaliser.reset();
        DebtorBooksTest::TearDown();
    }
    void invoice(const QString &Number, const char *Owing, const char *Customer = "             ABC")
    {
        addRow(dm->tInvHead, {{"NUMBER", Number}, {"CUSTOMER", Customer}, {"TR_TYPE", "INV"}, {"OWING", Owing}});
    }
    void pay(Tender By, const char *Amount)
    {
        const Currency a = money(Amount);
        switch (By) {
        case Tender::Cash:
            tenders->SetCash(a);
            break;
        case Tender::Voucher:
            tenders->SetAmount(TenderCatalogue::Get("VOUCHER"), a);
            break;
        case Tender::Cheque:
            tenders->SetAmount(TenderCatalogue::Get("CHEQUE"), a);
            // The cheque's details travel in the sale state, apart from its amount in the tender
            // set.
            state.RecordCheque({"100200", "A Drawer", "BNZ", "Queen St"});
            break;
        case Tender::CardAndCash:
            // An amount of 25 becomes 15 on the card and 10 in cash, so amounts used with this
            // tender must be above 10.
            tenders->SetAmount(*TenderCatalogue::ByCard(1), a - money("10"));
            tenders->SetCash(money("10"));
            break;
        }
    }
    SaleFinaliser::Result book(const char *Amount, int Copies = 1, const char *Account = "ABC")
    {
        SaleFinaliser::Entry e;
        e.Kind = Kind::DebtorPayment;
        e.Amount = money(Amount);
        e.Copies = Copies;
        // Passed without padding; the finaliser has to match it to the right-justified account in
        // the customer row.
        e.Account = Account;
        e.ShortName = "ABCLTD";
        e.Name = "Abc Ltd";
        return finaliser->FinaliseEntry(e);
    }
    QStringList owing()
    {
        QStringList o;
        for (const Row &r : rows("INVHEAD.DBF"))
            if (r.value("TR_TYPE") == "INV")
                o << r.value("NUMBER") + "|" + r.value("OWING");
        return o;
    }
    QStringList payLog()
    {
        QStringList l;
        for (const Row &r : rows("ARPAYLOG.DBF"))
            l << r.value("INVNUMBER") + "|" + r.value("AMOUNT") + "|" + r.value("TOTALPAY") + "|" +
                     r.value("PAYNUMBER") + "|" + r.value("CUSTOMER");
        return l;
    }
    // With no payment row this gives an empty Row, whose fields all read as empty strings, so
    // comparisons fail without an invalid access.
    Row payRow()
    {
        for (const Row &r : rows("INVHEAD.DBF"))
            if (r.value("TR_TYPE") == "PAY")
                return r;
        return {};
    }
    // Reads the first customer row only, which is ABC, as SetUp adds it before a test can add
    // others.
    QString balance() { return rows("DEBTORS.DBF").value(0).value("CURRENTBAL"); }
    // Whether any payment-row of the invoices was written.
    QList<Row> payLogRows()
    {
        QList<Row> r;
        for (const Row &row : rows("INVHEAD.DBF"))
            if (row.value("TR_TYPE") == "PAY")
                r << row;
        return r;
    }

    std::unique_ptr<SaleFinaliser> finaliser;
    QStringList receipts;
};

// Adds the table-driven parameter; the single scenarios further down use DebtorPayment directly.
class DebtorPaymentCases : public DebtorPayment, public ::testing::WithParamInterface<PayCase> {};

TEST_P(DebtorPaymentCases, BooksTheTablesInOrder)
{
    const PayCase &c = GetParam();
    // Invoices are numbered from 1 in row order, which is the order in which the payment is shared
    // out.
    int n = 1;
    for (const char *o : c.Owing)
        invoice(QString::number(n++), o);
    pay(c.By, c.Amount);
    const auto r = book(c.Amount, 2);
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();

    const QString amount = QString::fromStdString(money(c.Amount).toFixed(2));
    EXPECT_EQ(trSum("2", c.TrSumNumbr), amount + "|1.00");
    // Row 94 takes the amount whatever the tender, beside the row for the kind of tender.
    EXPECT_EQ(trSum("2", "94"), amount + "|1.00");
    const auto heads = rows("POSHEAD.DBF");
    // Stops here on a wrong count, since heads[0] needs a row to exist.
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].value("TR_TYPE"), "PAY");
    EXPECT_EQ(heads[0].value("NUMBER").trimmed(), "501");
    EXPECT_EQ(heads[0].value("CUSTOMER"), "Abc Ltd");
    EXPECT_EQ(heads[0].value("DEBTOR_ACC"), "             ABC");
    EXPECT_EQ(heads[0].value("CLERK"), "    7");
    EXPECT_EQ(heads[0].value("INVTOTAL"), amount);
    // The balance drops by the whole payment, also by the part no invoice absorbed: paying 100
    // against 70 owed still leaves 100 of the 200.
    EXPECT_EQ(balance(), QString::fromStdString((money("200") - money(c.Amount)).toFixed(2)));
    EXPECT_EQ(owing(), c.Invoices);
    QStringList log;
    for (const QString &l : c.Log)
        log << l + "|      501|             ABC";
    EXPECT_EQ(payLog().join(";").toStdString(), log.join(";").toStdString());
    const Row p = payRow();
    EXPECT_EQ(p.value("OWING"), c.PayOwing);
    EXPECT_EQ(p.value("DESC"), c.Method);
    EXPECT_EQ(p.value("CUSTOMER"), "             ABC");
    // ACCBAL is the balance after this payment, not before it.
    EXPECT_EQ(p.value("ACCBAL"), balance());
    EXPECT_EQ(p.value("DATASRCE"), "P");
    EXPECT_EQ(p.value("CLERK"), "    7");
    const auto bank = rows("BANKING.DBF");
    ASSERT_EQ(bank.size(), 1);
    EXPECT_EQ(bank[0].value("PAYMETH"), c.Method);
    EXPECT_EQ(bank[0].value("AMOUNT"), amount);
    EXPECT_EQ(bank[0].value("CUSTOMER"), "ABCLTD");
    EXPECT_EQ(receipts, QStringList{"501|" + amount + "|2"});
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
    // The work table holds the shares.
    dbf::DbfTable work;
    work.open((dir.path() + "/Report1.dbf").toStdString());
    // The log has one PAYMENT line on top of the shares, so three log rows mean two shares.
    // Without open invoices both are empty.
    EXPECT_EQ(int(work.recordCount()), c.Log.size() > 0 ? int(c.Log.size()) - 1 : 0);
}

// In the first case 50 clears the 30 of invoice 1 and the other 20 brings invoice 2 from 40 to 20.
// In the second, 100 pays 30 and 40 and leaves 30 on the payment row. With no open invoice not
// even the PAYMENT line is logged.
const PayCase Cases[] = {
    {"TwoInvoicesInOrder", Tender::Cash, "50", {"30", "40"}, "04", "Cash", {"1|0.00", "2|20.00"},
     {"PAYMENT||50.00", "1|30.00|50.00", "2|20.00|50.00"}, "0.00"},
    {"BeyondAllInvoices", Tender::Cash, "100", {"30", "40"}, "04", "Cash", {"1|0.00", "2|0.00"},
     {"PAYMENT||100.00", "1|30.00|100.00", "2|40.00|100.00"}, "30.00"},
    {"NoOpenInvoice", Tender::Cash, "25", {}, "04", "Cash", {}, {}, "25.00"},
    {"VoucherOnly", Tender::Voucher, "25", {"30"}, "26", "Vouch", {"1|5.00"}, {"PAYMENT||25.00", "1|25.00|25.00"},
     "0.00"},
    {"CardPlusCashIsCash", Tender::CardAndCash, "25", {"30"}, "04", "Cash", {"1|5.00"},
     {"PAYMENT||25.00", "1|25.00|25.00"}, "0.00"},
    {"Cheque", Tender::Cheque, "30", {"30"}, "14", "Cheq", {"1|0.00"}, {"PAYMENT||30.00", "1|30.00|30.00"},
     "0.00"},
};

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Payments, DebtorPaymentCases, ::testing::ValuesIn(Cases),
                         [](const auto &row) { return std::string(row.param.Name); });

// 11.48 owed is 11.50 in cash: the drawer holds what was taken, the rounding is counted as a sale's.
TEST_F(DebtorPayment, CashIsCountedAsTakenWithItsRounding)
{
    invoice("1", "11.48");
    // The tenders are set by hand because pay() and book() would otherwise use the same amount,
    // and here 11.50 is taken for 11.48.
    tenders->SetSaleTotal(money("11.48"));
    tenders->SetCash(money("11.50"));
    const auto r = book("11.48");
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    EXPECT_EQ(trSum("2", "04"), "11.50|1.00");
    EXPECT_EQ(trSum("2", "94"), "11.48|1.00");
    // 11.50 taken less 11.48 owed gives 0.02 in the rounding row.
    EXPECT_EQ(trSum("2", "12"), "0.02|1.00");
    EXPECT_EQ(owing(), QStringList{"1|0.00"});
    // The debtor is credited with the amount booked, not the cash taken: 200 - 11.48 = 188.52.
    EXPECT_EQ(balance(), "188.52");
}

TEST_F(DebtorPayment, ChequeDetailsGoToTheDebtorAndTheBankingRow)
{
    pay(Tender::Cheque, "30");
    ASSERT_EQ(book("30").Answer, SaleFinaliser::Outcome::Booked);
    const Row d = rows("DEBTORS.DBF").value(0);
    // The customer row keeps the latest cheque's drawer, bank and branch; the cheque number is
    // looked for in the banking row.
    EXPECT_EQ(d.value("LASTDRAWER"), "A Drawer");
    EXPECT_EQ(d.value("LASTBANK"), "BNZ");
    EXPECT_EQ(d.value("LASTBRANCH"), "Queen St");
    const Row b = rows("BANKING.DBF").value(0);
    EXPECT_EQ(b.value("CHQNUM"), "100200");
    EXPECT_EQ(b.value("BANK"), "BNZ");
    EXPECT_EQ(b.value("DRAWER"), "A Drawer");
}

TEST_F(DebtorPayment, OtherDebtorsAndPaidInvoicesAreLeftAlone)
{
    invoice("1", "30", "             XYZ");
    invoice("2", "0");
    invoice("3", "40");
    pay(Tender::Cash, "10");
    ASSERT_EQ(book("10").Answer, SaleFinaliser::Outcome::Booked);
    // Invoice 1 belongs to another account and invoice 2 owes nothing, so the whole 10 goes to
    // invoice 3, which drops from 40 to 30.
    EXPECT_EQ(owing(), (QStringList{"1|30.00", "2|0.00", "3|30.00"}));
}

TEST_F(DebtorPayment, TheHeaderNamesTheAccountAsTheCustomerRowStoresIt)
{
    // Another program keeps its accounts padded on the right.
    addRow(dm->tDebtors, {{"ACCOUNTNUM", "XYZ"}, {"SHRTNAME", "XYZLTD"}, {"TNAME", "Xyz Ltd"}, {"CURRENTBAL", "50"}});
    invoice("1", "30", "XYZ");
    pay(Tender::Cash, "30");
    ASSERT_EQ(book("30", 1, "XYZ").Answer, SaleFinaliser::Outcome::Booked);
    // The header copies the account as stored, while the payment log right-justifies it. The
    // invoice must be found although its CUSTOMER is not padded on the left.
    EXPECT_EQ(rows("POSHEAD.DBF").value(0).value("DEBTOR_ACC"), "XYZ");
    EXPECT_EQ(payLog(), (QStringList{"PAYMENT||30.00|      501|             XYZ", "1|30.00|30.00|      501|             XYZ"}));
    EXPECT_EQ(owing(), QStringList{"1|0.00"});
}

TEST_F(DebtorPayment, AnInvoiceLockedElsewhereIsSkippedAndItsShareStaysOnThePaymentRow)
{
    invoice("1", "30");
    invoice("2", "40");
    // The peer locks by record number, so it is looked up first, while the table is still free.
    const std::uint32_t held = recordOf(dm->tInvHead, "NUMBER", "1");
    // Another till holds the invoice's row lock while the payment is booked.
    Peer other;
    ASSERT_TRUE(other.start({"lock", data + "/INVHEAD.DBF", QString::number(held)}));
    pay(Tender::Cash, "50");
    const auto r = book("50");
    ASSERT_EQ(r.Answer, SaleFinaliser::Outcome::Booked) << r.Reason.toStdString();
    // Nothing is set aside for the locked invoice: 40 of the 50 settle invoice 2 and the remaining
    // 10 stay on the payment row.
    EXPECT_EQ(owing(), (QStringList{"1|30.00", "2|0.00"}));
    EXPECT_EQ(payRow().value("OWING"), "10.00");
    // The skipped invoice is reported to the user although the payment counts as booked.
    EXPECT_TRUE(boxes.join("\n").contains("Index Issue in InvHead"));
}

TEST_F(DebtorPayment, WithoutANumberThePaymentIsKeptAndBookedOnce)
{
    invoice("1", "30");
    // An error status and no NUMBER, so the payment can't be given a transaction number.
    replies.insert("GLOBAL", {bar("STAT|ERR|1")});
    // Answers no to the question whether to try again now, which leaves the payment pending.
    answers = {false};
    pay(Tender::Cash, "20");
    const auto r = book("20");
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Pending);
    EXPECT_EQ(asked, QStringList{"Payment Not Finalised: No transaction number from the server. The payment is kept "
                                 "and will be booked when the server answers. Try again now?"});
    EXPECT_TRUE(rows("POSHEAD.DBF").isEmpty());
    EXPECT_EQ(balance(), "200.00");
    // Clears the live tenders, so the later booking can only succeed from what was kept with the
    // pending payment.
    tenders->Reset();
    replies.insert("GLOBAL", {bar("NUMBER|502"), bar("STAT|OK|0")});
    EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    // The second call must find nothing left to do; the single header and the count of 1.00 below
    // show that nothing was booked twice.
    EXPECT_TRUE(finaliser->ResumePending().isEmpty());
    EXPECT_EQ(rows("POSHEAD.DBF").size(), 1);
    EXPECT_EQ(balance(), "180.00");
    EXPECT_EQ(owing(), QStringList{"1|10.00"});
    EXPECT_EQ(trSum("2", "04"), "20.00|1.00");
    EXPECT_TRUE(finaliser->Journal().Pending().isEmpty());
}

TEST_F(DebtorPayment, DamagedPaymentLogKeepsThePaymentPending)
{
    invoice("1", "30");
    {
        QFile log(data + "/ARPAYLOG.DBF");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write("not a table");
    }
    pay(Tender::Cash, "20");
    const auto r = book("20");
    EXPECT_EQ(r.Answer, SaleFinaliser::Outcome::Pending);
    EXPECT_FALSE(r.Reason.isEmpty());
    EXPECT_EQ(finaliser->Journal().Pending().size(), 1);
    // The payment row is written after the log, so a failure at the log leaves none.
    EXPECT_TRUE(payLogRows().isEmpty());
    EXPECT_EQ(balance(), "180.00") << "the steps before the log stay booked, once";
}

TEST_F(DebtorPayment, NoDebtorOrNoAmountBooksNothing)
{
    pay(Tender::Cash, "5");
    // Amounts of zero or less end as Failed, not Pending: nothing is written, and nothing is kept
    // for a later attempt.
    EXPECT_EQ(book("-5").Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_EQ(book("0").Answer, SaleFinaliser::Outcome::Failed);
    EXPECT_TRUE(rows("POSHEAD.DBF").isEmpty());
    EXPECT_EQ(balance(), "200.00");
}

} // namespace
