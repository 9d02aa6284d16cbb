/*
 * Runs the table selection screen of the till: it polls the server for the tables of one area,
 * turns presses, drags and a command row into actions on a table, and hands the chosen name back.
 * Open starts a session and its poll timer; Finish ends it and returns the name, empty when no
 * table is to be opened. Press and Release pick a cell, and CellAction runs the current mode on
 * it. The busy, dragging and closed flags hold off RefreshArea, which would otherwise refill the
 * slots an action is still using. Repaints, page changes and the timer go out through optional
 * Seams callbacks.
 */
#include "TablePlan.h"
#include "core/FileResolver.h"
#include "TableActions.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/values/ParkedNames.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/RightGate.h"
#include "TableQueries.h"

#include "core/base/Cp1252.h"
#include "core/base/RxTx.h"
#include "dbf/DbfTable.h"
#include "till/foundation/base/ChatWire.h"
#include "till/foundation/KavData.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/TillUi.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

namespace norvik {

namespace {

using TMode = TTablePlan::TMode;

const QString TableStatusCaption = QStringLiteral("Table Status");
const QString TableCreateCaption = QStringLiteral("Table Create");

// The rows of a reply between "DATA" and "¦DATA"; false when either line is missing.
bool dataRows(const QByteArrayList &lines, QByteArrayList &rows)
{
    const qsizetype begin = lines.indexOf(QByteArray("DATA"));
    if (begin < 0)
        return false;
    // The literal is split because a hex escape takes in each hex digit that follows it: in one
    // piece, the D and A of DATA would become part of the escape.
    const qsizetype end = lines.indexOf(QByteArray("\xA6" "DATA"), begin + 1);
    if (end < 0)
        return false;
    // With DATA at 0 and the closing line at 3, mid(1, 2) gives the two rows between them. A block
    // without rows gives an empty list and still counts as success.
    rows = lines.mid(begin + 1, end - begin - 1);
    return true;
}

QChar firstLetter(const QString &text)
{
    return text.isEmpty() ? QChar(u' ') : text.at(0);
}

} // namespace

TTablePlan::TTablePlan(const SaleServices &Services, TStore &Store, TTableActions &Tables,
                       TMenuActions &Menus, TSell &Sale, TPosMoney &Money, TPosClerk &Clerk, TDM &Dm)
    : m_services(Services), m_store(Store), m_main(Tables.Main), m_tables(Tables), m_menus(Menus),
      m_sale(Sale), m_money(Money), m_clerk(Clerk), m_dm(Dm)
{
}

// ---- the dialog

void TTablePlan::Open(bool CounterSale)
{
    // The flags are cleared before RefreshArea, which returns at once while any of busy, dragging
    // or closed is set. m_area is left alone, so the screen comes back with the area it had last.
    m_busy = false;
    m_dragging = false;
    m_armed = false;
    m_mode = TMode::None;
    m_copyCell = -1;
    m_copyName.clear();
    m_cursor = TCursor::Normal;
    m_closed = false;
    m_selected.clear();
    m_counterSale = CounterSale;
    m_page = TPage::TableArray;
    if (Seams.ShowStatusPanel)
        Seams.ShowStatusPanel(false);
    if (Seams.ShowPage)
        Seams.ShowPage(m_page);
    m_caption = CounterSale ? QStringLiteral("Select Destination Table for Counter Sale")
                            : QStringLiteral("Select Active Table");
    RefreshArea();
    setTimer(true);
}

// Called when the dialog has ended. An empty result means that no table is to be opened: Cancel
// and the OK command clear the selection, and so do the actions that have already dealt with their
// table.
QString TTablePlan::Finish()
{
    setTimer(false);
    m_closed = true;
    m_busy = false;
    m_dragging = false;
    m_armed = false;
    m_cursor = TCursor::Normal;
    return m_selected.trimmed();
}

void TTablePlan::Cancel()
{
    m_selected.clear();
    Close();
}

void TTablePlan::Close()
{
    setTimer(false);
    m_closed = true;
    if (Seams.CloseDialog)
        Seams.CloseDialog();
}

QStringList TTablePlan::AreaNames() const
{
    const QStringList &copied = m_services.State.GetTableAreaNames();
    QStringList names;
    // The copied names are used only when they cover all areas; otherwise every name is read from
    // the store. The store counts areas from 1, the copied list from 0.
    for (int n = 1; n <= AreaCount; ++n)
        names << (copied.size() >= AreaCount ? copied[n - 1] : m_store.GetAreaName(n));
    return names;
}

QString TTablePlan::CashCaption() const
{
    return m_store.GetOTCName();
}

void TTablePlan::setTimer(bool On)
{
    m_timerOn = On;
    if (Seams.SetTimer)
        Seams.SetTimer(On);
}

void TTablePlan::repaint()
{
    if (Seams.Repaint)
        Seams.Repaint();
}

QString TTablePlan::store() const
{
    return m_store.GetStoreNumber();
}

// ---- polling

void TTablePlan::StatusTimerTimer()
{
    if (!m_timerOn || m_closed)
        return;
    // The timer is off during the request, so that no second tick runs into it. RefreshArea then
    // finds it off and leaves it off, which is why it is started again here, unless the dialog was
    // closed meanwhile.
    setTimer(false);
    RefreshArea();
    if (!m_closed)
        setTimer(true);
}

std::optional<QString> TTablePlan::ownAddress() const
{
    // The server names a holder by the address it sees: this till's end of its server link.
    TPosChat *link = m_services.Server.MainLink();
    if (!link || !link->Socket() || link->Socket()->state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
    bool v4 = false;
    // An IPv4 address that the socket reports in its IPv6-mapped form converts as well. Rebuilding
    // the address from the number gives the plain dotted text, which Press compares with the
    // holder's name.
    const quint32 address = link->Socket()->localAddress().toIPv4Address(&v4);
    if (!v4)
        return std::nullopt;
    return QHostAddress(address).toString();
}

// Asks the server for the tables of the current area and rebuilds the slots from the rows. It does
// nothing during an action or a drag, since both rely on the slots staying as they are. The timer
// gets back the state it had on entry.
void TTablePlan::RefreshArea()
{
    if (m_busy || m_dragging || m_closed)
        return;
    const bool wasOn = m_timerOn;
    setTimer(false);
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("GROUP"), QString::number(m_area)}));
    if (!m_services.Server.SendQuery(rx, 3)) {
        // The request failed: the pictures stay, without names.
        for (TSlot &slot : m_slots)
            slot.Name.clear();
        repaint();
        setTimer(wasOn);
        return;
    }
    QByteArrayList rows;
    // A reply without a complete data block changes nothing: the slots keep what the last poll
    // brought.
    if (!dataRows(rx.ReplyLines, rows)) {
        setTimer(wasOn);
        return;
    }
    // Tables that no longer come back leave their slots.
    m_slots.fill(TSlot{});
    for (const QByteArray &row : rows) {
        const QByteArrayList f = row.split('\xA6');
        // Fields 0 to 5 are required and the holder in field 6 is optional. A row that is too
        // short or has no numeric id is skipped without losing the others.
        if (f.size() < 6)
            continue;
        bool ok = false;
        const qint64 id = f[0].trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        // The last two digits of the id are the cell: table 207 sits in cell 7 of area 2.
        // CellAction builds numbers for new tables the same way. The remainder of a negative id is
        // negative in C++, hence the lower check.
        const qint64 index = id % 100;
        if (index < 0 || index >= SlotCount)
            continue;
        TSlot &slot = m_slots[size_t(index)];
        slot.Name = Cp1252::toUnicode(f[1]).trimmed().left(8);
        const QString stat = Cp1252::toUnicode(f[2]).trimmed().toUpper();
        const QString statx = Cp1252::toUnicode(f[3]).trimmed().toUpper();
        // The first status field wins and the second is used only when the first is blank. With
        // both blank the status is a space, the same value EmptyClick sets.
        slot.Stat = !stat.isEmpty() ? stat.at(0) : firstLetter(statx);
        slot.Text = Cp1252::toUnicode(f[5]).trimmed().toUpper().left(25);
        // An absent field leaves Holder unset, while an empty field sets it to an empty text.
        // Press words its busy message differently for the two.
        if (f.size() > 6)
            slot.Holder = Cp1252::toUnicode(f[6]).trimmed();
    }
    repaint();
    setTimer(wasOn);
}

