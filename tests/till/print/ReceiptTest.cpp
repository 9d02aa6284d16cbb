/*
 * Builds small sales in memory, prints them and compares the bytes of the printer's job with
 * golden files or with short runs of expected lines. A test fills the sale, its money and the
 * settings, then calls the printer's PrintInvoice, which reaches the invoice printer through a
 * hook set by the fixture; the finished job is read back from its file on disk. Cases that differ
 * only in set-up and expected lines sit in one table and share one test body. Many tests also
 * compare the sale's text before and after, because printing may rearrange or skip lines but must
 * leave the sale as it was. Two plain suites at the end check word wrapping and quantity text
 * without a fixture.
 */
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/printer/DocumentText.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/ReceiptSources.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFile>
#include <filesystem>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// The path is joined from adjacent string literals, so NORVIK_TEST_DIR must expand to a quoted
// literal. Golden files are compared byte for byte, line ends and printer codes included.
QByteArray golden(const char *name)
{
    return readFile(QStringLiteral(NORVIK_TEST_DIR "/golden/") + QLatin1String(name));
}

Currency money(const char *text)
{
    return Currency::parse(text);
}

// Filled by position in the tests, as in {"2001", "Wine", "1", "20.00", true, 0}, so a new field
// belongs at the end, with a default. Without the last two values a line prints its price and has
// tax 1.
struct LineDef {
    const char *code;
    // Bytes rather than text, so that a case can put raw Latin-1 values such as 0xA6 or a bare
    // carriage return into a description.
    QByteArray descr;
    const char *qty;
    const char *price;
    bool prtPrice = true;
    int tax = 1;
};

// What the sale holds, line by line, to see that printing left it alone.
QStringList saleTextOf(SaleModules &sale)
{
    // Lines are numbered from 1 up to and including LineCount(). Only code, description, quantity,
    // first price and the preparation flag are compared; a change to another field, such as a seat
    // or a discount, does not show here.
    QStringList out;
    for (int i = 1; i <= sale.Sale().LineCount(); ++i) {
        const TISell &l = sale.Sale().GetItem(i);
        // Passing all the strings to one arg() call replaces the markers in a single pass, so a
        // description that itself holds "%1" is not filled in a second time.
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(l.CODE, l.DESCR, QString::fromStdString(l.QTY.toPlain()),
                        QString::fromStdString(l.Prices[0].toPlain()), l.LPREP ? "P" : "");
    }
    return out;
}

// Returns the line as the sale holds it, not the local one it was built from, so a caller can set
// further fields, as in addLineTo(...).DEPT = 3. The tests use the reference before they add
// another line.
TISell &addLineTo(SaleModules &sale, const LineDef &def)
{
    TISell line(&sale.Sale());
    line.SetCode(def.code);
    line.DESCR = QString::fromLatin1(def.descr);
    line.QTY = money(def.qty);
    line.SetPrice(0, money(def.price));
    line.PRTPRICE = def.prtPrice;
    line.TAX = def.tax;
    return sale.Sale().GetItem(sale.Sale().AddItem(line));
}

// Items total and sale total get the same value, so the sale carries no difference between them.
// The cash is what is handed over: it may exceed the total (5.00 for 3.50) or fall short of it
// (2.00 for 3.50).
void cashSaleOf(SaleModules &sale, const char *total, const char *tax, const char *cash)
{
    sale.Money().SetItemsTotal(money(total));
    sale.Money().SetSaleTotal(money(total));
    // The totals are read, changed in one field and recorded again, so that the other fields keep
    // their values.
    SaleState::Totals totals = sale.State().GetTotals();
    totals.Tax = money(tax);
    sale.State().RecordTotals(totals);
    sale.Money().SetCash(money(cash));
}

// What a case sets up before its receipt.
struct ReceiptSetUp {
    // The case table is filled before a fixture exists, and its lambdas are not members of one.
    // These references give them the parts of the fixture that belongs to the running test.
    SaleState &state;
    SaleModules &sale;
    FoundationModules &foundation;
    TReceiptSources &sources;
};

// Pins whatever would make a receipt differ from run to run or from till to till: terminal, store,
// clerk, header text and time. The golden files depend on these values, so changing one here means
// changing the files too.
class Receipts : public PrintJobTest {
protected:
    void SetUp() override
    {
        PrintJobTest::SetUp();
        // PrintInvoice gets its document from this hook. Mind the order of the last two arguments:
        // the hook takes reprint before copies, while PrintInvoice takes copies before reprint.
        printer->InvoiceBuilder = [this](TPosPrinter &p, const QString &trNo, bool docketOnly, bool reprint,
                                         int copies) {
            return invoice.PrintSale(p, trNo, docketOnly, reprint, copies);
        };
        foundation->Paths().TermID = "001";
        // The sale's own time is set here and the invoice printer's clock below, to the same
        // minute. Printed dates, such as the reprint line or a due date counted from the sale,
        // then do not depend on the day of the run.
        sale->State().StampTime(QDateTime(QDate(2024, 12, 14), QTime(10, 30)));
        foundation->LIni().SetStoreNumber("100");
        sale->Clerk().Name = "JOHN";
        foundation->Ini().SetInvMsg(1, "My Cafe");
        invoice.Now = [] { return QDateTime(QDate(2024, 12, 14), QTime(10, 30)); };
    }

