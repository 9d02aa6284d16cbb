/*
 * Edits the till's sales menus, one loaded menu at a time, together with the list of items to put
 * on buttons, the buttons' look and the sales grid's settings. Entry 0 of the loaded list is the
 * menu's header and the buttons follow from 1. Button edits stay in memory until SetCurrentMenu
 * leaves the menu, which saves first and refuses to move on if that fails; Done goes the same way.
 * Name, repeats and main flag are written at once to the header row, and the loaded copy is kept
 * in step where it holds them too.
 */
#include "ButtonEdit.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/UnixFile.h"
#include "dbf/NtxTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/values/SaleOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace norvik {

namespace {

// Item numbers are padded on the left to this width, so 42 is held as fourteen spaces and 42.
constexpr int ItemNumberWidth = 16;

// The key has fixed widths, five for the menu and three for the item, and both parts are padded or
// cut to fit: menu 00001 with item 000 gives 00001000.
QString menuKey(const QString &menuNo, const QString &itemNo)
{
    return menuNo.leftJustified(5, u' ', true) + itemNo.leftJustified(3, u' ', true);
}

QString fromRaw(const std::string &raw)
{
    return Cp1252::toUnicode(QByteArray::fromStdString(raw));
}

// Whole number answers only; anything else is no answer.
bool wholeNumber(const QString &text, int &value)
{
    bool ok = false;
    // A failed conversion leaves 0 in value, so callers must look at the result before using it.
    value = text.trimmed().toInt(&ok);
    return ok;
}

// Compares case as it stands, so callers prepare the case themselves. An empty text would match
// every field, which is why both callers turn it away beforehand.
bool matches(const QString &field, const QString &text, TButtonEdit::Condition how)
{
    switch (how) {
    case TButtonEdit::Condition::StartsWith:
        return field.left(text.size()) == text;
    case TButtonEdit::Condition::Contains:
        return field.contains(text);
    case TButtonEdit::Condition::EndsWith:
        return field.size() >= text.size() && field.right(text.size()) == text;
    }
    return false;
}

// Component stream pieces.
void shortString(QByteArray &out, const QByteArray &text)
{
    // One length byte, then the text. Both are cut at 255 so that the length agrees with the bytes
    // that follow: TLabel gives a 6 and six letters.
    out.append(static_cast<char>(std::min<qsizetype>(text.size(), 255)));
    out.append(text.left(255));
}

void property(QByteArray &out, const char *name)
{
    shortString(out, QByteArray(name));
}

// Uses the smallest form that holds the value, a type byte followed by the number with its low
// byte first: -13 takes one byte after the type, 300 takes two (2C 01) and 70000 takes four.
void integer(QByteArray &out, int v)
{
    if (v >= -128 && v <= 127) {
        out.append(char(2)); // vaInt8
        out.append(static_cast<char>(v));
    } else if (v >= -32768 && v <= 32767) {
        out.append(char(3)); // vaInt16
        char b[2];
        qToLittleEndian<qint16>(static_cast<qint16>(v), b);
        out.append(b, 2);
    } else {
        out.append(char(4)); // vaInt32
        char b[4];
        qToLittleEndian<qint32>(v, b);
        out.append(b, 4);
    }
}

} // namespace

// Fills the menu list and gives the item list its blank row, but loads no menu; the button methods
// have nothing to work on until one is opened.
TButtonEdit::TButtonEdit(const Parts &P) : m_p(P)
{
    FillMenuList();
    AllRem();
}

// Frees the items without saving them, so Done has to run first if the last edits are to be kept.
TButtonEdit::~TButtonEdit()
{
    release(m_loaded);
    release(m_removed);
}

void TButtonEdit::release(QList<TMyMenuItem *> &List)
{
    m_p.Menus.ReleaseItems(List);
}

// ---- menus ----

QString TButtonEdit::MenuTitle() const
{
    return m_loaded.isEmpty() ? QString() : m_loaded[0]->TITLE;
}

// Takes the wanted menu if it is listed, else the first one in the current sort order, else makes
// a new menu so that there is something to edit.
void TButtonEdit::Open(const QString &MenuNo)
{
    const QString wanted = MenuNo.left(5);
    QString pick;
    if (MenuRowOf(wanted) >= 0)
        pick = wanted;
    else if (!m_menuRows.isEmpty())
        pick = m_menuRows[0].No;
    if (pick.isEmpty()) {
        QStringList list;
        m_p.Menus.GetMenuList(list, false, false);
        list.sort();
        QList<TMyMenuItem *> items;
        QList<TMyMenuItem *> none;
        // The new menu's number comes back in pick, which is used below both for the setting and
        // for opening the menu.
        m_p.Menus.NewMenu(list, items, pick, QStringLiteral("Main Menu"));
        try {
            m_p.Menus.SaveMenu(items, none);
        } catch (const std::exception &e) {
            // The items of the failed menu belong to this method and are given back here; the menu
            // loaded before stays as it was.
            release(items);
            m_p.Ui.MessageOk(QString::fromLocal8Bit(e.what()), QStringLiteral("Sorry"));
            return;
        }
        release(items);
        FillMenuList();
        // The first menu of the store is this terminal's main menu unless it names one already.
        HubSettings &settings = m_p.DM.Services().Settings;
        // A stored main menu shorter than five characters after trimming counts as not set and is
        // replaced by pick, while a value such as 00003 stays.
        if (SaleOperations::GetMainMenu(settings).trimmed().size() < 5)
            SaleOperations::SetMainMenu(settings, pick);
    }
    SetCurrentMenu(pick);
    Depth = 1;
    PageOffset = 0;
    m_selected = -1;
}

// Writes the loaded and the removed buttons in one call. With nothing loaded it answers true, so
// leaving an empty state is not held up; a failure is logged, shown and answered false so that the
// caller keeps the edits.
bool TButtonEdit::save()
{
    if (m_loaded.isEmpty())
        return true;
    try {
        m_p.Menus.SaveMenu(m_loaded, m_removed);
    } catch (const std::exception &e) {
        TillLog(QStringLiteral("Menu editor: menu %1 not saved: %2").arg(m_current, QString::fromLocal8Bit(e.what())));
        m_p.Ui.MessageOk(QStringLiteral("The menu could not be saved: ") + QString::fromLocal8Bit(e.what()),
                         QStringLiteral("Sorry"));
        return false;
    }
    return true;
}

