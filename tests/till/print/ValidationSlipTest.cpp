// The validation slip: its bytes at a slip printer on a pty pair, recorded per case in
// golden/slip_*.txt (NORVIK_RECORD_GOLDEN=1 rewrites them).

#include "support/TestFiles.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/print/devices/KavCommBaud.h"
#include "till/print/devices/KavCommDrv.h"
#include "till/print/printer/KavInvoice.h"
#include "till/print/printer/ValidationSlip.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"

#include <functional>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

// An entry of shown is the box's title, a colon and its text, so this is the whole record of one
// prompt.
const QString Insert =
    QStringLiteral("Validation: Please insert a validation slip into the validation printer.");
// Marks where a slip ends. slipBytes() reads up to it, and the golden test checks that it occurs
// once, at the very end.
const QByteArray SlipEnd = "\x1Bq\r";

Currency amount(const char *text)
{
    return Currency::parse(text);
}

// Sets printer 2 up as the slip printer on COM6 and fixes the terminal, store, clerk, time and
// docket, all of which could otherwise make the recorded bytes differ from run to run.
class Slip : public SerialDeviceTest {
protected:
    void SetUp() override
    {
        SerialDeviceTest::SetUp();
        foundation->Store().SetPrintPort(2, "COM6");
        foundation->Store().SetPrintOutput(2, "Printer");
        foundation->Paths().TermID = "001";
        foundation->LIni().SetStoreNumber("100");
        // Off by default here, so that the show_plu case makes a difference.
        foundation->Ini().ShowPlu.SetValue(false);
        foundation->Ini().CardName(1).SetValue("VISA");
        sale->Clerk().Name = "JOHN";
        sale->State().StampTime(QDateTime(QDate(2024, 12, 14), QTime(10, 30)));
        sale->State().StampDocket("000001234");
    }

    TISell &add(const QString &code, const QString &descr, const char *qty, const char *price, bool valid,
                const char *discount = "0")
    {
        TISell line(&sale->Sale());
        line.SetCode(code);
        line.DESCR = descr;
        line.QTY = amount(qty);
        line.SetPrice(0, amount(price));
        // Marks the line for validation. A sale in which no line has it prints no slip and does
        // not open the port.
        line.LVALD = valid;
        line.DISCOUNT = amount(discount);
        // The reference is to the line held by the sale. The local one is gone when this returns.
        return sale->Sale().GetItem(sale->Sale().AddItem(line));
    }

    // Two validation items, one with 10 % off, and one without; cash and a card.
    void standardSale()
    {
        // The lines come to 1.5 x 2.00 less 10 % = 2.70, then 2 x 4.25 = 8.50 and 3.50, together
        // 14.70. Cash of 10.00 and 4.70 on the card pay it exactly, so a change to a line or a
        // tender should keep both sides in step.
        add("1001", "Widget", "1.5", "2.00", true, "10");
        add("1002", "Gadget", "2", "4.25", true);
        add("1003", "Coffee", "1", "3.50", false);
        sale->Money().SetCash(amount("10.00"));
        sale->Money().SetAmount(*TenderCatalogue::ByCard(1), amount("4.70"));
    }

    QByteArray slipBytes() { return slip.readUntil(SlipEnd); }
};

struct SlipCase {
    const char *name;
    // Applied on top of the standard sale; an empty function leaves that sale as it is.
    std::function<void(FoundationModules &, SaleModules &)> change;
};

class SlipGolden : public Slip, public testing::WithParamInterface<SlipCase> {};

