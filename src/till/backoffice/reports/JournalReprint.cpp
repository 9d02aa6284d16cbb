/*
 * Prints a past journal record again, for sales and layby payments by rebuilding them in a
 * separate SaleValue that is handed to the printer. Print reads the record's type and passes the
 * record number on to ReprintSale, ReprintLayby or ReprintDebtor, which each position the header
 * dataset anew through header(). That dataset must already be open, whereas the line, serial,
 * invoice and layby datasets are taken through Borrowed for the length of a scope. The clerk is
 * set in the rebuilt sale, while shopper and debtor are selected in the printer's sale modules.
 */
#include "JournalReprint.h"

#include "JournalBrowser.h"

#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/DebtorReceipts.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/LaybyReceipts.h"
#include "till/sale/payment/HeaderTenders.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/journal/SaleValue.h"

#include "dbf/NtxTable.h"

#include <stdexcept>

namespace norvik {

namespace {

const QString PrintCaller = QStringLiteral("EJournal.CM_PrintClick");

// A table opened (with Tag) for the reprint and given back as it was, also on error.
class Borrowed {
public:
    // Open state and tag are read in the initialisers, before the body changes them. The record
    // position is not kept.
    Borrowed(TDbfDataSet &T, const QString &Tag) : m_t(T), m_wasOpen(T.Active()), m_tag(T.IndexName())
    {
        if (!m_wasOpen)
            m_t.Open();
        m_t.SetIndexName(Tag);
    }
    ~Borrowed()
    {
        // The destructor may run while another exception is unwinding, and one more leaving it
        // would end the program, so errors stop here. ClearFilter removes the filter that
        // ReprintLayby sets.
        try {
            m_t.ClearFilter();
            m_t.SetIndexName(m_tag);
            if (!m_wasOpen)
                m_t.Close();
        } catch (...) {
        }
    }
    Borrowed(const Borrowed &) = delete;
    Borrowed &operator=(const Borrowed &) = delete;

private:
    TDbfDataSet &m_t;
    bool m_wasOpen;
    QString m_tag;
};

// The record's clerk made the rebuilt sale's (a copy of the current clerk): a clerk that no longer
// exists is logged and the current one's stays.
void recordClerk(TPosClerk &Clerk, const QString &Code)
{
    const QString code = Code.trimmed();
    if (!code.isEmpty() && code == Clerk.GetClerkNumber().trimmed())
        return;
    // A blank code skips the lookup and is logged in the same way as an unknown clerk. Only EClerk
    // is caught; other errors go to the caller.
    if (!code.isEmpty()) {
        try {
            Clerk.SetClerk(code);
            return;
        } catch (const EClerk &) {
        }
    }
    TillLog(PrintCaller + QStringLiteral(" - Old Clerk not found"));
}

// Returns the shared dataset moved to RecNo, not a copy of the row, so a later move changes what
// callers read through it.
TDbfDataSet &header(TDM &Dm, std::uint32_t RecNo)
{
    TDbfDataSet &t = Dm.tPosHead;
    if (!t.Active())
        throw std::logic_error("The electronic journal is not open");
    t.Table().goTo(RecNo);
    return t;
}

// Joins INVDATE and TRN_TIME to the minute: 14:35 loses its colon, then 14 and 35 are read by
// position. A blank time gives midnight, as toInt returns 0 for empty text.
QDateTime saleTime(const TDbfDataSet &Head)
{
    const QString time = Head.AsString(QStringLiteral("TRN_TIME")).trimmed().remove(u':');
    return QDateTime(Head.AsDate(QStringLiteral("INVDATE")),
                     QTime(time.left(2).toInt(), time.mid(2, 2).toInt()));
}

// If the debtor selected by account does not carry that account number, the same text is tried as
// a short name.
void selectDebtor(TPosDebtors &Debtors, const QString &Account)
{
    Debtors.SetAccount(Account);
    if (Debtors.ACCOUNTNUM.trimmed() != Account.trimmed())
        Debtors.SetShortName(Account);
}

} // namespace

JournalReprint::Result JournalReprint::Print(std::uint32_t RecNo)
{
    TDM &dm = *m_printer.Foundation().Data().DataModule();
    const QString type = header(dm, RecNo).AsString(QStringLiteral("TR_TYPE")).trimmed().toUpper().left(3);
    if (type == "FSD")
        return Result::Nothing;
    if (type == "LBR" || type == "LPY" || type == "LPD")
        return ReprintLayby(RecNo);
    if (type == "PAY")
        return ReprintDebtor(RecNo);
    // Types not named above end up here, so a new type that is no sale needs its own branch before
    // this line.
    return ReprintSale(RecNo);
}

JournalReprint::Result JournalReprint::ReprintSale(std::uint32_t RecNo)
{
    FoundationModules &f = m_printer.Foundation();
    SaleModules &sale = m_printer.Sale();
    TDM &dm = *f.Data().DataModule();
    TDbfDataSet &head = header(dm, RecNo);
    // The past sale is rebuilt apart from the one on screen, which is never touched.
    SaleValue past(sale.View());
    SaleState &state = past.State;
    TSell &sell = past.Sell;
    const QDateTime when = saleTime(head);
    const HeaderTenders h = HeaderTenders::FromRow(head, past.Money, sell, state, when);
    recordClerk(past.Clerk, h.Clerk);
    if (!h.Customer.trimmed().isEmpty())
        sale.Shopper().SetAccount(h.Customer.trimmed());
    if (h.Type.toUpper() == "CHG")
        selectDebtor(sale.Debtors(), h.DebtorAccount);
    if (h.Type.toUpper() == "RCH") {
        state.RecordRoomGuest(h.DebtorAccount.left(6), QString());
    }
    // The quantity and tax of the sale, summed from its lines.
    SaleState::Totals totals = state.GetTotals();
    // The other totals are kept; these two start from zero because the loop below adds the lines
    // to them. Part-payment rows count towards neither.
    totals.Qty = Currency();
    totals.Tax = Currency();
    const QString number = h.Number;
    {
        TDbfDataSet &lines = dm.tPosLine;
        Borrowed use(lines, QStringLiteral("POSNUMLN"));
        TStore &store = f.Store();
        for (bool on = JournalBrowser::SeekLines(lines, number); on && !lines.Eof(); lines.Next()) {
            if (lines.RawText(QStringLiteral("TRSNUM")).trimmed() != number.trimmed())
                break;
            if (lines.AsString(QStringLiteral("PSTATUS")).trimmed() == "PP") {
                sell.AddJournalPartPay(lines);
                continue;
            }
            sell.AddJournalLine(lines);
            totals.Qty += lines.AsCurrency(QStringLiteral("QTY"));
            const Currency rate = store.GetTaxRate(int(lines.AsInteger(QStringLiteral("STAX"))));
            // The line total is taken as including tax, so the tax share is total * rate / (100 +
            // rate): 110 at a rate of 10 gives 110 * 10 / 110 = 10.
            if (!rate.isZero())
                totals.Tax += Currency::mulDiv(lines.AsCurrency(QStringLiteral("LINETOT")), rate,
                                               Currency::fromInt(100) + rate);
        }
    }
    state.RecordTotals(totals);
    state.SetHeaderUserText(head.AsString(QStringLiteral("USERDEF1")).left(25));
    const QString orderNo = head.AsString(QStringLiteral("ORDERNO")).trimmed();
    state.SetOrderRef(orderNo);
    // A charge sale's customer order number is kept with its invoice.
    if (h.Type.toUpper() == "CHG" && !orderNo.isEmpty()) {
        TDbfDataSet &invoices = dm.tInvHead;
        // The row's own NUMBER is compared after the search, so only an exact match supplies the
        // customer's order number.
        Borrowed use(invoices, QStringLiteral("INVNUMHD"));
        if (invoices.FindKey(orderNo) && invoices.AsString(QStringLiteral("NUMBER")).trimmed() == orderNo)
            state.SetCustomerOrderNo(invoices.AsString(QStringLiteral("ORDERNO")).trimmed());
    }
    // Serial rows are looked up by order number if the sale has one, otherwise by transaction
    // number.
    const QString key = orderNo.isEmpty() ? number.trimmed() : orderNo;
    {
        TDbfDataSet &serials = dm.tSerials;
        Borrowed use(serials, QStringLiteral("SERINNUM"));
        for (bool on = !key.isEmpty() && serials.FindKey(key); on && !serials.Eof(); serials.Next()) {
            if (serials.AsString(QStringLiteral("INV_NUM")).trimmed() != key)
                break;
            const QString code = serials.AsString(QStringLiteral("PRODCODE")).trimmed();
            // A serial row goes to the first line with its product code whose three W_ fields are
            // still blank, so two rows for one code can fill two lines. If no line is free, the
            // row is passed over.
            for (int i = 1; i <= sell.LineCount(); ++i) {
                TISell &line = sell.GetItem(i);
                if (line.CODE.trimmed() != code || !line.W_USER1.trimmed().isEmpty() ||
                    !line.W_USER2.trimmed().isEmpty() || !line.W_PERIOD.trimmed().isEmpty())
                    continue;
                line.W_USER1 = serials.AsString(QStringLiteral("USERDEF1")).left(16);
                line.W_USER2 = serials.AsString(QStringLiteral("USERDEF2")).left(16);
                line.W_PERIOD = serials.AsString(QStringLiteral("PERIOD")).left(16);
                break;
            }
        }
    }
    m_printer.PrintInvoiceOf(past.View(), number, false, true, 1, true);
    return Result::Printed;
}

JournalReprint::Result JournalReprint::ReprintLayby(std::uint32_t RecNo)
{
    FoundationModules &f = m_printer.Foundation();
    SaleModules &sale = m_printer.Sale();
    TDM &dm = *f.Data().DataModule();
    TDbfDataSet &head = header(dm, RecNo);
    // The payment is rebuilt apart from the sale on screen, which is never touched.
    SaleValue past(sale.View());
    recordClerk(past.Clerk, head.AsString(QStringLiteral("CLERK")));
    TDbfDataSet &layby = dm.tLaybyHead;
    // Lives until the method returns, so the dataset is not given back before the receipt is
    // printed.
    Borrowed useLayby(layby, QStringLiteral("LYBNUMHD"));
    const QString account = head.AsString(QStringLiteral("LAYBY_ACC"));
    if (account.trimmed().isEmpty() || !layby.FindKey(account)) {
        f.Ui().MessageOk(QLatin1String(NoLaybyText), QLatin1String(NoLaybyCaption));
        return Result::NotFound;
    }
    sale.Shopper().SetAccount(head.AsString(QStringLiteral("CUSTOMER")).trimmed());
    TDbfDataSet &lines = dm.tPosLine;
    Borrowed useLines(lines, QStringLiteral("POSNUMLN"));
    SaleState &state = past.State;
    const QString number = head.AsString(QStringLiteral("NUMBER"));
    const QDateTime when = saleTime(head);
    // Called for what it puts into past; the returned value is not needed here.
    HeaderTenders::FromRow(head, past.Money, past.Sell, state, when);
    state.StampDocket(number.left(9));
    state.StampTime(when);
    const QString wanted = number.trimmed();
    // The predicate is kept and runs after this statement, so wanted is captured by value. First
    // then moves to a row that passes the filter.
    lines.SetFilterPredicate(
        [wanted](const dbf::DbfTable &Row) { return QString::fromStdString(Row.text("TRSNUM")).trimmed() == wanted; },
        QStringLiteral("TRSNUM = ") + wanted);
    lines.First();
    const SaleView view = past.View();
    // Needs a name, since a temporary would be gone before the receipt is printed. The view is
    // declared first so that it outlives this object.
    const TPosPrinter::PrintingSale printing(m_printer, view);
    TLaybyReceipts(m_printer, m_host).PrintLaybyReceipt(1, true);
    return Result::Printed;
}

JournalReprint::Result JournalReprint::ReprintDebtor(std::uint32_t RecNo)
{
    SaleModules &sale = m_printer.Sale();
    TDM &dm = *m_printer.Foundation().Data().DataModule();
    TDbfDataSet &head = header(dm, RecNo);
    const QString number = head.AsString(QStringLiteral("NUMBER"));
    selectDebtor(sale.Debtors(), head.AsString(QStringLiteral("DEBTOR_ACC")).trimmed());
    // ReprintDebtorPayment, when set, replaces the standard reprint. A false result from either is
    // reported as Nothing.
    const bool printed =
        ReprintDebtorPayment ? ReprintDebtorPayment(number) : DebtorReceipts::Reprint(m_printer, number);
    return printed ? Result::Printed : Result::Nothing;
}

} // namespace norvik
