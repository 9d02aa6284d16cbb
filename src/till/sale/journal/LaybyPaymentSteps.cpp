// A payment off a layby, booked as an entry of the finalisation journal: the tenders on the
// sales-summary rows, the layby's OWING under the row lock taken before the payment, the "LPY"
// header, the layby's tax at its final payment, "Layby Payments" and the layby receipt.
#include "SaleFinalise.h"

#include "KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/PosMoney.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/VardoBI.h"

#include <QScopeGuard>

namespace norvik {

namespace {

// Keys of the payment's entry in the journal. The layby's own figures go in before the payment is
// booked, so a resume works from the same numbers; the purchase number is added later, by step 3.
const QString LaybyNumber = QStringLiteral("lpy.number");
const QString LaybyRow = QStringLiteral("lpy.row");
const QString OwingBefore = QStringLiteral("lpy.owing");
const QString OwingAfter = QStringLiteral("lpy.owingafter");
const QString LaybyGst = QStringLiteral("lpy.gst");
const QString PurchaseNumber = QStringLiteral("lpy.purchase");
const QString LaybyCaption = QStringLiteral("Layby Payment");

} // namespace

// Walks the table in its current order and stops on the first match, leaving the table on that row
// for the caller to read and lock. Both numbers are compared without their padding. On false the
// table stands at its end.
bool TCalc::FindLayby(TDbfDataSet &T, const QString &Number)
{
    const QString wanted = Number.trimmed();
    for (T.First(); !T.Eof(); T.Next())
        if (T.AsString(QStringLiteral("NUMBER")).trimmed() == wanted)
            return true;
    return false;
}

QString TCalc::LaybyInUse(const QString &Number)
{
    return QStringLiteral("Layby %1 is in use at another terminal. Please try again.").arg(Number.trimmed());
}

// Checks the layby and puts its figures into Snapshot. On true the table stays open on the locked
// row, which step 2 of runLaybyPayment looks for; on false the table is closed, Why is set and the
// clerk has seen the message.
bool SaleFinaliser::prepareLaybyPayment(const Entry &E, Currency Amount, SaleSnapshot::Fields &Snapshot,
                                        QString &Why)
{
    TDbfDataSet &t = m_dm.tLaybyHead;
    const auto refuse = [&](const QString &Text, const QString &Caption) {
        t.Close();
        Why = Text;
        m_services.Ui.MessageOk(Text, Caption);
        return false;
    };
    t.SetIndexName(QString());
    t.Open();
    if (!TCalc::FindLayby(t, E.Layby))
        return refuse(QStringLiteral("Layby %1 was not found.").arg(E.Layby.trimmed()), LaybyCaption);
    // Tested before the lock, so a layby already paid off gets its own message and no lock is
    // asked for.
    if (t.AsCurrency(QStringLiteral("OWING")) <= Currency())
        return refuse(QStringLiteral("This selected layby has been paid in FULL."), QStringLiteral("Nothing to pay"));
    if (!m_dm.RLock(t))
        return refuse(TCalc::LaybyInUse(E.Layby), LaybyCaption);
    // The lock read the row again.
    const Currency owing = t.AsCurrency(QStringLiteral("OWING"));
    // Compared with OWING as read under the lock, since another terminal may have taken a payment
    // after the first read.
    if (Amount <= Currency() || Amount > owing)
        return refuse(QStringLiteral("A layby payment must be more than $0.00 and no more than $%1.")
                          .arg(QString::fromStdString(owing.toFixed(2))),
                      LaybyCaption);
    // A rest below 0.03 is forgiven.
    Currency after = owing - Amount;
    // Owing 50.00 and paying 49.98 leaves 0.02, which becomes zero and clears the layby; a rest of
    // exactly 0.03 stays owing.
    if (after < Currency::parse("0.03"))
        after = Currency();
    Snapshot.insert(LaybyNumber, t.AsString(QStringLiteral("NUMBER")));
    // The record number lets a resume go straight to the row; the layby number beside it proves
    // that the row is still the same layby.
    Snapshot.insert(LaybyRow, QString::number(t.Table().recNo()));
    Snapshot.insert(OwingBefore, QString::number(owing.raw()));
    Snapshot.insert(OwingAfter, QString::number(after.raw()));
    Snapshot.insert(LaybyGst, QString::number(t.AsCurrency(QStringLiteral("GSTAMOUNT")).raw()));
    return true;
}

// Books the payment from the journalled figures, not from a new reading of OWING. Step names are
// journal keys and not an order: 3 runs first because the header of step 4 needs its number, then
// 1, 2, 4, 5 and 6 under the gate, and 7 after it.
void SaleFinaliser::runLaybyPayment(const SaleSnapshot::Fields &Snapshot, Currency Amount)
{
    const QString number = Snapshot.value(LaybyNumber);
    // A missing or unreadable row number becomes 0, which step 2 refuses.
    const std::uint32_t row = Snapshot.value(LaybyRow).toUInt();
    const Currency before = Currency::fromRaw(Snapshot.value(OwingBefore).toLongLong());
    const Currency after = Currency::fromRaw(Snapshot.value(OwingAfter).toLongLong());
    const Currency gst = Currency::fromRaw(Snapshot.value(LaybyGst).toLongLong());
    const QString docket = m_sale->State().GetDocketNo();

    // The shopper's next purchase number, journalled for the header's COMMENT. A resume has
    // another shopper current: it takes the journalled number or none.
    QString purchase = FinaliseJournal::Values(m_records).value(PurchaseNumber);
    step(QStringLiteral("3"), [&] {
        if (m_resuming || !NextPurchaseNo)
            return;
        // A purchase number that cannot be had does not stop the payment: the clerk is told and
        // the header goes out without one.
        try {
            purchase = QString::number(NextPurchaseNo());
            value(PurchaseNumber, purchase, true);
        } catch (const std::exception &) {
            m_services.Ui.MessageOk(QStringLiteral("Layby payment could not find customer - layby"),
                                    QStringLiteral("Sorry!"));
        }
    });


    // Steps 1 to 6 book under one take of the summary's booking gate, marked as one: a report's cut
    // takes the payment's cash, the layby's OWING, its header and "Layby Payments" all or none.
    m_calc.WithTrSum(QStringLiteral("CM_PayClick"), [&] {
        step(QStringLiteral("1"), [&] {
            // Cash is booked net of change: 50.00 handed over with 5.00 change adds 45.00 to both
            // the drawer and the cash sales.
            const Currency cash = m_sale->Money.CashAmount() - m_sale->Money.GetChange();
            m_calc.AddCashInDrawer(cash);
            m_calc.AddCashSale(cash);
            for (const TenderEntry *t : TenderCatalogue::InDrawerOrder())
                m_calc.AddTender(*t, m_sale->Money.Total(*t));
        });

        // OWING under the lock taken before the payment (a resume takes it again); the journalled
        // change is made once.
        step(QStringLiteral("2"), [&] {
            TDbfDataSet &t = m_dm.tLaybyHead;
            // True when the table is still open on the row that prepareLaybyPayment locked.
            // Otherwise the row is found, checked and locked again here.
            const bool held = t.Active() && t.Table().recNo() == row;
            if (!held) {
                t.SetIndexName(QString());
                t.Open();
                // Record numbers start at 1; one outside the table is refused before goTo, and the
                // test below then skips reading NUMBER.
                const bool ok = row >= 1 && row <= t.Table().table().recordCount();
                if (ok)
                    t.Table().goTo(row);
                if (!ok || t.AsString(QStringLiteral("NUMBER")).trimmed() != number.trimmed()) {
                    t.Close();
                    throw BookingError(QStringLiteral("Layby %1 left LAYBYHED").arg(number.trimmed()).toStdString());
                }
                if (!m_dm.RLock(t)) {
                    t.Close();
                    throw BookingError(TCalc::LaybyInUse(number).toStdString());
                }
            }
            try {
                // A difference is added instead of a new balance being stored: 120.00 before and
                // 100.00 after gives -20.00. With a forgiven rest it is the whole of the old
                // balance.
                m_calc.Writer().AddToRow(t, number.trimmed(), {{QStringLiteral("OWING"), after - before}});
            } catch (...) {
                t.Close();
                throw;
            }
            t.Close();
        });

        step(QStringLiteral("4"), [&] {
            // A header with this docket number means the earlier run wrote it but did not get to
            // mark the step done; writing again would give the docket two headers.
            if (m_resuming && rowsOf(m_dm.tPosHead, QStringLiteral("NUMBER"), docket, &VardoBI::ExportPosHead) > 0)
                return;
            m_sale->State().SetSaleType(QStringLiteral("LPY"));
            // The clerk's drawer from the summary the payment holds open.
            m_calc.WritePosHead(number, purchase, m_calc.ClerkDrawerFromTrSum());
        });

        // The layby's tax, once, at the payment that clears it.
        if (m_store.GetGSTMethod() == 0 && after <= Currency()) {
            // Worked out outside step 5, so a resume adds the lines up again; this part only
            // reads.
            GstAmounts sums;
            TDbfDataSet &lines = m_dm.tPosLine;
            lines.SetIndexName(QString());
            lines.Open();
            try {
                // The index is cleared, so the whole table is read and the layby's lines are
                // picked out by TRSNUM.
                for (lines.First(); !lines.Eof(); lines.Next()) {
                    if (lines.AsString(QStringLiteral("TRSNUM")).trimmed() != number.trimmed())
                        continue;
                    const Currency total = lines.AsCurrency(QStringLiteral("LINETOT"));
                    const Currency rate = m_store.GetTaxRate(int(lines.AsInteger(QStringLiteral("STAX"))));
                    if (rate > Currency()) {
                        // Line totals include the tax and the rate is a percentage: 110.00 at 10
                        // gives 110.00 x 10 / 110 = 10.00 tax and 100.00 without it.
                        const Currency tax = Currency::mulDiv(total, rate, rate + Currency::fromInt(100));
                        sums.Tax += tax;
                        sums.TaxedExTax += total - tax;
                    } else {
                        sums.TaxFree += total;
                    }
                }
            } catch (...) {
                lines.Close();
                throw;
            }
            lines.Close();
            // A difference between the layby's own tax and the sum over its lines is only logged.
            // The layby's figure is the one booked; the lines supply the taxed and tax-free sales
            // beside it.
            if (sums.Tax != gst)
                m_dm.Log(QStringLiteral("TfLayby.CM_PayClick : %1 %2")
                             .arg(QString::fromStdString(gst.toFixed(2)), QString::fromStdString(sums.Tax.toFixed(2))));
            step(QStringLiteral("5"), [&] { m_calc.AddGST({gst, sums.TaxedExTax, sums.TaxFree}); });
        }

        // The money taken, not the fall in OWING: 49.98 paid off 50.00 books 49.98 here.
        step(QStringLiteral("6"), [&] { m_calc.AddLaybyPayments(Amount); });
    });

    // Runs once the gate is released, so that a slow printer does not hold up other bookings.
    step(QStringLiteral("7"), [&] {
        bool printed = false;
        if (!m_resuming && PrintLaybyReceipt) {
            // The receipt reads the layby's row as it stands now and the layby's item lines.
            TDbfDataSet &head = m_dm.tLaybyHead;
            TDbfDataSet &lines = m_dm.tPosLine;
            // Set up before either table is opened, so a failed open or print also clears the
            // filter. Left on, it would hide other sales' lines from the next user of tPosLine.
            const auto release = qScopeGuard([&] {
                lines.SetFiltered(false);
                lines.ClearFilter();
                lines.Close();
                head.Close();
            });
            try {
                head.SetIndexName(QString());
                head.Open();
                if (row >= 1 && row <= head.Table().table().recordCount())
                    head.Table().goTo(row);
                // The head is closed sooner than left on a row that belongs to another layby.
                if (head.AsString(QStringLiteral("NUMBER")).trimmed() != number.trimmed())
                    head.Close();
                lines.SetIndexName(QString());
                lines.Open();
                const QString wanted = number.trimmed();
                // The number is captured by value: the filter stays set until the guard runs,
                // after the local string is gone.
                lines.SetFilterPredicate(
                    [wanted](const dbf::DbfTable &Row) {
                        return QString::fromStdString(Row.text("TRSNUM")).trimmed() == wanted;
                    },
                    QStringLiteral("TRSNUM = ") + wanted);
                lines.SetFiltered(true);
                printed = PrintLaybyReceipt(Snapshot.value(QStringLiteral("copies")).toInt());
            } catch (const std::exception &e) {
                // The payment is already booked, so a printing failure is noted and the step still
                // completes.
                note(QStringLiteral("The receipt was not printed: ") + QString::fromLocal8Bit(e.what()),
                     QStringLiteral("Printer"));
            }
        }
        // Becomes 1 whenever no receipt came out: on a resume, with no print callback, or when
        // printing failed.
        value(QStringLiteral("reprint"), printed ? QStringLiteral("0") : QStringLiteral("1"));
    });
}

} // namespace norvik
