// Keys, grid editing, function keys and the permission gate of the sales form.
#include "Main.h"

#include "BigPopupMenu.h"
#include "ClerkGate.h"
#include "KavClerk.h"
#include "KavData.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "KavPrint.h"
#include "KavSellItem.h"
#include "KavShopper.h"
#include "KavStore.h"
#include "KeyBoard.h"
#include "KeyboardPrompter.h"
#include "PosMoney.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvik {

namespace {

bool isEnter(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

} // namespace

// Returns true for a key that is dealt with here. Function keys work wherever the focus is, the
// others only while the grid has it.
bool TfMain::HandleKey(QKeyEvent &Key)
{
    const int key = Key.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        ID_Sell->FinishEdit();
        // F1 gives 1 and F12 gives 12. FunctionKeyPress() also takes 13 and 14, which this method
        // does not send.
        FunctionKeyPress(key - Qt::Key_F1 + 1);
        return true;
    }
    if (!ID_Sell->HasFocusWithin())
        return false;
    TPosMain &pm = *m_posMain;
    const int row = m_row;
    const int col = m_col;
    if (isEnter(Key)) {
        // EnterAction() reads the code from the cell, so the edit has to be ended first.
        ID_Sell->FinishEdit();
        EnterAction();
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
        EndCodeEdit();
        // Left walks from discount to price to quantity to code, passing over the description. The
        // column is the one from before the edit was ended, while the row is read again from
        // m_row.
        if (col == pm.ColCode || col == pm.ColDescr || col == pm.ColQty)
            MoveTo(pm.ColCode, m_row);
        else if (col == pm.ColPrice)
            MoveTo(pm.ColQty, m_row);
        else if (col == pm.ColDisc)
            MoveTo(pm.ColPrice, m_row);
        return true;
    case Qt::Key_Right:
        EndCodeEdit();
        // Right goes on only in a line that has a code, so this key does not lead away from a
        // blank entry line.
        if (!Cell(pm.ColCode, m_row).trimmed().isEmpty()) {
            if (col == pm.ColCode || col == pm.ColDescr)
                MoveTo(pm.ColQty, m_row);
            else if (col == pm.ColQty)
                MoveTo(pm.ColPrice, m_row);
            else if (col == pm.ColPrice)
                MoveTo(pm.ColDisc, m_row);
        }
        return true;
    case Qt::Key_Up:
        EndCodeEdit();
        // The row is tested first, so no right is asked for when there is no line above. Row 0
        // holds the titles.
        if (m_row > 1 && CheckClerkRight(ClerkCurrent() && PosClerk->AllowModifySale()))
            MoveTo(m_col, m_row - 1);
        return true;
    case Qt::Key_Down:
        MoveDown();
        return true;
    default:
        break;
    }
    // The keys below belong to the code column; in the other columns they are left to the caller.
    if (col != pm.ColCode)
        return false;
    // With the entry row at 4, rows 1 to 3 are sale lines.
    const bool saleLine = row >= 1 && row < EntryRow();
    if (key == Qt::Key_Delete) {
        if (!saleLine)
            return false;
        pm.DeleteItem(row, false);
        return true;
    }
    if (key == Qt::Key_Asterisk || Key.text() == QLatin1String("*")) {
        MoveQuantity();
        return true;
    }
    // Only the entry row's code is typed into.
    return saleLine;
}

// The edit is ended before the controller is told, since CodeCellEdited() is given the row and not
// the text.
void TfMain::EndCodeEdit()
{
    ID_Sell->FinishEdit();
    m_posMain->CodeCellEdited(m_row);
}

void TfMain::MoveDown()
{
    if (m_row >= EntryRow())
        return;
    EndCodeEdit();
    // Tested again in case ending the edit has changed the current row or the entry row.
    if (m_row >= EntryRow())
        return;
    const int row = m_row + 1;
    // The entry row is entered at its code, while a move between sale lines keeps the column. With
    // the entry row at 3, going down from the price in row 2 lands on the code in row 3.
    MoveTo(row == EntryRow() ? m_posMain->ColCode : m_col, row);
}

// Takes what was typed as a code for the quantity: "3*" puts 3 in the quantity cell and empties
// the code cell, ready for the item's own code.
void TfMain::MoveQuantity()
{
    TPosMain &pm = *m_posMain;
    QString code;
    if (ID_Sell->Editing()) {
        // While a cell is being edited, the text is taken from the editor itself, before
        // FinishEdit() ends it.
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            code = edit->text();
        ID_Sell->FinishEdit();
    } else {
        code = Cell(pm.ColCode, m_row);
    }
    code.remove(u'*');
    SetCell(pm.ColQty, m_row, code.trimmed());
    SetCell(pm.ColCode, m_row, QString());
    SetCurrentCol(pm.ColCode);
}