// Switches to another area, counted from 0; a number out of range is ignored.
void TTablePlan::SetArea(int Area)
{
    if (Area < 0 || Area >= AreaCount)
        return;
    setTimer(false);
    // The old area's tables go before the request is sent, so that none of them can be used under
    // the new area number. The blank names trim to nothing, so these cells are no tables.
    for (TSlot &slot : m_slots)
        slot = TSlot{QStringLiteral("  "), u'?', QString(), std::nullopt};
    m_area = Area;
    repaint();
    RefreshArea();
    if (!m_closed)
        setTimer(true);
}

// ---- the pointer

int TTablePlan::cellAt(int X, int Y, bool CheckCounter) const
{
    if (X < 0 || Y < 0)
        return -1;
    const int row = Y / CellHeight;
    if (row <= 6) {
        const int column = X / CellWidth;
        return column < Columns ? column + row * Columns : -1;
    }
    if (CheckCounter && m_counterSale)
        return -1;
    return FirstCommandCell + X / CommandWidth;
}

bool TTablePlan::isTable(int Cell) const
{
    return Cell >= 0 && Cell < SlotCount && !m_slots[size_t(Cell)].Name.trimmed().isEmpty();
}

// Starts what the pointer does. A command changes the mode, an unnamed cell runs its action at
// once, and a named table that is not busy only starts a drag: its action waits for Release, which
// tells a click from a drop.
void TTablePlan::Press(int X, int Y)
{
    if (m_busy || m_dragging || m_closed)
        return;
    // Keeps polls out while this method holds a reference into the slots, also while a message box
    // is open.
    m_busy = true;
    m_pressed = -1;
    const int cell = cellAt(X, Y, true);
    if (cell >= FirstCommandCell) {
        const int command = cell - FirstCommandCell;
        const TMode pressed = CommandMode(command);
        // Copy moves on to Paste once a table is chosen, so comparing the modes alone would not
        // notice a second press on the same command. In either mode that press cancels the copy
        // and forgets the remembered table.
        const bool copyCell = pressed == TMode::Copy && (m_mode == TMode::Copy || m_mode == TMode::Paste);
        if (pressed == m_mode || copyCell) {
            m_mode = TMode::None;
            m_copyCell = -1;
            m_copyName.clear();
        } else {
            m_mode = pressed;
        }
        if (m_mode == TMode::OK) {
            m_selected.clear();
            Close();
        }
        repaint();
    } else if (cell >= 0) {
        const TSlot &slot = m_slots[size_t(cell)];
        if (!isTable(cell)) {
            m_pressed = cell;
            CellAction();
        } else if (slot.Stat != u'B') {
            m_dragging = true;
            m_armed = true;
            m_cursor = TCursor::Drag;
            m_pressed = cell;
        } else {
            // Who holds it, as far as the server says.
            QString text;
            // Three cases are kept apart: no holder field at all, an empty one, and a named
            // holder, which is either this till or another. Without a server link the own address
            // is empty and cannot match here, since the empty holder was dealt with before.
            if (!slot.Holder)
                text = QStringLiteral("Table %1 is busy: another till has it open, or it is held for a transfer.")
                           .arg(slot.Name);
            else if (slot.Holder->isEmpty())
                text = QStringLiteral("Table %1 is busy: another till has it open.").arg(slot.Name);
            else if (*slot.Holder == ownAddress().value_or(QString()))
                text = QStringLiteral("Table %1 is busy: this till (%2) still holds it from before it stopped. "
                                      "Utilities \u2192 Unlock Tables on the start screen frees it.")
                           .arg(slot.Name, *slot.Holder);
            else
                text = QStringLiteral("Table %1 is busy: the till at %2 holds it.").arg(slot.Name, *slot.Holder);
            m_services.Ui.MessageOk(text, QStringLiteral("Table Busy"));
        }
    }
    m_busy = false;
    // No refresh while a drag is on, as m_pressed must still mean the same table when the pointer
    // is released. Release refreshes instead.
    if (!m_dragging)
        RefreshArea();
}

