// Keys, grid editing, function keys and the permission gate of the sales form.
#include "Main.h"

#include "core/base/Exceptions.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/prompts/ClerkGate.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

namespace norvik {

namespace {

bool isEnter(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

const QString NoFrequentShoppers = QStringLiteral("This till has no frequent shoppers.");

} // namespace

// Returns true when the key is used up here and false when the grid or its editor should still get
// it. F1 to F12 act wherever the focus is, while every other key needs the focus within the sales
// grid.
bool TfMain::HandleKey(QKeyEvent &Key)
{
    const int key = Key.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        ID_Sell->FinishEdit();
        // F1 gives 1 and F12 gives 12, the numbers FunctionKeyPress switches on; its cases 13 and
        // 14 cannot come from this line.
        FunctionKeyPress(key - Qt::Key_F1 + 1);
        return true;
    }
    if (!ID_Sell->HasFocusWithin())
        return false;
    TPosMain &pm = *m_posMain;
    // The column is noted before any edit is finished, so the arrows start from where the key was
    // pressed. The arrow cases read m_row again after EndCodeEdit, because handing over the code
    // can change the sale.
    const int row = m_row;
    const int col = m_col;
    if (isEnter(Key)) {
        ID_Sell->FinishEdit();
        EnterAction();
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
        EndCodeEdit();
        // Left walks Disc, Price, Qty, Code and skips the description. In the Code column the
        // target is the current cell, so MoveTo returns at once without a beep.
        if (col == GridLayout.Code || col == GridLayout.Descr || col == GridLayout.Qty)
            MoveTo(GridLayout.Code, m_row);
        else if (col == GridLayout.Price)
            MoveTo(GridLayout.Qty, m_row);
        else if (col == GridLayout.Disc)
            MoveTo(GridLayout.Price, m_row);
        return true;
    case Qt::Key_Right:
        EndCodeEdit();
        // A line without a code has no quantity, price or discount to visit, so Right stays put
        // there. It also stays put in Disc, which has no case below.
        if (!Cell(GridLayout.Code, m_row).trimmed().isEmpty()) {
            if (col == GridLayout.Code || col == GridLayout.Descr)
                MoveTo(GridLayout.Qty, m_row);
            else if (col == GridLayout.Qty)
                MoveTo(GridLayout.Price, m_row);
            else if (col == GridLayout.Price)
                MoveTo(GridLayout.Disc, m_row);
        }
        return true;
    case Qt::Key_Up:
        EndCodeEdit();
        // ModifySale is asked only when there is a line above to go to, so pressing Up on row 1
        // has no effect beyond ending the edit.
        if (m_row > 1 && pm.ModifySale())
            MoveTo(m_col, m_row - 1);
        return true;
    case Qt::Key_Down:
        MoveDown();
        return true;
    default:
        break;
    }
    // Delete, the asterisk and the typing block below belong to the Code column; in other columns
    // the key goes on to the grid.
    if (col != GridLayout.Code)
        return false;
    // Sale lines are the rows above the entry row: with EntryRow() at 4 these are rows 1 to 3.
    const bool saleLine = row >= 1 && row < EntryRow();
    if (key == Qt::Key_Delete) {
        if (!saleLine)
            return false;
        DeleteLine(row);
        return true;
    }
    if (key == Qt::Key_Asterisk || Key.text() == QLatin1String("*")) {
        MoveQuantity();
        return true;
    }
    // Only the entry row's code is typed into.
    return saleLine;
}

// The editor is closed first because the controller is given the text read back from the cells.
// The arrow keys call this before they move, so a typed code is dealt with while its row is still
// current.
void TfMain::EndCodeEdit()
{
    ID_Sell->FinishEdit();
    m_posMain->CodeCellEdited(m_row, Cell(GridLayout.Code, m_row), Cell(GridLayout.Qty, m_row));
}

void TfMain::MoveDown()
{
    if (m_row >= EntryRow())
        return;
    EndCodeEdit();
    // Checked again because CodeCellEdited may have changed the current row or the number of
    // lines. With the entry row at 4, Down from row 2 keeps the column on row 3, and Down from row
    // 3 lands in the Code column of row 4.
    if (m_row >= EntryRow())
        return;
    const int row = m_row + 1;
    MoveTo(row == EntryRow() ? GridLayout.Code : m_col, row);
}

// Turns what was typed as a code into the quantity of the same row. Typing 3 and then an asterisk
// puts "3" in Qty, blanks Code and leaves the cursor there for the item. The text is taken from
// the open editor before FinishEdit closes it.
void TfMain::MoveQuantity()
{
    QString code;
    if (ID_Sell->Editing()) {
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            code = edit->text();
        ID_Sell->FinishEdit();
    } else {
        code = Cell(GridLayout.Code, m_row);
    }
    code.remove(u'*');
    SetCell(GridLayout.Qty, m_row, code.trimmed());
    SetCell(GridLayout.Code, m_row, QString());
    SetCurrentCol(GridLayout.Code);
}

// Above the entry row, Enter only moves down. On the entry row a code is sold with the row's
// quantity; a blank code opens the total from the Code column, and from another column it first
// returns to Code.
void TfMain::EnterAction()
{
    if (m_row < EntryRow()) {
        MoveDown();
        return;
    }
    const QString code = Cell(GridLayout.Code, m_row).trimmed();
    if (code.isEmpty()) {
        if (m_col == GridLayout.Code)
            ID_TotalClick();
        else
            SetCurrentCol(GridLayout.Code);
        return;
    }
    m_menuActions->SellCode(code, Cell(GridLayout.Qty, m_row));
}

// Passes true to the payment hook where PayTableClick passes false. F12 calls this directly
// because FunctionKeyPress already holds a lock of its own; Enter and the total box come through
// ID_TotalClick, which takes one.
void TfMain::TotalAction()
{
    if (m_parts.Store.GetNoCashDrawer())
        return;
    if (PaySeams.Total)
        PaySeams.Total(true);
}

void TfMain::ID_TotalClick()
{
    // A click that arrives while the sale is busy or an earlier click is still being handled is
    // dropped, not queued.
    if (m_posMain->Busy || m_guard.Locked("TfMain.ID_TotalClick"))
        return;
    TLockSectionGuard hold(m_guard, "TfMain.ID_TotalClick");
    TotalAction();
}

void TfMain::PayTableClick()
{
    if (m_posMain->Busy || m_parts.Store.GetNoCashDrawer())
        return;
    if (PaySeams.Total)
        PaySeams.Total(false);
}

void TfMain::SpeedButtonClick(int Tag)
{
    m_parts.Ui.GoodBeep();
    FunctionKeyPress(Tag);
}

void TfMain::FunctionKeyPress(int Key)
{
    m_parts.Trace.TraceStart(QStringLiteral("***** FunctionKeyPress *****"));
    // The destructor writes the closing trace on each way out, including the early return below
    // and an exception. It is declared before the lock, so the lock is released first.
    struct Stop {
        TillTrace &trace;
        ~Stop() { trace.TraceStop(QStringLiteral("***** FunctionKeyPress *****")); }
    } stop{m_parts.Trace};
    if (m_posMain->Busy || m_guard.Locked("TfMain.FunctionKeyPress"))
        return;
    TLockSectionGuard hold(m_guard, "TfMain.FunctionKeyPress");
    // Hidden before the switch, since a case may open its own menu in BigMenu, as ShowManagerMenu
    // does; hiding it afterwards would close that menu again.
    BigMenu->hide();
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
        ShowDiscountMenu();
        break;
    case 7:
        VIPKey();
        break;
    case 8:
        RefundClick();
        break;
    case 9:
        ItemInfoKey();
        break;
    case 10:
        FrequentShopperKey();
        break;
    case 11:
        m_tableActions->SuspendResumeButton();
        break;
    case 12:
        TotalAction();
        break;
    case 13:
        ShowMenuList();
        break;
    case 14:
        ShowPriceLevelMenu();
        break;
    default:
        m_parts.Ui.MessageOk(QStringLiteral("Function Key F") + QString::number(Key) + QStringLiteral(" Pressed!"),
                             QStringLiteral("Hello"));
        break;
    }
}