// Enter goes down from a sale line and sells the code in the entry row. On a blank entry row it
// totals the sale from the code column; from another column it first returns to the code, so a
// second Enter is needed for the total.
void TfMain::EnterAction()
{
    TPosMain &pm = *m_posMain;
    if (m_row < EntryRow()) {
        MoveDown();
        return;
    }
    const QString code = Cell(pm.ColCode, m_row).trimmed();
    if (code.isEmpty()) {
        if (m_col == pm.ColCode)
            ID_TotalClick();
        else
            SetCurrentCol(pm.ColCode);
        return;
    }
    pm.SellCode(code);
}

// Takes no lock of its own: ID_TotalClick() and FunctionKeyPress() each hold one when they call
// it.
void TfMain::TotalAction()
{
    if (PosStore && PosStore->GetNoCashDrawer())
        return;
    if (PaySeams.Total)
        PaySeams.Total(true);
}

void TfMain::ID_TotalClick()
{
    // A click that comes while the controller is busy or an earlier click is still being served is
    // dropped, not kept for later.
    if (m_posMain->Busy || m_guard.Locked("TfMain.ID_TotalClick"))
        return;
    TLockSectionGuard hold(m_guard, "TfMain.ID_TotalClick");
    TotalAction();
}

void TfMain::SpeedButtonClick(int Tag)
{
    if (PosGlobals)
        PosGlobals->GoodBeep();
    FunctionKeyPress(Tag);
}

void TfMain::FunctionKeyPress(int Key)
{
    if (PosGlobals)
        PosGlobals->TraceStart(QStringLiteral("***** FunctionKeyPress *****"));
    // A local object closes the trace on each way out, the early return below included.
    struct Stop {
        ~Stop()
        {
            if (PosGlobals)
                PosGlobals->TraceStop(QStringLiteral("***** FunctionKeyPress *****"));
        }
    } stop;
    if (m_posMain->Busy || m_guard.Locked("TfMain.FunctionKeyPress"))
        return;
    TLockSectionGuard hold(m_guard, "TfMain.FunctionKeyPress");
    BigMenu->hide();
    TPosMain &pm = *m_posMain;
    switch (Key) {
    case 1:
        ShowManagerMenu();
        break;
    case 2:
        if (PaySeams.CancelSale)
            PaySeams.CancelSale();
        break;
    case 3:
        ChangeClerk();
        break;
    case 4:
        ReprintKey();
        break;
    case 5:
        SeatKey();
        break;
    case 6:
        // The discounts menu comes with its popup; the gate still runs.
        CheckClerkRight(ClerkCurrent() && PosClerk->AllowDiscounts());
        break;
    case 7:
        VIPKey();
        break;
    case 8:
        RefundClick();
        break;
    case 9:
        // Item information comes with its form.
        FocusGrid();
        break;
    case 10:
        FrequentShopperKey();
        break;
    case 11:
        pm.SuspendResumeButton();
        break;
    case 12:
        TotalAction();
        break;
    case 13:
    case 14:
        // The menu list and the price levels come with their popups.
        break;
    default:
        if (PosGlobals)
            PosGlobals->MessageOk(QStringLiteral("Function Key F") + QString::number(Key) +
                                      QStringLiteral(" Pressed!"),
                                  QStringLiteral("Hello"));
        break;
    }
}

void TfMain::ReprintKey()
{
    // Without the globals, or with a printer of another type, this is null and only the focus is
    // set.
    if (auto *printer = dynamic_cast<TPosPrinter *>(PosGlobals ? PosGlobals->GetPosPrinter() : nullptr))
        printer->ReprintLastReceipt();
    FocusGrid();
}

void TfMain::SeatKey()
{
    // With table service the key asks for the seat and keeps three characters at most, so "1234"
    // becomes "123". Without it the same key opens the item extras.
    if (TableService()) {
        if (m_posMain->OnGetSeat)
            m_posMain->CurrentSeat = m_posMain->OnGetSeat().left(3);
        return;
    }
    if (MenuSeams.ItemExtras)
        MenuSeams.ItemExtras();
}