// Only chooses the cursor for a drag under way. Unnamed cells, busy tables and the OK command
// refuse the drop; other tables and commands accept it, and outside the cells the normal cursor is
// shown.
TTablePlan::TCursor TTablePlan::Move(int X, int Y)
{
    if (!m_armed || !m_dragging || m_busy)
        return m_cursor;
    const int cell = cellAt(X, Y, false);
    if (cell < 0) {
        m_cursor = TCursor::Normal;
    } else if (cell == FirstCommandCell || (cell < SlotCount && (!isTable(cell) || m_slots[size_t(cell)].Stat == u'B'))) {
        m_cursor = TCursor::No;
        m_released = -1;
    } else {
        m_cursor = TCursor::Drag;
    }
    return m_cursor;
}

void TTablePlan::Release(int X, int Y)
{
    if (!m_armed || !m_dragging || m_busy)
        return;
    m_busy = true;
    m_dragging = false;
    m_armed = false;
    m_cursor = TCursor::Normal;
    const int cell = cellAt(X, Y, true);
    if (cell >= 0 && cell < FirstCommandCell + CommandCount) {
        m_released = cell;
        // Released where it was pressed, this was a click, and the current mode runs on the table.
        // On another table it is a transfer, which needs status U, K or P on the dragged table and
        // a named, not busy target.
        if (cell == m_pressed) {
            CellAction();
        } else if (cell < SlotCount) {
            const TSlot &from = m_slots[size_t(m_pressed)];
            const TSlot &to = m_slots[size_t(cell)];
            if (QStringLiteral("UKP").contains(from.Stat) && isTable(cell) && to.Stat != u'B') {
                m_copyName = from.Name;
                if (Seams.TransferTable)
                    Seams.TransferTable(from.Name, to.Name);
            }
        } else {
            // A table dropped on a command runs it on that table.
            const TMode mode = CommandMode(cell - FirstCommandCell);
            // The mode is set first because CellAction reads it. CellAction works on m_pressed, so
            // the command applies to the dragged table and not to the cell under the pointer.
            // Dropped on Pay, the table is paid without Pay having been pressed before.
            m_mode = mode == TMode::None || mode == TMode::OK ? TMode::OK : mode;
            CellAction();
        }
    }
    m_busy = false;
    RefreshArea();
}

