#pragma once

#include "core/base/Currency.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class SaleModules;
class TISell;
class TPosMain;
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

// The edits of one sale line behind the sale-line editor: quantity (countdown items asked of the
// server), price (free price or price levels, under a clerk's rights or another clerk's number),
// discount (typed or a preset), description, price level buttons and warranty texts. Each entry
// point clears the flags; the caller reads Delete (delete the line), Changed (redraw and total it)
// and Level (a price level chosen by its button, 0 none). Lines are numbered from 1; a line outside
// the sale throws std::out_of_range and changes nothing. Protected edits pass the sales form's
// permission gate (the controller's Gate; unanswered: the clerk's own right). Main thread.
class TLineEdits {
public:
    TLineEdits(SaleModules &Sale, TPosMain &Main, TLineEditPrompts &Prompts);

    // Delta 0 asks the number pad; a line back from a parked sale needs "Allow Modify Sale" first.
    // A countdown item must be granted the whole change by the server, else "Countdown PLU item not
    // available for change" «Sorry» and nothing changes. Quantity 0: Delete.
    void EditQuantity(int Line, Currency Delta);
    // False when the number given for another clerk does not exist (nothing changes, no message).
    // Without a price right NoPriceRightText is shown «Contact Store Manager»; a price the line or
    // the sale cannot hold (PriceMisfit) is shown «Price Too Large»; a price of 0 passes
    // ZeroPriceAccepted; either way nothing changes.
    bool EditPrice(int Line, bool LevelsAllowed);
    // Why Price cannot be Line's price: more than the line's price or total or the sale's total can
    // hold as they are stored; empty when it fits.
    QString PriceMisfit(int Line, Currency Price) const;
    static constexpr const char *NoPriceRightText =
        "Changing the price needs a clerk allowed to modify sales and to change prices or price levels.";
    void EditDiscount(int Line, bool WithPresets);
    void EditDescription(int Line);
    // The level button n (1-6): the line takes base price n.
    void SetLevel(int Line, int Level);
    // Both texts cut to 16 characters.
    void SetWarranty(int Line, const QString &Text1, const QString &Text2);

    // The editor's state for the form.
    // A set part, condiment or preparation line follows Line (its quantity is not edited alone).
    bool HasSubLine(int Line) const;
    // Level button n is enabled: base price n above 0 and the clerk may modify sales and levels.
    bool LevelEnabled(int Line, int Level) const;
    // NAMEPRICE1..6 of the store setup table (empty when missing).
    QStringList LevelNames() const;
    // The discount quick list of EditDiscount and each entry's preset number (0 for "Dummy=0").
    QStringList PresetList(QList<int> &Numbers) const;

    bool Changed = false;
    bool Delete = false;
    int Level = 0;

private:
    TISell &line(int Line) const;
    bool gate(bool HasRight);
    void clearOffers(TISell &Item);

    SaleModules &m_sale;
    TPosMain &m_main;
    TLineEditPrompts &m_prompts;
};

} // namespace norvik