void TfMain::VIPKey()
{
    // The key switches VIP on but not off, so a second press only returns the focus. The offers
    // are applied before the totals, so that the sums include what they change.
    if (PosGlobals && !PosGlobals->VIPSale) {
        PosGlobals->VIPSale = true;
        if (m_posMain->Seams.ApplyOffers)
            m_posMain->Seams.ApplyOffers();
        m_posMain->CalcTotals();
    }
    FocusGrid();
}

void TfMain::FrequentShopperKey()
{
    m_posMain->FrequentShopper();
    SetStatMsg(m_lastStatus);
    if (PosShopper && !PosShopper->TrimmedAccount.isEmpty())
        m_posMain->SetTableCustomer(PosShopper->Name);
    FocusGrid();
}

void TfMain::SetRefundOff()
{
    RefundLabel->hide();
    tlTotal->show();
    if (PosGlobals)
        PosGlobals->RefundMode = false;
}

void TfMain::RefundClick()
{
    // Tested before the switch in either direction, so a part paid sale can neither enter nor
    // leave refund mode here.
    if (PosMoney && !PosMoney->PartPaidAmount().isZero()) {
        if (PosGlobals)
            PosGlobals->MessageOk(QStringLiteral("A Part Paid sale may NOT be changed."),
                                  QStringLiteral("Sorry"));
        return;
    }
    // Whether the label is on screen decides the direction. Only switching refunds on asks for a
    // right; switching them off is open to every clerk.
    if (RefundLabel->isVisible()) {
        SetRefundOff();
    } else {
        if (!CheckClerkRight(ClerkCurrent() && PosClerk->AllowRefundMode()))
            return;
        ChangePanel->hide();
        tlTotal->hide();
        RefundLabel->show();
        if (PosGlobals)
            PosGlobals->RefundMode = true;
    }
    ID_Sell->viewport()->update();
    FocusGrid();
}

void TfMain::CM_KeyboardClick()
{
    TPosMain &pm = *m_posMain;
    SetCurrentRow(EntryRow());
    SetCurrentCol(pm.ColCode);
    if (!fKeyBoard) {
        FocusGrid();
        return;
    }
    const QString text = fKeyBoard->GetTextWithMult(QString(), 16, true, QStringLiteral("Enter String"));
    // A multiplier goes to the quantity with four decimals, so 3 is written as 3.0000, and the
    // code cell is left as it was.
    if (fKeyBoard->MultFlag)
        SetCell(pm.ColQty, m_row, QString::fromStdString(fKeyBoard->MultNumber.toFixed(4)));
    else if (!fKeyBoard->cancelled())
        SetCell(pm.ColCode, m_row, text);
    FocusGrid();
    // The code is read back from the cell and not from the answer, so a code that already stood
    // there is sold along with a multiplier just entered.
    const QString code = Cell(pm.ColCode, m_row).trimmed();
    if (!code.isEmpty())
        pm.SellCode(code);
}

// ---- the permission gate and the clerk

bool TfMain::CheckClerkRight(bool HasRight)
{
    return m_gate->CheckClerkRight(HasRight);
}

bool TfMain::AskManagerID()
{
    return m_gate->AskManagerID();
}

void TfMain::AskClerk()
{
    if (m_gate->AskClerk())
        FormResize();
    FocusGrid();
}

void TfMain::ChangeClerk()
{
    // Kept to tell whether the clerk has changed, and to restore the former one if the new clerk's
    // table cannot be taken.
    const QString before = PosClerk ? PosClerk->Number : QString();
    AskClerk();
    const QString now = PosClerk ? PosClerk->Number : QString();
    if (now == before || Industry() != 2) {
        m_posMain->FocusSellGrid(true);
        return;
    }
    // Clerk Interrupt: each clerk's sale is parked under the clerk's number.
    const QString table = PosClerk->ShortNumber;
    // The order counts: the running sale is parked before the table name changes, and only then is
    // the new clerk's sale resumed. With any status but a space, or without the data module, the
    // former clerk is set again and the gate's confirmation is cleared.
    if (DM && DM->GetTableStatus(table) == u' ') {
        m_posMain->SuspendTable();
        PosGlobals->SetTableName(table);
        m_posMain->ResumeTable(true, false);
    } else {
        PosClerk->SetClerk(before);
        m_gate->ClearConfirmed();
        FormResize();
    }
}

// ---- cell editing and selection