// Picks the over-the-counter sale through its fixed name, without looking at the slots.
void TTablePlan::CashClick()
{
    if (m_busy || m_dragging || m_closed)
        return;
    m_selected = QStringLiteral("OTC");
    Close();
}

// ---- the command row

TTablePlan::TMode TTablePlan::CommandMode(int Cell)
{
    static const TMode modes[CommandCount] = {TMode::OK,     TMode::Kitchen, TMode::Bill,  TMode::Pay,
                                              TMode::Status, TMode::Times,   TMode::Copy,  TMode::Covers};
    return Cell >= 0 && Cell < CommandCount ? modes[Cell] : TMode::None;
}

QString TTablePlan::CommandCaption(int Cell, TMode Mode)
{
    static const char *const captions[CommandCount] = {"OK",     "Kitchen", "Bill", "Pay",
                                                       "Status", "Times",   "Copy", "Covers"};
    if (Cell == 6 && Mode == TMode::Paste)
        return QStringLiteral("Paste");
    return Cell >= 0 && Cell < CommandCount ? QString::fromLatin1(captions[Cell]) : QString();
}

// ---- actions

void TTablePlan::CellAction()
{
    const bool wasOn = m_timerOn;
    setTimer(false);
    // The timer gets its former state back however the action ends, unless the dialog ended.
    struct Restore {
        TTablePlan &plan;
        bool on;
        ~Restore()
        {
            if (!plan.m_closed && on)
                plan.setTimer(true);
        }
    } restore{*this, wasOn};
    m_current = m_pressed;
    if (m_current < 0 || m_current >= SlotCount)
        return;
    TSlot &slot = m_slots[size_t(m_current)];
    m_selected = slot.Name.trimmed();
    const QChar stat = slot.Stat;
    const int tableNumber = m_area * 100 + m_current;
    const bool named = !m_selected.isEmpty();
    // The mode is copied because m_mode changes before the action runs. The switch must use the
    // copy: after Copy, m_mode already says Paste.
    const TMode mode = m_mode;
    // Every mode but Copy and OK falls back to none, whether its action ran or not.
    if (mode == TMode::Copy)
        m_mode = TMode::Paste;
    else if (mode != TMode::OK)
        m_mode = TMode::None;
    switch (mode) {
    case TMode::None:
        if (named)
            select();
        break;
    case TMode::Kitchen:
        if (named && QStringLiteral("UPK").contains(stat))
            kitchen(stat);
        break;
    case TMode::Bill:
        if (named && QStringLiteral("UP").contains(stat))
            bill();
        break;
    case TMode::Copy:
        m_copyCell = m_current;
        m_copyName = m_selected;
        break;
    case TMode::Paste:
        if (named && !m_copyName.isEmpty() && Seams.TransferTable)
            Seams.TransferTable(m_copyName, m_selected);
        m_copyCell = -1;
        m_copyName.clear();
        break;
    // An unnamed cell gets a new table, status U asks for the customer's name, and blank, C or R
    // opens the panel. The panel's buttons come in later through the Click methods and work on
    // m_current.
    case TMode::Status:
        if (!named)
            newTable(tableNumber);
        else if (stat == u'U')
            customerName();
        else if (QStringLiteral(" CR").contains(stat)) {
            if (Seams.ShowStatusPanel)
                Seams.ShowStatusPanel(true);
        } else
            m_services.Ui.MessageOk(QStringLiteral("The status of this table can not be changed at the moment."),
                                    QStringLiteral("Change Status"));
        break;
    case TMode::Covers:
        if (named)
            covers();
        break;
    case TMode::Times:
        if (named && QStringLiteral("UPK").contains(stat))
            ShowTimeOfSale();
        break;
    case TMode::Pay:
        if (named && QStringLiteral("UP").contains(stat))
            pay();
        break;
    case TMode::OK:
        break;
    }
    repaint();
}