// The one way from menu to menu. It saves the old one, drops its items, then loads the next; a
// false answer means the old menu is still loaded with its edits. An empty number saves and closes
// without loading anything.
bool TButtonEdit::SetCurrentMenu(const QString &MenuNo)
{
    const QString next = MenuNo.left(5);
    // Asking for the menu already open does nothing, which keeps unsaved edits; if its list is
    // empty it is loaded again.
    if (next == m_current && !m_loaded.isEmpty())
        return true;
    // Only a five-character number stands for an open menu, so nothing is saved when m_current has
    // been cleared.
    if (m_current.size() == 5 && !save())
        return false;
    // Must come after the save, since these two lists are the only place where the edits are held.
    release(m_loaded);
    release(m_removed);
    m_current = next;
    PageOffset = 0;
    m_selected = -1;
    if (m_current.size() == 5)
        m_p.Menus.LoadMenu(m_current, m_loaded);
    return true;
}

void TButtonEdit::Done()
{
    // If the save fails the menu stays open, so the edits can still be tried again.
    if (SetCurrentMenu(QString()))
        m_current.clear();
}

// Rebuilds all rows, so a row index taken before this call may point to another menu afterwards;
// the public methods take menu numbers and look the row up for that reason.
void TButtonEdit::FillMenuList()
{
    QStringList list;
    m_p.Menus.GetMenuList(list, true, false);
    m_menuRows.clear();
    for (const QString &entry : list) {
        const int eq = entry.indexOf(u'=');
        // An entry reads number=name, then minimum, maximum and main flag after tabs. For
        // 00001=Lunch with 1, 3 and 64 the tail splits into Lunch, 1, 3 and 64; columns that are
        // absent come out empty.
        const QStringList tail = entry.mid(eq + 1).split(u'\t');
        MenuRow row;
        row.No = entry.left(eq);
        row.Name = tail.value(0);
        row.Min = tail.value(1);
        row.Max = tail.value(2);
        row.Main = tail.value(3).trimmed();
        m_menuRows << row;
    }
    // Uses the order chosen last, so a refill does not change how the list is sorted.
    SortMenus(m_menuSort);
}

void TButtonEdit::SortMenus(MenuSort By)
{
    m_menuSort = By;
    // Insertion sort on the bytes of the text, as the list always sorted.
    auto key = [By](const MenuRow &r) { return Cp1252::fromUnicode(By == MenuSort::Number ? r.No : r.Name); };
    // Bytes put capitals before small letters, so Zoo comes before apple. The strict comparison
    // below stops at an equal key, which keeps rows with the same name in their former order.
    for (int i = 1; i < m_menuRows.size(); ++i) {
        MenuRow row = m_menuRows[i];
        const QByteArray k = key(row);
        int j = i - 1;
        for (; j >= 0 && key(m_menuRows[j]) > k; --j)
            m_menuRows[j + 1] = m_menuRows[j];
        m_menuRows[j + 1] = row;
    }
}

// Looks for the exact text, without trimming or padding: 1 does not find 00001. The answer is -1
// if there is no such menu.
int TButtonEdit::MenuRowOf(const QString &MenuNo) const
{
    for (int i = 0; i < m_menuRows.size(); ++i)
        if (m_menuRows[i].No == MenuNo)
            return i;
    return -1;
}

void TButtonEdit::AddMenu()
{
    const QString back = m_current;
    // Saves and closes the open menu before anything is asked, and a failed save ends the whole
    // step.
    if (!SetCurrentMenu(QString()))
        return;
    const QString name = m_p.Ui.KeyBoardText(QStringLiteral("(New Menu)"), 40, QStringLiteral("Enter Menu Name"));
    QStringList list;
    m_p.Menus.GetMenuList(list, false, false);
    list.sort();
    QList<TMyMenuItem *> items;
    QList<TMyMenuItem *> none;
    QString number;
    m_p.Menus.NewMenu(list, items, number, name.left(40));
    try {
        m_p.Menus.SaveMenu(items, none);
    } catch (const std::exception &e) {
        // A failure does not return here: the items still have to be released, the former menu
        // opened again and the list refilled.
        m_p.Ui.MessageOk(QString::fromLocal8Bit(e.what()), QStringLiteral("Sorry"));
    }
    release(items);
    // Goes back to the menu that was open; the new one only appears in the list.
    SetCurrentMenu(back);
    FillMenuList();
    Depth = 1;
}

// Deletes a menu after three tests: it is listed, none of its buttons leads to a submenu, and the
// user agrees. The answer is true only once the store has taken the deletion.
bool TButtonEdit::DelMenu(const QString &MenuNo)
{
    if (MenuRowOf(MenuNo) < 0) {
        m_p.Ui.MessageOk(QStringLiteral("A menu needs to be selected before it can be deleted !"),
                         QStringLiteral("Try Again !"));
        return false;
    }
    QList<TMyMenuItem *> rows;
    // Loads into a list of its own, so the copy being edited and its selection are not disturbed.
    m_p.Menus.LoadMenu(MenuNo, rows);
    bool links = false;
    // A submenu button is a row other than the header 000 that is not an item button and carries a
    // number. Buttons for items do not hold the deletion up.
    for (const TMyMenuItem *item : rows)
        links = links || (item->ITEM_NO != QLatin1String("000") && !item->L_PLU && !item->PLU_NUM.trimmed().isEmpty());
    release(rows);
    if (links) {
        m_p.Ui.MessageOk(
            QStringLiteral("Selected menu has submenu items, delete these first before deleting this menu!"),
            QStringLiteral("Try Again !"));
        return false;
    }
    if (!m_p.Ui.MessageYesNo(QStringLiteral("Are you sure you want to delete the selected menu ?"),
                             QStringLiteral("Are you sure ?")))
        return false;
    try {
        m_p.Menus.DeleteMenu(MenuNo);
    } catch (const std::exception &e) {
        m_p.Ui.MessageOk(QString::fromLocal8Bit(e.what()), QStringLiteral("Sorry"));
        return false;
    }
    FillMenuList();
    if (MenuNo == m_current) {
        // Its rows are gone: the loaded copy must never be written back.
        release(m_loaded);
        release(m_removed);
        // The empty number keeps SetCurrentMenu from saving when Open calls it; Open then takes
        // the first menu left or makes a new one.
        m_current.clear();
        Open(QString());
    }
    return true;
}