void TfMain::ReprintKey()
{
    if (TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr)
        printer->ReprintLastReceipt();
    FocusGrid();
}

void TfMain::SeatKey()
{
    if (TableService()) {
        // Keeps at most three characters of the answer, so "1234" becomes seat "123".
        m_posMain->CurrentSeat = OnGetSeat().left(3);
        return;
    }
    if (MenuSeams.ItemExtras)
        MenuSeams.ItemExtras();
}

void TfMain::VIPKey()
{
    // The key only switches VIP on; pressing it again leaves the sale as it is. The mark is set
    // before the offers are applied, and the totals come last so that they include what the offers
    // changed.
    if (!m_parts.State.IsVIPSale()) {
        m_parts.State.MarkVIP(true);
        m_posMain->Collaborators().ApplyOffers();
        m_posMain->CalcTotals();
    }
    FocusGrid();
}

void TfMain::FrequentShopperKey()
{
    // A till without frequent shoppers refuses the key.
    if (!m_parts.Shopper) {
        m_parts.Ui.MessageOk(NoFrequentShoppers, QStringLiteral("Sorry"));
        FocusGrid();
        return;
    }
    m_posMain->FrequentShopper();
    SetStatMsg(m_lastStatus);
    // The shopper is tested again because FrequentShopper has run since the first check. The table
    // gets the name only when an account is actually set.
    if (m_parts.Shopper && !m_parts.Shopper->TrimmedAccount.isEmpty())
        m_tableActions->SetTableCustomer(m_parts.Shopper->Name);
    FocusGrid();
}