bool TfMain::CellEditable(int Col, int Row) const
{
    const TPosMain &pm = *m_posMain;
    if (Row < 1 || Col == pm.ColTotal || Col == pm.ColLine || Col == pm.ColSeat)
        return false;
    // The entry row takes a code or a quantity; its other cells cannot be edited.
    if (Row >= EntryRow())
        return Col == pm.ColCode || Col == pm.ColQty;
    // Sale lines: their description, quantity, price or discount, by keyboard only.
    return Col != pm.ColCode && !(PosStore && PosStore->GetTouchScreen());
}

bool TfMain::SelectAllowed(int Col, int Row)
{
    const TPosMain &pm = *m_posMain;
    const bool touch = PosStore && PosStore->GetTouchScreen();
    bool allowed = Col != pm.ColTotal;
    // On a touch screen only the total column is refused. Otherwise the clerk's rights count too,
    // and a discount on a sale line needs both, the one for discounts and the one for changing a
    // sale.
    if (!touch && allowed) {
        if (Col == pm.ColDisc && !(ClerkCurrent() && PosClerk->AllowDiscounts()))
            allowed = false;
        if (Col != pm.ColCode && Row != EntryRow() && !(ClerkCurrent() && PosClerk->AllowModifySale()))
            allowed = false;
    }
    if (!allowed) {
        SetStatMsg(TStatMsg::msNotPermit);
        if (PosGlobals)
            PosGlobals->BadBeep();
        FocusGrid();
    }
    return allowed;
}

void TfMain::MoveTo(int Col, int Row)
{
    // A move to the cell already current ends here, so it checks no right and gives no beep.
    if (Col == m_col && Row == m_row)
        return;
    if (!SelectAllowed(Col, Row))
        return;
    SetCurrentRow(Row);
    SetCurrentCol(Col);
}

// Tells the grid whether it may select the cell. False can also mean that the touch was dealt with
// here and the cursor already put where it belongs.
bool TfMain::SelectCell(int Col, int Row)
{
    TPosMain &pm = *m_posMain;
    if (Row < 1 || !SelectAllowed(Col, Row))
        return false;
    const bool touch = PosStore && PosStore->GetTouchScreen();
    GridTag = Row;
    if (touch) {
        // The number pad is offered only on an entry row without a code.
        const bool entryBlank = Row == EntryRow() && Cell(pm.ColCode, Row).trimmed().isEmpty();
        if (!entryBlank) {
            // Touching a sale line opens the line editor, which comes with its form; the touched
            // line is the current one, so the keys act on the line shown.
            SetCurrentRow(Row);
            return Col == pm.ColCode && Row == EntryRow();
        }
        // A touch on the quantity followed by 2 writes "2.0000". The cursor then goes to the code,
        // and false keeps the grid from selecting the quantity cell.
        if (Col == pm.ColQty) {
            const Currency qty =
                keyboardPrompter().number(Currency(), true, QStringLiteral("Enter Quantity"));
            SetCell(pm.ColQty, Row, QString::fromStdString(qty.toFixed(4)));
        }
        if (Col != pm.ColCode) {
            SetCurrentRow(Row);
            SetCurrentCol(pm.ColCode);
            FocusGrid();
            return false;
        }
    }
    ID_Sell->viewport()->update();
    return true;
}

void TfMain::CellEdited(int Col, int Row, const QString &Text)
{
    TPosMain &pm = *m_posMain;
    // Grid row n is line n of the sale, counted from 1. A row past the last line has no item to
    // change.
    if (!PosSell || Row < 1 || Row > PosSell->LineCount)
        return;
    TISell &line = PosSell->GetItem(Row);
    Currency value;
    const bool number = Currency::tryParse(Text.trimmed().toStdString(), value);
    // The description comes before the number test, so a text such as "Blue mug" is accepted here
    // and refused in the number columns.
    if (Col == pm.ColDescr) {
        line.SetDescr(Text.left(40));
    } else if (!number) {
        SetStatMsg(TStatMsg::msNotPermit);
        return;
    } else if (Col == pm.ColQty) {
        line.SetQty(value);
    } else if (Col == pm.ColPrice) {
        // A typed price or discount resets the line's flags, while a new quantity leaves them
        // alone.
        line.Flags = 0;
        line.SetPrice(0, value);
        line.SetAllPrices(value);
    } else if (Col == pm.ColDisc) {
        line.Flags = 0;
        line.SetDiscount(value);
    }
    line.Dirty = true;
    // Comes after the line has its new value, which the totals have to include.
    pm.CalcTotals();
}

} // namespace norvik