// Changes only the menu's header row, found as item 000, and leaves its buttons alone. Any failure
// comes out as an exception, which the callers catch and show.
void TButtonEdit::writeHeader(const QString &MenuNo, const std::function<void(TDbfDataSet &)> &Change)
{
    TDbfDataSet &t = m_p.DM.tTLEXMenu;
    const bool wasOpen = t.Active();
    t.Open();
    // Runs on every way out, exceptions included. An edit that was not posted is cancelled before
    // the table is closed, and the table is closed only if this method opened it.
    struct Closer {
        TDbfDataSet &t;
        bool wasOpen;
        ~Closer()
        {
            if (t.Editing())
                t.Cancel();
            if (!wasOpen)
                t.Close();
        }
    } closer{t, wasOpen};
    if (!t.FindKey(menuKey(MenuNo, QStringLiteral("000"))))
        throw std::runtime_error("the menu's header row is missing");
    t.Edit();
    Change(t);
    t.Post();
}

bool TButtonEdit::RenMenu(const QString &MenuNo)
{
    const int row = MenuRowOf(MenuNo);
    if (row < 0)
        return false;
    const QString name =
        m_p.Ui.KeyBoardText(m_menuRows[row].Name, 40, QStringLiteral("Enter New Menu Name")).left(40);
    try {
        writeHeader(MenuNo, [&name](TDbfDataSet &t) { t.SetAsString(QStringLiteral("TITLE"), name); });
    } catch (const std::exception &e) {
        m_p.Ui.MessageOk(QString::fromLocal8Bit(e.what()), QStringLiteral("Sorry"));
        return false;
    }
    m_p.Menus.UpdateLocalMenuTable();
    // The loaded header needs the new name as well, or the old title would still be in the list
    // that the next save writes from.
    if (MenuNo == m_current && !m_loaded.isEmpty())
        m_loaded[0]->TITLE = name;
    // The name may be the sort key, so the row may have to move.
    FillMenuList();
    return true;
}

void TButtonEdit::EdMenu(const QString &MenuNo)
{
    const int row = MenuRowOf(MenuNo);
    if (row < 0)
        return;
    const bool main = m_menuRows[row].Main == QLatin1String("64");
    // A main menu is the top level, depth 1; any other menu is entered as if from one, at depth 2.
    // If the open menu cannot be saved the depth stays.
    if (SetCurrentMenu(MenuNo))
        Depth = main ? 1 : 2;
}

// Asks for one limit and moves the other along so that the minimum does not exceed the maximum.
// From 2 to 5, a minimum of 7 gives 7 and 7, and a maximum of 1 gives 1 and 1.
bool TButtonEdit::askRepeat(const QString &MenuNo, bool Min)
{
    const int row = MenuRowOf(MenuNo);
    if (row < 0)
        return false;
    MenuRow r = m_menuRows[row];
    const QString cell = Min ? r.Min : r.Max;
    const QString answer = m_p.Ui.KeyBoardClerkNumber(
        cell, false, Min ? QStringLiteral("Minimum Repeats") : QStringLiteral("Maximum Repeats"));
    int value = 0;
    // An unchanged answer or one that is no whole number leaves the menu as it is.
    if (answer == cell || !wholeNumber(answer, value))
        return false;
    // A blank cell converts to 0.
    int lo = r.Min.toInt();
    int hi = r.Max.toInt();
    if (Min) {
        lo = value;
        hi = std::max(hi, lo);
    } else {
        hi = value;
        lo = std::min(lo, hi);
    }
    try {
        writeHeader(MenuNo, [&](TDbfDataSet &t) {
            t.SetAsInteger(QStringLiteral("MIN"), lo);
            t.SetAsInteger(QStringLiteral("MAX"), hi);
            t.SetAsString(QStringLiteral("FLAGS"), r.Main);
        });
    } catch (const std::exception &e) {
        m_p.Ui.MessageOk(QString::fromLocal8Bit(e.what()), QStringLiteral("Sorry"));
        return false;
    }
    // The row and the loaded header follow only after the store took the values. No refill is
    // needed, because the list is not sorted by these columns.
    m_menuRows[row].Min = QString::number(lo);
    m_menuRows[row].Max = QString::number(hi);
    if (MenuNo == m_current && !m_loaded.isEmpty()) {
        m_loaded[0]->MIN = lo;
        m_loaded[0]->MAX = hi;
    }
    return true;
}

bool TButtonEdit::SetMin(const QString &MenuNo) { return askRepeat(MenuNo, true); }

bool TButtonEdit::SetMax(const QString &MenuNo) { return askRepeat(MenuNo, false); }

bool TButtonEdit::ToggleMain(const QString &MenuNo)
{
    const int row = MenuRowOf(MenuNo);
    if (row < 0)
        return false;
    const MenuRow r = m_menuRows[row];
    // Menu 00001 goes to 64 whatever it holds, so its flag can be set but not taken away. For the
    // others a blank becomes 64 and anything else becomes blank.
    const QString value =
        MenuNo == QLatin1String("00001") || r.Main.trimmed().isEmpty() ? QStringLiteral("64") : QString();
    // Reached with equal values when 00001 is main already; nothing is written then and the answer
    // is false.
    if (value == r.Main)
        return false;
    try {
        writeHeader(MenuNo, [&](TDbfDataSet &t) {
            t.SetAsInteger(QStringLiteral("MIN"), r.Min.toInt());
            t.SetAsInteger(QStringLiteral("MAX"), r.Max.toInt());
            t.SetAsString(QStringLiteral("FLAGS"), value);
        });
    } catch (const std::exception &e) {
        m_p.Ui.MessageOk(QString::fromLocal8Bit(e.what()), QStringLiteral("Sorry"));
        return false;
    }
    m_menuRows[row].Main = value;
    return true;
}

