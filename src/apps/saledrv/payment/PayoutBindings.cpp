/*
 * Lets driver scripts book drawer entries and deposits, press the misc payment buttons and work
 * with the pay-out reasons. Pay-out entries pass through TDrawerEntries, which may refuse or
 * cancel before the finaliser's result counts, while a deposit goes straight to the finaliser;
 * both end in the same outcome text. Refusals by the till are answered as text, whereas an
 * unusable kind argument throws a DriverError. The helper objects are made anew for each operation
 * from the engine or data module found at that moment, so the tables hold only a pointer to the
 * till, which must outlive them.
 */
#include "PayoutBindings.h"

#include "apps/saledrv/driver/DriverDocumentHost.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/LaybyReceipts.h"
#include "till/print/PayoutDocket.h"
#include "till/sale/payment/DrawerEntries.h"
#include "till/sale/values/PayoutReasons.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>

namespace norvik {

namespace {

SaleModules &saleOf(const DriverTill &till)
{
    return DriverTill::Need(till.Sale(), "the sale engine is not started");
}

// Two things can be absent, the foundation and its data module. Both lead to a null pointer and so
// to the same message from Need.
TDM &dataOf(const DriverTill &till)
{
    FoundationModules *foundation = till.Foundation();
    return DriverTill::Need(foundation ? foundation->Data().DataModule() : nullptr, "the data module is not open");
}

// Takes the number form of a kind. The range test relies on PayOut and CancelSale being the lowest
// and highest kinds, so a kind added outside them needs this test and its message changed. "2"
// passes; "3" and "po" throw.
int reasonKind(const QString &Text)
{
    bool ok = false;
    const int kind = Text.toInt(&ok);
    if (!ok || kind < TPayoutReasons::PayOut || kind > TPayoutReasons::CancelSale)
        throw DriverError(QStringLiteral("\"%1\" is no reason kind (0 pay-out, 1 no-sale, 2 cancel sale)").arg(Text));
    return kind;
}

// Booked stands alone, while the other two carry the finaliser's reason after a colon. Failed
// leaves the switch for the last return, which also gives the function an answer on every path.
QString outcome(const SaleFinaliser::Result &R)
{
    switch (R.Answer) {
    case SaleFinaliser::Outcome::Booked:
        return QStringLiteral("Booked");
    case SaleFinaliser::Outcome::Pending:
        return QStringLiteral("Pending: ") + R.Reason;
    case SaleFinaliser::Outcome::Failed:
        break;
    }
    return QStringLiteral("Failed: ") + R.Reason;
}

} // namespace

void BindPayouts(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *d = &till;
    SaleDriver::ClassTable &calc = driver.bind(QStringLiteral("TCalc"));
    calc.operations[QStringLiteral("FinalisePayout")] = {
        {QStringLiteral("Kind"), QStringLiteral("Amount"), QStringLiteral("Reason")},
        [d](const QStringList &a) {
            // Set by ParseEntryKind; the comparison after it is reached only when parsing
            // succeeded. Deposit is a valid kind but is turned away here, because FinaliseDeposit
            // books it with its number of copies.
            SaleFinaliser::EntryKind kind;
            if (!SaleFinaliser::ParseEntryKind(a[0], kind) || kind == SaleFinaliser::EntryKind::Deposit)
                throw DriverError(QStringLiteral("\"%1\" is no drawer entry (po, ns, c or od)").arg(a[0]));
            SaleModules &sale = saleOf(*d);
            // As the pay-out dialog's OK, its right asked at the gate; the refund sign comes from
            // refund mode alone.
            const TDrawerEntries::Result r =
                TDrawerEntries(sale).Book(kind, a[1], a[2], sale.State().InRefundMode());
            // Each case but Finalised returns its own text, so r.Booking is read only when the
            // entry got as far as the finaliser. "Refused" or "Cancelled" thus means stopped
            // before booking, and "Failed" means the booking itself did not succeed.
            switch (r.Outcome) {
            case TDrawerEntries::Answer::Negative:
                return QStringLiteral("Refused: ") + QLatin1String(TDrawerEntries::NegativeText);
            case TDrawerEntries::Answer::NoPayOut:
                return QStringLiteral("Cancelled");
            case TDrawerEntries::Answer::NoReason:
                return QStringLiteral("Refused: a cancelled sale needs a reason");
            case TDrawerEntries::Answer::Refused:
                return QStringLiteral("Refused: not permitted");
            case TDrawerEntries::Answer::Finalised:
                break;
            }
            return outcome(r.Booking);
        }};
    calc.operations[QStringLiteral("FinaliseDeposit")] = {
        {QStringLiteral("Copies")}, [d](const QStringList &a) {
            // Only the kind and the copies are filled in; the entry's other fields keep their
            // defaults. TDrawerEntries is not involved on this path.
            SaleFinaliser::Entry e;
            e.Kind = SaleFinaliser::EntryKind::Deposit;
            e.Copies = DriverValue::parse<int>(a[0]);
            SaleModules &sale = saleOf(*d);
            return outcome(sale.Finaliser().FinaliseEntry(e));
        }};

    // The misc payment menu's buttons: whether the clerk's right let them in ("true", else "Refused").
    SaleDriver::ClassTable &menu = driver.bind(QStringLiteral("TDrawerEntries"));
    using Button = std::optional<TRightGrant> (TDrawerEntries::*)();
    // Pairs the operation's name with the method to run, so another button of the same signature
    // needs only a row here.
    const std::pair<const char *, Button> buttons[] = {{"OpenDrawer", &TDrawerEntries::OpenDrawer},
                                                       {"PayCashOut", &TDrawerEntries::PayCashOut},
                                                       {"PayInvoice", &TDrawerEntries::PayInvoice}};
    for (const auto &entry : buttons) {
        // The method pointer is copied into the lambda because the table is a local that is gone
        // once binding returns.
        const Button button = entry.second;
        menu.operations[QLatin1String(entry.first)] = {{}, [d, button](const QStringList &) {
                                                     TDrawerEntries entries(saleOf(*d));
                                                     // Only the presence of a grant is reported. The
                                                     // grant itself is a temporary that ends with this
                                                     // statement.
                                                     return (entries.*button)() ? QStringLiteral("true")
                                                                                : QStringLiteral("Refused");
                                                 }};
    }

    SaleDriver::ClassTable &reasons = driver.bind(QStringLiteral("TPayoutReasons"));
    // Reasons come back in one string with "|" between them; an empty list gives an empty string.
    reasons.operations[QStringLiteral("Reasons")] = {{QStringLiteral("Kind")}, [d](const QStringList &a) {
                                                          return TPayoutReasons(dataOf(*d))
                                                              .Reasons(reasonKind(a[0]))
                                                              .join(QStringLiteral("|"));
                                                      }};
    reasons.operations[QStringLiteral("Add")] = {
        {QStringLiteral("Kind"), QStringLiteral("Reason")}, [d](const QStringList &a) {
            return DriverValue::text(TPayoutReasons(dataOf(*d)).Add(reasonKind(a[0]), a[1]));
        }};
    reasons.operations[QStringLiteral("Complete")] = {
        {QStringLiteral("Kind"), QStringLiteral("Previous"), QStringLiteral("Typed")}, [d](const QStringList &a) {
            // Completion works on the list read for this very call, so a reason added just before
            // can already be offered.
            const TPayoutReasons::Completion c = TPayoutReasons::Complete(
                TPayoutReasons(dataOf(*d)).Reasons(reasonKind(a[0])), a[1], a[2]);
            // The number after the last "|" is the selection start: a text of "Petrol" with
            // SelStart 3 is answered as "Petrol|3".
            return c.Text + QStringLiteral("|") + QString::number(c.SelStart);
        }};
}

} // namespace norvik
