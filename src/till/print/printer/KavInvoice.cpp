/*
 * Writes a sale as text through the print component: PrintSale readies the sale and chooses
 * between the report engine and text, and BuildText lays out the document section by section.
 * PrintSale works on the live sale itself, removing, sorting and merging lines, and puts them back
 * from a copy however the printing ends. The sections share member state: writeLine gathers the
 * item count, the seat total and the department and group sums, and later steps print them, so the
 * lines have to come before the totals. Three flags shape the output: Bill leaves out the tenders,
 * Docket leaves out the prices and sums, and Reprint changes the heading and the account balance.
 */
#include "KavInvoice.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "DocumentText.h"
#include "KavPrint.h"
#include "PrintMarkup.h"
#include "ReceiptSources.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/journal/SaleValue.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <cstdio>

namespace norvik {

namespace {

const QByteArray RuleText(40, '-');
const char *const InvoiceModule = "Client\\PosBPL\\KavInvoice";

QByteArray pl(const QString &value)
{
    return PrintMarkup::plain(value);
}

// Converts the code page only, without the PrintMarkup pass that pl makes. It serves configured
// texts such as tender names and layby conditions, while values of the sale go through pl.
QByteArray asStored(const QString &value)
{
    return Cp1252::fromUnicode(value);
}

// Pads on the left to a fixed column, so 12.5 at width 8 becomes three spaces and 12.50. A longer
// amount is not cut; it pushes the rest of the line to the right.
QByteArray padMoney(Currency value, int width, int places = 2)
{
    return QByteArray::fromStdString(value.toFixed(places)).rightJustified(width, ' ');
}

// "dd/MM/yyyy hh:mm", written from the fields (the date formatter costs more than the line).
QByteArray saleStamp(const QDateTime &when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    // The fast path below relies on a four-digit year to fill exactly 16 characters. Other years
    // go through the slower formatter, and an invalid time gives empty text.
    if (!when.isValid() || date.year() < 1000 || date.year() > 9999)
        return asStored(when.toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    // Two digits each for day, month, hour and minute, four for the year and four separators make
    // 16 characters, plus the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", date.day(), date.month(), date.year(),
                  time.hour(), time.minute());
    return QByteArray(text, 16);
}

} // namespace

QByteArray ReceiptQuantity(Currency Qty)
{
    QByteArray text = QByteArray::fromStdString(Qty.toFixed(3));
    // The decimal point ends this loop, so the zeros of a whole number survive: 10.000 becomes
    // "10." and then 10, and 0.000 becomes 0.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

TInvoicePrinter::TInvoicePrinter() = default;
TInvoicePrinter::~TInvoicePrinter() = default;

// Compares with the type held in the sale state, ignoring case and surrounding blanks. It reads
// through m_printer, which has to be set first.
bool TInvoicePrinter::saleIs(const char *type) const
{
    return m_printer->Printed().State().GetSaleType().trimmed().compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
}

QDateTime TInvoicePrinter::now() const
{
    return Now ? Now() : m_printer->Foundation().Clock().Now();
}

// Prepares the live sale for print, runs the report or the text, adds a delivery docket where the
// settings ask for one, and restores the lines. Copies reaches only the report engine; the text is
// written once per call.
int TInvoicePrinter::PrintSale(TPosPrinter &Printer, const QString &tr_no, bool DocketOnly, bool Reprint,
                               int Copies)
{
    m_printer = &Printer;
    FoundationModules &foundation = Printer.Foundation();
    const SaleState &hub = Printer.Printed().State();
    TStore &store = foundation.Store();
    TIni &ini = foundation.Ini();
    TSell &sale = Printer.Printed().Sell;
    // The sale printed may be one held apart from the live sale for this document only.
    const auto forget = qScopeGuard([this, before = m_sale] { m_sale = before; });
    // The guard above puts the previous pointer back on return and on a throw, so a document
    // printed from within another leaves the outer one its sale.
    m_sale = &sale;

    // Any setting other than None, a blank one included, prints the validation, and it does so
    // before the lines are touched.
    if (store.GetPrintOutput(2).trimmed().compare(QLatin1String("None"), Qt::CaseInsensitive) != 0)
        Printer.PrintValidation();

    const bool hasLines = sale.LineCount() > 0;
    // The lines wait in a sale kept between documents; one printed from within another (a prompt's
    // events) finds it taken and makes its own.
    std::unique_ptr<TSell> held = m_saved ? std::move(m_saved) : std::make_unique<TSell>();
    TSell &scratch = *held;
    // Hands the holding sale back on each way out. If a nested document has already left its own
    // in m_saved, this assignment frees that one.
    const auto giveBack = qScopeGuard([&] { m_saved = std::move(held); });
    if (hasLines)
        sale.CopyTo(scratch);
    int result = 0;
    try {
        if (hasLines) {
            // Positions start at 1 and a deletion moves the later lines down, so the walk runs
            // from the end and the positions still to visit stay valid.
            for (int i = sale.LineCount(); i >= 1; --i) {
                const TISell &line = sale.GetItem(i);
                if (line.LPREP && line.Prices[0].isZero())
                    sale.DeleteItem(i);
            }
            sale.OrderByKeys(ini.ReceiptPrimary.GetValue(), ini.ReceiptSecond.GetValue());
            if (ini.ConsolidateReceipt.GetValue())
                sale.Consolidate(DocketOnly ? 1 : 2);
        }
        const bool charge = saleIs("CHG");
        const int forInvoices = store.GetCrystalForInvoices();
        bool report = false;
        if (charge && store.CrystalInstalled()) {
            // The setting packs two choices into its decimal digits: units for the report, tens
            // for the delivery docket. In both, one of the values 1 and 2 acts at once and the
            // other asks the clerk. With 21, units 1 runs the report unasked and tens 2 prints the
            // docket unasked.
            const int units = forInvoices % 10;
            // The question stands last in the condition, so the clerk is asked only when a report
            // exists and the units digit is 2. Yes keeps the till printer, No leads to the report.
            report = CrystalInvoice && CrystalInvoice->HasReport()
                     && (units == 1
                         || (units == 2
                             && !foundation.Ui().MessageYesNo(
                                 QStringLiteral("YES:\r\nPrint to POS Printer\r\n\r\nNO:\r\nPrint to A4"),
                                 QStringLiteral("Print Invoice to printer?"))));
        }
        if (report) {
            TCrystalInvoice *invoice = CrystalInvoice;
            result = invoice && invoice->Run(hub.GetOrderRef(), Copies, true) ? 1 : 2;
        } else {
            BuildText(tr_no, DocketOnly, Reprint, false);
        }
        if (charge) {
            // Here the digits work the other way round from the units: 2 prints the docket without
            // a question and 1 asks. The docket follows the report as well as the text.
            const int tens = (forInvoices / 10) % 10;
            if (tens == 2
                || (tens == 1
                    && foundation.Ui().MessageYesNo(
                        QStringLiteral("Would you like to print a\r\nDelivery Docket as well?"),
                        QStringLiteral("Print Delivery Docket?"))))
                BuildText(tr_no, DocketOnly, Reprint, true);
        }
    } catch (...) {
        // Without this the live sale would stay sorted and possibly merged, with the zero-priced
        // LPREP lines gone, after a failed print.
        if (hasLines)
            scratch.CopyTo(sale);
        throw;
    }
    // For a sale without lines no copy was taken, and the holding sale may still contain those of
    // an earlier document, so it must not be copied back.
    if (hasLines)
        scratch.CopyTo(sale);
    return result;
}

void TInvoicePrinter::wrap(QByteArray Text, int Width)
{
    for (const QByteArray &line : WordWrap(Text, Width))
        m_printer->WriteLn(line);
}

void TInvoicePrinter::money(const char *Label, bool Force, Currency Amount)
{
    m_printer->PrintMoneyLine(QByteArray(Label), Force, Amount);
}

// Numbers are kept in the order in which they first appear, and writeSums prints them in that
// order.
void TInvoicePrinter::addSum(QList<QPair<int, Currency>> &Sums, int Number, Currency Amount)
{
    for (auto &sum : Sums)
        if (sum.first == Number) {
            sum.second += Amount;
            return;
        }
    Sums.append({Number, Amount});
}

// Writes one whole document. It can run twice for one sale, first as the receipt and then as the
// delivery docket, and it can be called without PrintSale as long as a print component has been
// set by an earlier call.
void TInvoicePrinter::BuildText(const QString &tr_no, bool Bill, bool Reprint, bool Docket)
{
    if (!m_printer)
        throw AssertionFailure(InvoiceModule, "No print component");
    TPosPrinter &p = *m_printer;
    TIni &ini = p.Foundation().Ini();
    TPosMoney &cash = p.Printed().Money;
    TPosClerk &clerk = p.Printed().Clerk;
    // Inside PrintSale this is the sale prepared there; with no sale set, the live one is used and
    // remembered for the section methods.
    TSell &sale = m_sale ? *m_sale : p.Printed().Sell;
    m_sale = &sale;

    // The sums and counters are members, so a second run for the docket would add to those of the
    // receipt if they were not cleared here.
    m_depts.clear();
    m_groups.clear();
    m_itemCount = Currency();
    m_mainQty = Currency();
    m_lineSettings.showPlu = ini.ShowPlu.GetValue();
    m_lineSettings.deptSums = ini.InvDept.GetValue();
    m_lineSettings.groupSums = ini.InvGroup.GetValue();
    m_lineSettings.notes = ini.RcptNotes.GetValue();
    // Unit prices show at least two decimals and more where the setting asks: 0 gives 2, 3 gives
    // 3. Line amounts stay at two.
    m_lineSettings.places = std::max(2, int(ini.DecimalsDollars.GetValue()));
    p.PrintHeader(Bill);
    if (Reprint)
        p.WriteLn("- - - REPRINT on " + saleStamp(now()) + " - - -");
    // writeLines reads the first and the last line without checking, so it must not run on an
    // empty sale. Such a document goes from the header straight to the totals.
    if (sale.LineCount() > 0) {
        writeHead(tr_no, Bill, Reprint, Docket);
        writeLines(Bill, Docket);
    }
    writeTotals(Bill, Docket);
    if (clerk.Has(TClerkRight::Training))
        p.WriteLn("* TRAINING RECPT - NO VALUE *");
    if (!Bill)
        writeTenders(Docket);
    // A delivery docket collects no sums, because writeLine returns before adding them, so these
    // lists are empty there and nothing prints.
    if (ini.InvDept.GetValue() && !m_depts.isEmpty())
        writeSums(m_depts, p.Sources.departments());
    if (ini.InvGroup.GetValue() && !m_groups.isEmpty())
        writeSums(m_groups, p.Sources.groups());
    if (!Bill) {
        // The first card tender that has an amount and asks for a signature prints the block. The
        // break keeps a sale paid with two such cards to a single signature.
        for (int n = 1; n <= 6; ++n)
            if (!cash.Amount(*TenderCatalogue::ByCard(n)).isZero() &&
                m_printer->Foundation().Store().GetCardSign(n)) {
                p.WriteLn(" ");
                p.WriteLn(" ");
                p.WriteLn(RuleText);
                p.WriteLn("          Customer Signature");
                break;
            }
        p.WriteLn(RuleText);
    }
    if (!Docket && saleIs("CHG") && m_printer->Foundation().Store().GetPrtBal()
        && ini.ReceiptDebtorType.GetValue() == 0) {
        // A sale prints the balance it leaves: the account's balance before it plus the sale. A
        // reprint reads the account afresh, with the sale already booked into its balance.
        const Currency balance = p.Sale().Debtors().CURRENTBAL;
        // With 100.00 owed before a sale of 25.00, the sale prints 125.00 by adding. The reprint
        // finds 125.00 in the account already, and adding again would show 150.00.
        money("TOTAL OUTSTANDING", true, Reprint ? balance : cash.GetRoundedTotal() + balance);
        p.WriteLn();
    }
    writeShopperTail();
    // Warranty details come after the sale in a block for each line that has at least one of the
    // three fields filled.
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &line = sale.GetItem(i);
        if (line.W_USER1.trimmed().isEmpty() && line.W_USER2.trimmed().isEmpty()
            && line.W_PERIOD.trimmed().isEmpty())
            continue;
        p.WriteLn("WARRANTY");
        p.WriteLn(pl(line.DESCR));
        p.WriteLn(pl(line.W_USER1) + "  " + pl(line.W_USER2) + "  " + pl(line.W_PERIOD));
        p.WriteLn();
    }
    if (clerk.Has(TClerkRight::Training)) {
        p.WriteLn("          ** TRAINING MODE **");
        p.WriteLn("          NOT A VALID RECEIPT");
    }
    p.WriteLn("Total Items : " + padMoney(m_itemCount, 6, 0));
    if (Docket)
        p.CutPaper();
    else
        p.PrintFooter(Bill ? 1 : 0);
}

// Writes the heading in one of two layouts, a separate one for LBY and a common one for the other
// sale types, in which Bill drops the till, sale number and title lines. A shopper block may
// follow.
void TInvoicePrinter::writeHead(const QString &tr_no, bool Bill, bool Reprint, bool Docket)
{
    TPosPrinter &p = *m_printer;
    const SaleState &hub = p.Printed().State();
    TIni &ini = p.Foundation().Ini();
    TStore &store = p.Foundation().Store();
    TPosClerk &clerk = p.Printed().Clerk;
    const TReceiptShopper shopper = p.Sources.shopper();
    const QByteArray term = pl(p.Foundation().Paths().TermID);
    const bool printStore = ini.PrintStoreNumber.GetValue();
    const int industry = store.GetIndustry();

    p.WriteLn();
    if (!saleIs("LBY")) {
        if (!Bill) {
            if (printStore)
                p.WriteLn("Store : " + pl(store.GetStoreNumber()) + " - " + " Till " + term);
            else
                p.WriteLn("Till  : " + term);
            if (!hub.GetTableName().trimmed().isEmpty() && store.IsTableService())
                p.WriteLn("Table : " + pl(hub.GetTableName()));
        }
        if (Bill && !tr_no.trimmed().isEmpty()) {
            // Industry 0 calls the document a quote, other values a bill; writeTotals makes the
            // same split for its amount label.
            p.WriteLn((industry != 0 ? "Bill for : " : "Quote ID : ") + pl(tr_no));
            p.WriteLn();
        }
        const QString order = SaleOperations::GetOrderNo(p.Printed().State(), p.Foundation().Ui(), p.Foundation().Settings());
        // A single hyphen counts as no sequence number. The padding is applied before the markup
        // codes are added, so the codes do not use up any of the 38 columns.
        if (!Reprint && !order.trimmed().isEmpty() && order.trimmed() != QLatin1String("-"))
            p.WriteLn("\xA6T1" + ("[ Seq No : " + pl(order) + " ]").rightJustified(38, ' ') + "\xA6T0");
        p.WriteLn();
        // Eight characters of label, 16 of name and 16 of date fill 40 columns. A longer name is
        // not cut and moves the date to the right.
        p.WriteLn("Clerk : " + pl(clerk.Name).leftJustified(16, ' ') + saleStamp(hub.GetSaleDateTime()));
        if (!Bill) {
            if (!tr_no.trimmed().isEmpty())
                p.WriteLn("Sale No.    - " + pl(tr_no));
            if (!saleIs("RCH")) {
                // The docket title wins over the other two, so the second copy of an account sale
                // can be told from its invoice. A room charge prints the room and guest in place
                // of a title.
                if (Docket) {
                    p.WriteLn();
                    p.WriteLn("[  D E L I V E R Y   D O C K E T  ]");
                    p.WriteLn();
                } else if (saleIs("CHG") && ini.ReceiptDebtorType.GetValue() == 1) {
                    p.WriteLn("Transaction Record");
                } else {
                    p.WriteLn("Tax Invoice");
                }
            } else {
                p.WriteLn(
                    ("Charged to Room - " + pl(hub.GetRoomNo()) + " - " + pl(hub.GetGuestName())).left(57));
            }
            if (saleIs("CHG")) {
                p.WriteLn("Invoice No. - " + pl(hub.GetOrderRef()));
                // The configured label is padded to 11 characters, which puts its hyphen under the
                // one of "Invoice No. - ".
                if (!hub.GetCustomerOrderNo().trimmed().isEmpty())
                    p.WriteLn(asStored(ini.DebtChgRec.GetValue()).leftJustified(11, ' ') + " - "
                              + pl(hub.GetCustomerOrderNo()));
            }
            if (p.Foundation().LIni().ReadBool(Setting::AskRefNo)
                && !hub.GetHeaderUserText().trimmed().isEmpty())
                p.WriteLn(asStored(ini.RefNoName.GetValue()).leftJustified(11, ' ') + " - "
                          + pl(hub.GetHeaderUserText()));
        }
        p.WriteLn();
    } else {
        if (printStore)
            p.WriteLn("    Store: " + pl(store.GetStoreNumber()) + " Till " + term);
        else
            p.WriteLn("     Till: " + term);
        p.WriteLn("  Sale No: " + pl(hub.GetDocketNo()) + "  " + saleStamp(hub.GetSaleDateTime()));
        p.WriteLn("Cust Code: " + pl(shopper.Account));
        if (!shopper.Name.isEmpty())
            p.WriteLn("     Name: " + pl(shopper.Name));
        if (ini.PrtFSAddr.GetValue()) {
            // The address rows that follow without a label are indented by 11, the length of "
            // Address: ". The block further down uses 9 for its shorter label.
            if (!shopper.Phone.trimmed().isEmpty())
                p.WriteLn("    Phone: " + pl(shopper.Phone));
            if (!shopper.ADDR1.trimmed().isEmpty())
                p.WriteLn("  Address: " + pl(shopper.ADDR1));
            if (!shopper.ADDR2.trimmed().isEmpty())
                p.WriteLn(QByteArray(11, ' ') + pl(shopper.ADDR2));
            if (!shopper.CITY.trimmed().isEmpty())
                p.WriteLn(QByteArray(11, ' ') + pl(shopper.CITY));
        }
        p.WriteLn("    Clerk: " + pl(clerk.Name));
        p.WriteLn(" Sequence: " + pl(shopper.LST_PU_NUM));
        p.WriteLn();
        p.WriteLn("Layby Details: ");
        p.WriteLn("--------------");
    }
    if (clerk.Has(TClerkRight::Training))
        p.WriteLn("          ** TRAINING MODE **");
    // The LBY layout has already shown the shopper above, and writeTenders prints the account's
    // own name and address for CHG, so both are left out here.
    if (ini.PrtShpr.GetValue() && !shopper.Name.trimmed().isEmpty() && !saleIs("CHG") && !saleIs("LBY")) {
        p.WriteLn("   Name: " + pl(shopper.Name));
        if (ini.PrtFSAddr.GetValue()) {
            if (!shopper.Phone.trimmed().isEmpty())
                p.WriteLn("  Phone: " + pl(shopper.Phone));
            if (!shopper.ADDR1.trimmed().isEmpty())
                p.WriteLn("Address: " + pl(shopper.ADDR1));
            if (!shopper.ADDR2.trimmed().isEmpty())
                p.WriteLn(QByteArray(9, ' ') + pl(shopper.ADDR2));
            if (!shopper.CITY.trimmed().isEmpty())
                p.WriteLn(QByteArray(9, ' ') + pl(shopper.CITY));
        }
        if (!shopper.DELIVERY.trimmed().isEmpty())
            p.WriteLn(QByteArray(9, ' ') + pl(shopper.DELIVERY));
        p.WriteLn();
    }
}

// Prints the column heading, the lines with optional seat subtotals, and then tip, surcharge and
// earlier part payments. The sale must have at least one line.
void TInvoicePrinter::writeLines(bool Bill, bool Docket)
{
    TPosPrinter &p = *m_printer;
    const SaleState &hub = p.Printed().State();
    TIni &ini = p.Foundation().Ini();
    TSell &sale = *m_sale;
    // Comparing the first seat with the last shows whether there is more than one, provided that
    // equal seats lie together in the sort. With a single seat the subtotal would only repeat the
    // total.
    const bool seatTotals = Bill && ini.BillSubtotals.GetValue() && ini.ReceiptPrimary.GetValue() == 1
                            && sale.GetItem(1).SEAT != sale.GetItem(sale.LineCount()).SEAT;
    // Starting from the first line's seat keeps writeLine from printing an empty subtotal ahead of
    // it.
    m_seat = sale.GetItem(1).SEAT;
    m_seatTotal = Currency();

    p.WriteLn("\xA6P" + QByteArray(37, ' ') + "$");
    for (int i = 1; i <= sale.LineCount(); ++i)
        writeLine(sale.GetItem(i), Bill, Docket, seatTotals);
    // writeLine prints a seat's subtotal when the next seat begins; the last seat has no
    // successor, so its subtotal is written here.
    if (seatTotals) {
        p.WriteLn(QByteArray(26, ' ') + QByteArray(14, '-'));
        p.PrintMoneyLine(m_seat.trimmed().isEmpty() ? QByteArray("Table") : "Seat " + pl(m_seat), true,
                         m_seatTotal);
        p.WriteLn();
    }
    TPosMoney &cash = p.Printed().Money;
    if (!cash.TipAmount().isZero()) {
        p.WriteLn(RuleText);
        money("Tip", false, cash.TipAmount());
    }
    if (Docket)
        return;
    const Currency surcharge = hub.GetTotals().Surcharge;
    // The sign selects the label, and zero prints nothing. A discount keeps its minus sign in the
    // amount.
    if (surcharge > Currency())
        p.WriteLn(QByteArray("Surcharge $").rightJustified(26, ' ') + padMoney(surcharge, 12) + "<");
    else if (surcharge < Currency())
        p.WriteLn(QByteArray("Discount $").rightJustified(26, ' ') + padMoney(surcharge, 12) + "<");
    QString lastTime;
    for (int i = 1; i <= sale.PartPayCount; ++i) {
        const TIPartPay &pay = sale.GetPartPay(i);
        if (i == 1) {
            p.WriteLn(RuleText);
            money("Gross Total", true, cash.GetSaleTotal());
        }
        // Payments with the same time share one heading. The test for the first payment is needed
        // because a blank time would equal the still empty lastTime and print no heading.
        if (i == 1 || pay.TIME != lastTime) {
            p.WriteLn(RuleText);
            // The first four characters of the time are taken as hours and minutes, so 1430 prints
            // as 14:30.
            p.WriteLn("Taken By: " + pl(p.Sources.clerkName(pay.CLERK))
                      + "  At: " + pl(pay.TIME.left(2)) + ":" + pl(pay.TIME.mid(2, 2)));
        }
        lastTime = pay.TIME;
        p.PrintMoneyLine(pl(pay.DESCR), true, pay.Amount);
    }
}

// Prints one line and adds it to the running figures. Sub-lines depend on the main line handled
// before them through m_mainQty, so the lines must come in sale order.
void TInvoicePrinter::writeLine(TISell &Line, bool Bill, bool Docket, bool SeatTotals)
{
    (void)Bill;
    TPosPrinter &p = *m_printer;
    const LineSettings &settings = m_lineSettings;
    const Currency price = Line.Prices[0];
    // PrintSale has removed these lines already, but a direct call to BuildText has not, so they
    // are skipped here too.
    if (Line.LPREP && price.isZero())
        return;
    const bool sub = Line.GetItemKind() != 0;
    if (Docket) {
        wrap(QByteArray(sub ? "  " : "") + ReceiptQuantity(Line.QTY) + " x " + pl(Line.DESCR), 39);
        // A main line counts its quantity, one with LCALC counts as a single item, and sub-lines
        // do not count. The priced path below follows the same rule.
        if (!sub)
            m_itemCount += Line.LCALC ? Currency::fromInt(1) : Line.QTY;
        return;
    }
    // A new seat closes the previous one: its subtotal is printed and the sum restarts before this
    // line is added.
    if (SeatTotals && Line.SEAT != m_seat) {
        p.WriteLn(QByteArray(26, ' ') + QByteArray(14, '-'));
        p.PrintMoneyLine(m_seat.trimmed().isEmpty() ? QByteArray("Table") : "Seat " + pl(m_seat), true,
                         m_seatTotal);
        p.WriteLn();
        m_seatTotal = Currency();
        m_seat = Line.SEAT;
    }
    // The line as charged, to the cent: its gross less what its discount took off the total.
    const Currency cent = Currency::fromRaw(100);
    Currency amount;
    // With LCALC the price is already the amount of the whole line, so multiplying by the quantity
    // would charge it again.
    if (Line.LCALC)
        amount = price;
    else if (!price.isZero() && !Line.QTY.isZero())
        amount = Currency::mul(price, Line.QTY, Rounding::HalfAwayFromZero);
    // Halves round away from zero, so 1.5 at 3.99 is 5.985 and becomes 5.99, and a refund of the
    // same gives -5.99.
    amount = amount.roundTo(cent, Rounding::HalfAwayFromZero);
    // The discount comes from the amounts and not from the percentage, so that it agrees with the
    // total. A gross of 10.00 with a LINETOT of 9.50 that includes 0.50 surcharge gives 10.00 -
    // 9.00 = 1.00.
    const Currency discount
        = Line.DISCOUNT.isZero()
              ? Currency()
              : amount - (Line.LINETOT - Line.SurchargeAmount).roundTo(cent, Rounding::HalfAwayFromZero);
    Currency shown = Line.QTY;
    // A sub-line shows its quantity per main item: 6 under a main line of 3 prints as 2. After a
    // main quantity of zero the line's own quantity stands, which avoids a division by zero.
    if (sub) {
        if (!m_mainQty.isZero())
            shown = Currency::div(Line.QTY, m_mainQty, Rounding::HalfAwayFromZero);
    } else {
        m_mainQty = Line.QTY;
        m_itemCount += Line.LCALC ? Currency::fromInt(1) : Line.QTY;
    }
    const int places = settings.places;
    QByteArray detail;
    // A weighed line states its quantity even when it is 1; other lines state it only when it
    // differs from 1.
    if (Line.WeighItem)
        detail = "  " + ReceiptQuantity(shown) + " kg @ $" + QByteArray::fromStdString(price.toFixed(places))
                 + "/kg ";
    else if (shown != Currency::fromInt(1))
        detail = "  " + ReceiptQuantity(shown) + " @ $"
                 + QByteArray::fromStdString((Line.LCALC ? Line.ValueUnitPrice : price).toFixed(places));
    QByteArray descr = QByteArray(sub ? "  " : "");
    if (settings.showPlu)
        descr += pl(Line.CODE.trimmed()) + " ";
    descr += pl(Line.DESCR);
    const int width = Line.PRTPRICE ? 30 : 31;
    QByteArray rest;
    p.WrapLine(descr, width, rest, 34);
    if (Line.PRTPRICE && !price.isZero()) {
        // When there is a quantity text, the end of the description gets a row of its own and the
        // amount stands beside the quantity.
        if (!detail.isEmpty()) {
            p.WriteLn(rest.leftJustified(width, ' '));
            rest = detail;
        }
        p.WriteLn(rest.leftJustified(width, ' ') + padMoney(amount, 8) + (Line.TAX > 0 ? "<" : ""));
        // The gross goes in here and the discount comes off below, so 10.00 with 1.00 off leaves
        // 9.00 in the seat subtotal.
        m_seatTotal += amount;
        if (settings.deptSums && Line.DEPT != 0)
            addSum(m_depts, Line.DEPT, amount);
        if (settings.groupSums && Line.GROUP != 0)
            addSum(m_groups, Line.GROUP, amount);
        if (!discount.isZero()) {
            // The widths 19, 5, 2, 3 and 9 add up to 38, which ends the discount under the amount
            // column of 30 plus 8.
            p.WriteLn(QByteArray(19, ' ') + padMoney(-Line.DISCOUNT, 5, 1) + " %" + "   "
                      + padMoney(-discount, 9));
            m_seatTotal -= discount;
        }
    } else {
        p.WriteLn(rest.leftJustified(width, ' '));
        if (!detail.isEmpty())
            p.WriteLn(detail);
    }
    if (!Line.OfferID.trimmed().isEmpty())
        wrap("  Offer: " + pl(p.Sale().Offers().GetOfferName(Line.OfferID)), 34);
    if (settings.notes && Line.NOTELEN > 0) {
        QStringList notes;
        Line.GetNotes(m_sale->Data, notes);
        // The notes may turn out empty although NOTELEN is positive; the check avoids two blank
        // lines with nothing between them.
        if (!notes.isEmpty()) {
            p.WriteLn();
            for (const QString &note : notes)
                wrap(pl(note), 39);
            p.WriteLn();
        }
    }
}

// Prints the amounts by the sign of the rounded total: zero and above is a sale, below zero a
// refund. A docket gets no total in either case.
void TInvoicePrinter::writeTotals(bool Bill, bool Docket)
{
    TPosPrinter &p = *m_printer;
    const SaleState &hub = p.Printed().State();
    TPosMoney &cash = p.Printed().Money;
    const Currency rounded = cash.GetRoundedTotal();
    const bool layby = saleIs("LBY");
    p.WriteLn(RuleText);
    money("C A S H   O U T", false, cash.CashOutAmount());
    if (rounded >= Currency()) {
        if (Bill) {
            if (m_printer->Foundation().Store().GetIndustry() != 0)
                money("BALANCE DUE", true, cash.GetAmountDue());
            else
                money("QUOTE AMOUNT", true, cash.GetItemsTotal());
        } else if (!Docket) {
            // The lines as charged to the cent, then the rounding to what was taken.
            const Currency remainder = m_sale->ChargedRemainder();
            const Currency rounding = cash.GetChargedRounding(remainder)
                                          .roundTo(Currency::fromRaw(100), Rounding::HalfAwayFromZero);
            // The subtotal is only of use next to a rounding, so both lines are dropped when the
            // rounding comes to nothing at the cent.
            if (!rounding.isZero()) {
                money("Sub Total", true, cash.GetSaleTotal() - remainder);
                money("ROUNDING", true, rounding);
            }
            if ((!cash.GetPaymentAmount().isZero() || !cash.PartPaidAmount().isZero()) && !layby) {
                // Cash handed out is not a payment for goods, so it is taken off the amount due
                // first.
                const Currency part = cash.GetAmountDue() - cash.CashOutAmount();
                money("Part Payment", true, part);
                // The tax is shared in proportion: 10.00 tax on a total of 100.00 gives 4.00 for a
                // part of 40.00. A zero total would divide by zero and gives no tax instead.
                money("GST Component", false,
                      rounded.isZero()
                          ? Currency()
                          : Currency::mulDiv(hub.GetTotals().Tax, part, rounded, Rounding::HalfAwayFromZero));
                // From a total of 100.00, a part of 40.00 now and 20.00 paid earlier leave 40.00.
                money("Residual Balance", true, rounded - part - cash.PartPaidAmount());
            } else {
                Currency total = rounded + cash.TipAmount();
                // Cash rounding applies only when cash was taken and more was tendered than is
                // due, that is, when change is involved.
                if (!cash.CashAmount().isZero() && cash.GetTotalTendered() > total)
                    total = KavMiscFuncs::RoundCashPayment(total);
                money("T O T A L", true, total);
            }
        }
    } else if (!Docket) {
        // The head and the lines are already written by this point. PrintSale restores the sale's
        // lines and passes the exception on.
        if (!cash.CashOutAmount().isZero())
            throw EInvoiceError("CashOut during a refund!");
        money("!!!!   R E F U N D", true, rounded);
    }
    // On a receipt with part payments, the GST Component line above takes the place of this one.
    if (!Docket && !layby && cash.GetPaymentAmount().isZero() && cash.PartPaidAmount().isZero())
        money("GST Amount", false, hub.GetTotals().Tax);
}

// Prints the tenders, the account details of a CHG sale, the layby terms and the change. BuildText
// calls it only for documents that are not a bill.
void TInvoicePrinter::writeTenders(bool Docket)
{
    TPosPrinter &p = *m_printer;
    TIni &ini = p.Foundation().Ini();
    TPosMoney &cash = p.Printed().Money;
    const Currency rounded = cash.GetRoundedTotal();
    const bool layby = saleIs("LBY");
    if (!rounded.isZero())
        p.WriteLn(RuleText);
    if (layby) {
        money("Total Layby DEPOSIT", true, cash.GetPaymentAmount());
        p.WriteLn("         Paid as :");
    }
    const QByteArray suffix = layby ? " DEPOSIT" : " Tendered";
    // Each tender is followed by its surcharge, and the suffix turns "Tendered" into "DEPOSIT" for
    // a layby.
    auto tender = [&](const QByteArray &label, Currency amount, Currency surcharge) {
        p.PrintMoneyLine(label + suffix, false, amount);
        p.PrintMoneyLine("incl Surcharge", false, surcharge);
    };
    for (const TenderEntry &t : TenderCatalogue::All())
        if (t.OnReceipt())
            tender(asStored(t.ReceiptName(ini)), cash.Total(t), cash.Surcharge(t));
    if (saleIs("CHG")) {
        const TPosDebtors &d = p.Sale().Debtors();
        const QByteArrayList block
            = {("Chg To  : " + pl(d.CNAME)).left(35), (QByteArray(10, ' ') + pl(d.TNAME)).left(35),
               ("Acc Code: " + pl(d.SHRTNAME)).left(35), ("Address : " + pl(d.ADDR1)).left(35),
               (QByteArray(10, ' ') + pl(d.ADDR2)).left(35)};
        for (const QByteArray &line : block)
            p.WriteLn(Docket ? "\xA6T1" + line + "\xA6T0" : line);
        p.WriteLn();
    }
    if (layby) {
        p.WriteLn(RuleText);
        p.WriteLn();
        money("LAY-BY AMOUNT", true, rounded - cash.GetPaymentAmount());
        p.WriteLn();
        // The layby limit counts blocks of 30 days and not calendar months: 3 gives 90 days. The
        // wider type keeps the product from overflowing.
        const QDate due = now().date().addDays(qint64(m_printer->Foundation().Store().GetLaybyMax()) * 30);
        p.WriteLn("Full payment due by -> " + QByteArray::number(due.day()).rightJustified(2, '0') + " "
                  + KavMiscFuncs::EnglishShortMonthName(due.month()) + " " + QByteArray::number(due.year()));
        for (const QString &text : p.Sources.laybyConditions())
            if (!text.trimmed().isEmpty())
                p.WriteLn(asStored(text));
        p.WriteLn(RuleText);
    }
    const Currency change = cash.GetChange();
    if (rounded >= Currency()) {
        // The label says total change when cash out is part of it. Zero or negative change prints
        // no line.
        if (change > Currency())
            money(cash.CashOutAmount().isZero() ? "C H A N G E" : "T O T A L   C H A N G E", true, change);
    } else {
        money("R E F U N D", true, rounded);
    }
}

// Prints the sums in the order collected, under the first name with a matching number. A number
// without a name prints nothing.
void TInvoicePrinter::writeSums(const QList<QPair<int, Currency>> &Sums,
                                const QList<QPair<int, QString>> &Names)
{
    m_printer->WriteLn(RuleText);
    for (const auto &sum : Sums)
        for (const auto &name : Names)
            if (name.first == sum.first) {
                m_printer->PrintMoneyLine(pl(name.second), true, sum.second);
                break;
            }
}

void TInvoicePrinter::writeShopperTail()
{
    TIni &ini = m_printer->Foundation().Ini();
    const TReceiptShopper shopper = m_printer->Sources.shopper();
    // These are the same conditions under which writeHead prints the shopper block, so points and
    // shopper dollars appear only with a named shopper above.
    if (!ini.PrtShpr.GetValue() || shopper.Name.trimmed().isEmpty() || saleIs("CHG") || saleIs("LBY"))
        return;
    // Points are cut to whole ones, so 12.9 shows as 12.
    if (ini.PrtFSPoints.GetValue() && shopper.CLUBPTS)
        m_printer->WriteLn("  Accrued Shopper Points "
                           + QByteArray::fromStdString(shopper.TTL_PU_AMT.toFixed(0, Rounding::TowardZero))
                                 .rightJustified(13, ' '));
    if (ini.PrtFSDol.GetValue())
        money("Usable Shopper Dollars", true, shopper.DOLLAVAIL);
}

} // namespace norvik
