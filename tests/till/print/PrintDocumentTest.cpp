/*
 * Compares printed documents with their exact bytes: headers, footers, the test page, debtor
 * receipts, invoices, lists and the drawer kick. A test sets texts and amounts, calls the printer
 * component, then looks at the spooled job, the requests sent to the server, the lines collected
 * by the preview, or INVOICE.TXI, the capture kept for a reprint. Parts that do not open a job
 * themselves run inside receipt, which opens and submits one around them; whole documents manage
 * their own.
 */
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PosMoney.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

QByteArray golden(const char *name)
{
    // The directory macro has to expand to a string literal, since it is joined to /golden/ at
    // compile time.
    return readFile(QStringLiteral(NORVIK_TEST_DIR "/golden/") + QLatin1String(name));
}

class Documents : public PrintJobTest {
protected:
    // One receipt job around a step, submitted once.
    template <class Step> QByteArray receipt(Step step)
    {
        printer->OpenReceiptJob();
        // Copied before the close, because CloseReceiptJob clears JobName.
        const QByteArray name = printer->JobName;
        printer->Printing = true;
        step();
        printer->CloseReceiptJob(1);
        return jobBytes(QString::fromLatin1(name));
    }
};

TEST_F(Documents, HeaderLinesOneAndThree)
{
    foundation->Ini().SetInvMsg(1, "Line one");
    foundation->Ini().SetInvMsg(3, "Line three");
    EXPECT_EQ(receipt([&] { printer->PrintHeader(false); }), golden("header_lines_1_3.job"));
}

TEST_F(Documents, BillHeaderWithoutBillLines)
{
    foundation->Ini().SetInvMsg(1, "Line one");
    foundation->Ini().SetInvMsg(3, "Line three");
    for (int n = 1; n <= 5; ++n)
        foundation->Ini().SetInvBill(n, false);
    EXPECT_EQ(receipt([&] { printer->PrintHeader(true); }), golden("header_bill_none.job"));
}

TEST_F(Documents, BlankFooterIsTheCutOnly)
{
    EXPECT_EQ(receipt([&] { printer->PrintFooter(0); }), golden("footer_blank.job"));
}

TEST_F(Documents, TestPage)
{
    foundation->Ini().SetInvMsg(6, "Thank you");
    foundation->Ini().SetInvEx(6, true);
    foundation->Ini().SetInvMsg(8, "Come again");
    printer->PrintTestPage();
    EXPECT_EQ(jobBytes("PRN.L00"), golden("test_page.job"));
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"}));
}

TEST_F(Documents, BillFooterTallLine)
{
    foundation->Ini().SetOptionLine(2, 12, "Tip welcome");
    // This flag puts the text between |T1 and |T0. The job holds an empty line, the text, four
    // empty lines and |C.
    foundation->Ini().SetOptionLineBool(2, 13, true);
    EXPECT_EQ(receipt([&] { printer->PrintFooter(1); }),
              bar("|H\r\n|T1Tip welcome|T0\r\n\r\n\r\n\r\n\r\n|C\r\n"));
}

TEST_F(Documents, MoneyLines)
{
    // With Preview on, lines go to the preview, so no job has to be opened.
    printer->Preview = true;
    printer->PrintMoneyLine("Nothing", false, Currency());
    EXPECT_TRUE(preview.Lines.isEmpty());
    printer->PrintMoneyLine("Payment Received", true, Currency());
    ASSERT_EQ(preview.Lines.size(), 1);
    // A forced zero is still printed. Payment Received takes 16 of the 24 label columns, which
    // leaves 8 blanks in front.
    EXPECT_EQ(preview.Lines[0], QByteArray("        Payment Received   $      0.00"));
    EXPECT_EQ(preview.Lines[0].size(), 38);
    // The third decimal is rounded away from zero: -12.345 becomes -12.35, not -12.34. The sign
    // uses one of the amount's ten columns, so the line keeps its width.
    EXPECT_EQ(TPosPrinter::MoneyLine("Refund", Currency::parse("-12.345")),
              QByteArray("                  Refund   $    -12.35"));
}