// A table with status C or R is not opened at once. A yes to the question only makes it empty and
// leaves the dialog open, so opening it takes another press. Other tables close the dialog with
// the name still in m_selected, for Finish to return.
void TTablePlan::select()
{
    const TSlot &slot = m_slots[size_t(m_current)];
    if (slot.Stat == u'C') {
        if (m_services.Ui.MessageYesNo(QStringLiteral("Has this table been cleaned ?"), TableStatusCaption))
            EmptyClick();
        return;
    }
    if (slot.Stat == u'R') {
        const QString reserved = GetReservation(m_selected);
        if (m_services.Ui.MessageYesNo(QStringLiteral("Reserved : ") + reserved +
                                           QStringLiteral("\r\nHave the people for this table arrived ?"),
                                       TableStatusCaption))
            EmptyClick();
        return;
    }
    Close();
}

// Loads the selected table into the current sale. The name is set first, since ResumeTable is not
// given one. On false the name and the selection are cleared again, and the caller must stop
// without touching the sale.
bool TTablePlan::resume(bool Prompts)
{
    m_main.SetTableName(m_selected);
    m_tables.SetBistroTable(false);
    if (m_tables.ResumeTable(Prompts, false))
        return true;
    // Another terminal holds the table now: nothing is printed, cleared, set or paid.
    m_main.SetTableName(QString());
    m_selected.clear();
    return false;
}

void TTablePlan::kitchen(QChar Stat)
{
    const bool bistro = Stat == u'K';
    // A bistro table's orders are paid, their covers counted with the first: nothing is asked.
    if (!resume(!bistro))
        return;
    // KPQTY is reset on each line, counted from 1, before the dockets are printed from the sale.
    for (int i = 1; i <= m_sale.LineCount(); ++i)
        m_sale.GetItem(i).KPQTY = Currency();
    m_main.Collaborators().PrintKitchenDockets(m_sale, !bistro);
    // Status K ends here: the table is cleared. Any other table is suspended again, so that its
    // sale stays open.
    if (bistro)
        m_tables.ClearTable();
    else
        m_tables.SuspendTable();
    m_selected.clear();
    m_tables.NoteTableAction();
    Close();
}

void TTablePlan::bill()
{
    // The time is stamped before the table is resumed and its bill printed.
    m_services.State.StampTime(m_services.Clock.Now());
    if (!resume())
        return;
    PrintBill();
    // The name is kept in a local copy for the status change after SuspendTable. Only a table that
    // was really suspended is marked P.
    const QString table = m_selected;
    if (m_tables.SuspendTable()) {
        m_slots[size_t(m_current)].Stat = u'P';
        m_dm.SetTableStatus(QStringLiteral("Sus1"), table, QStringLiteral("U"), QStringLiteral("P"),
                            QStringLiteral(" "));
    }
    m_selected.clear();
    m_tables.NoteTableAction();
    Close();
}

void TTablePlan::pay()
{
    if (m_store.GetNoCashDrawer()) {
        // Without a cash drawer the sales form opens the table itself.
        Close();
        return;
    }
    if (!resume())
        return;
    if (Seams.Pay)
        Seams.Pay();
    // The table has been dealt with, so Finish must return an empty name; otherwise the caller
    // would open it again.
    m_selected.clear();
    m_tables.NoteTableAction();
    Close();
}

