// Item entry of the sale controller: codes typed, scanned or chosen become priced sale lines.
#include "KavMain.h"

#include "core/base/Exceptions.h"
#include "till/sale/values/EnquiryPrompt.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavSQL_PLU.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QDateTime>

namespace norvik {


// Any answer other than Sell counts as a refusal, and EnterCode then deletes the line again.
bool ShowPriceEnquiry(const QString &Text, TPriceEnquiry *Enquiry)
{
    if (!Enquiry)
        throw AssertionFailure(TPosMain::Module, "PriceEnquiry must be installed");
    return Enquiry->Ask(Text) == TPriceEnquiry::Sell;
}

namespace {

// Rows typed into the grid stop after TypedRowLimit in CodeCellEdited, while sellCode, which also
// serves queued rows, stops after SaleRowLimit. Both report the same status.
constexpr int TypedRowLimit = 500;
constexpr int SaleRowLimit = 1000;

// Trims trailing zeros, then a bare point: 2.5000 gives "2.5" and 3.0000 gives "3". The test for a
// point protects the zeros of a whole number such as 100.
QString plainNumber(Currency Value)
{
    QString text = QString::fromStdString(Value.toFixed(4, Rounding::HalfAwayFromZero));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// A typed quantity: 0 when it is not a number.
Currency readQuantity(const QString &Text)
{
    Currency value;
    if (!Currency::tryParse(Text.trimmed().toStdString(), value))
        return Currency();
    return value;
}

} // namespace

// An ItemCache set on the controller takes precedence over the data module's. With neither, it
// throws, so callers need no null test.
TSQL_PLU &TPosMain::itemCache() const
{
    TDMS *data = Data.ItemCache();
    TSQL_PLU *cache = ItemCache ? ItemCache : (data ? data->SQL_PLU() : nullptr);
    if (!cache)
        throw AssertionFailure(Module, "Item cache must be open");
    return *cache;
}

void TPosMain::openPopup(const QString &Menu)
{
    m_collaborators.OpenPopupMenu(Menu);
}

void TPosMain::withdrawLine()
{
    Sale().WithdrawLine();
}

void TPosMain::showOnRearDisplay(int I)
{
    TISell &line = Sale().GetItem(I);
    line.CalcLineTotal();
    View.OnRearDisplay(line.DESCR, FormatMoney(true, line.LINETOT));
}

// Sells one code and then whatever that sale queued. sellCode creates the line, and the questions
// for description, quantity and price follow here, once the line exists. True means the line
// stayed in the sale; false covers searches, refusals, popup-menu items and declined enquiries.
bool TPosMain::EnterCode(const QString &Code, const QString &Qty)
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    QString code = Code.trimmed();
    QString qty = Qty;
    if (code.isEmpty())
        return false;

