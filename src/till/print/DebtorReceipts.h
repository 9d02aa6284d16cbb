#pragma once

#include "core/base/Currency.h"

#include <QString>

namespace norvik {

class TPosPrinter;

// The receipts of a debtor's payment, printed from its "PAY" transaction header (read back into
// the printer's sale, so the tenders are the row's), with the account block of the sale's current
// debtor. Main thread. Failure: a header that is not there prints nothing (false); a printer
// fault throws as the print component does.
namespace DebtorReceipts {

// The receipt of the payment just booked under Docket: the debtor is the one chosen for it, its
// balance the one before the payment, so the outstanding line shows the balance left.
bool PrintPayment(TPosPrinter &Printer, const QString &Docket, Currency Amount, int Copies);

// The journal's reprint of header Number: the account DEBTOR_ACC made current (by account
// number, else by short name), the amount the row's INVTOTAL, one copy, printed whatever the
// receipt setting, with the reprint banner; the outstanding line shows the account's balance now.
// False for a missing header or one that is not a debtor payment.
bool Reprint(TPosPrinter &Printer, const QString &Number);

} // namespace DebtorReceipts

} // namespace norvik