// A single dot stands for no name: it is shown as an empty field, and an empty answer is sent as a
// dot. The slot is not changed here; the refresh after the press or release brings the new text.
void TTablePlan::customerName()
{
    QString shown = m_slots[size_t(m_current)].Text;
    if (shown == QStringLiteral("."))
        shown.clear();
    // DisplayText also protects the command: a broken bar typed by the user would split the text
    // into two fields.
    QString answer = DisplayText(m_services.Ui.KeyBoardText(shown, 25, QStringLiteral("Enter Customer Name"))).trimmed();
    if (answer.isEmpty())
        answer = QStringLiteral(".");
    m_services.Server.Tx(commandLine({QStringLiteral("TABLE"), store(), QStringLiteral("SET"), m_selected,
                                      QString(), QString(), QString(), QString(), QString(), answer.left(25)}),
                         3, false);
}

// Creates a table in an unnamed cell. The clerk must hold the manager right and then also pass the
// gate; each check can end the method before a name is asked.
void TTablePlan::newTable(int TableNumber)
{
    if (!m_clerk.Has(TClerkRight::Manager)) {
        m_services.Ui.MessageOk(ManagerOnlyText(QStringLiteral("a new table")),
                                QStringLiteral("Contact Store Manager"));
        return;
    }
    if (!m_main.Gate.Allow(&m_clerk, TClerkRight::Manager, TAsk::Manager))
        return;
    const QString typed = m_services.Ui.KeyBoardText(QString(), 8, QStringLiteral("Enter Table Name"));
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return;
    if (!ValidTableName(name)) {
        m_services.Ui.MessageOk(QStringLiteral("Invalid table name : ") + DisplayText(name), TableCreateCaption);
        return;
    }
    const QString inUse = QStringLiteral("The table name is already in use : ") + name;
    // The server never locks the over-the-counter table: two terminals could park over each other.
    if (name.compare(OverTheCounterTable(), Qt::CaseInsensitive) == 0) {
        m_services.Ui.MessageOk(inUse, TableCreateCaption);
        return;
    }
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("NEW"), name,
                             QString::number(TableNumber), QStringLiteral(" "), QStringLiteral(" "), QString(),
                             QStringLiteral("0"), QString()}));
    if (m_services.Server.SendQuery(rx, 3)) {
        // The slot is filled at once, so the new table shows without waiting for a poll.
        TSlot &slot = m_slots[size_t(m_current)];
        slot.Name = name;
        slot.Stat = u' ';
        slot.Text.clear();
        repaint();
    } else {
        m_services.Ui.MessageOk(inUse, TableCreateCaption);
    }
}

// Reads the number of covers, lets the user change it and writes it back. A missing or unreadable
// number is offered as 0. If the read fails or nothing can ask the user, nothing is written.
void TTablePlan::covers()
{
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("COVERS"), QStringLiteral("GET"),
                             m_selected}));
    if (!m_services.Server.SendQuery(rx, 3)) {
        TillLog(QStringLiteral("TfSuspend.Covers - ") + Cp1252::toUnicode(rx.GetStat()));
        return;
    }
    if (!Seams.AskCovers)
        return;
    const int covers = Seams.AskCovers(rx.GetValue("COVERS").trimmed().toInt());
    m_services.Server.Tx(commandLine({QStringLiteral("TABLE"), store(), QStringLiteral("COVERS"), QStringLiteral("SET"),
                                      m_selected, QString::number(covers)}),
                         3, false);
}

// Prints the bill of the sale that is loaded, so the table must be resumed first. Delivery and
// offers come before CalcTotals so that their effect is in the totals, and Gross is read only
// after that. A bistro table is not asked about delivery.
void TTablePlan::PrintBill(bool AskDelivery)
{
    if (AskDelivery && !m_tables.BistroTable() && m_store.GetAskDelivery())
        m_menus.AskDeliveryCharge();
    m_main.Collaborators().ApplyOffers();
    m_main.CalcTotals();
    m_services.State.SetSurchargePercent(m_dm.GetSurchargePercent());
    m_money.SetSaleTotal(m_services.State.GetTotals().Gross);
    m_main.Collaborators().PrintBill(m_services.State.GetTableName(), 1);
}

