/*
 * Prints three customer documents: the layby receipt, the layby refund and the shopper's deposit.
 * Each writes its lines inside DocumentFrames::Receipt, which owns the print job, so an exception
 * out of a body drops the whole document. The two layby documents first ask haveLayby, because
 * they read the current row of tLaybyHead without searching for it; the caller must have placed
 * that table, and for the receipt have filled tPosLine. Docket number, tenders and clerk come from
 * the printer's Printed() sale, the shopper from Sale().
 */
#include "LaybyReceipts.h"

#include "core/base/Exceptions.h"
#include "DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/journal/SaleValue.h"

#include <QLocale>

namespace norvik {

namespace {

// The description's share of a sale line: with 2 blanks and a price of 8 places the line is 38
// wide.
constexpr int DescWidth = 28;

QByteArray laybyMoney(Currency amount, int width)
{
    // The width is a minimum: a longer amount is written in full and makes the line wider.
    return QByteArray::fromStdString(amount.toFixed(2)).rightJustified(width, ' ');
}

QByteArray laybyStamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm")).toLatin1();
}

QByteArray laybyDay(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
}

QByteArray laybyLongDay(const QDate &date)
{
    // The C locale keeps the month names English whatever the system's language.
    return QLocale::c().toString(date, QStringLiteral("dd MMM yyyy")).toLatin1();
}

TDbfDataSet *laybyHead(TPosPrinter &printer)
{
    TDM *dm = printer.Foundation().Data().DataModule();
    return dm ? &dm->tLaybyHead : nullptr;
}

} // namespace

QList<QByteArray> TLaybyReceipts::LineText(Currency Qty, const QByteArray &Desc, Currency Price)
{
    QByteArray text = Desc;
    // A quantity of 1 is left unsaid; 2 of "Blue jumper" become "2 x Blue jumper", and the prefix
    // counts towards the width when the text is wrapped.
    if (Qty != Currency::fromInt(1))
        text = QByteArray::fromStdString(Qty.toPlain()) + " x " + text;
    QList<QByteArray> lines;
    while (text.size() > DescWidth) {
        // Searches backwards from index 27 for the last blank that leaves a piece of at most 27
        // characters. The blank itself is dropped, so the text gets shorter on each pass and the
        // loop ends.
        const qsizetype blank = text.lastIndexOf(' ', DescWidth - 1);
        if (blank >= 0) {
            lines << text.left(blank);
            text = text.mid(blank + 1);
        } else {
            // No blank to break at: a word of 40 characters is cut into 27 and 13.
            lines << text.left(DescWidth - 1);
            text = text.mid(DescWidth - 1);
        }
    }
    // The price stands on the last piece only, which is padded so that the prices line up.
    lines << text.leftJustified(DescWidth, ' ') + "  " + laybyMoney(Price, 8);
    return lines;
}

QDate TLaybyReceipts::DueDate(const QDate &InvDate, int LaybyMax)
{
    // A month counts as 30 days: with LaybyMax 3 a layby of 1 March is due 90 days later, on 30
    // May. The widening to qint64 comes before the product, which therefore cannot overflow an
    // int.
    return InvDate.addDays(qint64(LaybyMax) * 30);
}

bool TLaybyReceipts::haveLayby(const char *Caller)
{
    TDbfDataSet *head = laybyHead(m_printer);
    // An open table is not enough: at its end there is no row to print from. A missing data module
    // comes back from laybyHead as null and is caught here as well, so the bodies may use
    // DataModule() unchecked.
    if (head && head->Active() && !head->Eof())
        return true;
    TillLog(QStringLiteral("%1 - no current layby (LAYBYHED.DBF): nothing printed")
                .arg(QLatin1String(Caller)));
    return false;
}

void TLaybyReceipts::reprintBlock()
{
    m_printer.WriteLn();
    m_printer.WriteLn("       * * *  R E P R I N T  * * *");
    m_printer.WriteLn();
}

void TLaybyReceipts::tenderLines(bool ShopperDollars)
{
    TIni &ini = m_printer.Foundation().Ini();
    TPosMoney &m = m_printer.Printed().Money;
    using DocumentFrames::MoneyLine;
    // None of these lines is forced, so a tender that was not used leaves no line.
    MoneyLine(m_printer, "CASH Tendered", false, m.CashAmount());
    MoneyLine(m_printer, "CHEQUE Tendered", false, m.Amount(TenderCatalogue::Get("CHEQUE")));
    // The labels of the six cards are the names set in the ini file, the amounts go by card
    // number. ByCard is dereferenced unchecked and so must know each number from 1 to 6.
    for (int n = 1; n <= 6; ++n)
        MoneyLine(m_printer, PrintMarkup::plain(ini.CardName(n).GetValue()), false,
                  m.Amount(*TenderCatalogue::ByCard(n)));
    if (ShopperDollars)
        MoneyLine(m_printer, "Bonus Dollars Tendered", false, m.Amount(TenderCatalogue::Get("SHOPPER")));
    MoneyLine(m_printer, "Voucher Tendered", false, m.Amount(TenderCatalogue::Get("VOUCHER")));
}