void TfMain::SetRefundOff()
{
    RefundLabel->hide();
    tlTotal->show();
    m_parts.State.LeaveRefundMode();
}

void TfMain::RefundClick()
{
    // The label's visibility serves as the on/off state, so each click asks for the opposite. If
    // the controller refuses, nothing on screen has been touched yet.
    const bool on = !RefundLabel->isVisible();
    if (!m_posMain->SetRefundMode(on))
        return;
    if (on) {
        ChangePanel->hide();
        tlTotal->hide();
        RefundLabel->show();
    } else {
        SetRefundOff();
    }
    ID_Sell->viewport()->update();
    FocusGrid();
}

void TfMain::CM_KeyboardClick()
{
    // The entry row is made current first, because the results below are written to m_row.
    SetCurrentRow(EntryRow());
    SetCurrentCol(GridLayout.Code);
    // The start screen's keyboard; none without one.
    TfKeyBoard *keyBoard = ShellSeams.KeyBoard ? ShellSeams.KeyBoard() : nullptr;
    if (!keyBoard) {
        FocusGrid();
        return;
    }
    TfKeyBoard &board = *keyBoard;
    const QString text = board.GetTextWithMult(QString(), 16, true, QStringLiteral("Enter String"));
    if (board.MultFlag)
        SetCell(GridLayout.Qty, m_row, QString::fromStdString(board.MultNumber.toFixed(4)));
    else if (!board.cancelled())
        SetCell(GridLayout.Code, m_row, text);
    FocusGrid();
    // Read back from the cell and not from the returned text, so that when only a quantity was
    // entered, a code already on the row is sold with it. A blank code leaves the quantity waiting
    // for the next item.
    const QString code = Cell(GridLayout.Code, m_row).trimmed();
    if (!code.isEmpty())
        m_menuActions->SellCode(code, Cell(GridLayout.Qty, m_row));
}

// ---- the permission gate and the clerk

TRightAnswer TfMain::CheckClerkRight(const TRightRequest &Request)
{
    return m_gate->CheckClerkRight(Request);
}

TRightAnswer TfMain::AskManagerID(const TRightRequest &Request)
{
    return m_gate->AskManagerID(Request);
}

void TfMain::DeleteLine(int Row)
{
    m_posMain->DeleteItem(Row, false);
}

void TfMain::AskClerk()
{
    if (m_gate->AskClerk())
        FormResize();
    FocusGrid();
}

void TfMain::ChangeClerk()
{
    // The number is kept both to see whether the clerk really changed and to put the old clerk
    // back if the new clerk's table cannot be used.
    const QString before = m_parts.Clerk.Number;
    AskClerk();
    const QString now = m_parts.Clerk.Number;
    if (now == before || Industry() != 2) {
        m_posMain->FocusSellGrid(true);
        return;
    }
    // Clerk Interrupt: each clerk's sale is parked under the clerk's number.
    const QString table = m_parts.Clerk.ShortNumber;
    // Only a blank status lets the change go on; with another status the else branch restores the
    // previous clerk and lays the form out again.
    if (Wired(m_parts.Dm.Get(), "TfMain", "A clerk change", "the data module").GetTableStatus(table) == u' ') {
        // The old clerk's sale is parked under its table; the clerk may move its items across.
        const QString from = m_parts.State.GetTableName();
        // The old sale must be suspended before its items can be transferred. The transfer is
        // skipped when the sale had no table name or already stands under the new clerk's number.
        // The new table is named and resumed afterwards, so it includes what was moved.
        if (m_tableActions->SuspendTable() && !from.isEmpty() && from != table && TableSeams.TransferTable)
            TableSeams.TransferTable(from, table);
        m_posMain->SetTableName(table);
        m_tableActions->ResumeTable(true, false);
    } else {
        m_parts.Clerk.SetClerk(before);
        FormResize();
    }
}

// ---- cell editing and selection: the grid's columns are the form's; the rules are the sale
// controller's.

bool TfMain::CellEditable(int Col, int Row) const
{
    // PartAt gives nothing for a column that is not in the layout, and such a column is never
    // editable. Unlike SelectAllowed, this check has no side effects.
    const std::optional<TSaleColumn> part = GridLayout.PartAt(Col);
    return Row >= 1 && part && m_posMain->LineCellEditable(*part, Row >= EntryRow());
}