QString TTablePlan::GetReservation(const QString &Name)
{
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("GET"), Name}));
    if (!m_services.Server.SendQuery(rx, 3)) {
        TillLog(QStringLiteral("TfSuspend.GetReservation - ") + Cp1252::toUnicode(rx.GetStat()));
        return QString();
    }
    for (const QByteArray &line : rx.ReplyLines)
        if (line.startsWith("STORE\xA6")) {
            const QByteArrayList f = line.split('\xA6');
            // The reservation text is field 7, so the line needs at least eight fields. The first
            // STORE line decides; a shorter one gives an empty text.
            return f.size() > 7 ? Cp1252::toUnicode(f[7]).trimmed() : QString();
        }
    return QString();
}

void TTablePlan::SetTableState(const QString &Name, const QString &State, const QString &Text)
{
    // The empty fields hold the positions: state and text are the seventh and eighth fields, while
    // customerName sends its text as the tenth.
    m_services.Server.Tx(commandLine({QStringLiteral("TABLE"), store(), QStringLiteral("SET"), Name, QString(),
                                      QString(), State, Text, QString(), QString()}),
                         3, false);
}

// ---- the status panel

void TTablePlan::EmptyClick()
{
    if (Seams.ShowStatusPanel)
        Seams.ShowStatusPanel(false);
    // Polls can run while the panel is open, so the cell is checked again: its table may be gone
    // by now.
    if (m_current < 0 || m_current >= SlotCount || !isTable(m_current))
        return;
    TSlot &slot = m_slots[size_t(m_current)];
    slot.Stat = u' ';
    SetTableState(slot.Name, QStringLiteral(" "), QString());
    slot.Text.clear();
    repaint();
}

void TTablePlan::CleaningClick()
{
    if (Seams.ShowStatusPanel)
        Seams.ShowStatusPanel(false);
    if (m_current < 0 || m_current >= SlotCount || !isTable(m_current))
        return;
    TSlot &slot = m_slots[size_t(m_current)];
    slot.Stat = u'C';
    SetTableState(slot.Name, QStringLiteral("C"), QString());
    slot.Text.clear();
    repaint();
}

void TTablePlan::ReserveClick()
{
    if (Seams.ShowStatusPanel)
        Seams.ShowStatusPanel(false);
    if (m_current < 0 || m_current >= SlotCount || !isTable(m_current))
        return;
    const QString answer =
        DisplayText(m_services.Ui.KeyBoardText(QString(), 25, QStringLiteral("Enter Reservation Details")))
            .trimmed()
            .left(25);
    // Without details the table keeps its state; nothing has been sent or changed yet.
    if (answer.isEmpty())
        return;
    TSlot &slot = m_slots[size_t(m_current)];
    slot.Stat = u'R';
    // A customer name already there stays on show. Otherwise the details appear in capitals, as
    // RefreshArea shows texts, while the server gets them as typed.
    if (slot.Text.isEmpty() || slot.Text == QStringLiteral("."))
        slot.Text = answer.toUpper();
    SetTableState(slot.Name, QStringLiteral("R"), answer);
    repaint();
}

void TTablePlan::RemoveClick()
{
    if (Seams.ShowStatusPanel)
        Seams.ShowStatusPanel(false);
    if (m_current >= 0 && m_current < SlotCount && isTable(m_current)) {
        TSlot &slot = m_slots[size_t(m_current)];
        Currency value;
        int covers = -1;
        // Without an answer the table's value is unknown: it is not removed.
        if (TableQueries::GetTableValue(m_store, m_services.Server, slot.Name, value, covers)) {
            if (!value.isZero())
                m_services.Ui.MessageOk(QStringLiteral("An active table is not able to be removed!"),
                                        QStringLiteral("Invalid Operation"));
            else if (m_services.Ui.MessageYesNo(QStringLiteral("Remove the selected table ?"),
                                                QStringLiteral("Are you Sure ?"))) {
                m_services.Server.Tx(
                    commandLine({QStringLiteral("TABLE"), store(), QStringLiteral("DELETE"), slot.Name}), 3, false);
                // The blank name turns the cell back into one where newTable can create a table.
                slot = TSlot{QStringLiteral(" "), u'?', QString(), std::nullopt};
            }
        }
    }
    repaint();
}

// ---- waiting times