void TLaybyReceipts::PrintLaybyReceipt(int Copies, bool Reprint)
{
    // Asked before the frame is entered, so that without a layby neither a job nor a preview is
    // begun.
    if (!haveLayby("TfPrinter.PrintLaybyReceipt"))
        return;
    TPosPrinter &p = m_printer;
    DocumentFrames::Receipt(p, m_host, Copies, [&] {
        FoundationModules &f = p.Foundation();
        SaleModules &sale = p.Sale();
        TDM &dm = *f.Data().DataModule();
        TDbfDataSet &head = dm.tLaybyHead;
        TPosMoney &m = p.Printed().Money;
        const SaleState &hub = p.Printed().State();
        const TPosShopper &shopper = sale.Shopper();
        using DocumentFrames::MoneyLine;

        p.PrintHeader(false);
        p.WriteLn(DocumentFrames::StoreLine(p));
        if (Reprint)
            reprintBlock();
        p.WriteLn("Sequence : " + QByteArray::number(shopper.LST_PU_NUM));
        p.WriteLn();
        p.WriteLn("Trans No.  " + PrintMarkup::plain(hub.GetDocketNo()) + "  " +
                  laybyStamp(hub.GetSaleDateTime()));
        p.WriteLn("Layby Number : " + PrintMarkup::plain(head.AsString(QStringLiteral("NUMBER")).trimmed()));
        p.WriteLn("Layby Account: " + PrintMarkup::plain(shopper.Name));
        const QDate invDate = head.AsDate(QStringLiteral("INVDATE"));
        p.WriteLn("Sale Date    : " + laybyDay(invDate));
        p.WriteLn("Your Clerk   : " + PrintMarkup::plain(p.Printed().Clerk.Name));
        p.WriteLn();
        p.WriteLn("  Layby Details: ");
        TDbfDataSet &lines = dm.tPosLine;
        // With the line table closed the heading stands alone and the receipt goes on. The loop
        // moves the table's own cursor and leaves it at the end.
        if (lines.Active())
            for (lines.First(); !lines.Eof(); lines.Next())
                for (const QByteArray &line :
                     LineText(lines.AsCurrency(QStringLiteral("QTY")),
                              PrintMarkup::plain(lines.AsString(QStringLiteral("DESC"))),
                              lines.AsCurrency(QStringLiteral("PRICE"))))
                    p.WriteLn(line);
        p.WriteLn(DocumentFrames::RuleLine);
        const Currency total = head.AsCurrency(QStringLiteral("INVTOTAL"));
        const Currency owing = head.AsCurrency(QStringLiteral("OWING"));
        const Currency change = m.GetChange();
        MoneyLine(p, "Original LayBy Total:", true, total);
        // Change is money handed back and does not count as paid: 50 tendered with 5 change shows
        // 45. The line is dropped when nothing was paid.
        MoneyLine(p, "Paid Today:", false, m.GetTotalTendered() - change);
        // Worked out from the header row and not from today's tenders, so earlier payments are in
        // it: a total of 120 with 75 owing shows 45.
        MoneyLine(p, "Total Amt Paid:", true, total - owing);
        MoneyLine(p, "Balance Owing:", true, owing);
        // The tax line appears only once nothing is owing; it is written directly and not through
        // MoneyLine, so an amount of 0 is printed too.
        if (owing <= Currency())
            p.WriteLn("              GST Paid:    $"
                      + laybyMoney(head.AsCurrency(QStringLiteral("GSTAMOUNT")), 10) + "<");
        if (change > Currency()) {
            p.WriteLn(DocumentFrames::RuleLine);
            MoneyLine(p, "C H A N G E :", true, change);
        }
        p.WriteLn(DocumentFrames::RuleLine);
        tenderLines(true);
        const int months = f.Ini().ReadInteger(Setting::LaybyMax);
        const QDate due = DueDate(invDate, months);
        p.WriteLn();
        if (owing > Currency()) {
            // The due day itself already counts as late: a layby due on 30 May gets the note from
            // that day on.
            if (f.Clock().Now().date() >= due) {
                p.WriteLn();
                p.WriteLn("Please Note:  This Layby should have");
                p.WriteLn("been paid out in full by " + laybyLongDay(due));
            } else {
                p.WriteLn("Full payment due by -> " + laybyLongDay(due));
            }
        } else {
            p.WriteLn("Layby paid in full");
        }
        p.WriteLn();
        p.PrintFooter(0);
    });
}