QStringList TButtonEdit::MainMenus() const
{
    QStringList out;
    for (const MenuRow &r : m_menuRows)
        if (r.Main == QLatin1String("64"))
            out << r.No + u'=' + r.Name;
    return out;
}

void TButtonEdit::MainMenuPick(const QString &MenuNo)
{
    bool ok = false;
    // The number may come without its zeros: 3 is opened as 00003. Text that is no number is
    // ignored.
    const int n = MenuNo.trimmed().toInt(&ok);
    if (!ok)
        return;
    if (SetCurrentMenu(QString::number(n).rightJustified(5, u'0'))) {
        Depth = 1;
        PageOffset = 0;
    }
}

bool TButtonEdit::OpenSubMenu()
{
    const TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    // Copied before the switch, because SetCurrentMenu releases the button that this text comes
    // from.
    const QString target = item->PLU_NUM.left(5);
    if (!SetCurrentMenu(target))
        return false;
    // Counted only after the switch succeeded, so the depth keeps to the menu that is really open.
    ++Depth;
    return true;
}

// ---- buttons ----

TMyMenuItem *TButtonEdit::SelectedItem() const
{
    // Index 0 is the header and does not count as a button; -1 and positions past the end give
    // null as well.
    return m_selected > 0 && m_selected < m_loaded.size() ? m_loaded[m_selected] : nullptr;
}

bool TButtonEdit::Select(int Index)
{
    if (Index <= 0 || Index >= m_loaded.size()) {
        // A position that is no button clears the selection instead of keeping the former one.
        m_selected = -1;
        return false;
    }
    m_selected = Index;
    m_loaded[Index]->Invalidate();
    return true;
}

bool TButtonEdit::ButtonText(const QString &Text)
{
    TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    // Blank text brings back the caption as the title; other text is cut to 40 characters.
    item->TITLE = Text.trimmed().isEmpty() ? item->CAPTION : Text.left(40);
    m_p.Menus.InvalidateItems();
    return true;
}

int TButtonEdit::insertAt(int Pos) const
{
    // -1 stands for appending, used for any position outside the list.
    return Pos < 0 || Pos >= m_loaded.size() ? -1 : Pos;
}

// Needs a loaded menu, since it reads an existing entry for the look; both callers test for an
// empty list first. The caller fills in what the button stands for.
TMyMenuItem *TButtonEdit::newButton(int Pos)
{
    const int at = insertAt(Pos);
    // Colours, shape and style come from the button now at that place, or from the last entry when
    // appending, so a new button fits in with its neighbours.
    const TMyMenuItem &look = *m_loaded[at < 0 ? m_loaded.size() - 1 : at];
    TMyMenuItem *item = m_p.Menus.NewItem();
    item->MENU_NO = m_current;
    item->ITEM_NO.clear();
    item->IMAGE.clear();
    item->PicturePath.clear();
    item->FG_COLOUR = look.FG_COLOUR;
    item->BG_COLOUR = look.BG_COLOUR;
    item->SHAPE = look.SHAPE;
    item->STYLE = look.STYLE;
    item->MIN = 0;
    item->MAX = 0;
    item->ExtraText.clear();
    item->Picks = 0;
    item->Dirty = true;
    if (at < 0)
        m_loaded.append(item);
    else
        m_loaded.insert(at, item);
    return item;
}

bool TButtonEdit::InsertItemButton(int Pos, int Row)
{
    // The blank placeholder row of the item list has no number and is refused here with the rest.
    if (m_loaded.isEmpty() || Row < 0 || Row >= m_items.size() || m_items[Row].Number.trimmed().isEmpty())
        return false;
    TMyMenuItem *item = newButton(Pos);
    item->PLU_NUM = m_items[Row].Number;
    item->CAPTION = m_items[Row].Caption.left(40);
    item->TITLE = item->CAPTION;
    item->L_PLU = true;
    // An insertion can shift the buttons behind it, so the old index may mean another button.
    m_selected = -1;
    return true;
}

bool TButtonEdit::InsertMenuButton(int Pos, const QString &MenuNo)
{
    const int row = MenuRowOf(MenuNo);
    if (m_loaded.isEmpty() || row < 0)
        return false;
    TMyMenuItem *item = newButton(Pos);
    item->PLU_NUM = MenuNo;
    item->CAPTION = m_menuRows[row].Name.left(40);
    item->TITLE = item->CAPTION;
    // Marks the number as that of a menu, which is what DelMenu looks for when it searches for
    // submenu buttons.
    item->L_PLU = false;
    m_selected = -1;
    return true;
}

bool TButtonEdit::MoveButton(int From, int To)
{
    if (From <= 0 || From >= m_loaded.size() || To == From)
        return false;
    // A target below 1 or past the end means the last place, which keeps the header first. In a
    // list of six entries, 0 and 9 both become 5.
    int to = To < 1 || To >= m_loaded.size() ? m_loaded.size() - 1 : To;
    // Tested again because the correction above can land on the button's own place.
    if (to == From)
        return false;
    m_loaded.move(From, to);
    m_selected = -1;
    m_p.Menus.InvalidateItems();
    return true;
}

bool TButtonEdit::DeleteItem()
{
    TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    // The header counts too, so two entries are the header and one last button.
    if (m_loaded.size() <= 2) {
        m_p.Ui.MessageOk(QStringLiteral("At least one menu item needs to remain on the menu."),
                         QStringLiteral("Sorry"));
        return false;
    }
    if (!m_p.Ui.MessageYesNo(QStringLiteral("Delete the selected button ?"), QStringLiteral("Are you sure ?")))
        return false;
    m_loaded.removeAt(m_selected);
    // Not released yet: the next save gets it in the removed list, and SetCurrentMenu releases it
    // after that.
    m_removed.append(item);
    m_selected = -1;
    m_p.Menus.InvalidateItems();
    return true;
}

