/*
 * Registers named driver operations for debtor payments, laybys and debtor receipts, so that a
 * caller can run them with plain strings and get a string back. Binding only fills the operation
 * tables; each call then fetches the sale engine or printer from the till, converts its arguments,
 * hands the work to the sale or print code and words the result. The layby reports share two
 * helper lambdas, one building the line source and one running the outstanding report on it. The
 * operations keep a plain pointer to the till, so the till must outlive them.
 */
#include "DebtorPaymentBindings.h"

#include "apps/saledrv/driver/DriverDocumentHost.h"
#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/CliConfig.h"
#include "till/print/DebtorReceipts.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/print/LaybyReceipts.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/values/KavClerk.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/customers/LaybyLines.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/payment/LaybyPayments.h"
#include "till/sale/payment/Checkout.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>

namespace norvik {

namespace {

// Failed leaves the switch and shares the final return, which also gives any value outside the
// enumerators a text. Booked drops the reason; Pending with reason "offline" gives "Pending:
// offline".
QString outcomeText(const SaleFinaliser::Result &R)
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

void BindDebtorPayments(SaleDriver &driver, DriverTill &till)
{
    // Captured by value in the lambdas below, because the reference parameter's own scope ends
    // before any of them runs.
    const DriverTill *d = &till;
    SaleDriver::ClassTable &calc = driver.bind(QStringLiteral("TCalc"));
    calc.operations[QStringLiteral("FinaliseDebtorPayment")] = {
        {QStringLiteral("Amount"), QStringLiteral("Copies")}, [d](const QStringList &a) {
            SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
            const TPosDebtors &debtor = sale.Debtors();
            // Tested before the amount is parsed, so a missing debtor is reported whatever was
            // typed. An account number of spaces counts as missing.
            if (debtor.ACCOUNTNUM.trimmed().isEmpty())
                throw DriverError(QStringLiteral("no debtor chosen (TPosDebtors.SetAccount)"));
            const Currency amount = ParseMoney(a[0]);
            // The amount pad's rule: below 0 is asked again, 0 ends the payment.
            switch (TCheckout::CheckDebtorAmount(amount)) {
            // A refused amount comes back as ordinary text, while a missing debtor above is thrown
            // as a DriverError.
            case TCheckout::DebtorAmount::TooSmall:
                return QStringLiteral("Refused: ") + QLatin1String(TCheckout::DebtorPaymentTooSmall);
            case TCheckout::DebtorAmount::Nothing:
                return QStringLiteral("Cancelled");
            case TCheckout::DebtorAmount::Take:
                break;
            }
            // Read only once the amount is taken: a refused or zero amount returns before the
            // copies text is looked at.
            const int copies = DriverValue::parse<int>(a[1]);
            return outcomeText(
                TCheckout::FinaliseDebtorPayment(sale.Finaliser(), debtor, amount, copies, ProgramFolder()));
        }};

    // Shared ownership keeps the document host alive after this function returns, for as long as
    // the CancelLayby operation holds its copy.
    auto host = std::make_shared<DriverDocumentHost>(driver);
    calc.operations[QStringLiteral("FinaliseLaybyPayment")] = {
        {QStringLiteral("Number"), QStringLiteral("Copies")}, [d](const QStringList &a) {
            SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
            SaleFinaliser::Entry e;
            e.Kind = SaleFinaliser::EntryKind::LaybyPayment;
            e.Layby = a[0];
            e.Copies = DriverValue::parse<int>(a[1]);
            return outcomeText(sale.Finaliser().FinaliseEntry(e));
        }};
    calc.operations[QStringLiteral("CancelLayby")] = {{QStringLiteral("Number")}, [d, host](const QStringList &a) {
        SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
        TLaybyCancel hooks;
        SaleModules *engine = &sale;
        // As the layby form: the refund right, asked at the gate.
        hooks.Gate = [engine] { return engine->Gate().Allow(&engine->Clerk(), TClerkRight::RefundMode); };
        // The printer is optional here, unlike in the print operations below: without one the hook
        // does nothing and no refund receipt is printed.
        hooks.PrintRefund = [d, host](const QString &, Currency Paid) {
            if (TPosPrinter *printer = d->Printer())
                TLaybyReceipts(*printer, *host).PrintLaybyRefund(1, Paid);
        };
        return DriverValue::text(CancelLayby(sale.Bookings(), a[0], hooks));
    }};

    // The layby form's history memo and the outstanding-laybys report, a line each.
    const auto lines = [d]() {
        SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
        // A new LaybyLines is built on each call, so it uses the data module and card names as
        // they are at that moment.
        LaybyLines l(DriverTill::Need(sale.Foundation().Data().DataModule(), "the data module is not open"));
        TPosShopper *shopper = &sale.Shopper();
        // Looking up a name selects that account on the engine's one shared shopper, so it
        // replaces whoever was current. An account that selects nobody yields no name.
        l.ShopperName = [shopper](const QString &Account) -> std::optional<QString> {
            shopper->SetAccount(Account);
            if (!shopper->Selected())
                return std::nullopt;
            return shopper->Name;
        };
        // Names go in by card number, so card 1 lands at index 0 and card 6 at index 5.
        for (int n = 1; n <= 6; ++n)
            l.CardNames << sale.Foundation().Ini().CardName(n).GetValue();
        return l;
    };
    SaleDriver::ClassTable &layby = driver.bind(QStringLiteral("LaybyLines"));
    layby.operations[QStringLiteral("History")] = {{QStringLiteral("Number")}, [lines](const QStringList &a) {
                                                       return lines().HistoryOf(a[0]).join(u'\n');
                                                   }};
    // The report's lines; the last customer stays the current shopper.
    const auto outstanding = [d, lines](const QString &Clerk) {
        SaleModules &sale = DriverTill::Need(d->Sale(), "the sale engine is not started");
        return lines().OutstandingReport(sale.Shopper(), sale.Services().Paths.TermID,
                                         sale.Foundation().Store().GetStoreNumber(), Clerk,
                                         sale.Services().Clock.Now());
    };
    // One wording for both outstanding operations, so an empty report reads the same shown or
    // printed.
    const QString none = QStringLiteral("There are no outstanding laybys.");
    layby.operations[QStringLiteral("Outstanding")] = {
        {QStringLiteral("Clerk")}, [outstanding, none](const QStringList &a) {
            const QStringList text = outstanding(a[0]);
            return text.isEmpty() ? none : text.join(u'\n');
        }};
    // The report printed through the print component, as the start screen's report menu does.
    layby.operations[QStringLiteral("PrintOutstanding")] = {
        {QStringLiteral("Clerk")}, [d, outstanding, none](const QStringList &a) {
            // The report is built before the printer is asked for, so an empty one returns its
            // message even when no printer is started.
            const QStringList text = outstanding(a[0]);
            if (text.isEmpty())
                return none;
            TPosPrinter &printer = DriverTill::Need(d->Printer(), "the print component is not started");
            QList<QByteArray> bytes;
            for (const QString &line : text)
                bytes << PrintMarkup::plain(line);
            printer.PrintLines(bytes);
            // Each report line became one entry, so a report of 12 lines answers "Printed 12
            // lines".
            return QStringLiteral("Printed %1 lines").arg(bytes.size());
        }};

    // The journal's reprint of a debtor payment's receipt from its header.
    SaleDriver::ClassTable &receipts = driver.bind(QStringLiteral("DebtorReceipts"));
    receipts.operations[QStringLiteral("Reprint")] = {{QStringLiteral("Number")}, [d](const QStringList &a) {
        // Only the printer is required here; this operation does not ask the till for the sale
        // engine.
        TPosPrinter &printer = DriverTill::Need(d->Printer(), "the print component is not started");
        return DriverValue::text(DebtorReceipts::Reprint(printer, a[0]));
    }};
}

} // namespace norvik