    TISell &add(const LineDef &def) { return addLineTo(*sale, def); }
    void cashSale(const char *total, const char *tax, const char *cash) { cashSaleOf(*sale, total, tax, cash); }
    QStringList saleText() { return saleTextOf(*sale); }
    // The boxes the receipt asked, "caption: text".
    QStringList asked() const
    {
        // A recorded call such as "MessageYesNo|Caption|Text" becomes "Caption: Text". The parts
        // after the caption are joined again with bars, since the text of a box may contain some
        // itself.
        QStringList out;
        for (const QString &call : ui.Fired)
            if (call.startsWith(u"MessageYesNo|")) {
                const QStringList args = call.split(u'|');
                out << args.value(1) + ": " + args.mid(2).join(u'|');
            }
        return out;
    }
    // The answer of the next box.
    void answer(bool yes) { ui.Answer(QStringLiteral("MessageYesNo"), yes ? "true" : "false"); }
    // The receipt of the current sale as the printer's first job.
    QByteArray print(const QString &trNo = "000001234", bool bill = false, bool reprint = false)
    {
        // Reads PRN.L00, the first job of the test, so it fits only the first print; a second
        // document goes to PRN.L01 and has to be read by that name.
        printer->PrintInvoice(trNo, bill, false, 1, reprint);
        return jobBytes("PRN.L00");
    }
    // Files in the test's folders that this process holds open: a document leaves none of its job or
    // capture files open. Sockets and pipes of the spooler's threads come and go meanwhile.
    int openFiles() const
    {
        // The links under /proc/self/fd give real paths, so the root is resolved as well; a
        // temporary folder reached through a symbolic link would otherwise match nothing.
        const std::filesystem::path root = std::filesystem::canonical(dir.path().toStdString());
        int n = 0;
        std::error_code error;
        for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            // A descriptor can be closed between listing it and reading its link. The call then
            // sets the error instead of throwing, and the entry is skipped.
            const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
            // The added slash keeps out a neighbouring folder whose name merely begins with the
            // same letters.
            if (!error && target.string().starts_with(root.string() + "/"))
                ++n;
        }
        return n;
    }
    // Splits at line feeds and drops one carriage return from each line. Printer codes and
    // trailing blanks stay in, so expected lines must spell them out. A job that ends in a line
    // feed gives an empty last element.
    static QList<QByteArray> lines(const QByteArray &job)
    {
        QList<QByteArray> out = job.split('\n');
        for (QByteArray &l : out)
            if (l.endsWith('\r'))
                l.chop(1);
        return out;
    }

    TInvoicePrinter invoice;
};

TEST_F(Receipts, CashSaleMatchesGolden)
{
    add({"1001", "Coffee", "1", "3.50"});
    cashSale("3.50", "0.32", "5.00");
    const QStringList before = saleText();
    // Counted before printing as a base to compare with, because the fixture may hold files of its
    // own open.
    const int files = openFiles();
    EXPECT_EQ(print(), golden("cash_sale.job"));
    EXPECT_EQ(openFiles(), files);
    // The capture file holds the same document as the job, less the job's first two bytes.
    EXPECT_EQ(readFile(prog + "/INVOICE.TXI"), golden("cash_sale.job").mid(2));
    EXPECT_EQ(saleText(), before);
    // The spooler first gets a request for the printer and then the name of the finished job, in
    // that order; it is the same file that print() reads.
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"}));
}

TEST_F(Receipts, AccountInvoiceMatchesGolden)
{
    sale->State().SetSaleType("CHG");
    sale->State().SetOrderRef("57");
    sale->State().SetCustomerOrderNo("PO-88");
    sale->Debtors().CNAME = "Acme Pty";
    sale->Debtors().TNAME = "Acme Trading";
    sale->Debtors().SHRTNAME = "ACME";
    sale->Debtors().ADDR1 = "1 Main St";
    sale->Debtors().ADDR2 = "Town";
    sale->Debtors().CURRENTBAL = money("100");
    add({"2002", "Tea", "2", "3.00"});
    sale->Money().SetItemsTotal(money("6.00"));
    sale->Money().SetSaleTotal(money("6.00"));
    // The amount goes to the CHARGE tender, not to cash, so cashSale() does not fit and the totals
    // and tax are set one by one.
    sale->Money().SetAmount(TenderCatalogue::Get("CHARGE"), money("6.00"));
    SaleState::Totals totals = sale->State().GetTotals();
    totals.Tax = money("0.55");
    sale->State().RecordTotals(totals);
    EXPECT_EQ(print("000000058"), golden("account_invoice.job"));
    // No report invoice is set up in this test, so the text invoice must print without putting a
    // question to the clerk.
    EXPECT_TRUE(asked().isEmpty());
}