TEST_F(Documents, DebtorReceiptWithCashOnly)
{
    foundation->Paths().TermID = "001";
    // The terminal and the sale time are fixed so that the job can match the golden file on every
    // run.
    sale->State().StampTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5)));
    sale->Clerk().Name = "JANE";
    sale->Money().SetPaymentAmount(Currency::fromInt(25));
    sale->Money().SetCash(Currency::fromInt(30));
    printer->DebtorSource = [] {
        TDebtorReceiptData d;
        // The name contains the escape mark itself, so the golden job also settles what becomes of
        // that character when it comes from data.
        d.CNAME = QStringLiteral("A\u00a6OB");
        d.TNAME = "Trading";
        d.SHRTNAME = "ACME";
        d.ADDR1 = "1 Main St";
        d.ADDR2 = "Town";
        d.CURRENTBAL = Currency::fromInt(100);
        return d;
    };
    printer->PrintDebtorReceipt(1, false, Currency::fromInt(25), false, false);
    // The capture is compared with the same bytes less the first two, the head |H, which belongs
    // to the job and not to the receipt.
    const QByteArray expected = golden("debtor_cash.job");
    EXPECT_EQ(jobBytes("PRN.L00"), expected);
    // The receipt is the last one a reprint sends again.
    EXPECT_EQ(readFile(prog + "/INVOICE.TXI"), expected.mid(2));
    EXPECT_EQ(preview.Shown, 0);
}