void TLaybyReceipts::PrintLaybyRefund(int Copies, Currency Amount)
{
    if (!haveLayby("TfPrinter.PrintLaybyRefund"))
        return;
    TPosPrinter &p = m_printer;
    DocumentFrames::Receipt(p, m_host, Copies, [&] {
        FoundationModules &f = p.Foundation();
        SaleModules &sale = p.Sale();
        TDbfDataSet &head = f.Data().DataModule()->tLaybyHead;
        using DocumentFrames::MoneyLine;

        QByteArray sequence;
        // NextPurchaseNo may give up with SilentAbort, which is taken like a number of 0 or less:
        // no sequence. Other exceptions pass through, and the frame then deletes the job.
        try {
            const int next = sale.Shopper().NextPurchaseNo();
            if (next > 0)
                sequence = QByteArray::number(next);
        } catch (const SilentAbort &) {
        }
        // The box is shown while the job is still open; once it is answered the refund is printed
        // with the sequence left blank.
        if (sequence.isEmpty())
            f.Ui().MessageOk(QStringLiteral("Print Layby Refund - Could not find customer - Printer"),
                             QStringLiteral("Sorry!"));
        p.WriteLn("      Sequence : " + sequence);
        p.PrintHeader(false);
        p.WriteLn(DocumentFrames::StoreLine(p));
        p.WriteLn();
        p.WriteLn("Transaction - " + PrintMarkup::plain(p.Printed().State().GetDocketNo()));
        p.WriteLn("Sale No & Date : " + PrintMarkup::plain(head.AsString(QStringLiteral("NUMBER"))) + " on "
                  + laybyDay(head.AsDate(QStringLiteral("INVDATE"))));
        p.WriteLn(" Layby Account : " + PrintMarkup::plain(sale.Shopper().Name));
        p.WriteLn("   Refund Date : " + laybyDay(f.Clock().Now().date()));
        p.WriteLn("    Your Clerk : " + PrintMarkup::plain(p.Printed().Clerk.Name));
        p.WriteLn();
        MoneyLine(p, "Original LayBy Total :", true, head.AsCurrency(QStringLiteral("INVTOTAL")));
        MoneyLine(p, "Amt Paid so far :", true, Amount);
        p.WriteLn(DocumentFrames::RuleLine);
        MoneyLine(p, "Amount refunded :", true, Amount);
        p.WriteLn(DocumentFrames::RuleLine);
        p.WriteLn();
        p.PrintFooter(0);
    });
}

void TLaybyReceipts::PrintShopperDeposit(int Copies, bool Reprint)
{
    TPosPrinter &p = m_printer;
    // No haveLayby here: the deposit reads no layby table and takes its values from the sale and
    // the shopper.
    DocumentFrames::Receipt(p, m_host, Copies, [&] {
        SaleModules &sale = p.Sale();
        TPosMoney &m = p.Printed().Money;
        const SaleState &hub = p.Printed().State();
        const TPosShopper &shopper = sale.Shopper();
        using DocumentFrames::MoneyLine;

        p.PrintHeader(false);
        p.WriteLn(DocumentFrames::StoreLine(p));
        if (Reprint)
            reprintBlock();
        p.WriteLn();
        p.WriteLn("Trans No.  " + PrintMarkup::plain(hub.GetDocketNo()) + "  " +
                  laybyStamp(hub.GetSaleDateTime()));
        p.WriteLn("Shopper Name : " + PrintMarkup::plain(shopper.Name));
        p.WriteLn("Sale Date    : " + laybyDay(hub.GetSaleDateTime().date()));
        p.WriteLn("Your Clerk   : " + PrintMarkup::plain(p.Printed().Clerk.Name));
        p.WriteLn(DocumentFrames::RuleLine);
        const Currency change = m.GetChange();
        // The deposit is net of change while "Total Amt Paid" below is the full sum tendered: 50
        // given with 5 change shows 45 and 50.
        MoneyLine(p, "Deposit Amount:", true, m.GetTotalTendered() - change);
        // Printed as the shopper object holds it and not worked out here, so the deposit must have
        // been added to it before the call.
        MoneyLine(p, "New Balance:", true, shopper.DOLLAVAIL);
        MoneyLine(p, "Total Amt Paid:", true, m.GetTotalTendered());
        if (change > Currency()) {
            p.WriteLn(DocumentFrames::RuleLine);
            MoneyLine(p, "C H A N G E :", true, change);
        }
        p.WriteLn(DocumentFrames::RuleLine);
        // False leaves out the "Bonus Dollars Tendered" line, which the layby receipt does show.
        tenderLines(false);
        p.WriteLn();
        p.PrintFooter(0);
    });
}

} // namespace norvik
