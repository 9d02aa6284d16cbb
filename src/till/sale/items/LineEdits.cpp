// Line edits of the sale controller: which cells of the sale grid the clerk may reach and type
// into, and the edits of a sale line typed there.
#include "KavMain.h"
#include "LineEdits.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

// The clerk object is there even with nobody signed on; a blank Number stands for that and gives
// null, so callers test the pointer before asking for rights.
TPosClerk *TPosMain::SignedOnClerk() const
{
    return m_clerk.Number.trimmed().isEmpty() ? nullptr : &m_clerk;
}

bool TPosMain::touchScreen() const
{
    return m_store.GetTouchScreen();
}

bool TPosMain::LineCellEditable(TSaleColumn Part, bool EntryRow) const
{
    if (Part == TSaleColumn::Total || Part == TSaleColumn::Line || Part == TSaleColumn::Seat)
        return false;
    // Checked before the touch screen, so code and quantity stay open on the entry row there too.
    if (EntryRow)
        return Part == TSaleColumn::Code || Part == TSaleColumn::Qty;
    // Sale lines: their description, quantity, price or discount, by keyboard only.
    return Part != TSaleColumn::Code && !touchScreen();
}

bool TPosMain::LineCellAllowed(TSaleColumn Part, bool EntryRow) const
{
    if (Part == TSaleColumn::Total)
        return false;
    // Rights are not looked at on a touch screen; EditLine still refuses there, because
    // LineCellEditable closes sale lines.
    if (touchScreen())
        return true;
    const TPosClerk *clerk = SignedOnClerk();
    if (Part == TSaleColumn::Disc && !(clerk && clerk->Has(TClerkRight::Discounts)))
        return false;
    // On a sale line a discount needs both Discounts and ModifySale; on the entry row Discounts is
    // enough.
    if (Part != TSaleColumn::Code && !EntryRow && !(clerk && clerk->Has(TClerkRight::ModifySale)))
        return false;
    return true;
}

bool TPosMain::EditLine(int Row, TSaleColumn Field, const QString &Value)
{
    TSell &sale = Sale();
    if (Row < 1 || Row > sale.LineCount())
        return false;
    if (!LineCellEditable(Field, false) || !LineCellAllowed(Field, false)) {
        SetStatusMsg(TStatMsg::msNotPermit);
        Services().Ui.BadBeep();
        return false;
    }
    TISell &line = sale.GetItem(Row);
    Currency value;
    // Parsed for every field, but the result is ignored for a description, which may be any text.
    const bool number = Currency::tryParse(Value.trimmed().toStdString(), value);
    if (Field == TSaleColumn::Descr) {
        line.SetDescr(Value.left(40));
    } else if (!number) {
        SetStatusMsg(TStatMsg::msNotPermit);
        return false;
    } else if (Field == TSaleColumn::Qty) {
        line.SetQty(value);
    } else if (Field == TSaleColumn::Price) {
        // Clears the whole mark word, including the offers engine's FlagPriced (2) and
        // FlagConsumed (4).
        line.Flags = 0;
        SetLinePrice(Row, value);
        // SetLinePrice marks the line dirty and reports the change itself, so the shared steps
        // below are skipped.
        return true;
    } else if (Field == TSaleColumn::Disc) {
        line.Flags = 0;
        line.SetDiscount(value);
    }
    line.Dirty = true;
    LineChanged(Row);
    return true;
}

bool ZeroPriceAccepted(TISell &Line, Currency Price, TillUi &Ui)
{
    // Only a zero price on a line with a non-zero unit price is refused, unless ZeroPrice or LPREP
    // is set: 0.00 typed over 5.00 brings the message.
    if (!Price.isZero() || Line.CalcUnitPrice().isZero() || Line.ZeroPrice || Line.LPREP)
        return true;
    Ui.MessageOk(QStringLiteral("Attempt to sell non-zero priced item for $0.00"), QStringLiteral("Zero Price Error"));
    return false;
}

void TPosMain::SetLinePrice(int Row, Currency Value)
{
    TSell &sale = Sale();
    if (Row < 1 || Row > sale.LineCount())
        return;
    TISell &line = sale.GetItem(Row);
    if (!ZeroPriceAccepted(line, Value, Services().Ui))
        return;
    // Read before slot 0 is written, so the second comparison uses the price the line had on
    // entry.
    const Currency unit = line.CalcUnitPrice();
    if (Value != line.GetPrice(0))
        line.SetPrice(0, Value);
    // With slot 0 and unit price both 4.00, typing 3.50 makes both writes; typing 4.00 makes
    // neither.
    if (Value != unit)
        line.SetAllPrices(Value);
    line.Dirty = true;
    LineChanged(Row);
}

void TPosMain::EnterLinePrice(int Row)
{
    TSell &sale = Sale();
    if (Row < 1 || Row > sale.LineCount())
        return;
    TISell &line = sale.GetItem(Row);
    line.Flags = 0;
    const Currency typed = Services().Ui.KeyBoardMoney(line.CalcUnitPrice(), QStringLiteral("Enter Money"));
    SetLinePrice(Row, typed);
}

// Changes only the marks: nothing is repriced or redrawn, and a row outside the sale is ignored.
void TPosMain::ClearOfferMarks(int Row)
{
    TSell &sale = Sale();
    if (Row >= 1 && Row <= sale.LineCount())
        sale.GetItem(Row).Flags = 0;
}

} // namespace norvik
