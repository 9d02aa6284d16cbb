#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class TISell;
class TillUi;

// A quick-list answer: the value entered or picked, and the picked entry (0-based; -1 when typed
// or cancelled).
struct TQuickAnswer {
    Currency Value;
    int Picked = -1;
};

// The questions of the sale-line editor. The sales form answers them with the on-screen keyboard
// and its quick lists; saledrv with "ask|" lines (a quick list first as one "event|QuickList|" line).
// Every prompt gives back its default when the clerk cancels.
class TLineEditPrompts {
public:
    virtual ~TLineEditPrompts() = default;
    virtual Currency Number(const QString &Title, Currency Value, bool AllowNegative) = 0;
    // Options bit 0: quick values by name only; bit 1: the quick list only, no number keys.
    virtual TQuickAnswer Money(const QString &Title, const QStringList &Quick, int Options, Currency Value) = 0;
    // Wide: the quick list shows only its even entries, twice as wide (the "Dummy=0" padding).
    virtual TQuickAnswer Percent(const QString &Title, const QStringList &Quick, bool Wide, Currency Value) = 0;
    virtual QString Text(const QString &Title, const QString &Value, int MaxLength) = 0;
    // Masked clerk-number pad; empty when blank or cancelled.
    virtual QString ClerkNumber(const QString &Title) = 0;
};

// Whether Line may take the price Price typed for it: a price of 0 for a line that is not at 0
// already is refused by the sale's rule ("Attempt to sell non-zero priced item for $0.00" «Zero
// Price Error») unless the item may sell at 0 (ZeroPrice) or is a preparation line. Any other
// price: true without a word.
bool ZeroPriceAccepted(TISell &Line, Currency Price, TillUi &Ui);

} // namespace norvik