TEST_P(SlipGolden, MatchesTheRecordedBytes)
{
    standardSale();
    // Calling an empty std::function throws, and cash_and_card has one.
    if (GetParam().change)
        GetParam().change(*foundation, *sale);
    ValidationSlip::Print(*printer);
    const QByteArray got = slipBytes();
    const QString file = QStringLiteral(NORVIK_TEST_DIR "/golden/slip_") + GetParam().name + ".txt";
    // A recording run writes the file and then compares with what it has just written, so that
    // comparison proves nothing; the checks after it still count. Read the changed file before
    // keeping it.
    if (qEnvironmentVariableIntValue("NORVIK_RECORD_GOLDEN") == 1)
        writeFile(file, got);
    EXPECT_EQ(got, readFile(file));
    // The literal is split because c, 4 and 0 are hex digits and would otherwise be read as part
    // of the \x escape.
    EXPECT_EQ(got.count("\x1B" "c40"), 1);
    EXPECT_TRUE(got.endsWith(SlipEnd));
    EXPECT_EQ(got.count(SlipEnd), 1);
    // One prompt and no other box: the clerk is asked for a single slip.
    EXPECT_EQ(shown, QStringList{Insert});
    EXPECT_EQ(CommBaud::outputSpeed(slip.slave), 4800);
    // The port must be free again after the slip, so that the next print can claim it.
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Validation, SlipGolden,
    testing::Values(
        SlipCase{"cash_and_card", {}},
        SlipCase{"no_store_number",
                 [](FoundationModules &f, SaleModules &) { f.Ini().PrintStoreNumber.SetValue(false); }},
        SlipCase{"show_plu", [](FoundationModules &f, SaleModules &) { f.Ini().ShowPlu.SetValue(true); }},
        SlipCase{"charge",
                 [](FoundationModules &, SaleModules &s) {
                     s.State().SetSaleType("CHG");
                     s.State().SetOrderRef("000000077");
                 }},
        SlipCase{"blank_code_zero",
                 [](FoundationModules &, SaleModules &s) {
                     // A line without code or price, yet marked for validation.
                     TISell line(&s.Sale());
                     line.DESCR = "Note to the till";
                     line.QTY = amount("1");
                     line.LVALD = true;
                     s.Sale().AddItem(line);
                 }},
        SlipCase{"cheque_voucher_dollars_card6",
                 [](FoundationModules &f, SaleModules &s) {
                     // Clears the cash so that other tenders take its place. The 4.70 on card 1
                     // from the standard sale stays.
                     s.Money().SetCash(Currency());
                     s.Money().SetAmount(TenderCatalogue::Get("CHEQUE"), amount("5.00"));
                     s.State().RecordCheque({QString(), QString(), "ANZ", "Queen St"});
                     s.Money().SetAmount(TenderCatalogue::Get("VOUCHER"), amount("2.00"));
                     s.Money().SetAmount(TenderCatalogue::Get("SHOPPER"), amount("1.00"));
                     f.Ini().CardName(6).SetValue("A CARD NAME LONGER THAN TWENTY-TWO");
                     // A negative card amount, put under a name of 34 characters, tries the sign
                     // and the name's width in one row.
                     s.Money().SetAmount(*TenderCatalogue::ByCard(6), amount("-1.25"));
                 }},
        SlipCase{"long_and_control_texts",
                 [](FoundationModules &f, SaleModules &s) {
                     f.Ini().ShowPlu.SetValue(true);
                     s.Clerk().Name = QString(50, u'C');
                     TISell line(&s.Sale());
                     // An escape byte inside the code, and another in the description, checks what
                     // reaches the printer when item texts hold control characters. Both literals
                     // are split since a hex digit follows the escape.
                     line.SetCode("77\x1B" "7");
                     line.DESCR = "Gift voucher for the whole \x1B" "family";
                     line.QTY = amount("12.125");
                     line.SetPrice(0, amount("1000.00"));
                     line.LVALD = true;
                     line.DISCOUNT = amount("12.5");
                     s.Sale().AddItem(line);
                 }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(Slip, SaleWithoutValidationLinesOpensNothing)
{
    add("1003", "Coffee", "1", "3.50", false);
    // Even a port another device holds is left alone.
    PortUsage().Claim("COM6", "Scales");
    // With the port held by another owner, any attempt to open it would raise, so the absence of
    // an exception proves that Print gave up before reaching the port.
    EXPECT_NO_THROW(ValidationSlip::Print(*printer));
    PortUsage().Release("COM6", "Scales", true);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(slip.received().isEmpty());
    EXPECT_TRUE(ValidationSlip::Text(*printer).isEmpty());
}

TEST_F(Slip, PortHeldByAnotherOwnerRaisesBeforeAnythingPrints)
{
    standardSale();
    PortUsage().Claim("COM6", "Scales");
    // The claim comes before the prompt: no box is shown, so the clerk is not asked to insert a
    // slip that cannot be printed.
    EXPECT_THROW(ValidationSlip::Print(*printer), EKavCommDriver);
    EXPECT_EQ(PortUsage().Entries(), QStringList{"COM6 Scales"});
    PortUsage().Release("COM6", "Scales", true);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(slip.received().isEmpty());
}

// The slip answers the component's validation event at the start of the receipt; a slip printer
// that does not open is reported and the receipt still prints.
struct ReceiptCase {
    const char *name;
    QString port;
    // The message boxes expected, in order: the prompt to insert a slip or the report that the
    // port would not open.
    QStringList boxes;
    bool slipPrinted;
};

class SlipBeforeReceipt : public Slip, public testing::WithParamInterface<ReceiptCase> {};

TEST_P(SlipBeforeReceipt, ReceiptStillPrints)
{
    const ReceiptCase &c = GetParam();
    // The builder below keeps a reference to this local object, so it may be called only while
    // this test body runs.
    TInvoicePrinter invoice;
    printer->InvoiceBuilder = [&invoice](TPosPrinter &p, const QString &trNo, bool docketOnly, bool reprint,
                                         int copies) {
        return invoice.PrintSale(p, trNo, docketOnly, reprint, copies);
    };
    // Ties the slip to the receipt: PrintInvoice raises this event, and a failure to open the slip
    // printer must not get out of it and stop the receipt.
    printer->OnPrintValidation = [this] { ValidationSlip::Print(*printer); };
    // Replaces the COM6 from SetUp, which is how the second case reaches a port with no mapping.
    foundation->Store().SetPrintPort(2, c.port);
    standardSale();
    // The sum of the three lines of standardSale().
    sale->Money().SetSaleTotal(amount("14.70"));
    printer->PrintInvoice("000001234", false, false, 1, false);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_TRUE(jobBytes("PRN.L00").contains("Widget"));
    // Uses the recording of the cash_and_card case, so a slip printed through the event must equal
    // one printed directly.
    if (c.slipPrinted)
        EXPECT_EQ(slipBytes(), readFile(QStringLiteral(NORVIK_TEST_DIR "/golden/slip_cash_and_card.txt")));
    else
        EXPECT_TRUE(slip.received().isEmpty());
    EXPECT_TRUE(PortUsage().Entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Validation, SlipBeforeReceipt,
    testing::Values(ReceiptCase{"slip_printer", "COM6", {Insert}, true},
                    ReceiptCase{"unmapped_port", "COM77",
                                {"Validation: Could not open the validation printer on COM77."}, false}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