// More than a test: a refusal also sets the status message, beeps and returns the focus to the
// grid.
bool TfMain::SelectAllowed(int Col, int Row)
{
    const std::optional<TSaleColumn> part = GridLayout.PartAt(Col);
    const bool allowed = part && m_posMain->LineCellAllowed(*part, Row == EntryRow());
    if (!allowed) {
        SetStatMsg(TStatMsg::msNotPermit);
        m_parts.Ui.BadBeep();
        FocusGrid();
    }
    return allowed;
}

void TfMain::MoveTo(int Col, int Row)
{
    if (Col == m_col && Row == m_row)
        return;
    // Permission is asked before the current row and column change, so a refused move leaves the
    // cursor where it was.
    if (!SelectAllowed(Col, Row))
        return;
    SetCurrentRow(Row);
    SetCurrentCol(Col);
    KeyboardCellSelected(Col, Row);
}

void TfMain::KeyboardCellSelected(int Col, int Row)
{
    // Applies only to sale lines on tills without a touch screen. There, entering Disc clears the
    // line's offer marks and entering Price starts the controller's price entry.
    if (m_parts.Store.GetTouchScreen() || Row < 1 || Row > m_parts.Sell.LineCount())
        return;
    if (Col == GridLayout.Disc) {
        m_posMain->ClearOfferMarks(Row);
    } else if (Col == GridLayout.Price) {
        m_posMain->EnterLinePrice(Row);
        ID_Sell->viewport()->update();
    }
}

// Returns false when the cell should not become the selected one, either because it was refused or
// because the touch handling has already dealt with it. GridTag remembers the row for
// QuantityButtonClick.
bool TfMain::SelectCell(int Col, int Row)
{
    if (Row < 1 || !SelectAllowed(Col, Row))
        return false;
    const bool touch = m_parts.Store.GetTouchScreen();
    GridTag = Row;
    if (touch) {
        const bool entryBlank = Row == EntryRow() && Cell(GridLayout.Code, Row).trimmed().isEmpty();
        if (!entryBlank) {
            // Touching a sale line opens the line editor; the touched line is the current one, so
            // the keys act on the line shown.
            SetCurrentRow(Row);
            if (Col == GridLayout.Code && Row == EntryRow())
                return true;
            if (LineSeams.EditLineAt && Row <= m_parts.Sell.LineCount()) {
                LineSeams.EditLineAt(Col, Row);
                // The editor closed, whatever it did: the next item tapped or scanned is a new line.
                m_posMain->FocusSellGrid(true);
            }
            return false;
        }
        // Touching Qty on a blank entry row asks for the number and writes it with four decimals.
        // The cursor then goes to Code, so the next item is entered with that quantity.
        if (Col == GridLayout.Qty) {
            const Currency qty =
                keyboardPrompter().number(Currency(), true, QStringLiteral("Enter Quantity"));
            SetCell(GridLayout.Qty, Row, QString::fromStdString(qty.toFixed(4)));
        }
        if (Col != GridLayout.Code) {
            SetCurrentRow(Row);
            SetCurrentCol(GridLayout.Code);
            FocusGrid();
            return false;
        }
    }
    if (Col != m_col || Row != m_row)
        KeyboardCellSelected(Col, Row);
    ID_Sell->viewport()->update();
    return true;
}

void TfMain::CellEdited(int Col, int Row, const QString &Text)
{
    if (const std::optional<TSaleColumn> part = GridLayout.PartAt(Col))
        m_posMain->EditLine(Row, *part, Text);
}

void TfMain::QuantityButtonClick(int Delta)
{
    int row = GridTag;
    // A blank row stands for the line above it: with three lines sold and row 4 touched, the step
    // goes to row 3. On an empty sale row 1 becomes 0 and the check below stops it.
    if (row >= 1 && row <= RowCount() - 1 && Cell(GridLayout.Code, row).trimmed().isEmpty())
        --row;
    if (LineSeams.StepQuantity && row >= 1 && row <= m_parts.Sell.LineCount())
        LineSeams.StepQuantity(row, Delta);
    FocusGrid();
}

void TfMain::ItemInfoKey()
{
    if (LineSeams.ItemInfo) {
        QString code;
        const int lines = m_parts.Sell.LineCount();
        if (lines > 0) {
            int row = m_row;
            // The entry row has no item of its own, so the line above is shown. With three lines,
            // row 4 becomes 3; a row further out is brought back into 1 to 3 by qBound. With no
            // lines the hook gets an empty code.
            if (row == EntryRow() || row > lines)
                row = row - 1;
            code = m_parts.Sell.GetItem(qBound(1, row, lines)).CODE.trimmed();
        }
        LineSeams.ItemInfo(code);
    }
    FocusGrid();
}

} // namespace norvik
