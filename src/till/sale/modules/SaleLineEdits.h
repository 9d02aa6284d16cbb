#pragma once

#include "core/base/Currency.h"
#include "till/sale/items/LineEdits.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvik {

class SaleModules;
class TISell;
class TPosMain;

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
    void clearOffers(TISell &Item);

    SaleModules &m_sale;
    TPosMain &m_main;
    TLineEditPrompts &m_prompts;
};

} // namespace norvik
