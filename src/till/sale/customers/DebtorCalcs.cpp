// Charge sales with their invoices and debtor balances, and laybys, booked by TCalc.

#include "till/sale/journal/KavCalcs.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "till/sale/values/KavClerk.h"
#include "KavDebtor.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/PosMoney.h"
#include "schema/FieldValues.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/base/DebtorAccount.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"

#include <vector>

namespace norvik {

namespace {

using V = BookingWriter;

QString dayField(const QDate &Day) { return fields::dateText(Day); }

const QString FldNumber = QStringLiteral("NUMBER");
const QString FldOwing = QStringLiteral("OWING");
const QString FldTrType = QStringLiteral("TR_TYPE");
const QString FldLaybyAcc = QStringLiteral("LAYBY_ACC");

} // namespace

// PrepareChargeSale and ProcessChargeSale reach the customer through here, so an unset pointer
// stops them with an exception before it is dereferenced. The layby methods do not call it.
TPosDebtors &TCalc::debtors() const
{
    if (!Debtors)
        throw AssertionFailure(Module, "TCalc used without a charge customer");
    return *Debtors;
}

// The Shopper callback wins over the card whenever it is set, even if it returns a blank account.
// Its pair is passed on as it comes, while the card's account is trimmed here. DeleteLayby tests
// the account alone to tell whether there is a shopper.
std::pair<QString, QString> TCalc::shopperCard() const
{
    if (Shopper)
        return Shopper();
    if (ShopperCard)
        return {ShopperCard->TrimmedAccount.trimmed(), ShopperCard->Name};
    return {};
}

// ---- charge sales ----

bool TCalc::PrepareChargeSale()
{
    // A hold left from an earlier charge sale is dropped first, which gives up its lock and makes
    // the flag false on each failing return below.
    EndChargeSale();
    TDM &d = dm();
    TDbfDataSet &t = d.tDebtors;
    const QString account = debtors().ACCOUNTNUM;
    // ProcessChargeSale does not choose an order again when the row is held, so its own account
    // lookups depend on the one set here.
    t.SetIndexName(QStringLiteral("ACCTNUM"));
    if (!t.Active())
        t.Open();
    if (!DebtorAccount::Seek(t, account)) {
        t.Close();
        d.Log(QStringLiteral("TCalc.PrepareChargeSale - account %1 not found").arg(account.trimmed()));
        services().Ui.MessageOk(QStringLiteral("Could not find debtor in calculations."),
                                QStringLiteral("Program Error - Contact Supplier"));
        return false;
    }
    if (!d.RLock(t)) {
        t.Close();
        services().Ui.MessageOk(
            QStringLiteral("Customer %1 is in use at another terminal. Please try again.").arg(account.trimmed()),
            QStringLiteral("Charge Sale"));
        return false;
    }
    // Set only once the row is both found and locked. ProcessChargeSale reads the flag to skip its
    // own open and lock, and EndChargeSale reads it to know that there is a table to close.
    m_chargeHeld = true;
    return true;
}

// Without a hold this returns at once and leaves the customer table as it is, so calling it again,
// or after ProcessChargeSale has closed its tables, does nothing.
void TCalc::EndChargeSale()
{
    if (!m_chargeHeld)
        return;
    m_chargeHeld = false;
    // Closing the table gives up its row lock.
    dm().tDebtors.Close();
}

// The order of steps matters: the allocation comes before the header because OWING is what it
// leaves over, and the balance is posted before the customer table is closed, since closing gives
// up the lock.
void TCalc::ProcessChargeSale()
{
    TDM &d = dm();
    const SaleServices &h = services();
    TPosMoney &m = money();
    TPosDebtors &customer = debtors();
    TDbfDataSet &inv = d.tInvHead;
    TDbfDataSet &deb = d.tDebtors;
    TDbfDataSet &lines = d.tInvLine;
    const bool held = m_chargeHeld;
    // Closing the customer table also ends the hold. A flag left true would claim a lock that is
    // gone and make the next ProcessChargeSale skip its Open.
    auto closeAll = [&] {
        m_chargeHeld = false;
        lines.Close();
        deb.Close();
        inv.Close();
    };

    try {
        if (!held) {
            deb.SetIndexName(QStringLiteral("ACCTNUM"));
            deb.Open();
        }
        const QString key = DebtorAccount::Padded(customer.ACCOUNTNUM);
        // Looked up before anything is written, so a missing customer leaves no invoice behind.
        if (!DebtorAccount::Seek(deb, customer.ACCOUNTNUM)) {
            closeAll();
            d.Log(QStringLiteral("TCalc.ProcessChargeSale - account %1 not found").arg(key.trimmed()));
            h.Ui.MessageOk(QStringLiteral("Could not find debtor in calculations."),
                           QStringLiteral("Program Error - Contact Supplier"));
            return;
        }
        inv.SetIndexName(QStringLiteral("INVNUMHD"));
        inv.Open();
        lines.Open();

        const QString invoice = h.State.GetOrderRef().trimmed();
        // The sale keeps its order reference padded on the left to seven characters, so "1234"
        // becomes three blanks and "1234"; a longer one is not cut. The invoice rows use the
        // trimmed number taken just before.
        h.State.SetOrderRef(h.State.GetOrderRef().rightJustified(7, u' '));
        const Currency charge = m.Total(TenderCatalogue::Get("CHARGE"));
        const bool credit = m.GetSaleTotal() < Currency();
        // Starts as the whole charge and is lowered by AllocateToInvoices. A charge of 100.00
        // against an open credit of 30.00 is written with INVTOTAL 100.00 and OWING 70.00; with
        // the setting off both fields hold 100.00.
        Currency amount = charge;
        if (ini().ReadBool(Setting::AllocateOldestInvoices))
            AllocateToInvoices(amount, key);

        const QString today = dayField(now().date());
        // ACCBAL comes from the customer object and not from the table row, and the balance is
        // posted only afterwards, so the figure does not include the charge being booked.
        Writer().AppendRow(inv, invoice,
                           {V::Text("STORE", store().GetStoreNumber()), V::Text("CLERK", clerk().GetClerkNumber()),
                            V::Text("ORDERNO", h.State.GetCustomerOrderNo()), V::Text(FldNumber, invoice),
                            V::Text("CUSTOMER", key), V::Money("INVTOTAL", charge), V::Money(FldOwing, amount),
                            V::Text(FldTrType, credit ? QStringLiteral("PCR") : QStringLiteral("INV")),
                            V::Text("INVDATE", today), V::Text("ENTRYDATE", today), V::Text("DATASRCE", "P"),
                            V::Text("DELADDR1", customer.ADDR1), V::Text("DELADDR2", customer.ADDR2),
                            V::Text("DELADDR3", customer.CITY + u' ' + customer.PCODE), V::Text("DELADDR4", QString()),
                            V::Money("ACCBAL", customer.CURRENTBAL), V::Text("PRINTED", "T"),
                            V::Text("USERDEF1", h.State.GetHeaderUserText())});

        // The balance: under the lock PrepareChargeSale took, or one taken now; refused, it stays.
        if (!DebtorAccount::Seek(deb, customer.ACCOUNTNUM))
            throw BookingError(QStringLiteral("Customer %1 left %2 during the sale")
                                   .arg(key.trimmed(), deb.TableName)
                                   .toStdString());
        if (held || d.RLock(deb)) {
            // The sign follows the rounded sale total, with zero counting as a sale: a charge of
            // 50.00 adds 50.00 to CURRENTBAL at or above zero and takes 50.00 off below it.
            // LST_PU_AMT gets the same signed amount.
            const bool up = m.GetRoundedTotal() >= Currency();
            Writer().AddToRow(deb, key.trimmed(), {{QStringLiteral("CURRENTBAL"), up ? charge : -charge}},
                              {V::Text("UPD", "T"), V::Money("LST_PU_AMT", up ? charge : -charge),
                               V::Text("LST_PU_DTE", today)});
        } else {
            d.Log(QStringLiteral("TCalc.ProcessChargeSale - customer %1 in use, balance not updated")
                      .arg(key.trimmed()));
        }
        // The balance step is over, so from here EndChargeSale has nothing to do; closeAll closes
        // the table on either way out.
        m_chargeHeld = false;

        TSell &s = sell();
        for (int i = 1; i <= s.LineCount(); ++i) {
            const TISell &l = s.GetItem(i);
            // Sale lines count from 1. One without a code or without a description gets no invoice
            // row.
            if (l.CODE.trimmed().isEmpty() || l.DESCR.trimmed().isEmpty())
                continue;
            Currency qty = l.QTY;
            Currency price = l.GetPrice(0);
            // A credit line carries exactly one negative factor.
            if (credit) {
                // A line of 2 at 5.00 is written as 2 at -5.00. One that arrives with both factors
                // negative, -2 at -5.00, has its quantity turned instead and is also written as 2
                // at -5.00.
                if (qty >= Currency())
                    price = -price;
                else
                    qty = -qty;
            }
            // Taken from the sale line again because price may have been negated above; TAXPRICE
            // is written without a sign.
            const Currency plain = l.GetPrice(0) < Currency() ? -l.GetPrice(0) : l.GetPrice(0);
            Writer().AppendRow(lines, invoice + u' ' + l.CODE.trimmed(),
                               {V::Text("ITEMCODE", l.CODE), V::Text("INVNUM", invoice), V::Text("DESC", l.DESCR),
                                V::Money("QTY", qty), V::Money("PRICE", price), V::Money("DISCOUNT", l.DISCOUNT),
                                V::Money("PTAX", l.TaxRate), V::Money("TAXPRICE", plain)});
        }

        const Currency one = Currency::fromInt(1);
        // Without a refunded quantity the charge tender is booked. Otherwise the rounded sale
        // total is, and the same figure goes to the charge, nett and retail rows below.
        const Currency booked = RefundQty.isZero() ? charge : m.GetRoundedTotal();
        // AddTrSum names no row of its own: it adds to the one the FindOrAddTrSum before it
        // selected, so the two calls must stay together as a pair.
        FindOrAddTrSum(trsum::ChargeSales);
        AddTrSum(booked, one);
        FindOrAddTrSum(trsum::GrossDebtorSales);
        AddTrSum(SoldValue, SoldQty);
        FindOrAddTrSum(trsum::NettDebtorSales);
        AddTrSum(booked, one);
        FindOrAddTrSum(trsum::SalesAtRetail);
        // The quantity is zero here, so this row gains value but no count.
        AddTrSum(booked, Currency());
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
}

// Needs the invoice table open in invoice number order, as ProcessChargeSale leaves it, because
// the walk simply follows that order. An Amount of 100.00 against rows owing 30.00 and 90.00 takes
// 30.00, then 70.00, leaving 20.00 on the second row and Amount at zero. An Amount of zero or less
// changes no row.
void TCalc::AllocateToInvoices(Currency &Amount, const QString &Customer)
{
    TDM &d = dm();
    TDbfDataSet &t = d.tInvHead;
    const QString type = money().GetSaleTotal() >= Currency() ? QStringLiteral("PCR") : QStringLiteral("INV");
    // The filter compares the stored bytes of each row, so customer and type are converted to code
    // page 1252 once, before the walk.
    const std::string customer = Cp1252::fromUnicode(Customer).toStdString();
    const std::string kind = Cp1252::fromUnicode(type).toStdString();
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    t.SetFilterPredicate(
        [=](const dbf::DbfTable &row) {
            return DebtorAccount::Names(row.raw("CUSTOMER"), customer)
                   && trimmed(row.text("TR_TYPE")) == kind;
        },
        QStringLiteral("CUSTOMER is \"%1\" and TR_TYPE is \"%2\"").arg(Customer, type));
    try {
        t.SetFiltered(true);
        for (t.First(); !t.Eof() && Amount > Currency(); t.Next()) {
            // Settled rows are passed over before a lock is asked for, so they cost no locking and
            // cannot be reported as in use.
            if (t.AsCurrency(FldOwing) <= Currency())
                continue;
            const QString number = t.AsString(FldNumber).trimmed();
            if (!d.RLock(t)) {
                d.Log(QStringLiteral("AllocateToInvoices - invoice %1 in use, skipped").arg(number));
                continue;
            }
            // The lock re-read the row: another terminal may have paid it meanwhile.
            const Currency owing = t.AsCurrency(FldOwing);
            if (owing <= Currency()) {
                // Nothing will be written to this row, so its lock is given back now instead of
                // being kept while the walk goes on.
                t.Table().table().unlockRecord();
                continue;
            }
            // Taking the smaller of the two keeps both OWING and Amount from falling below zero.
            const Currency part = owing < Amount ? owing : Amount;
            Writer().AddToRow(t, number, {{FldOwing, -part}});
            Amount -= part;
        }
    } catch (...) {
        // The filter must go on the failing path too, or the next user of the invoice table would
        // see only this customer's rows of one type.
        t.ClearFilter();
        throw;
    }
    t.ClearFilter();
}

// ---- laybys ----

void TCalc::ProcessLaybySale()
{
    TDM &d = dm();
    const SaleServices &h = services();
    TPosMoney &m = money();
    TDbfDataSet &t = d.tLaybyHead;
    const QString docket = h.State.GetDocketNo();
    withTable(t, [&] {
        // With a sale total of 100.00 and 20.00 paid, INVTOTAL is 100.00 and OWING 80.00.
        // DeleteLayby works out the paid amount from these two fields, so they must stay
        // consistent with each other.
        Writer().AppendRow(t, docket.trimmed(),
                           {V::Text("CUSTOMER", shopperCard().first), V::Text("INVDATE", dayField(now().date())),
                            V::Text(FldNumber, docket), V::Money("INVTOTAL", m.GetSaleTotal()),
                            V::Money(FldOwing, m.GetSaleTotal() - m.GetPaymentAmount()),
                            V::Money("GSTAMOUNT", h.State.GetTotals().Tax),
                            V::Text("CLERK", clerk().GetClerkNumber())});
    });
    FindOrAddTrSum(trsum::LaybySales);
    AddTrSum(m.GetRoundedTotal(), Currency::fromInt(1));
    AddLaybyPayments(m.GetPaymentAmount());
}

// Works in stages: collect the sale-header rows of the layby, lock them all, retype them and
// append the refund row, then reverse the goods and the summary figures. Each return of false
// comes before the first row is retyped. The layby row itself is only read.
bool TCalc::DeleteLayby()
{
    TDM &d = dm();
    const SaleServices &h = services();
    TDbfDataSet &layby = d.tLaybyHead;
    TDbfDataSet &heads = d.tPosHead;
    // The raw text, with its padding, serves for the key searches and exact comparisons on the
    // header table. The trimmed form is for messages and for matching TRSNUM on the sale lines.
    const QString number = layby.RawText(FldNumber);
    const QString shown = number.trimmed();
    const Currency total = layby.AsCurrency("INVTOTAL");
    // INVTOTAL 100.00 with OWING 80.00 means 20.00 was paid, and only that goes back to the
    // shopper.
    const Currency paid = total - layby.AsCurrency(FldOwing);
    const Currency gst = layby.AsCurrency("GSTAMOUNT");
    const QString failed = QStringLiteral("Delete Failed");

    // The rows to change by record number, each with its new type: the sale header, the payments.
    std::vector<std::pair<std::uint32_t, QString>> rows;
    bool deleted = false;
    auto release = [&](const std::vector<std::uint32_t> &Locked) {
        for (std::uint32_t r : Locked)
            heads.Table().table().unlockRecord(r);
    };
    heads.SetIndexName(QStringLiteral("POSNUMHD"));
    heads.Open();
    try {
        // The field is compared again after the search, so a row counts as the layby's sale header
        // only when its number matches in full.
        if (heads.FindKey(number) && heads.RawText(FldNumber) == number) {
            deleted = heads.AsString(FldTrType) == QLatin1String("LBD");
            rows.emplace_back(heads.Table().recNo(), QStringLiteral("LBD"));
        }
        heads.SetIndexName(QStringLiteral("LAYBYACC"));
        if (heads.FindKey(number)) {
            // Rows with the same LAYBY_ACC stand together in this order, so the walk ends at the
            // first other number. An LBR row is the refund an earlier DeleteLayby appended, which
            // shows that the layby has already been reversed.
            for (; !heads.Eof() && heads.RawText(FldLaybyAcc) == number; heads.Next()) {
                if (heads.AsString(FldTrType) == QLatin1String("LBR"))
                    deleted = true;
                const std::uint32_t r = heads.Table().recNo();
                // The sale header may carry the layby number in LAYBY_ACC as well. It is already
                // first in the list as LBD and must not be added again as a payment.
                if (rows.empty() || rows.front().first != r)
                    rows.emplace_back(r, QStringLiteral("LPD"));
            }
        }
        if (deleted) {
            heads.Close();
            heads.SetIndexName(QString());
            h.Ui.MessageOk(QStringLiteral("Layby %1 has already been deleted.").arg(shown), failed);
            return false;
        }
        if (rows.empty()) {
            heads.Close();
            heads.SetIndexName(QString());
            h.Ui.MessageOk(QStringLiteral("Could not find original layby in PosHead.DBF !"), failed);
            return false;
        }

        const QString docket = d.GetTransactionNumber();

        std::vector<std::uint32_t> locked;
        // All rows are locked before one is changed. If the third is refused, the first two are
        // released by record number and the layby stays as it was.
        for (const auto &row : rows) {
            const std::uint32_t r = row.first;
            heads.Table().goTo(r);
            if (!d.RLock(heads)) {
                release(locked);
                heads.Close();
                heads.SetIndexName(QString());
                h.Ui.MessageOk(QStringLiteral("Layby %1 is in use at another terminal. Please try again.").arg(shown),
                               failed);
                return false;
            }
            locked.push_back(r);
        }

        // The new docket goes to the sale and the writer only after all locks are held, so a
        // refused lock leaves both with their former number.
        h.State.StampDocket(docket);
        Writer().Docket = docket;
        for (const auto &row : rows) {
            heads.Table().goTo(row.first);
            Writer().AddToRow(heads, heads.AsString(FldNumber).trimmed(), {}, {V::Text(FldTrType, row.second)});
        }
        const QDateTime when = now();
        // The refund carries its own docket in NUMBER and the layby's number in LAYBY_ACC; the
        // latter is how a second deletion finds it. INVTOTAL is the full layby value, while the
        // cash column is minus what was paid.
        BookingWriter::Values refund = {
            V::Text(FldTrType, "LBR"),
            V::Money("INVTOTAL", total),
            V::Text("CLERK", clerk().GetClerkNumber()),
            V::Text("INVDATE", dayField(when.date())),
            V::Text("STORNUM", store().GetStoreNumber()),
            V::Text("TERMINAL", h.Paths.TermID),
            V::Text("TRN_TIME", when.toString(QStringLiteral("hh:mm"))),
            V::Money(TenderCatalogue::Cash().HeadAmount, -paid),
            V::Text(FldNumber, docket),
            V::Text(FldLaybyAcc, number),
        };
        const auto [account, name] = shopperCard();
        if (!account.isEmpty()) {
            refund.push_back(V::Text("CUSTOMER", account));
            refund.push_back(V::Text("COMMENT", name));
        }
        Writer().AppendRow(heads, docket.trimmed(), refund);
    } catch (...) {
        heads.Close();
        heads.SetIndexName(QString());
        throw;
    }
    heads.Close();
    heads.SetIndexName(QString());

    WithTrSum(QStringLiteral("DeleteLayby"), [&] {
        TDbfDataSet &plu = d.tPLU_;
        TDbfDataSet &stock = d.tStock;
        TDbfDataSet &lines = d.tPosLine;
        const QString storeNumber = store().GetStoreNumber();
        plu.SetIndexName(QStringLiteral("PLNML") + storeNumber);
        stock.SetIndexName(QStringLiteral("STCOD") + StockText(storeNumber));
        auto finish = [&] {
            stock.Close();
            plu.Close();
        };
        try {
            plu.Open();
            stock.Open();
            // The caller has placed the line table on the first line of the sale, and the loop
            // stops at the first line of another one, so the lines must be read in an order that
            // keeps a sale together.
            for (; !lines.Eof() && lines.AsString("TRSNUM").trimmed() == shown; lines.Next()) {
                // Part payments are tenders, not goods.
                if (lines.AsString("PSTATUS").trimmed() == QLatin1String("PP"))
                    continue;
                TISell work(nullptr);
                // A new line is not discountable: its discount stays 0.
                work.SetDiscount(lines.AsCurrency("DISCOUNT"));
                // Quantity, line total and price are all negated. A sold line of 2 at 5.00 becomes
                // -2 at -5.00, so the gross worked out below is 10.00, a positive figure.
                work.QTY = -lines.AsCurrency("QTY");
                work.DEPT = int(lines.AsInteger("DEPT"));
                work.GROUP = int(lines.AsInteger("GROUP"));
                work.LINETOT = -lines.AsCurrency("LINETOT");
                work.SetPrice(0, -lines.AsCurrency("PRICE"));
                work.PSTATUS = QStringLiteral(" ");
                work.TAX = int(lines.AsInteger("STAX"));
                // The rate is looked up in the store settings by the line's tax code, so it is the
                // rate in force now.
                work.TaxRate = store().GetTaxRate(work.TAX);
                const QString code = lines.AsString("CODE");
                work.CODE = code;
                // The key is the code in upper case, padded to 16 characters: "abc1" is sought as
                // "ABC1" and twelve blanks. If it is missing, the operator is told and price 1 is
                // not set, but the statistics are still updated.
                if (plu.FindKey(code.trimmed().toUpper().leftJustified(16, u' ')))
                    work.SetPrice(1, plu.AsCurrency("PRICE1"));
                else
                    h.Ui.MessageOk(QStringLiteral("PLU Item has mysteriously disappeared from PLU List : ") + code,
                                   QStringLiteral("Check PLU Database"));
                // The row's quantity is what was sold, value-entered lines too: it comes back as it is.
                work.LCALC = false;
                const Currency gross = Currency::mul(work.GetPrice(0), work.QTY);
                // The discount is the gross less the rounded part that remains after the
                // percentage. With DISCOUNT at 0 the factor is 100/100, so only a rounding
                // difference can be left.
                const Currency discount =
                    gross - KavMiscFuncs::RoundMoney(2, Currency::mulDiv(gross, Currency::fromInt(100) - work.DISCOUNT,
                                                           Currency::fromInt(100)));
                UpdateItemStatistics(work, code, discount);
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();

        const Currency one = Currency::fromInt(1);
        if (store().GetGSTMethod() == 1) {
            FindOrAddTrSum(trsum::GstReturns);
            AddTrSum(gst, one);
        }
        // For a layby of 100.00 with 20.00 paid, the refund and payment rows gain 20.00, the items
        // row gains 100.00, the drawer loses 20.00, and net sales lose 100.00 and one sale.
        FindOrAddTrSum(trsum::Refunds);
        AddTrSum(paid, one);
        FindOrAddTrSum(trsum::RefundedLaybyPayments);
        AddTrSum(paid, one);
        FindOrAddTrSum(trsum::RefundedLaybyItems);
        AddTrSum(total, one);
        AddCashInDrawer(-paid);
        FindOrAddTrSum(trsum::NetSales);
        AddTrSum(-total, -one);
    });
    return true;
}

} // namespace norvik