// A card payment on a bill, reprinted, shown on the screen only: the card by its name, the reprint
// mark with the time of the reprint, the bill footer, nothing spooled.
TEST_F(Documents, DebtorReceiptReprintOnScreen)
{
    foundation->Store().SetPrintOutput(1, "Screen");
    foundation->Ini().CardName(2).SetValue("VISA");
    foundation->Ini().SetOptionLine(1, 12, "Bill end");
    sale->Money().SetPaymentAmount(Currency::fromInt(10));
    sale->Money().SetAmount(*TenderCatalogue::ByCard(2), Currency::fromInt(10));
    // The clock is pinned because the reprint line carries the current time down to the minute.
    printer->Now = [] { return QDateTime(QDate(2026, 12, 16), QTime(10, 0)); };
    printer->PrintDebtorReceipt(1, true, Currency::fromInt(10), true, false);
    EXPECT_EQ(preview.Presented, 1);
    EXPECT_TRUE(preview.Lines.contains("- - - REPRINT on 16/12/2026 10:00 - - -"));
    EXPECT_TRUE(preview.Lines.contains("           VISA Tendered   $     10.00"));
    EXPECT_FALSE(preview.Lines.contains("           CASH Tendered   $      0.00"));
    EXPECT_TRUE(preview.Lines.contains("Bill end"));
    EXPECT_EQ(preview.Lines.last(), bar("|C"));
    EXPECT_TRUE(printFiles().isEmpty());
    // With output on the screen alone, not even a job name is requested from the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Documents, DrawerKickWithoutReceiptIsItsOwnJob)
{
    foundation->Store().SetDrawerPort("PRN");
    printer->OpenDrawer();
    EXPECT_EQ(jobBytes("PRN.L00"), golden("drawer_kick.job"));
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"}));
}

TEST_F(Documents, DrawerKickGoesIntoTheOpenReceipt)
{
    foundation->Store().SetDrawerPort("PRN");
    const QByteArray bytes = receipt([&] {
        printer->WriteLn("Sale");
        printer->OpenDrawer();
    });
    EXPECT_EQ(bytes, bar("|HSale\r\n|O"));
    // The kick adds no request of its own: one job is asked for and one is printed.
    EXPECT_EQ(requestLines(2), QStringList({"PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L00"}));
}

TEST_F(Documents, NoDrawerDoesNothing)
{
    printer->OpenDrawer();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Documents, ReprintSendsTheCaptureUnchanged)
{
    const QByteArray capture = bar("|LShop\r\nItem   1.00\r\n|C\r\n");
    writeFile(prog + "/INVOICE.TXI", capture);
    EXPECT_TRUE(printer->ReprintLastReceipt());
    EXPECT_EQ(jobBytes("PRN.L00"), "\xA6H" + capture);
    // The preview gets the whole capture as a single entry, line ends and escapes included, not
    // split into lines.
    EXPECT_EQ(preview.Lines, QList<QByteArray>({capture}));

    QFile::remove(prog + "/INVOICE.TXI");
    preview.Lines.clear();
    // Without a capture the reprint returns false and sends nothing, so the count stays at the two
    // requests of the first reprint.
    EXPECT_FALSE(printer->ReprintLastReceipt());
    EXPECT_EQ(requestLines(2).size(), 2);
}

struct InvoiceCase {
    const char *name;
    QString output;
    bool force;
    int copies;
    bool spooled;
    int presented;
};

class Invoices : public Documents, public testing::WithParamInterface<InvoiceCase> {};

// The builder writes two lines; where they go follows the output, the force and the copies.
TEST_P(Invoices, Outputs)
{
    const InvoiceCase &c = GetParam();
    foundation->Store().SetPrintOutput(1, c.output);
    // The builder does not look at the output. It writes through p, and the component passes the
    // lines to the capture, the preview and, when chosen, the job.
    printer->InvoiceBuilder = [](TPosPrinter &p, const QString &trNo, bool, bool, int) {
        p.WriteLn("Invoice " + trNo.toLatin1());
        p.WriteLn("End");
        return 0;
    };
    printer->PrintInvoice("42", false, c.force, c.copies, false);
    const QByteArray text = "Invoice 42\r\nEnd\r\n";
    // The capture and the preview lines are the same in all six rows, so a reprint is possible
    // even when nothing was printed.
    EXPECT_EQ(readFile(prog + "/INVOICE.TXI"), text);
    EXPECT_EQ(preview.Lines, QList<QByteArray>({"Invoice 42", "End"}));
    EXPECT_EQ(preview.Presented, c.presented);
    EXPECT_EQ(printFiles().contains("PRN.L00"), c.spooled);
    if (c.spooled) {
        EXPECT_EQ(jobBytes("PRN.L00"), "\xA6H" + text);
    }
    EXPECT_TRUE(printer->JobName.isEmpty());
}

// Force spools despite None but does not present the preview. Both does the two together, and zero
// copies spool nothing even with the output set to Printer.
INSTANTIATE_TEST_SUITE_P(Print, Invoices,
                         testing::Values(InvoiceCase{"none", "None", false, 1, false, 0},
                                         InvoiceCase{"none_forced", "None", true, 1, true, 0},
                                         InvoiceCase{"printer", "Printer", false, 1, true, 0},
                                         InvoiceCase{"both", "Both", false, 1, true, 1},
                                         InvoiceCase{"screen", "Screen", false, 1, false, 1},
                                         InvoiceCase{"copies_zero", "Printer", false, 0, false, 0}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(Documents, BuilderThatRaisesLeavesNoJob)
{
    printer->InvoiceBuilder = [](TPosPrinter &p, const QString &, bool, bool, int) -> int {
        p.WriteLn("half");
        throw std::runtime_error("CashOut during a refund!");
    };
    EXPECT_THROW(printer->PrintInvoice("1", false, false, 1, false), std::runtime_error);
    EXPECT_TRUE(printer->JobName.isEmpty());
    EXPECT_TRUE(printFiles().isEmpty());
    // One more job is run after the failure. The kick gets its own PRN.L01, so the printer no
    // longer regards the invoice as open; PRN.L00 was requested but is never printed.
    foundation->Store().SetDrawerPort("PRN");
    printer->OpenDrawer();
    EXPECT_EQ(jobBytes("PRN.L01"), golden("drawer_kick.job"));
    EXPECT_EQ(requestLines(3),
              QStringList({"PRINT|REQUEST|PRN", "PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L01"}));
}

TEST_F(Documents, ListsGoToPreviewAndPrinter)
{
    foundation->Store().SetPrintOutput(1, "Screen");
    printer->PrintList({"One", "Two"});
    EXPECT_EQ(preview.Lines, QList<QByteArray>({"One", "Two"}));
    EXPECT_EQ(preview.Presented, 1);
    // The printer path does not look at the output.
    EXPECT_EQ(jobBytes("PRN.L00"), bar("|H|L\r\n\r\nOne\r\nTwo\r\n\r\n\r\n\r\n\r\n|C\r\n"));
    // This list replaces the first one in the preview and adds nothing to the two requests already
    // made.
    printer->PreviewList({"Three"});
    EXPECT_EQ(preview.Lines, QList<QByteArray>({"Three"}));
    EXPECT_EQ(requestLines(2).size(), 2);
}

} // namespace