struct ReceiptCase {
    // Becomes the last part of the test's name, so GoogleTest accepts only letters, digits and
    // underscores here, and each name must be unique in the table.
    const char *name;
    std::function<void(ReceiptSetUp &)> setUp;
    QList<QByteArray> expected; // consecutive lines of the job
    // Lines that must not occur anywhere in the job. They are compared as whole lines, so a
    // fragment of a line would never match and the check would prove nothing.
    QList<QByteArray> absent = {};
    bool bill = false;
    bool reprint = false;
};

class ReceiptCases : public Receipts, public testing::WithParamInterface<ReceiptCase> { };

TEST_P(ReceiptCases, Print)
{
    const ReceiptCase &c = GetParam();
    ReceiptSetUp t{sale->State(), *sale, *foundation, printer->Sources};
    c.setUp(t);
    // Taken after the set-up and before printing, so the comparison at the end shows only what
    // printing changed.
    const QStringList before = saleText();
    const QList<QByteArray> got = lines(print(c.bill ? "12" : "000001234", c.bill, c.reprint));
    // The first expected line is the anchor and is found at its first occurrence. A case that
    // starts with Rule therefore means the first rule of the receipt, and what follows must stand
    // directly below it.
    const qsizetype at = got.indexOf(c.expected.first());
    ASSERT_GE(at, 0) << c.expected.first().toStdString();
    // Reading past the end of the job gives an empty line instead of an assertion, so a job that
    // is too short shows up as differing text.
    for (qsizetype i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(got.value(at + i), c.expected[i]) << "line " << i;
    for (const QByteArray &line : c.absent)
        EXPECT_FALSE(got.contains(line)) << line.toStdString();
    EXPECT_EQ(saleText(), before);
}

// As wide as the receipt, 40 columns. Item text fills the first 30, the amount is right-aligned in
// the next 8, and a taxed line adds "<" after it.
const QByteArray Rule(40, '-');

INSTANTIATE_TEST_SUITE_P(
    Receipt, ReceiptCases,
    testing::Values(
        ReceiptCase{"quantity_two",
                    [](ReceiptSetUp &setup) {
                        // With a quantity other than 1 the item takes two lines: the description
                        // alone, then "  2 @ $3.50" with 2 x 3.50 = 7.00 in the amount column.
                        addLineTo(setup.sale, {"1001", "Coffee", "2", "3.50"});
                        cashSaleOf(setup.sale, "7.00", "0.64", "7.00");
                    },
                    {QByteArray("1001 Coffee").leftJustified(30),
                     QByteArray("  2 @ $3.50").leftJustified(30) + "    7.00<"}},
        ReceiptCase{"untaxed_discount",
                    [](ReceiptSetUp &setup) {
                        // Priced as the sale prices it: the discount printed is what it took off.
                        TISell &wine = addLineTo(setup.sale, {"2001", "Wine", "1", "20.00", true, 0});
                        // Ten percent of 20.00 leaves 18.00. The item prints its full 20.00 and
                        // the line below shows 18.00 - 20.00 = -2.00, ending in the same column
                        // 38. Having tax 0, the item gets no "<".
                        wine.DISCOUNT = money("10");
                        wine.LINETOT = money("18.00");
                        cashSaleOf(setup.sale, "18.00", "0", "18.00");
                    },
                    {QByteArray("2001 Wine").leftJustified(30) + "   20.00",
                     QByteArray(19, ' ') + "-10.0 %" + "   " + "    -2.00"}},
        ReceiptCase{"no_lines",
                    [](ReceiptSetUp &) {},
                    {"My Cafe", "", Rule, "               T O T A L   $      0.00", Rule,
                     "Total Items :      0", "", "", "", "",
                     "\xA6"
                     "C"}},
        ReceiptCase{"quote_manual",
                    [](ReceiptSetUp &setup) {
                        // Printed as a bill under the number 12, the sale becomes a quote: it
                        // shows its id but neither the tax invoice title nor a tender line.
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                        setup.sale.Money().SetItemsTotal(money("3.50"));
                    },
                    {"Quote ID : 12", ""},
                    {"Tax Invoice", "           CASH Tendered   $      0.00"},
                    true},
        ReceiptCase{"quote_amount",
                    [](ReceiptSetUp &setup) {
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                        setup.sale.Money().SetItemsTotal(money("3.50"));
                    },
                    {Rule, "            QUOTE AMOUNT   $      3.50"},
                    {},
                    true},
        ReceiptCase{"bill_fine_dining",
                    [](ReceiptSetUp &setup) {
                        // With this setting the same kind of print asks for a BALANCE DUE instead
                        // of naming a QUOTE AMOUNT, and the quote id is gone.
                        setup.foundation.Ini().Industry.SetValue(1);
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                        setup.sale.Money().SetItemsTotal(money("3.50"));
                        setup.sale.Money().SetSaleTotal(money("3.50"));
                    },
                    {Rule, "             BALANCE DUE   $      3.50"},
                    {"Quote ID : 12"},
                    true},
        ReceiptCase{"seat_subtotals",
                    [](ReceiptSetUp &setup) {
                        setup.foundation.Ini().BillSubtotals.SetValue(true);
                        setup.foundation.Ini().ReceiptPrimary.SetValue(1);
                        // Seat 2 is added before seat 1 on purpose: the receipt must group by seat
                        // in rising order, each with its own subtotal, while the sale still holds
                        // Tea before Coffee afterwards.
                        addLineTo(setup.sale, {"1002", "Tea", "1", "3.00"}).SetSeat("2");
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"}).SetSeat("1");
                    },
                    {QByteArray("1001 Coffee").leftJustified(30) + "    3.50<",
                     QByteArray(26, ' ') + QByteArray(14, '-'), "                  Seat 1   $      3.50", "",
                     QByteArray("1002 Tea").leftJustified(30) + "    3.00<",
                     QByteArray(26, ' ') + QByteArray(14, '-'), "                  Seat 2   $      3.00", ""},
                    {},
                    true},
        ReceiptCase{"seq_no",
                    [](ReceiptSetUp &setup) {
                        // The text is right-aligned to column 38, and the printer codes around it
                        // do not count towards that width.
                        setup.state.SetOrderNo("7");
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                    },
                    {"\xA6T1" + QByteArray("[ Seq No : 7 ]").rightJustified(38) + "\xA6T0"}},
        ReceiptCase{"reprint",
                    [](ReceiptSetUp &setup) {
                        // The same order number as in the case before, to show that a reprint
                        // leaves the sequence line out.
                        setup.state.SetOrderNo("7");
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                    },
                    {"- - - REPRINT on 14/12/2024 10:30 - - -"},
                    {"\xA6T1" + QByteArray("[ Seq No : 7 ]").rightJustified(38) + "\xA6T0"},
                    false,
                    true},
        // A charge sale's reprint: the account's balance, read afresh, already holds the sale.
        ReceiptCase{"account_reprint",
                    [](ReceiptSetUp &setup) {
                        setup.state.SetSaleType("CHG");
                        // 106.00 is an earlier 100.00 plus this sale's 6.00. Adding the charge
                        // once more would print 112.00, which is why that line is listed as
                        // absent.
                        setup.sale.Debtors().CURRENTBAL = money("106");
                        addLineTo(setup.sale, {"2002", "Tea", "2", "3.00"});
                        setup.sale.Money().SetItemsTotal(money("6.00"));
                        setup.sale.Money().SetSaleTotal(money("6.00"));
                        setup.sale.Money().SetAmount(TenderCatalogue::Get("CHARGE"), money("6.00"));
                    },
                    {"       TOTAL OUTSTANDING   $    106.00"},
                    {"       TOTAL OUTSTANDING   $    112.00"},
                    false,
                    true},
        ReceiptCase{"weighed",
                    [](ReceiptSetUp &setup) {
                        // The weighed flag switches the second line to kilograms and a price per
                        // kilogram: 0.25 x 10.00 = 2.50.
                        addLineTo(setup.sale, {"5001", "Cheese", "0.25", "10.00"}).WeighItem = true;
                    },
                    {QByteArray("5001 Cheese").leftJustified(30),
                     QByteArray("  0.25 kg @ $10.00/kg ").leftJustified(30) + "    2.50<"}},
        ReceiptCase{"rounding",
                    [](ReceiptSetUp &setup) {
                        // No rounding amount is set up, so the receipt works it out from a cash
                        // sale of 3.52: 3.50 is due, and the difference of -0.02 gets its own line
                        // between subtotal and total.
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.52"});
                        cashSaleOf(setup.sale, "3.52", "0.32", "5.00");
                    },
                    {"               Sub Total   $      3.52", "                ROUNDING   $     -0.02",
                     "               T O T A L   $      3.50"}},
        ReceiptCase{"part_payment",
                    [](ReceiptSetUp &setup) {
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                        // Only the paid share of the tax is shown: 0.35 x 2.00 / 3.50 = 0.20, with
                        // 3.50 - 2.00 = 1.50 left to pay. The line with the full tax must not
                        // appear as well.
                        cashSaleOf(setup.sale, "3.50", "0.35", "2.00");
                        setup.sale.Money().SetPaymentAmount(money("2.00"));
                    },
                    {"            Part Payment   $      2.00", "           GST Component   $      0.20",
                     "        Residual Balance   $      1.50"},
                    {"              GST Amount   $      0.35"}},
        ReceiptCase{
            "signature",
            [](ReceiptSetUp &setup) {
                addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                setup.sale.Money().SetItemsTotal(money("3.50"));
                setup.sale.Money().SetSaleTotal(money("3.50"));
                // Name, signature flag and tender all refer to card number 1. The tender line
                // takes the name set here, and the flag adds the space and rules for signing.
                setup.foundation.Ini().CardName(1).SetValue("VISA");
                setup.foundation.Store().SetCardSign(1, true);
                setup.sale.Money().SetAmount(*TenderCatalogue::ByCard(1), money("3.50"));
            },
            {"           VISA Tendered   $      3.50", " ", " ", Rule, "          Customer Signature", Rule}},
        ReceiptCase{"department_totals",
                    [](ReceiptSetUp &setup) {
                        setup.foundation.Ini().InvDept.SetValue(true);
                        TReceiptSources &s = setup.sources;
                        // Drinks adds up to 3.50 + 3.00 = 6.50. Food has a name but no lines in
                        // this sale, so it is not printed; the item in department 9 still counts
                        // towards the three items.
                        s.Departments = [] { return QList<QPair<int, QString>>{{3, "Drinks"}, {4, "Food"}}; };
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"}).DEPT = 3;
                        addLineTo(setup.sale, {"1002", "Tea", "1", "3.00"}).DEPT = 3;
                        addLineTo(setup.sale, {"1003", "Bun", "1", "2.00"}).DEPT = 9; // no name: left out
                        cashSaleOf(setup.sale, "8.50", "0", "8.50");
                    },
                    {"           CASH Tendered   $      8.50", Rule, "                  Drinks   $      6.50",
                     Rule, "Total Items :      3"}},
        ReceiptCase{"layby",
                    [](ReceiptSetUp &setup) {
                        setup.state.SetSaleType("LBY");
                        setup.state.StampDocket("000000077");
                        TReceiptSources &s = setup.sources;
                        s.Shopper = [] {
                            TReceiptShopper sh;
                            sh.Account = "S1";
                            sh.Name = "Ann Lee";
                            sh.LST_PU_NUM = "4";
                            return sh;
                        };
                        // The empty conditions print nothing: the closing rule follows directly
                        // after the only one with text.
                        s.LaybyConditions = [] { return QStringList{"Deposit is not refundable", "", ""}; };
                        addLineTo(setup.sale, {"6001", "Bike", "1", "100.00"});
                        setup.sale.Money().SetItemsTotal(money("100"));
                        setup.sale.Money().SetSaleTotal(money("100"));
                        // The deposit is taken off the total, 100 - 20 = 80. The due date printed
                        // is three months after the sale's date of 14 December 2024.
                        setup.sale.Money().SetPaymentAmount(money("20"));
                        setup.sale.Money().SetCash(money("20"));
                    },
                    {"         Paid as :", "            CASH DEPOSIT   $     20.00", Rule, "",
                     "           LAY-BY AMOUNT   $     80.00", "", "Full payment due by -> 14 Mar 2025",
                     "Deposit is not refundable", Rule}},
        ReceiptCase{"layby_head",
                    [](ReceiptSetUp &setup) {
                        setup.state.SetSaleType("LBY");
                        // The layby's head shows this stamped docket number, although print()
                        // passes 000001234 to the printer.
                        setup.state.StampDocket("000000077");
                        TReceiptSources &s = setup.sources;
                        s.Shopper = [] {
                            TReceiptShopper sh;
                            sh.Account = "S1";
                            sh.Name = "Ann Lee";
                            sh.LST_PU_NUM = "4";
                            return sh;
                        };
                        addLineTo(setup.sale, {"6001", "Bike", "1", "100.00"});
                    },
                    {"    Store: 100 Till 001", "  Sale No: 000000077  14/12/2024 10:30", "Cust Code: S1",
                     "     Name: Ann Lee", "    Clerk: JOHN", " Sequence: 4", "",
                     "Layby Details: ", "--------------"},
                    {"Tax Invoice"}},
        ReceiptCase{"room_charge",
                    [](ReceiptSetUp &setup) {
                        // A room charge has a head of its own, with the number passed to print()
                        // and the room and guest recorded below, in place of the tax invoice
                        // title.
                        setup.state.SetSaleType("RCH");
                        setup.state.RecordRoomGuest("101", "Smith");
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                        setup.sale.Money().SetItemsTotal(money("3.50"));
                        setup.sale.Money().SetSaleTotal(money("3.50"));
                        setup.sale.Money().SetAmount(TenderCatalogue::Get("ROOM"), money("3.50"));
                    },
                    {"Sale No.    - 000001234", "Charged to Room - 101 - Smith", ""},
                    {"Tax Invoice"}},
        ReceiptCase{"shopper_block",
                    [](ReceiptSetUp &setup) {
                        TReceiptSources &s = setup.sources;
                        s.Shopper = [] {
                            TReceiptShopper sh;
                            sh.Account = "S1";
                            // 0xA6 is the byte that starts a printer code in the job. In a
                            // customer's name it must come out as a plain bar, or the letter after
                            // it would be taken as part of a code.
                            sh.Name = QString::fromLatin1("Ann\xA6Lee");
                            sh.Phone = "555 1234";
                            sh.ADDR1 = "2 High St";
                            sh.CITY = "Norvik";
                            return sh;
                        };
                        addLineTo(setup.sale, {"1001", "Coffee", "1", "3.50"});
                    },
                    {"   Name: Ann|Lee", "  Phone: 555 1234", "Address: 2 High St", "         Norvik", ""}}),
    [](const auto &p) { return std::string(p.param.name); });

// The receipt reads the current shopper's card: its purchase sequence and usable dollars.
TEST_F(Receipts, TheShopperLinesComeFromTheCurrentShopper)
{
    // The shopper source is not replaced here as it is in the case table, so the values have to
    // travel from the sale's own shopper to the receipt.
    TPosShopper &shopper = sale->Shopper();
    shopper.TrimmedAccount = "S1";
    shopper.Name = "Ann Lee";
    shopper.LST_PU_NUM = 4;
    shopper.DOLLAVAIL = money("7.50");
    foundation->Ini().PrtFSDol.SetValue(true);
    add({"1001", "Coffee", "1", "3.50"});
    cashSale("3.50", "0.32", "5.00");
    const QList<QByteArray> cash = lines(print());
    const auto usable = std::find_if(cash.begin(), cash.end(),
                                     [](const QByteArray &l) { return l.contains("Usable Shopper Dollars"); });
    ASSERT_NE(usable, cash.end());
    EXPECT_TRUE(usable->endsWith("$      7.50")) << usable->toStdString();

    sale->State().SetSaleType("LBY");
    // The second document of this test, so its job is read as PRN.L01 and print() cannot be used.
    printer->PrintInvoice("000000077", false, false, 1, false);
    const QList<QByteArray> layby = lines(jobBytes("PRN.L01"));
    EXPECT_TRUE(layby.contains(" Sequence: 4"));
    EXPECT_TRUE(layby.contains("Cust Code: S1"));
}

TEST_F(Receipts, LongDescriptionBreaksAtItsLastBlank)
{
    // With the item code printed in front, the description would start further right and the break
    // would no longer fall at the blank counted below.
    foundation->Ini().ShowPlu.SetValue(false);
    // 35 letters, the last blank at column 31.
    add({"1", "Fresh roasted coffee of theXXX ABCD", "1", "1.00"});
    const QList<QByteArray> got = lines(print());
    const qsizetype at = got.indexOf("Fresh roasted coffee of theXXX");
    ASSERT_GE(at, 0);
    // The amount stands on the last line of the description, not on the first.
    EXPECT_EQ(got.value(at + 1), QByteArray("ABCD").leftJustified(30) + "    1.00<");
}

// The offer line wraps at 34: after "  Offer:", a 45-letter name prints 33 letters, then 12.
TEST_F(Receipts, OfferNameUnderTheLine)
{
    auto offer = std::make_unique<TPosOfferClass>();
    // The sale line added below carries the same id, which is how the receipt finds the offer's
    // name.
    offer->OFFERID = "A01";
    offer->OFFERNAME = QString(45, u'b');
    sale->Offers().Offers.push_back(std::move(offer));
    add({"1001", "Coffee", "1", "3.50"}).OfferID = "A01";
    const QList<QByteArray> got = lines(print());
    const qsizetype at = got.indexOf("  Offer:");
    ASSERT_GE(at, 0);
    EXPECT_EQ(got.value(at + 1), QByteArray(33, 'b'));
    EXPECT_EQ(got.value(at + 2), QByteArray(12, 'b'));
}

TEST_F(Receipts, RefundWithCashOutStopsAndLeavesNoJob)
{
    add({"1001", "Coffee", "-1", "3.50"});
    // A preparation line without a price does not print. It is here to show that the sale is whole
    // again even when printing ends in an exception.
    add({"9", "Milk", "1", "0", false}).LPREP = true;
    sale->Money().SetItemsTotal(money("-3.50"));
    sale->Money().SetSaleTotal(money("-3.50"));
    sale->Money().SetCashOut(money("10.00"));
    const QStringList before = saleText();
    const int files = openFiles();
    // Caught by hand because the message is checked too. If nothing is thrown, FAIL() leaves the
    // test at once.
    try {
        printer->PrintInvoice("000001234", false, false, 1, false);
        FAIL() << "no error";
    } catch (const EInvoiceError &e) {
        EXPECT_STREQ(e.what(), "CashOut during a refund!");
    }
    EXPECT_EQ(openFiles(), files);
    EXPECT_EQ(saleText(), before);
    EXPECT_TRUE(printFiles().isEmpty());
}

TEST_F(Receipts, CaptureHoldsOnlyTheLatestDocument)
{
    const QString capture = prog + "/INVOICE.TXI";
    // Stands for an older, longer capture. If the file were overwritten without being cut to
    // length, these bytes would remain behind the new text.
    writeFile(capture, QByteArray(5000, '\x01'));
    add({"1001", "Coffee", "1", "3.50"});
    cashSale("3.50", "0.32", "5.00");
    const QByteArray job = print();
    EXPECT_EQ(readFile(capture), job.mid(2));

    // A document stopped halfway leaves its own lines only.
    writeFile(capture, QByteArray(5000, '\x01'));
    // The line keeps its quantity of 1: negative totals together with cash out are enough to stop
    // the document.
    sale->Money().SetItemsTotal(money("-3.50"));
    sale->Money().SetSaleTotal(money("-3.50"));
    sale->Money().SetCashOut(money("10.00"));
    EXPECT_THROW(printer->PrintInvoice("000001234", false, false, 1, false), EInvoiceError);
    EXPECT_TRUE(readFile(capture).startsWith("\xA6L\r\n"));
    EXPECT_FALSE(readFile(capture).contains('\x01'));

    // One that writes no text leaves none.
    printer->InvoiceBuilder = [](TPosPrinter &, const QString &, bool, bool, int) { return 2; };
    // The builder now returns 2 and writes nothing, so the capture left by the stopped document
    // must be deleted, not kept or emptied.
    printer->PrintInvoice("000001234", false, false, 1, false);
    EXPECT_FALSE(QFile::exists(capture));
}

TEST_F(Receipts, ZeroPricedPreparationLinesDoNotPrintAndComeBack)
{
    add({"1001", "Coffee", "1", "3.50"});
    add({"9", "Extra hot", "1", "0", false}).LPREP = true;
    const QStringList before = saleText();
    EXPECT_FALSE(print().contains("Extra hot"));
    // The text holds the order of the lines and the preparation flag, so a line put back in
    // another place or without its flag fails here.
    EXPECT_EQ(saleText(), before);
}

TEST_F(Receipts, AccountSaleWithDeliveryDocketInOneJob)
{
    sale->State().SetSaleType("CHG");
    sale->State().SetOrderRef("57");
    sale->Debtors().CNAME = "Acme Pty";
    // With this setting one print gives both documents, and the docket must follow the invoice
    // within the same job.
    foundation->Store().SetCrystalForInvoices(21);
    add({"2002", "Tea", "2", "3.00"});
    const QByteArray job = print();
    const qsizetype invoiceAt = job.indexOf("Tax Invoice");
    const qsizetype docket = job.indexOf("[  D E L I V E R Y   D O C K E T  ]");
    ASSERT_GE(invoiceAt, 0);
    EXPECT_GT(docket, invoiceAt);
    EXPECT_TRUE(job.contains("\xA6T1"
                             "Chg To  : Acme Pty\xA6T0"));
    // The line ends on both sides show that the docket lists quantity and name only, with no price
    // after them.
    EXPECT_TRUE(job.contains("\r\n2 x Tea\r\n"));
    EXPECT_TRUE(asked().isEmpty());
}

// Stands in for the report engine. Each run is noted as number, copies and update flag, such as
// "57 2 1"; the two switches choose whether a run succeeds and whether the account has a report of
// its own.
class FakeCrystal : public TCrystalInvoice {
public:
    bool Run(const QString &InvoiceNo, int Copies, bool UpdateData) override
    {
        calls << QStringLiteral("%1 %2 %3").arg(InvoiceNo).arg(Copies).arg(UpdateData);
        return answer;
    }
    void WriteData(const QString &) override {}
    bool HasReport() const override { return report; }
    QStringList calls;
    bool answer = true;
    bool report = true;
};

TEST_F(Receipts, ReportInvoiceReplacesTheText)
{
    FakeCrystal crystal;
    // The invoice printer keeps only a pointer, so the fake has to live as long as the test
    // prints.
    invoice.CrystalInvoice = &crystal;
    sale->State().SetSaleType("CHG");
    sale->State().SetOrderRef("57");
    foundation->Store().CrystalAvailable = true;
    writeFile(data + "/Invoice.rpt", "report");
    foundation->Store().SetCrystalInvoiceFile(data + "/Invoice.rpt");
    foundation->Store().SetCrystalForInvoices(2);
    add({"2002", "Tea", "2", "3.00"});
    for (bool reportShown : {true, false}) {
        crystal.answer = reportShown;
        // One prepared answer serves one box, so it is given again for each round of the loop.
        answer(false); // "No" asks for the report invoice
        // PrintSale returns 1 when the report was shown, 2 when the report was tried but failed,
        // and 0 for the text invoice. A failed report does not fall back to text, as the empty
        // preview below confirms.
        EXPECT_EQ(invoice.PrintSale(*printer, "58", false, false, 2), reportShown ? 1 : 2);
    }
    // The report is called with the order reference 57, not with the number 58 passed to
    // PrintSale.
    EXPECT_EQ(crystal.calls, QStringList({"57 2 1", "57 2 1"}));
    EXPECT_TRUE(preview.Lines.isEmpty());
    // No engine: the text invoice.
    foundation->Store().CrystalAvailable = false;
    EXPECT_EQ(invoice.PrintSale(*printer, "58", false, false, 2), 0);
    EXPECT_EQ(crystal.calls.size(), 2);
}

// An account naming its own report gets it without a report file set on the terminal.
TEST_F(Receipts, ReportInvoiceFollowsTheReportThereIs)
{
    FakeCrystal crystal;
    invoice.CrystalInvoice = &crystal;
    sale->State().SetSaleType("CHG");
    sale->State().SetOrderRef("57");
    foundation->Store().CrystalAvailable = true;
    // No report file is named, so the account's own report, which the fake says exists, is the
    // only reason to run the engine.
    foundation->Store().SetCrystalInvoiceFile("");
    foundation->Store().SetCrystalForInvoices(1);
    add({"2002", "Tea", "2", "3.00"});
    EXPECT_EQ(invoice.PrintSale(*printer, "58", false, false, 1), 1);
    EXPECT_EQ(crystal.calls, QStringList{"57 1 1"});
    // With neither a file nor an account report left, the text invoice is printed and the engine
    // is not called again.
    crystal.report = false;
    EXPECT_EQ(invoice.PrintSale(*printer, "58", false, false, 1), 0);
    EXPECT_EQ(crystal.calls.size(), 1);
}

TEST_F(Receipts, BadInputStillPrints)
{
    foundation->Ini().RcptNotes.SetValue(true);
    // A description far wider than the receipt, holding a printer code byte, a bare carriage
    // return and a single blank. The 149 letters after that blank give no place to break, so they
    // have to be cut.
    QByteArray wild(200, 'x');
    wild[10] = '\xA6';
    wild[20] = '\r';
    wild[50] = ' ';
    add({"1001", wild, "1", "3.50", true, 9}).NOTELEN = 20;
    // A quantity of zero must not stop the receipt either.
    add({"1002", "Nothing", "0", "3.50"});
    const QStringList before = saleText();
    const QByteArray job = print();
    // The literal is split because C is a hexadecimal digit: written together, the compiler would
    // read \xA6C as one escape.
    EXPECT_TRUE(job.endsWith("\xA6"
                             "C\r\n"));
    // The receipt's own codes account for all four, so the byte in the description must have been
    // replaced.
    EXPECT_EQ(job.count('\xA6'), 4); // head, logo, column mark, cut
    EXPECT_FALSE(job.contains("x\rx"));
    EXPECT_EQ(saleText(), before);
}

TEST(DocumentText, WordWrap)
{
    // A line holds at most one letter less than the given width: 45 letters at 34 give 33 and 12,
    // and "one two", with 7 letters, just fits a width of 8. Text of blanks only gives no lines at
    // all.
    EXPECT_EQ(WordWrap(QByteArray(45, 'a'), 34),
              QList<QByteArray>({QByteArray(33, 'a'), QByteArray(12, 'a')}));
    EXPECT_EQ(WordWrap("one two three", 8), QList<QByteArray>({"one two", "three"}));
    EXPECT_EQ(WordWrap("short", 34), QList<QByteArray>({"short"}));
    EXPECT_TRUE(WordWrap("   ", 34).isEmpty());
}

// Quantities print with only the decimals they need, so 2 has no point and 0.25 keeps its leading
// zero. The sign and three decimals are kept as well.
TEST(DocumentText, ReceiptQuantity)
{
    EXPECT_EQ(ReceiptQuantity(money("2")), "2");
    EXPECT_EQ(ReceiptQuantity(money("1.5")), "1.5");
    EXPECT_EQ(ReceiptQuantity(money("0.25")), "0.25");
    EXPECT_EQ(ReceiptQuantity(money("-3.125")), "-3.125");
}

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before the tests and outlives them, since it is local
    // to main; this is why the tests bring their own main.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result has to be returned, or a failed test would not show in the exit code.
    return RUN_ALL_TESTS();
}
