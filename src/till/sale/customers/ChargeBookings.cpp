// Charge sales with their invoices and debtor balances, and laybys, booked through TCalc.

#include "ChargeBookings.h"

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
#include "till/foundation/SaleServices.h"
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

TChargeBookings::TChargeBookings(TCalc &Calc, TPosDebtors &Debtors, const TShopperCard &Card)
    : m_calc(Calc), m_debtors(Debtors), m_card(Card)
{
}

TChargeBookings::~TChargeBookings() = default;

std::pair<QString, QString> TChargeBookings::shopperCard() const
{
    // A Shopper callback set on the calculator takes precedence over the card given to the
    // constructor. The pair is account, then name.
    if (m_calc.Shopper)
        return m_calc.Shopper();
    return {m_card.TrimmedAccount.trimmed(), m_card.Name};
}

// ---- charge sales ----

bool TChargeBookings::PrepareChargeSale()
{
    // Gives up a customer row still held from an earlier call, so at most one is held at a time.
    // On success the debtor table stays open, standing on the locked row, until ProcessChargeSale
    // or EndChargeSale closes it; on failure it is closed again.
    EndChargeSale();
    TDM &d = m_calc.DataModule();
    TDbfDataSet &t = d.tDebtors;
    const QString account = m_debtors.ACCOUNTNUM;
    t.SetIndexName(QStringLiteral("ACCTNUM"));
    if (!t.Active())
        t.Open();
    if (!DebtorAccount::Seek(t, account)) {
        t.Close();
        d.Log(QStringLiteral("TCalc.PrepareChargeSale - account %1 not found").arg(account.trimmed()));
        m_calc.UsedServices().Ui.MessageOk(QStringLiteral("Could not find debtor in calculations."),
                                QStringLiteral("Program Error - Contact Supplier"));
        return false;
    }
    // Taking the lock before the sale is booked lets the clerk hear of a busy customer while
    // nothing has been written yet.
    if (!d.RLock(t)) {
        t.Close();
        m_calc.UsedServices().Ui.MessageOk(
            QStringLiteral("Customer %1 is in use at another terminal. Please try again.").arg(account.trimmed()),
            QStringLiteral("Charge Sale"));
        return false;
    }
    // Tells ProcessChargeSale that the table is already open and the row locked, and EndChargeSale
    // that there is something to release.
    m_chargeHeld = true;
    return true;
}

void TChargeBookings::EndChargeSale()
{
    // Without a held row the debtor table may be open for someone else, so it is left alone.
    if (!m_chargeHeld)
        return;
    m_chargeHeld = false;
    // Closing the table gives up its row lock.
    m_calc.DataModule().tDebtors.Close();
}