// Gives the selected button another item but leaves its colours, shape and picture. A title typed
// earlier is replaced by the new caption. The selection stays, as no button moves.
bool TButtonEdit::UseItemRow(int Row)
{
    TMyMenuItem *item = SelectedItem();
    if (!item || Row < 0 || Row >= m_items.size() || m_items[Row].Number.trimmed().isEmpty())
        return false;
    item->PLU_NUM = m_items[Row].Number;
    item->CAPTION = m_items[Row].Caption.left(40);
    item->TITLE = item->CAPTION;
    item->L_PLU = true;
    item->Invalidate();
    return true;
}

bool TButtonEdit::UseMenu(const QString &MenuNo)
{
    TMyMenuItem *item = SelectedItem();
    const int row = MenuRowOf(MenuNo);
    if (!item || row < 0)
        return false;
    item->PLU_NUM = MenuNo;
    item->CAPTION = m_menuRows[row].Name.left(40);
    item->TITLE = item->CAPTION;
    // Turns an item button into a submenu button if it was one; the look stays here as well.
    item->L_PLU = false;
    item->Invalidate();
    return true;
}

void TButtonEdit::PagePrev(int PageSize)
{
    if (PageOffset > 0)
        PageOffset = PageOffset > PageSize ? PageOffset - PageSize : 0;
}

void TButtonEdit::PageNext(int PageSize)
{
    // Moves on only if the next page has something to show. With 20 entries and a page of 8 the
    // offset goes 0, 8, 16 and stays there, since 24 is past the end.
    if (PageOffset + PageSize < m_loaded.size())
        PageOffset += PageSize;
}

// ---- the item list ----