    for (;;) {
        const int row = grid.CurrentRow();
        if (code.startsWith(QLatin1Char('?'))) {
            View.OnSearchPLU(code.mid(1));
            grid.SetCell(Columns().Code, row, QString());
            return false;
        }
        grid.SetCell(Columns().Code, row, code);
        // Taken before selling so that the popup-menu branch can remove a grid row added
        // meanwhile.
        const int rowsBefore = grid.RowCount();
        if (!sellCode(code, qty))
            return false;

        TSell &sale = Sale();
        const int index = sale.LineCount();
        TISell &line = sale.GetItem(index);
        // SellItem blanks a status of just "M", so this branch is for statuses where M stands
        // beside another character.
        if (line.PSTATUS.contains(QLatin1Char('M'))) {
            // A popup-menu item sells nothing itself: its line leaves the sale and the grid before
            // the popup sells into the same entry row.
            withdrawLine();
            line.Clear();
            if (grid.RowCount() > rowsBefore)
                grid.SetRowCount(rowsBefore);
            DrawLine(index);
            openPopup(code);
            grid.SetCell(Columns().Code, grid.CurrentRow(), QString());
            return false;
        }
        if (line.AskDesc) {
            AskDescription(index);
            line.AskDesc = false;
        }
        if (line.AskQty) {
            // An item with popup menus of its own has had AskQty cleared by SellItem. This test
            // covers an item sold while other popups or rows are still waiting, where the question
            // appears only if the setting allows it.
            const bool pending = !PopupQueue.isEmpty() || !QueuedRows.isEmpty();
            if (!pending || Ini().ReadBool(Setting::AllowSubmenuAskQty)) {
                AskQuantity(index);
                line.AskQty = false;
                // SellItem holds back the rear display while a price or quantity is still to be
                // asked, so it is shown after the answer.
                showOnRearDisplay(index);
            }
        }
        if (line.AskPrice) {
            AskPrice(index);
            showOnRearDisplay(index);
        }
        // An enquiry sells the item normally first, so the price shown has gone through the usual
        // pricing, and deletes the line if the answer isn't to sell. The mode is cleared before
        // asking and so lasts for one item.
        if (PriceEnquiryMode) {
            PriceEnquiryMode = false;
            Currency amount = line.GetPrice(0);
            // For a weighed item the amount is price times weight: 12.00 at 0.5 shows 6.00. Other
            // items show their unit price whatever the quantity.
            if (line.WeighItem && line.QTY > Currency())
                amount = Currency::mul(amount, line.QTY, Rounding::HalfAwayFromZero);
            const QString text = QStringLiteral("%1     $%2").arg(
                line.DESCR, QString::fromStdString(amount.toFixed(2, Rounding::HalfAwayFromZero)).leftJustified(7));
            if (!ShowPriceEnquiry(text, PriceEnquiry)) {
                DeleteItem(index, false);
                return false;
            }
        }
        line.AskPrice = false;

        // Popups come before queued rows: QueuedRows is left waiting when this returns. Taking
        // from the end opens Menu4 before Menu1, given the order SellItem builds.
        if (!PopupQueue.isEmpty()) {
            while (!PopupQueue.isEmpty())
                openPopup(PopupQueue.takeLast());
            return true;
        }
        if (QueuedRows.isEmpty())
            return true;
        // The row must move on before the next pass, because sellCode insists that the current row
        // is one past the last line.
        AdvanceRow();
        const QString queued = QueuedRows.takeFirst();
        // Entries have the form SellItem writes, code=quantity, so "ABC=2" sells ABC with a
        // quantity of 2.
        const int eq = queued.indexOf(QLatin1Char('='));
        code = queued.left(eq);
        qty = queued.mid(eq + 1);
        grid.SetCell(Columns().Qty, grid.CurrentRow(), qty);
    }
}

bool TPosMain::SellPLU(const QString &Code, const QString &Qty)
{
    return sellCode(Code, Qty);
}

// Finds the item and lets SellItem build the line, turning any status but msOK into a beep, a
// message and a cleared code cell. The grid must stand on the entry row: with 4 lines in the sale,
// that is row 5.
bool TPosMain::sellCode(const QString &Code, const QString &Qty)
{
    if (Busy)
        throw AssertionFailure(Module, "Busy");
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    TSell &sale = Sale();
    const int row = grid.CurrentRow();
    if (row != sale.LineCount() + 1)
        throw AssertionFailure(Module, "Item Count Mismatch");

    QString code = Code.trimmed().toUpper();
    // Distinguishes a price that was already pending from one read out of this barcode, since only
    // the latter is dropped below.
    const bool hadPending = PendingPriceOn;
    if (code.size() == 13)
        DecodePriceBarcode(code);
    const bool decoded = PendingPriceOn && !hadPending;

    TStatMsg status = TStatMsg::msNotFound;
    if (!code.isEmpty() && itemCache().Find(code)) {
        if (row > SaleRowLimit) {
            status = TStatMsg::ms500Limit;
        } else {
            // An empty, unreadable or zero quantity becomes 1 on the entry row.
            Currency qty = readQuantity(Qty);
            if (qty.isZero())
                qty = row > sale.LineCount() ? Currency::fromInt(1) : sale.GetMainItemQty(row);
            status = SellItem(qty);
        }
    }
    // A price read from this barcode belongs to this item only.
    if (decoded && PendingPriceOn) {
        PendingPriceOn = false;
        PendingPrice = Currency();
    }
    if (status == TStatMsg::msOK)
        return true;
    Services().Ui.BadBeep();
    SetStatusMsg(status);
    grid.SetCell(Columns().Code, grid.CurrentRow(), QString());
    return false;
}

// Splits a price barcode by 1-based positions from the settings. With the price at 8 for 5 and the
// PLU at 3 for 5, 2100042012503 yields digits 01250, a pending price of 12.50, and the code
// becomes 00042.
void TPosMain::DecodePriceBarcode(QString &Code)
{
    const QString prefix = Ini().ReadString(Setting::PEPrefix);
    const QString prefix2 = Ini().ReadString(Setting::PEPrefix2);
    // An empty prefix means unset. It has to be excluded because every string starts with the
    // empty string.
    if (!((!prefix.isEmpty() && Code.startsWith(prefix)) || (!prefix2.isEmpty() && Code.startsWith(prefix2))))
        return;
    const int priceStart = Ini().ReadInteger(Setting::PriceStart);
    const int priceLength = Ini().ReadInteger(Setting::PriceLength);
    const int pluStart = Ini().ReadInteger(Setting::PLUStart);
    const int pluLength = Ini().ReadInteger(Setting::PLULength);

    // Price characters past the end of the code: no price inside it, a plain code.
    if (priceStart >= 1 && priceLength >= 1 && priceStart - 1 + priceLength > Code.size())
        return;
    const QString digits = priceStart >= 1 && priceLength >= 1 ? Code.mid(priceStart - 1, priceLength) : QString();
    bool ok = !digits.isEmpty();
    for (QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // Start or length settings below 1 leave digits empty and end here as well. The throw comes
    // before PendingPrice is touched.
    if (!ok)
        throw ConversionError("'" + digits.toStdString() + "' is not a valid price");
    // The digits are cents, and Scale / 100 is the number of raw units in one cent.
    PendingPrice = Currency::fromRaw(digits.toLongLong() * (Currency::Scale / 100));
    PendingPriceOn = true;

    // Unset PLU positions give an empty code, which sellCode reports as not found.
    Code = pluStart >= 1 && pluLength >= 1 ? Code.mid(pluStart - 1, pluLength).trimmed() : QString();
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    grid.SetCell(Columns().Code, grid.CurrentRow(), Code);
}

// Builds a sale line from the item the cache is positioned on, so Find must have succeeded first.
// The line is added at once and filled in place; each later refusal has to withdraw it before
// returning its status. Questions to the operator are left to EnterCode through the line's Ask
// flags, apart from the weight.
TStatMsg TPosMain::SellItem(Currency Qty)
{
    if (Busy)
        throw AssertionFailure(Module, "Busy");
    if (HasViewPart(TSalesViewPart::ChangePanel))
        View.SetChangeVisible(false);

    const SaleServices &globals = Services();
    TSQL_PLU &item = itemCache();
    TSell &sale = Sale();
    // Copies for undoing the queue entries made below when the countdown refuses the item.
    const QStringList popupsBefore = PopupQueue;
    const QStringList rowsBefore = QueuedRows;

    const int index = sale.AddLine();
    TISell &line = sale.GetItem(index);
    line.Clear();
    line.SetSeat(CurrentSeat); // with the seat text the kitchen docket prints
    line.MENU = CurrentMenu;
    line.CODE = item.PLU_NUM().trimmed();
    line.STOCKCODE = item.GetExtraText(0);
    line.KPCAPTION = item.GetExtraText(1);
    line.LCOND = item.Condiment();
    line.LPREP = item.PrepItem();
    line.QTY = Qty;
    line.Flags = 0;

    line.DESCR = item.Caption();
    line.ZeroPrice = item.ZeroPrice();
    const QDateTime now = globals.Clock.Now();
    line.TIME = now.toString(QStringLiteral("HHmm"));
    line.DATE = now.toString(QStringLiteral("yyyyMMdd"));
    const Currency prices[6] = {item.Price1(), item.Price2(), item.Price3(),
                                item.Price4(), item.Price5(), item.Price6()};
    for (int slot = 1; slot <= 6; ++slot)
        line.SetPrice(slot, prices[slot - 1]);
    // The sign is changed before SaveBasePrices, so the saved base price carries it too.
    if (item.GetExtraBool(2))
        line.SetPrice(1, -line.GetPrice(1));
    const Currency breaks[5] = {item.PB1(), item.PB2(), item.PB3(), item.PB4(), item.PB5()};
    for (int n = 1; n <= 5; ++n)
        line.SetQtyBreak(n, breaks[n - 1]);
    // Saved before a pending barcode price overwrites every slot, so the base prices remain the
    // item's own.
    line.SaveBasePrices();

    line.PSTATUS.clear();
    // Lines inside a set are marked S and leave a pending price unused.
    if (SetInProgress) {
        line.PSTATUS = QStringLiteral("S");
    } else if (PendingPriceOn) {
        line.SetAllPrices(PendingPrice);
        PendingPriceOn = false;
        PendingPrice = Currency();
    }

    // Happy hour outranks a held level, which outranks level 1. A held level with scope 0 serves
    // one line, and isn't used up while happy hour is on.
    if (HappyHourOn) {
        line.LEVEL = HappyHourLevel;
    } else if (HeldLevelOn) {
        line.LEVEL = HeldLevel;
        if (HeldLevelScope == 0)
            HeldLevelOn = false;
    } else {
        line.LEVEL = 1;
    }
    // Slot 0 holds the unit price in effect, so it is worked out only after the level and the
    // price slots are settled.
    line.SetPrice(0, line.CalcUnitPrice());

    line.LDISC = true;
    line.SetDiscount(Currency());
    line.SetDiscRate(0);
    line.LDISC = item.AllowDiscount();
    // Items that don't allow discount keep the zero discount set above, whatever the sale's
    // discount is.
    if (line.LDISC) {
        line.SetDiscount(SaleDiscount);
        line.SetDiscRate(globals.State.GetSaleDiscount());
    }

    line.PRTPRICE = true;
    line.DEPT = item.DeptID();
    line.GROUP = item.GroupID();

    // A status of S opens a set: this line becomes SP and, with SetInProgress now on, the lines
    // sold after it get S.
    if (!SetInProgress) {
        line.PSTATUS = item.PStatus().left(2);
        if (line.PSTATUS == QLatin1String("S")) {
            SetInProgress = true;
            line.PSTATUS = QStringLiteral("SP");
        } else if (line.PSTATUS == QLatin1String("M")) {
            line.PSTATUS.clear();
        }
    }

    const QDateTime start = item.StartDate();
    const QDateTime end = item.EndDate();
    if (start.isValid() && end.isValid()) {
        line.STARTDATE = start;
        line.ENDDATE = end;
    } else {
        // A missing date becomes two days ago. Without an end date the period is therefore already
        // over, while a missing start with a valid end counts as begun.
        const QDateTime fallback = now.addDays(-2);
        line.STARTDATE = start.isValid() ? start : fallback;
        line.ENDDATE = end.isValid() ? end : fallback;
    }
    line.SPECIAL1 = item.SpecialPrice();
    line.LVALD = item.Validation();
    line.NOTELEN = int(item.Notes().size());
    line.TAX = item.Tax();
    line.TaxRate = Store().GetTaxRate(line.TAX);
    line.LCALC = item.CalcQty();
    line.AskPrice = item.AskPrice();
    line.AskDesc = item.AskDesc();
    line.AskQty = item.AskQty();
    line.WeighItem = item.WeighItem();
    line.LDESC = item.PrintDesc();
    line.LRED = item.RedPrint();
    line.Suspended = false;
    line.CLERK = m_clerk.ShortNumber;
    line.KP1 = item.KP1();
    line.KP2 = item.KP2();
    line.KP3 = item.KP3();
    line.KP4 = item.KP4();
    line.KP5 = item.KP5();
    line.KPQTY = Currency();
    line.KPORDER = item.Priority();

    globals.Ui.GoodBeep();
    bool queuedMenus = false;
    // Prepending from Menu4 down to Menu1 leaves the queue as Menu1 to Menu4, ahead of popups
    // already waiting. Blank menu names are skipped.
    for (const QString &menu : {item.Menu4(), item.Menu3(), item.Menu2(), item.Menu1()}) {
        if (!menu.trimmed().isEmpty()) {
            PopupQueue.prepend(menu.trimmed());
            queuedMenus = true;
        }
    }
    line.MIX = item.MixMatch();

    if (line.WeighItem) {
        // The tare comes off the scale's reading: 1.250 less 0.050 sells 1.200. If nothing
        // positive remains, the operator keys the weight, and a second failure drops the line.
        line.SetQty(View.OnGetWeight() - globals.State.GetTareWeight());
        if (line.QTY <= Currency()) {
            line.SetQty(globals.Ui.KeyBoardFloat(Currency(), false, QStringLiteral("Enter weight")));
            if (line.QTY <= Currency()) {
                withdrawLine();
                globals.State.SetTareWeight(Currency());
                globals.Ui.MessageESC(QStringLiteral("Scale Error"), QStringLiteral("Scale Error"));
                return TStatMsg::msWeigh;
            }
        }
    }
    // The tare applies to one item, so it is reset whether or not this item was weighed; the
    // failure path above resets it too.
    globals.State.SetTareWeight(Currency());

    // An item with popups is sold one unit at a time so that its menus open per unit. A quantity
    // of 3 leaves 1 here and queues "CODE=2"; -3 leaves -1 and queues "CODE=-2".
    if (queuedMenus) {
        line.AskQty = false;
        const Currency one = Currency::fromInt(1);
        if (line.QTY > one) {
            const Currency rest = line.QTY - one;
            line.SetQty(one);
            if (item.PStatus() != QLatin1String("S"))
                QueuedRows.append(line.CODE + QLatin1Char('=') + plainNumber(rest));
        } else if (line.QTY < -one) {
            const Currency rest = line.QTY + one;
            line.SetQty(-one);
            QueuedRows.append(line.CODE + QLatin1Char('=') + plainNumber(rest));
        }
    }

    // Runs before any price is asked, so an item that asks its price but works out at zero needs
    // ZeroPrice or LPREP as well.
    if (line.CalcUnitPrice().isZero() && !line.ZeroPrice && !line.LPREP) {
        withdrawLine();
        globals.Ui.MessageESC(QStringLiteral("Attempt to sell non-zero priced item for $0.00"),
                              QStringLiteral("Zero Price Error"));
        return TStatMsg::msNotZeroPrice;
    }

    // The last check that can refuse the item, so no later step withdraws a line whose quantity
    // has already been counted down.
    if (item.CountDown()) {
        if (globals.Server.ServerConnected()) {
            // The quantity is rounded to two decimals before asking, and the grant is compared
            // with that rounded figure. Anything other than the full amount refuses the item.
            const QString asked = QString::fromStdString(line.QTY.toFixed(2, Rounding::HalfAwayFromZero));
            const Currency askedQty = Currency::parse(asked.toStdString());
            const qint64 granted = m_collaborators.ReduceCountDown(line.CODE, askedQty);
            if (granted != askedQty.raw()) {
                withdrawLine();
                PopupQueue = popupsBefore;
                QueuedRows = rowsBefore;
                return TStatMsg::msCountDown;
            }
            View.OnCountDown();
        } else {
            globals.Ui.MessageOk(QStringLiteral("Countdown Items do NOT work in local mode operation. Please check "
                                                "that the item is available!"),
                                 QStringLiteral("Local Mode Operation"));
        }
    }

    // Weighed lines under one unit too: the offers price the sale here as they will at Total.
    if (!line.MIX.trimmed().isEmpty())
        LineChanged(index);
    if (line.NOTELEN > 0 && Ini().ReadBool(Setting::ShowNotes))
        View.OnShowItemInfo(item.PLU_NUM());
    // With a question still open the total isn't final, so EnterCode updates the display after the
    // answer.
    if (!line.AskPrice && !line.AskQty)
        showOnRearDisplay(index);
    DrawLine(index);
    return TStatMsg::msOK;
}

void TPosMain::AskDescription(int I)
{
    TISell &line = Sale().GetItem(I);
    line.DESCR = Services().Ui.KeyBoardText(line.DESCR, 40, QStringLiteral("Enter Description"));
    ViewPart(TSalesViewPart::SellGrid, "SellGrid").SetCell(Columns().Descr, I, line.DESCR);
}

void TPosMain::AskQuantity(int I)
{
    TISell &line = Sale().GetItem(I);
    line.Flags &= uint16_t(~(2u | 4u));
    const Currency before = line.QTY;
    const Currency qty = Services().Ui.KeyBoardFloat(before, true, QStringLiteral("Enter Quantity"));
    line.SetQty(qty);
    // A changed quantity switches LCALC off; confirming the same number leaves the item's setting
    // alone.
    if (qty != before)
        line.LCALC = false;
    ViewPart(TSalesViewPart::SellGrid, "SellGrid").SetCell(Columns().Qty, I, plainNumber(qty));
    LineChanged(I);
    // The row is redrawn in full only when the sign flips, for example from 2 to -1; otherwise
    // updating the cell is enough.
    if ((qty < Currency()) != (before < Currency()))
        DrawLine(I);
}

void TPosMain::AskPrice(int I)
{
    TISell &line = Sale().GetItem(I);
    line.Flags &= uint16_t(~(2u | 4u));
    int level = 1;
    if (Sale().Pricing.ShopperLevel) {
        if (const auto shopper = Sale().Pricing.ShopperLevel())
            level = std::max(1, *shopper);
    }
    // Steps down past levels without a price. For shopper level 3 with prices 10.00, 9.00 and
    // 0.00, the question starts at 9.00; level 1 is accepted even at zero.
    while (level > 1 && line.GetLevelPrice(level).isZero())
        --level;
    const Currency start = line.GetLevelPrice(level);
    const Currency answer = Services().Ui.KeyBoardMoney(start, QStringLiteral("Enter Money"));
    const Currency before = line.GetPrice(0);
    // Two comparisons, because the price in effect can differ from the one offered. With 8.00 in
    // effect and 10.00 offered, accepting 10.00 changes slot 0 alone; typing 7.00 also overwrites
    // all the prices.
    if (answer != before) {
        line.SetPrice(0, answer);
        ViewPart(TSalesViewPart::SellGrid, "SellGrid").SetCell(Columns().Price, I, FormatMoney(false, answer));
    }
    if (answer != start) {
        line.SetAllPrices(answer);
        LineChanged(I);
        if ((answer < Currency()) != (before < Currency()))
            DrawLine(I);
    }
}

// Handles an edit of the code column. On the entry row the code is sold, while on an existing line
// the edit can only delete that line or be put back.
void TPosMain::CodeCellEdited(int Row, const QString &Code, const QString &Qty)
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    if (Row > TypedRowLimit) {
        SetStatusMsg(TStatMsg::ms500Limit);
        ClearLastRow();
        return;
    }
    TSell &sale = Sale();
    const QString cell = Code.trimmed();
    if (Row <= sale.LineCount()) {
        // An existing line: blanked goes through line deletion, another code is refused.
        const QString own = sale.GetItem(Row).CODE.trimmed();
        if (cell == own)
            return;
        if (cell.isEmpty()) {
            DeleteItem(Row, false);
            return;
        }
        grid.SetCell(Columns().Code, Row, own);
        return;
    }
    if (!cell.isEmpty()) {
        // SellItem copies CurrentMenu into the line, so it is cleared to keep a typed code from
        // being recorded under a menu.
        CurrentMenu.clear();
        EnterCode(cell, Qty);
    }
    // The cell is blank if nothing was typed or EnterCode cleared it, and the unused entry row is
    // then tidied away.
    if (grid.Cell(Columns().Code, grid.CurrentRow()).trimmed().isEmpty())
        ClearLastRow();
}

// Moves the grid to a fresh entry row. A touch screen appends a row and goes to the last one;
// otherwise the next row is used and the grid grows only if needed: at row 5 of 6, the count
// becomes 7 and row 6 is current.
void TPosMain::AdvanceRow()
{
    TSalesView &grid = ViewPart(TSalesViewPart::SellGrid, "SellGrid");
    const int last = grid.RowCount() - 1;
    if (grid.CurrentRow() >= last)
        DrawLine(grid.CurrentRow());
    if (Store().GetTouchScreen()) {
        AppendBlankRow();
        grid.SetCurrentRow(grid.RowCount() - 1);
    } else {
        if (grid.CurrentRow() + 1 >= grid.RowCount())
            grid.SetRowCount(grid.CurrentRow() + 2);
        grid.SetCurrentRow(grid.CurrentRow() + 1);
        grid.SetCurrentCol(Columns().Code);
    }
    CalcTotals();
}

} // namespace norvik