void TChargeBookings::ProcessChargeSale()
{
    // Books the charge in a fixed order: find the customer, set the amount against older documents
    // if the store wants that, write the invoice head, move the balance, write the invoice lines,
    // then add to the sales summary. It works with or without a preceding PrepareChargeSale.
    TDM &d = m_calc.DataModule();
    const SaleServices &h = m_calc.UsedServices();
    TPosMoney &m = m_calc.UsedMoney();
    TPosDebtors &customer = m_debtors;
    TDbfDataSet &inv = d.tInvHead;
    TDbfDataSet &deb = d.tDebtors;
    TDbfDataSet &lines = d.tInvLine;
    // Copied because the member is cleared on the way, while the lock decision further down still
    // depends on it.
    const bool held = m_chargeHeld;
    // Used by each way out once the tables may be open. The flag goes with it, since closing the
    // debtor table also ends the row lock.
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
        // The account padded to its stored width, used both as the invoice's CUSTOMER and to match
        // older invoices.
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
        // State keeps the number right-justified to seven places, so "1234" becomes "   1234",
        // while the invoice rows below take the trimmed form.
        h.State.SetOrderRef(h.State.GetOrderRef().rightJustified(7, u' '));
        const Currency charge = m.Total(TenderCatalogue::Get("CHARGE"));
        const bool credit = m.GetSaleTotal() < Currency();
        // Starts as the whole charge and shrinks as it is set against older documents. INVTOTAL
        // gets the full charge and OWING the rest: a charge of 100.00 with 30.00 allocated is
        // stored as 100.00 and 70.00.
        Currency amount = charge;
        // Must run before the invoice head is appended, because OWING is written from what it
        // leaves in amount.
        if (m_calc.Ini().ReadBool(Setting::AllocateOldestInvoices))
            AllocateToInvoices(amount, key);

        const QString today = dayField(m_calc.Now().date());
        m_calc.Writer().AppendRow(inv, invoice,
                           {V::Text("STORE", m_calc.UsedStore().GetStoreNumber()),
                            V::Text("CLERK", m_calc.UsedClerk().GetClerkNumber()),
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
        // A row held since PrepareChargeSale is not locked a second time. When a fresh lock is
        // refused, the invoice, its lines and the summary are still booked.
        if (held || d.RLock(deb)) {
            // The sign of the rounded total decides the direction: a charge of 50.00 adds 50.00 to
            // the balance when the total is zero or more, and -50.00 when it is negative. The
            // last-purchase amount takes the same sign.
            const bool up = m.GetRoundedTotal() >= Currency();
            m_calc.Writer().AddToRow(deb, key.trimmed(),
                                     {{QStringLiteral("CURRENTBAL"), up ? charge : -charge}},
                              {V::Text("UPD", "T"), V::Money("LST_PU_AMT", up ? charge : -charge),
                               V::Text("LST_PU_DTE", today)});
        } else {
            d.Log(QStringLiteral("TCalc.ProcessChargeSale - customer %1 in use, balance not updated")
                      .arg(key.trimmed()));
        }
        // From here on EndChargeSale has nothing to release; closeAll closes the table at the end.
        m_chargeHeld = false;

        TSell &s = m_calc.UsedSale();
        for (int i = 1; i <= s.LineCount(); ++i) {
            const TISell &l = s.GetItem(i);
            // Lines lacking a code or a description, such as a blank entry row, get no invoice
            // line.
            if (l.CODE.trimmed().isEmpty() || l.DESCR.trimmed().isEmpty())
                continue;
            Currency qty = l.QTY;
            Currency price = l.GetPrice(0);
            // A credit line carries exactly one negative factor.
            if (credit) {
                if (qty >= Currency())
                    price = -price;
                else
                    qty = -qty;
            }
            // TAXPRICE holds the unit price without its sign: -4.50 is stored as 4.50.
            const Currency plain = l.GetPrice(0) < Currency() ? -l.GetPrice(0) : l.GetPrice(0);
            m_calc.Writer().AppendRow(lines, invoice + u' ' + l.CODE.trimmed(),
                               {V::Text("ITEMCODE", l.CODE), V::Text("INVNUM", invoice), V::Text("DESC", l.DESCR),
                                V::Money("QTY", qty), V::Money("PRICE", price), V::Money("DISCOUNT", l.DISCOUNT),
                                V::Money("PTAX", l.TaxRate), V::Money("TAXPRICE", plain)});
        }

        const Currency one = Currency::fromInt(1);
        // Without refunded goods the charge itself is booked; with some, the rounded sale total
        // is.
        const Currency booked = m_calc.RefundQty.isZero() ? charge : m.GetRoundedTotal();
        // Each FindOrAddTrSum selects the row for the AddTrSum after it, so the pairs must not be
        // split or reordered.
        m_calc.FindOrAddTrSum(trsum::ChargeSales);
        m_calc.AddTrSum(booked, one);
        m_calc.FindOrAddTrSum(trsum::GrossDebtorSales);
        m_calc.AddTrSum(m_calc.SoldValue, m_calc.SoldQty);
        m_calc.FindOrAddTrSum(trsum::NettDebtorSales);
        m_calc.AddTrSum(booked, one);
        m_calc.FindOrAddTrSum(trsum::SalesAtRetail);
        // Adds the amount only; a count of zero leaves this row's number of sales as it is.
        m_calc.AddTrSum(booked, Currency());
    } catch (...) {
        // Closes the tables before passing the error on, so the customer's row does not stay
        // locked for other terminals.
        closeAll();
        throw;
    }
    closeAll();
}

// Sets Amount against the customer's open documents of the opposite kind and lowers each one's
// OWING. What could not be placed stays in Amount for the caller. The invoice table must already
// be open, and the rows are visited in the order of the index the caller has set.
void TChargeBookings::AllocateToInvoices(Currency &Amount, const QString &Customer)
{
    TDM &d = m_calc.DataModule();
    TDbfDataSet &t = d.tInvHead;
    const bool charge = m_calc.UsedMoney().GetSaleTotal() >= Currency();
    // A charge is set against open credits (PCR), a credit against open invoices (INV).
    const QString type = charge ? QStringLiteral("PCR") : QStringLiteral("INV");
    // The filter compares stored bytes, so both search values are turned into the table's code
    // page once, before the scan.
    const std::string customer = Cp1252::fromUnicode(Customer).toStdString();
    const std::string kind = Cp1252::fromUnicode(type).toStdString();
    // DBF text fields are padded with blanks, which must not count in the comparison.
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    // The values are captured by copy, so the predicate does not depend on this call's variables
    // for as long as the table keeps it.
    t.SetFilterPredicate(
        [=](const dbf::DbfTable &row) {
            return DebtorAccount::Names(row.raw("CUSTOMER"), customer)
                   && trimmed(row.text("TR_TYPE")) == kind;
        },
        QStringLiteral("CUSTOMER is \"%1\" and TR_TYPE is \"%2\"").arg(Customer, type));
    try {
        t.SetFiltered(true);
        // Ends as soon as Amount is used up, so later documents are not touched.
        for (t.First(); !t.Eof() && Amount > Currency(); t.Next()) {
            // A cheap test before locking: settled documents are passed over without asking for
            // their lock.
            if (t.AsCurrency(FldOwing) <= Currency())
                continue;
            const QString number = t.AsString(FldNumber).trimmed();
            // An invoice in use elsewhere does not stop the sale; its share goes to the next one
            // or stays in Amount.
            if (!d.RLock(t)) {
                d.Log(QStringLiteral("AllocateToInvoices - invoice %1 in use, skipped").arg(number));
                continue;
            }
            // The lock re-read the row: another terminal may have paid it meanwhile.
            const Currency owing = t.AsCurrency(FldOwing);
            // Settled between the first look and the lock, so the lock is given back and nothing
            // is written.
            if (owing <= Currency()) {
                t.Table().table().unlockRecord();
                continue;
            }
            // Never takes more than the document owes. With Amount 100.00 and documents owing
            // 30.00, 50.00 and 40.00 the parts are 30.00, 50.00 and 20.00; the last still owes
            // 20.00.
            const Currency part = owing < Amount ? owing : Amount;
            m_calc.Writer().AddToRow(t, number, {{FldOwing, -part}});
            Amount -= part;
        }
    } catch (...) {
        // The filter has to go on failure as well, or the next user of the invoice table would see
        // only this customer's rows.
        t.ClearFilter();
        throw;
    }
    // Cleared before returning, as ProcessChargeSale goes on to append the new invoice to the same
    // table.
    t.ClearFilter();
}

// ---- laybys ----

void TChargeBookings::ProcessLaybySale()
{
    TDM &d = m_calc.DataModule();
    const SaleServices &h = m_calc.UsedServices();
    TPosMoney &m = m_calc.UsedMoney();
    TDbfDataSet &t = d.tLaybyHead;
    // The sale's docket number becomes the layby's NUMBER, by which DeleteLayby later finds the
    // sale header and the payments.
    const QString docket = h.State.GetDocketNo();
    m_calc.WithTable(t, [&] {
        // OWING is the sale total less what was paid now: 200.00 with 50.00 down leaves 150.00.
        // DeleteLayby works the paid amount back out of these two fields, so they must stay
        // consistent.
        m_calc.Writer().AppendRow(t, docket.trimmed(),
                           {V::Text("CUSTOMER", shopperCard().first),
                            V::Text("INVDATE", dayField(m_calc.Now().date())),
                            V::Text(FldNumber, docket), V::Money("INVTOTAL", m.GetSaleTotal()),
                            V::Money(FldOwing, m.GetSaleTotal() - m.GetPaymentAmount()),
                            V::Money("GSTAMOUNT", h.State.GetTotals().Tax),
                            V::Text("CLERK", m_calc.UsedClerk().GetClerkNumber())});
    });
    // The whole layby is counted as a sale here, while the money received goes through
    // AddLaybyPayments separately.
    m_calc.FindOrAddTrSum(trsum::LaybySales);
    m_calc.AddTrSum(m.GetRoundedTotal(), Currency::fromInt(1));
    m_calc.AddLaybyPayments(m.GetPaymentAmount());
}

bool TChargeBookings::DeleteLayby()
{
    // Marks the layby's header and payments as deleted, writes a refund row, returns the goods to
    // the statistics and reverses the sums in the summary. The layby table must stand on the layby
    // and the line table on its first line, as neither is searched for here. Returns false, after
    // a message and with no row changed, when the layby is already deleted, not found or in use.
    TDM &d = m_calc.DataModule();
    const SaleServices &h = m_calc.UsedServices();
    TDbfDataSet &layby = d.tLaybyHead;
    TDbfDataSet &heads = d.tPosHead;
    // Kept with its padding, because the index searches and comparisons below need the stored
    // form; the trimmed copy serves messages and the line loop.
    const QString number = layby.RawText(FldNumber);
    const QString shown = number.trimmed();
    const Currency total = layby.AsCurrency("INVTOTAL");
    // With a total of 200.00 and 150.00 still owing, 50.00 has been paid and is what goes back to
    // the shopper.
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
        // The exact comparison after FindKey makes sure the row found really bears this number.
        if (heads.FindKey(number) && heads.RawText(FldNumber) == number) {
            deleted = heads.AsString(FldTrType) == QLatin1String("LBD");
            rows.emplace_back(heads.Table().recNo(), QStringLiteral("LBD"));
        }
        // The second index brings together the rows whose LAYBY_ACC names this layby: its
        // payments, and the refund row if it was deleted before.
        heads.SetIndexName(QStringLiteral("LAYBYACC"));
        if (heads.FindKey(number)) {
            for (; !heads.Eof() && heads.RawText(FldLaybyAcc) == number; heads.Next()) {
                // An LBR row is what this method itself writes at the end, so finding one means
                // the layby has been refunded already.
                if (heads.AsString(FldTrType) == QLatin1String("LBR"))
                    deleted = true;
                const std::uint32_t r = heads.Table().recNo();
                // The header may turn up under this index too; adding it again would overwrite its
                // LBD with LPD.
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
        // All rows are locked before any is written, so the layby is never left half retyped by a
        // busy terminal: if the third row is refused, the first two are unlocked and nothing has
        // changed.
        for (const auto &row : rows) {
            const std::uint32_t r = row.first;
            // Goes by record number, so the index in force does not matter.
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

        // Stamped only once every lock is held, so a refused deletion leaves the sale's docket as
        // it was. The writer gets the same number for the bookings that follow.
        h.State.StampDocket(docket);
        m_calc.Writer().Docket = docket;
        for (const auto &row : rows) {
            heads.Table().goTo(row.first);
            // The empty list means that no amounts are added; only the type changes, to LBD for
            // the header or LPD for a payment.
            m_calc.Writer().AddToRow(heads, heads.AsString(FldNumber).trimmed(), {},
                                     {V::Text(FldTrType, row.second)});
        }
        const QDateTime when = m_calc.Now();
        // The refund goes out as cash whatever the payments were made with. For a 200.00 layby
        // with 50.00 paid, INVTOTAL is 200.00 and the cash field -50.00. LAYBY_ACC ties the row to
        // the layby, which is how a second deletion is noticed.
        BookingWriter::Values refund = {
            V::Text(FldTrType, "LBR"),
            V::Money("INVTOTAL", total),
            V::Text("CLERK", m_calc.UsedClerk().GetClerkNumber()),
            V::Text("INVDATE", dayField(when.date())),
            V::Text("STORNUM", m_calc.UsedStore().GetStoreNumber()),
            V::Text("TERMINAL", h.Paths.TermID),
            V::Text("TRN_TIME", when.toString(QStringLiteral("hh:mm"))),
            V::Money(TenderCatalogue::Cash().HeadAmount, -paid),
            V::Text(FldNumber, docket),
            V::Text(FldLaybyAcc, number),
        };
        const auto [account, name] = shopperCard();
        // Without a shopper's account the row is written with neither CUSTOMER nor COMMENT.
        if (!account.isEmpty()) {
            refund.push_back(V::Text("CUSTOMER", account));
            refund.push_back(V::Text("COMMENT", name));
        }
        m_calc.Writer().AppendRow(heads, docket.trimmed(), refund);
    } catch (...) {
        // Every way out closes the table and drops the index name, so the next user of the sale
        // headers does not inherit the layby order.
        heads.Close();
        heads.SetIndexName(QString());
        throw;
    }
    heads.Close();
    heads.SetIndexName(QString());

    // Starts only after the header table is closed; from here on the goods and the summary are
    // booked.
    m_calc.WithTrSum(QStringLiteral("DeleteLayby"), [&] {
        TDbfDataSet &plu = d.tPLU_;
        TDbfDataSet &stock = d.tStock;
        TDbfDataSet &lines = d.tPosLine;
        const QString storeNumber = m_calc.UsedStore().GetStoreNumber();
        // Both indexes are chosen by the store number, so prices and stock are looked up for this
        // store.
        plu.SetIndexName(QStringLiteral("PLNML") + storeNumber);
        stock.SetIndexName(QStringLiteral("STCOD") + StockText(storeNumber));
        auto finish = [&] {
            stock.Close();
            plu.Close();
        };
        try {
            plu.Open();
            stock.Open();
            // Reads on from the current row and stops at the first line of another transaction, so
            // the layby's lines must lie together in the table's order.
            for (; !lines.Eof() && lines.AsString("TRSNUM").trimmed() == shown; lines.Next()) {
                // Part payments are tenders, not goods.
                if (lines.AsString("PSTATUS").trimmed() == QLatin1String("PP"))
                    continue;
                // A stand-alone line rebuilt from the stored one with its signs turned: quantity
                // 2, price 10.00 and total 20.00 become -2, -10.00 and -20.00.
                TISell work(nullptr);
                // A new line is not discountable: its discount stays 0.
                work.SetDiscount(lines.AsCurrency("DISCOUNT"));
                work.QTY = -lines.AsCurrency("QTY");
                work.DEPT = int(lines.AsInteger("DEPT"));
                work.GROUP = int(lines.AsInteger("GROUP"));
                work.LINETOT = -lines.AsCurrency("LINETOT");
                work.SetPrice(0, -lines.AsCurrency("PRICE"));
                work.PSTATUS = QStringLiteral(" ");
                work.TAX = int(lines.AsInteger("STAX"));
                work.TaxRate = m_calc.UsedStore().GetTaxRate(work.TAX);
                const QString code = lines.AsString("CODE");
                work.CODE = code;
                // The search key is upper case and padded to 16 characters. An item no longer in
                // the price list causes a message but is still booked, without its list price.
                if (plu.FindKey(code.trimmed().toUpper().leftJustified(16, u' ')))
                    work.SetPrice(1, plu.AsCurrency("PRICE1"));
                else
                    h.Ui.MessageOk(QStringLiteral("PLU Item has mysteriously disappeared from PLU List : ") + code,
                                   QStringLiteral("Check PLU Database"));
                // The row's quantity is what was sold, value-entered lines too: it comes back as it is.
                work.LCALC = false;
                // Price and quantity are both negated, so gross comes out positive: -10.00 x -2 =
                // 20.00. At 10 % discount the rounded net is 18.00 and the discount 2.00.
                const Currency gross = Currency::mul(work.GetPrice(0), work.QTY);
                const Currency discount =
                    gross - KavMiscFuncs::RoundMoney(2, Currency::mulDiv(gross, Currency::fromInt(100) - work.DISCOUNT,
                                                           Currency::fromInt(100)));
                m_calc.UpdateItemStatistics(work, code, discount);
            }
        } catch (...) {
            // Closes the price and stock tables before the error leaves, just as after a normal
            // run.
            finish();
            throw;
        }
        finish();

        const Currency one = Currency::fromInt(1);
        // The tax in the layby is booked as returned only under GST method 1.
        if (m_calc.UsedStore().GetGSTMethod() == 1) {
            m_calc.FindOrAddTrSum(trsum::GstReturns);
            m_calc.AddTrSum(gst, one);
        }
        m_calc.FindOrAddTrSum(trsum::Refunds);
        // Two amounts are in play: refunds, refunded payments and the drawer use what was paid,
        // the refunded items and net sales the full value. A 200.00 layby with 50.00 paid books
        // 50.00 to Refunds, 200.00 to RefundedLaybyItems and -50.00 to the drawer.
        m_calc.AddTrSum(paid, one);
        m_calc.FindOrAddTrSum(trsum::RefundedLaybyPayments);
        m_calc.AddTrSum(paid, one);
        m_calc.FindOrAddTrSum(trsum::RefundedLaybyItems);
        m_calc.AddTrSum(total, one);
        m_calc.AddCashInDrawer(-paid);
        m_calc.FindOrAddTrSum(trsum::NetSales);
        // The count goes down with the amount, so net sales loses both the 200.00 and the one
        // sale.
        m_calc.AddTrSum(-total, -one);
    });
    return true;
}

} // namespace norvik