TButtonEdit::ItemField TButtonEdit::ParseField(const QString &Name)
{
    // Case and outer spaces do not matter, but an unknown name throws rather than falling back to
    // some field. ParseCondition follows the same rule.
    const QString n = Name.trimmed();
    if (n.compare(QLatin1String("Plu_Num"), Qt::CaseInsensitive) == 0)
        return ItemField::PluNum;
    if (n.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
        return ItemField::Caption;
    if (n.compare(QLatin1String("MixMatch"), Qt::CaseInsensitive) == 0)
        return ItemField::MixMatch;
    throw std::invalid_argument("no such item field: " + Name.toStdString());
}

TButtonEdit::Condition TButtonEdit::ParseCondition(const QString &Name)
{
    const QString n = Name.trimmed();
    if (n.compare(QLatin1String("Starts With"), Qt::CaseInsensitive) == 0)
        return Condition::StartsWith;
    if (n.compare(QLatin1String("Contains"), Qt::CaseInsensitive) == 0)
        return Condition::Contains;
    if (n.compare(QLatin1String("Ends With"), Qt::CaseInsensitive) == 0)
        return Condition::EndsWith;
    throw std::invalid_argument("no such condition: " + Name.toStdString());
}

// Reads the item table from start to end and adds each row that Take accepts. The field function
// given to Take reads the current row, so it must not be kept beyond the call.
void TButtonEdit::walk(const std::function<bool(const std::function<QString(const char *)> &Field)> &Take)
{
    // A reader of its own: the item editor's view and its standing filter stay as they are.
    TDbfDataSet &ds = m_p.DM.tEditPLU__;
    dbf::NtxTable r;
    r.open(LocalPath(ds.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    const QString folder = QFileInfo(ds.FilePath()).absolutePath();
    const QString tag = QStringLiteral("PLNUL") + m_p.Store.GetStoreNumber();
    // The rows come in the order of this store's index if the file is there; without it the walk
    // still runs, with no order set.
    if (FileResolver::exists(folder, tag + QStringLiteral(".NTX"))) {
        r.attach({LocalPath(FileResolver::resolve(folder, tag + QStringLiteral(".NTX")))});
        r.setOrder(tag.toStdString());
    }
    dbf::DbfTable &t = r.table();
    const int status = t.fieldIndex("PSTATUS");
    const int number = t.fieldIndex("PLU_NUM");
    const int caption = t.fieldIndex("CAPTION");
    auto field = [&t](const char *name) { return fromRaw(t.text(name)); };
    for (r.goTop(); !r.eof(); r.skip(1)) {
        // Runs for skipped rows too, so it counts the rows passed and not the items found.
        if (OnWalkStep)
            OnWalkStep();
        // Skips deleted rows and those whose status is # alone once trimmed; a status such as #A
        // stays in. The search on the raw bytes spares the conversion for rows without the sign,
        // and a table without the field passes this part.
        if (t.deleted() || (status >= 0 && t.text(status).find('#') != std::string::npos &&
                            fromRaw(t.text(status)).trimmed() == QLatin1String("#")))
            continue;
        if (Take(field))
            addItem(fromRaw(t.text(number)), fromRaw(t.text(caption)).trimmed());
    }
}

void TButtonEdit::addItem(const QString &Number, const QString &Caption)
{
    // The first real item takes the place of the blank row. Items already listed are not looked
    // for, so adding the same department twice lists its items twice.
    if (m_items.size() == 1 && m_items[0].Number.isEmpty() && m_items[0].Caption.isEmpty())
        m_items.clear();
    m_items.append({Number.trimmed().rightJustified(ItemNumberWidth, u' '), Caption});
}

void TButtonEdit::AllAdd()
{
    // Starts from nothing, unlike DepAdd and PLUAdd, which add to what is listed.
    m_items.clear();
    walk([](const auto &) { return true; });
    if (m_items.isEmpty())
        AllRem();
}

// An emptied list holds one blank row rather than none; addItem and PLURem recognise it by its
// empty number and caption.
void TButtonEdit::AllRem()
{
    m_items = {ItemRow{}};
}

void TButtonEdit::DepAdd(int Dept)
{
    // A department that is blank or no number reads as 0, so asking for 0 finds those items as
    // well.
    walk([Dept](const auto &field) { return field("DEPT").trimmed().toInt() == Dept; });
}

void TButtonEdit::PLUAdd(ItemField Field, Condition How, const QString &Text)
{
    if (Text.isEmpty())
        return;
    const QString text = Text.toUpper();
    const char *name = Field == ItemField::PluNum ? "PLU_NUM" : Field == ItemField::Caption ? "CAPTION" : "MIXMATCH";
    walk([&](const auto &field) {
        QString value = field(name);
        // Only Contains disregards the stored case. For the text co, a caption Cola is found by
        // Contains but not by Starts With, where CO is compared with Co.
        if (How == Condition::Contains)
            value = value.toUpper();
        return matches(value, text, How);
    });
}

// True says that the removal ran, even if no row matched.
bool TButtonEdit::PLURem(ItemField Field, Condition How, const QString &Text)
{
    if (Text.isEmpty())
        return false;
    // The listed rows carry only number and caption, so there is nothing to compare a MixMatch
    // with.
    if (Field == ItemField::MixMatch) {
        m_p.Ui.MessageOk(QStringLiteral("Sorry, can only remove fields on the basis of Plu_Num and Caption."),
                         QStringLiteral("Sorry"));
        return false;
    }
    const QString text = Text.toUpper();
    // Goes backwards so that a removal does not shift the rows still to be looked at.
    for (int i = m_items.size() - 1; i >= 0; --i) {
        // The number is compared in its padded form, leading spaces included.
        const QString &value = Field == ItemField::PluNum ? m_items[i].Number : m_items[i].Caption;
        if (!(m_items[i].Number.isEmpty() && m_items[i].Caption.isEmpty()) && matches(value, text, How))
            m_items.removeAt(i);
    }
    if (m_items.isEmpty())
        AllRem();
    return true;
}

void TButtonEdit::SortItems(int Column)
{
    auto key = [Column](const ItemRow &r) { return Cp1252::fromUnicode(Column == 0 ? r.Number : r.Caption); };
    // Stable, so sorting by number and then by caption leaves equal captions in number order. The
    // padding makes the byte order of plain numbers numeric: 9 comes before 10.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&key](const ItemRow &a, const ItemRow &b) { return key(a) < key(b); });
}

// ---- appearance ----

bool TButtonEdit::SetColours(int Fg, int Bg)
{
    TMyMenuItem *item = SelectedItem();
    // Colours are numbers from 0 to 39; one outside is refused and neither colour is changed.
    if (!item || Fg < 0 || Fg > 39 || Bg < 0 || Bg > 39)
        return false;
    item->FG_COLOUR = Fg;
    item->BG_COLOUR = Bg;
    item->Invalidate();
    return true;
}

// Style 1 puts the picture behind the button and takes the place of a shape style 2 or 3. Turning
// it off leaves the style empty and does not bring the shape style back, so ShapeShown then
// answers Original.
bool TButtonEdit::SetPictureBack(bool On)
{
    TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    item->STYLE = On ? QStringLiteral("1") : QString();
    item->Invalidate();
    return true;
}

bool TButtonEdit::SetShape(const QString &Name)
{
    TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    if (Name.trimmed().isEmpty() || Name == QLatin1String("Original")) {
        // Going back to the original look clears the style too, so a picture background is
        // switched off with it.
        item->SHAPE.clear();
        item->STYLE.clear();
    } else {
        const QString file = Name + QStringLiteral(".gib");
        // The limit counts the ending, which leaves 26 characters for the name itself.
        if (file.size() > 30)
            return false;
        item->SHAPE = file;
        // A shape shows only with style 2 or 3. An existing 3 is kept; an empty style or the
        // picture style 1 becomes 2.
        if (item->STYLE != QLatin1String("2") && item->STYLE != QLatin1String("3"))
            item->STYLE = QStringLiteral("2");
    }
    item->Invalidate();
    return true;
}

QStringList TButtonEdit::ShapeNames() const
{
    QStringList names{QStringLiteral("Original")};
    // Regular files of the media folder only: a link or a FIFO planted there names no shape.
    const SharedFolder media(FileResolver::nativePath(m_p.MediaFolder));
    QStringList files;
    for (const std::string &native : media.names()) {
        const QString f = QFile::decodeName(native.c_str());
        // The search starts at the second character, so a file called just .gib, with no name
        // before the ending, is left out.
        if (f.indexOf(QLatin1String(".gib"), 1, Qt::CaseInsensitive) >= 1 && media.isRegular(native))
            files << f;
    }
    files.sort();
    for (const QString &f : files)
        names << f.left(f.indexOf(u'.'));
    return names;
}

bool TButtonEdit::ShapeEnabled() const
{
    const TMyMenuItem *item = SelectedItem();
    // With no button selected the choice stays enabled; a picture background rules it out.
    return !item || item->STYLE != QLatin1String("1");
}

QString TButtonEdit::ShapeShown() const
{
    const TMyMenuItem *item = SelectedItem();
    if (!item || (item->STYLE != QLatin1String("2") && item->STYLE != QLatin1String("3")))
        return QStringLiteral("Original");
    // Round.gib is shown as Round. If the media folder no longer has that shape the answer is
    // Original, while the button keeps its stored name.
    const QString name = item->SHAPE.section(u'.', 0, 0);
    return ShapeNames().contains(name) && !name.isEmpty() ? name : QStringLiteral("Original");
}

bool TButtonEdit::AddPicture(const QString &File)
{
    TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    const QString name = QFileInfo(File).fileName();
    // Tested before anything is set, so a refused picture leaves the old one on the button.
    if (name.size() > 30) {
        m_p.Ui.MessageOk(QStringLiteral("Image file names are limited to 30 chars."), QStringLiteral("Sorry!"));
        return false;
    }
    if (name.isEmpty())
        return false;
    // The full path tells where the chosen file lies now, while IMAGE takes only its name; no file
    // is copied here.
    item->PicturePath = QFileInfo(File).absoluteFilePath();
    item->IMAGE = name;
    m_p.Menus.InvalidateItems();
    return true;
}

bool TButtonEdit::RemovePicture()
{
    TMyMenuItem *item = SelectedItem();
    if (!item)
        return false;
    item->PicturePath.clear();
    item->IMAGE.clear();
    m_p.Menus.InvalidateItems();
    return true;
}

// The Liberation families have the same letter widths as the three names given here, so text set
// in either takes the same room. Other names pass unchanged.
QString TButtonEdit::StoredFontName(const QString &Family)
{
    if (Family == QLatin1String("Liberation Sans"))
        return QStringLiteral("Arial");
    if (Family == QLatin1String("Liberation Sans Narrow"))
        return QStringLiteral("Arial Narrow");
    if (Family == QLatin1String("Liberation Mono"))
        return QStringLiteral("Courier New");
    return Family;
}

// Builds a component stream: signature, class name, object name, then the properties, each as a
// name, a type byte and a value, and zero bytes to close the open levels. Readers take the values
// in sequence, so a missing length or closing byte would shift everything after it.
QByteArray TButtonEdit::FontStream(const TButtonFont &Font)
{
    QByteArray out("TPF0");
    shortString(out, "TLabel");
    shortString(out, "FontLabel");
    property(out, "Font.Charset");
    out.append(char(7)); // vaIdent
    shortString(out, "DEFAULT_CHARSET");
    property(out, "Font.Color");
    // Swaps the first and third colour bytes and drops the top one: FF8000 becomes 0080FF. Black,
    // or a font that was not loaded, is written as the window text colour instead of a number.
    if (Font.Loaded && (Font.Color & 0xFFFFFFu) != 0) {
        const quint32 c = Font.Color;
        integer(out, static_cast<int>((c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu)));
    } else {
        out.append(char(7));
        shortString(out, "clWindowText");
    }
    property(out, "Font.Height");
    integer(out, Font.Height);
    property(out, "Font.Name");
    out.append(char(6)); // vaString
    shortString(out, Cp1252::fromUnicode(StoredFontName(Font.Name)));
    property(out, "Font.Style");
    // The set is a run of names closed by an empty one, so a font without any style has the zero
    // byte directly after the type.
    out.append(char(11)); // vaSet
    if (Font.Bold)
        shortString(out, "fsBold");
    if (Font.Italic)
        shortString(out, "fsItalic");
    if (Font.Underline)
        shortString(out, "fsUnderline");
    if (Font.StrikeOut)
        shortString(out, "fsStrikeOut");
    out.append(char(0)); // end of the set
    out.append(char(0)); // end of the properties
    out.append(char(0)); // end of the children
    return out;
}

// Writes the new font to a file beside the old one, renames it into place and only then changes
// the font in use. A failure on the way leaves both the old file and the old font standing.
bool TButtonEdit::ChangeFont(const QString &Family, int Points, bool Bold, bool Italic, bool Underline,
                             bool StrikeOut)
{
    TButtonFont font;
    font.Loaded = true;
    font.Name = Family;
    // Turns points at 72 to the inch into pixels at 96, with the minus sign that marks a character
    // height: 12 points give -16, and 10 points, 13.33 pixels, give -13.
    font.Height = -static_cast<int>(std::lround(Points * 96.0 / 72.0));
    font.Bold = Bold;
    font.Italic = Italic;
    font.Underline = Underline;
    font.StrikeOut = StrikeOut;
    // The dialog chooses no colour: the old file's colour stays.
    font.Color = m_p.Menus.ButtonFont.Loaded ? m_p.Menus.ButtonFont.Color : 0xFF000000u;
    const QString target = FileResolver::exists(m_p.DataPath, QStringLiteral("Font1.bin"))
                               ? FileResolver::resolve(m_p.DataPath, QStringLiteral("Font1.bin"))
                               : m_p.DataPath + QStringLiteral("/Font1.bin");
    const QString temp = target + QStringLiteral(".new");
    const QByteArray stream = FontStream(font);
    // Names in the shared data folder: a link, FIFO or folder under either is refused.
    const std::string native = LocalPath(temp);
    const int fd = CheckReplaceable(LocalPath(target).c_str()) == 0 ? CreateSharedTemporary(native.c_str()) : -1;
    QFile out;
    // Each step runs only if the one before it worked, and a short write counts as a failure, so a
    // cut file is not renamed over the good one.
    bool ok = fd >= 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
              out.write(stream) == stream.size() && out.flush();
    QString reason = fd < 0 ? QString::fromStdString(SharedFileError(native, errno)) : out.errorString();
    // The QFile closes the handle only if it took it over; if its open failed, the handle has to
    // be closed here.
    if (fd >= 0 && !out.isOpen())
        ::close(fd);
    out.close();
    // Both names are in the same folder, so the rename swaps the file in one step and a reader
    // finds either the old or the new content.
    if (ok && ::rename(LocalPath(temp).c_str(), LocalPath(target).c_str()) != 0) {
        ok = false;
        reason = QStringLiteral("cannot rename into place");
    }
    if (!ok) {
        QFile::remove(temp);
        TillLog(QStringLiteral("Menu editor: Font1.bin not written: ") + reason);
        m_p.Ui.MessageOk(QString::fromLatin1(FontFailedText), QStringLiteral("Sorry"));
        return false;
    }
    // The same mapped name as in the file, so the font in memory agrees with what was stored.
    font.Name = StoredFontName(Family);
    m_p.Menus.ButtonFont = font;
    m_p.Menus.InvalidateItems();
    return true;
}

// Values out of range are brought to the nearest limit, not refused: a width of 300 becomes 250.
// Kind 0 sets the main buttons, 1 the second group and any other number the pop-up buttons.
void TButtonEdit::SetSizes(int Kind, int Width, int Height, int Gap)
{
    Width = std::clamp(Width, 10, 250);
    Height = std::clamp(Height, 10, 160);
    Gap = std::clamp(Gap, 0, 40);
    TPosMenu &m = m_p.Menus;
    if (Kind == 0) {
        m.SetButWid(Width);
        m.SetButHgt(Height);
        m.SetButGap(Gap);
    } else if (Kind == 1) {
        m.SetSecButWid(Width);
        m.SetSecButHgt(Height);
        m.SetSecButGap(Gap);
    } else {
        m.SetPopButWid(Width);
        m.SetPopButHgt(Height);
        m.SetPopButGap(Gap);
    }
    m.InvalidateItems();
}

void TButtonEdit::SetAllSame(bool On)
{
    TPosMenu &m = m_p.Menus;
    // Copies the main sizes to the other two groups while the flag is off and raises it last.
    // Turning it off copies nothing, so the sizes set before that are not brought back.
    if (On) {
        m.SetAllSame(false);
        m.SetSecButWid(m.GetButWid());
        m.SetSecButHgt(m.GetButHgt());
        m.SetSecButGap(m.GetButGap());
        m.SetPopButWid(m.GetButWid());
        m.SetPopButHgt(m.GetButHgt());
        m.SetPopButGap(m.GetButGap());
    }
    m.SetAllSame(On);
}

// ---- sales grid ----

QList<int> TButtonEdit::LoadColumns()
{
    QString text = m_p.LIni.ReadString(Setting::SellColumns);
    QStringList parts = text.split(u',');
    // Six values grow to eight in two steps: 5 goes in after the first, then 20 at the end. So
    // 30,10,10,10,10,10 becomes 30,5,10,10,10,10,10 and then gets its eighth value; each step is
    // stored.
    if (parts.size() == 6) {
        text = parts.first() + QStringLiteral(",5") + text.mid(text.indexOf(u','));
        m_p.LIni.WriteString(Setting::SellColumns, 0, text);
        parts = text.split(u',');
    }
    if (parts.size() == 7) {
        text += QStringLiteral(",20");
        m_p.LIni.WriteString(Setting::SellColumns, 0, text);
        parts = text.split(u',');
    }
    QList<int> values;
    for (const QString &part : parts) {
        int v = 0;
        // A part that is negative or no number ends the reading, which leaves too few values and
        // brings in the defaults for all columns.
        if (!wholeNumber(part, v) || v < 0)
            break;
        values << v;
    }
    // The parts are counted too: eight good values followed by a ninth bad part would otherwise
    // pass.
    if (values.size() != 8 || parts.size() != 8) {
        values.clear();
        for (const QString &part : Setting::SellColumns.DefaultText().split(u','))
            values << part.toInt();
    }
    // Stores the outcome, so defaults that replaced a bad entry are in the settings from then on.
    SetColumns(values);
    return values;
}

void TButtonEdit::SetColumns(const QList<int> &Values)
{
    QStringList parts;
    for (int v : Values)
        parts << QString::number(v);
    const QString text = parts.join(u',');
    const SettingKey &key = Setting::SellColumns;
    // Against what is stored, not the default: the columns are stored once set.
    if (m_p.LIni.ReadString(key.SectionText(), key.IdentOf(), QString()) != text)
        m_p.LIni.WriteString(key, 0, text);
}

// Shares the grid width less 20 among the columns by their values, then takes 2 from each. A width
// of 420 with values 1 and 3 gives 98 and 298.
QList<int> TButtonEdit::SampleColumns(int GridWidth, const QList<int> &Values)
{
    int sum = 0;
    for (int v : Values)
        sum += v;
    QList<int> widths;
    for (int v : Values)
        widths << (sum > 0 ? MulDiv(GridWidth - 20, v, sum) : 0) - 2;
    return widths;
}

int TButtonEdit::SellGridWidth(int ClientWidth) const
{
    TPosMenu &m = m_p.Menus;
    const int mainCols = m_p.Ini.ReadInteger(Setting::MainCols);
    const int secCols = m_p.Ini.ReadInteger(Setting::SecCols);
    // What the two groups of button columns and their outer gaps leave over. With 5 main columns
    // of 100, 2 second columns of 80 and gaps of 4, that is 520, 168 and 12, so a client width of
    // 1024 leaves 324.
    return ClientWidth - ((m.GetButGap() + m.GetButWid()) * mainCols + (m.GetSecButGap() + m.GetSecButWid()) * secCols +
                          2 * m.GetButGap() + m.GetSecButGap());
}

void TButtonEdit::SetFontSize(int Size)
{
    m_p.LIni.WriteInteger(Setting::SellFontSize, 0, Size);
}

void TButtonEdit::SetRowHeight(int Height)
{
    m_p.LIni.WriteInteger(Setting::SellRowHeight, 0, Height);
}

// Turns a percentage into a grey: 0 is white, 20 gives 204 in each byte and 100 is black. All
// three bytes are equal, so their order does not matter.
int TButtonEdit::ShadingColour(int Value)
{
    const int g = 255 - MulDiv(255, Value, 100);
    return g | g << 8 | g << 16;
}

void TButtonEdit::SetShading(int Value)
{
    // The limits keep the grey within one byte; 120 would make it negative.
    m_p.LIni.SetBkResumed(ShadingColour(std::clamp(Value, 0, 100)));
}

// Multiplies in 64 bits, so the product cannot overflow, and rounds the quotient to the nearest
// whole number with halves going away from zero: 5 times 1 over 2 gives 3, and -5 gives -3. A zero
// divisor answers -1.
int TButtonEdit::MulDiv(int A, int B, int C)
{
    if (C == 0)
        return -1;
    const long long p = static_cast<long long>(A) * B;
    const long long q = (2 * std::llabs(p) + std::llabs(C)) / (2 * std::llabs(C));
    return static_cast<int>((p < 0) != (C < 0) ? -q : q);
}

QList<QPair<int, int>> TButtonEdit::SpeedButtons(int PanelWidth)
{
    // Ties round to even, as the sales form's speed buttons do.
    const double w = (PanelWidth - 78) / 12.0;
    QList<QPair<int, int>> out;
    // Each place is worked out from the unrounded width, so rounding errors do not add up along
    // the row.
    for (int i = 0; i < 12; ++i)
        out << qMakePair(static_cast<int>(std::nearbyint(i * (w + 6) + 6)), static_cast<int>(std::nearbyint(w)));
    return out;
}

} // namespace norvik
