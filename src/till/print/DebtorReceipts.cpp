/*
 * Prints the receipt of a debtor's payment, either straight after booking or again from the
 * journal. Both ways load the transaction header through loadHead and then hand the balance before
 * the payment to print, which lends the printer a debtor source for one call. PrintPayment takes
 * the debtor's balance as it stands, while Reprint adds the payment back: 60 now and 40 paid make
 * 100.
 */
#include "DebtorReceipts.h"

#include "till/print/printer/KavPrint.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillClock.h"
#include "till/sale/payment/HeaderTenders.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/modules/SaleModules.h"

#include <stdexcept>

namespace norvik {

namespace {

std::optional<HeaderTenders> loadHead(TPosPrinter &Printer, const QString &Number)
{
    SaleModules &sale = Printer.Sale();
    TDM *dm = sale.Foundation().Data().DataModule();
    if (!dm)
        throw std::runtime_error("The debtor receipt needs the data module, which is not open");
    return HeaderTenders::Load(*dm, sale.Money(), sale.Sale(), sale.State(), Number, sale.Services().Clock.Now());
}

// Prints with the account block of the sale's debtor; Balance is its balance before the payment.
void print(TPosPrinter &Printer, Currency Balance, Currency Amount, int Copies, bool Reprint)
{
    const TPosDebtors &d = Printer.Sale().Debtors();
    TDebtorReceiptData data{d.CNAME, d.TNAME, d.SHRTNAME, d.ADDR1, d.ADDR2, Balance};
    // The printer's earlier source is put back on both ways out, or later receipts would carry
    // this debtor's block.
    const TPosPrinter::TDebtorSource before = Printer.DebtorSource;
    Printer.DebtorSource = [data] { return data; };
    try {
        Printer.PrintDebtorReceipt(Copies, false, Amount, Reprint, Reprint);
    } catch (...) {
        Printer.DebtorSource = before;
        throw;
    }
    Printer.DebtorSource = before;
}

} // namespace

bool DebtorReceipts::PrintPayment(TPosPrinter &Printer, const QString &Docket, Currency Amount, int Copies)
{
    // Called for what it loads into the sale; the result only tells whether the header exists.
    if (!loadHead(Printer, Docket))
        return false;
    print(Printer, Printer.Sale().Debtors().CURRENTBAL, Amount, Copies, false);
    return true;
}

bool DebtorReceipts::Reprint(TPosPrinter &Printer, const QString &Number)
{
    const std::optional<HeaderTenders> head = loadHead(Printer, Number);
    if (!head || head->Type != QLatin1String("PAY"))
        return false;
    TPosDebtors &d = Printer.Sale().Debtors();
    d.SetAccount(head->DebtorAccount);
    // Another account number here means that SetAccount did not make this account current, so the
    // value is tried as a short name.
    if (d.ACCOUNTNUM.trimmed() != head->DebtorAccount)
        d.SetShortName(head->DebtorAccount);
    // The balance now stands after this payment.
    print(Printer, d.CURRENTBAL + head->Total, head->Total, 1, true);
    return true;
}

} // namespace norvik
