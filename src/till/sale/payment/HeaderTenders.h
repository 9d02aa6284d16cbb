#pragma once

#include "core/base/Currency.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvik {

class TDM;
class TDbfDataSet;
class TPosMoney;
class TSell;
struct SaleState;

// A transaction header (POSHEAD row) read back into the sale, so that its receipt prints what the
// row holds rather than whatever the tender totals hold now: the tender totals reset and set from
// the row (sale total, cash out, cash, shopper dollars, voucher, cheque, cards 1-6, tip), the sale
// cleared, sale type, table name and surcharge from the row, the sale time Now, the reference
// cleared and the order number ORDERNO. Reads only; main thread.
struct HeaderTenders {
    QString Number;
    QString Type;
    QString Customer;
    QString DebtorAccount;
    QString Clerk;
    Currency Total;

    // The row whose trimmed NUMBER is Number, walked from the newest. Missing: nullopt and the
    // sale untouched. A table that cannot be opened throws.
    static std::optional<HeaderTenders> Load(TDM &Dm, TPosMoney &Money, TSell &Sell, SaleState &State,
                                             const QString &Number, const QDateTime &Now);
    // The same from the current row of an open POSHEAD dataset.
    static HeaderTenders FromRow(const TDbfDataSet &Row, TPosMoney &Money, TSell &Sell, SaleState &State,
                                 const QDateTime &Now);
};

} // namespace norvik