QString TTablePlan::WaitingTime(const QString &Time, const QTime &Now)
{
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = Time.left(2).toInt(&hoursOk);
    const int minutes = Time.mid(2, 2).toInt(&minutesOk);
    if (Time.size() != 4 || !hoursOk || !minutesOk || Time.at(0) == u'+' || Time.at(0) == u'-' ||
        Time.at(2) == u'+' || Time.at(2) == u'-')
        return Time;
    const int day = 24 * 60;
    // Adding a day before the second remainder handles midnight, as the C++ remainder can be
    // negative. From 2350 to 00:10 is 10 - 1430 = -1420, plus 1440 is 20, shown as 00:20. A wait
    // of a full day starts again at 00:00.
    const int waited = (((Now.hour() * 60 + Now.minute()) - (hours * 60 + minutes)) % day + day) % day;
    return QStringLiteral("%1:%2").arg(waited / 60, 2, 10, QLatin1Char('0')).arg(waited % 60, 2, 10, QLatin1Char('0'));
}

// Lists the selected table's items with waiting time and clerk, read from a file the server writes
// for this request. When the request fails or the file name is refused, the table page stays. A
// file that cannot be read is logged, and the page opens with the lines read so far.
void TTablePlan::ShowTimeOfSale()
{
    m_savedCaption = m_caption;
    m_tosLines.clear();
    m_tosHeading = QStringLiteral("Table : ") + m_selected;
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TABLE"), store(), QStringLiteral("PREVIEW"), m_selected}));
    if (!m_services.Server.SendQuery(rx, 3)) {
        TillLog(QStringLiteral("TfSuspend.ShowTimeOfSale - ") + Cp1252::toUnicode(rx.GetStat()));
        return;
    }
    const QString file = Cp1252::toUnicode(rx.GetValue("RESUME")).trimmed();
    // Only a transfer file the server names, in the table folder, never through a link.
    if (!IsServerTransferName(file)) {
        TillLog(QStringLiteral("TfSuspend.ShowTimeOfSale - Invalid transfer file name : ") + file);
        return;
    }
    // The folder and the name are joined without a separator, so the table path must end with one.
    const QString path = m_services.Paths.GetTablePath() + file;
    // Taken once, so that all lines are measured against the same moment.
    const QTime now = m_services.Clock.Now().time();
    bool opened = false;
    try {
        dbf::DbfTable t;
        t.open(QFile::encodeName(path).toStdString());
        opened = true;
        for (t.goTop(); !t.eof(); t.skip()) {
            const QString descr = Cp1252::toUnicode(QByteArray::fromStdString(t.text("DESCR"))).trimmed();
            const QString time = Cp1252::toUnicode(QByteArray::fromStdString(t.text("TIME"))).trimmed();
            const QString clerk = Cp1252::toUnicode(QByteArray::fromStdString(t.text("CLERK"))).trimmed();
            m_tosLines << descr + u'\t' + WaitingTime(time, now) + u'\t' + m_clerk.GetClerkName(clerk);
        }
        t.close();
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("TfSuspend.ShowTimeOfSale - ") + file + QStringLiteral(" : ") +
                QString::fromLocal8Bit(e.what()));
    }
    // Once opened, the file is removed even if reading stopped halfway. One that never opened is
    // left in place.
    if (opened)
        FileResolver::removeInSubfolder(path);
    // Closing the dialog from the time page must not return this table as chosen.
    m_selected.clear();
    m_caption = QStringLiteral("Time of Sale");
    m_page = TPage::TimeOfSale;
    if (Seams.ShowPage)
        Seams.ShowPage(m_page);
}

void TTablePlan::CloseTimeOfSale()
{
    // On the table page the saved caption may be old or empty and must not replace the current
    // one.
    if (m_page != TPage::TimeOfSale)
        return;
    m_caption = m_savedCaption;
    m_page = TPage::TableArray;
    if (Seams.ShowPage)
        Seams.ShowPage(m_page);
}

// ---- texts

QString TTablePlan::DisplayText(const QString &Text)
{
    QString out = Text;
    for (QChar &c : out) {
        if (c == QChar(0xA6))
            c = u'|';
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return out;
}

// Checks the trimmed name. RefreshArea cuts names to 8 characters, so a longer one would come back
// different from what was created; a broken bar or control character would break up the command
// line.
bool TTablePlan::ValidTableName(const QString &Name)
{
    const QString name = Name.trimmed();
    if (name.isEmpty() || name.size() > 8)
        return false;
    for (QChar c : name)
        if (c == QChar(0xA6) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

} // namespace norvik
