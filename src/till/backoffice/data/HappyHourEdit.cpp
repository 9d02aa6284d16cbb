/*
 * Edits the happy hours of the current store through the caller's cursor, filtered to that store's
 * number. Read turns the current row into a set of control values, and Write checks such a set and
 * posts it back to the row. Times are stored as four digits, days as seven flags and a blank menu
 * as "X" on the controls. Menu numbers are looked up among the header rows of the menu table,
 * which is opened for the moment when it is not already open. Show has to run before rows can be
 * read or changed.
 */
#include "HappyHourEdit.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "core/base/Exceptions.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"

#include <QRegularExpression>
#include <stdexcept>

namespace norvik {

namespace {

constexpr int HappyHourNameWidth = 20;

// Pads both parts to two digits, so 9 and 5 give "0905". Read cuts the text at fixed positions and
// depends on this width.
QString hhmm(int Hour, int Minute)
{
    return QStringLiteral("%1%2").arg(Hour, 2, 10, QLatin1Char('0')).arg(Minute, 2, 10, QLatin1Char('0'));
}

// Leaves the menu table as it was found.
QStringList menuHeaders(TDbfDataSet &Menu)
{
    const bool wasOpen = Menu.Active();
    if (!wasOpen)
        Menu.Open();
    QStringList out;
    try {
        // Rows with item number "000" carry a menu's title; each yields one "number=title" entry.
        for (Menu.First(); !Menu.Eof(); Menu.Next())
            if (Menu.AsString(QStringLiteral("ITEM_NO")) == QLatin1String("000"))
                out << Menu.AsString(QStringLiteral("MENU_NO")).trimmed() + u'=' +
                           Menu.AsString(QStringLiteral("TITLE")).trimmed();
    } catch (...) {
        // A failed read must also close a table that was opened here, or later callers would find
        // it open.
        if (!wasOpen)
            Menu.Close();
        throw;
    }
    if (!wasOpen)
        Menu.Close();
    return out;
}

} // namespace

THappyHourEdit::THappyHourEdit(Parts P, TTableCursor &Cursor) : m_p(P), m_cursor(Cursor) {}

void THappyHourEdit::Show()
{
    if (m_cursor.Active())
        Close();
    m_cursor.Open(m_p.DM.tHappyHour);
    // The filter limits browsing and Locate to this store's rows, so equal names in other stores
    // are not found.
    m_cursor.SetFilter(TTableCursor::FieldEquals(QStringLiteral("STORENUM"), m_p.Store.GetStoreNumber()));
}

void THappyHourEdit::Close()
{
    if (m_cursor.Active())
        m_cursor.Close();
}

bool THappyHourEdit::Active() const
{
    return m_cursor.Active();
}

QStringList THappyHourEdit::MenuList() const
{
    // "X" stands first as the choice for a blank menu field, in the same "key=title" form as the
    // real menus.
    return QStringList{QStringLiteral("X=No Menu Change")} + menuHeaders(m_p.DM.tTLEXMenu);
}

// Creates a complete row in one step, so the new happy hour can be read back at once: all seven
// days, 11:30 to 13:30, price level 2 and no menu change. A blank name becomes "Lunch Hour"; text
// that cannot be stored ends the insert before a row is begun.
bool THappyHourEdit::Insert()
{
    QString name = StoredText::PromptText(m_p.Ui, QString(), HappyHourNameWidth, QStringLiteral("Enter Happy Hour Name"));
    if (!StoredText::Allowed(name))
        return false;
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Lunch Hour");
    try {
        m_cursor.Insert();
        // Without the store number the new row would fall outside the filter set by Show.
        m_cursor.SetField(QStringLiteral("STORENUM"), m_p.Store.GetStoreNumber());
        m_cursor.SetField(QStringLiteral("CATEGORY"), name);
        m_cursor.SetField(QStringLiteral("ACTIVE"), QStringLiteral("T"));
        m_cursor.SetField(QStringLiteral("DAYS"), QStringLiteral("1111111"));
        m_cursor.SetField(QStringLiteral("START"), QStringLiteral("1130"));
        m_cursor.SetField(QStringLiteral("END"), QStringLiteral("1330"));
        m_cursor.SetField(QStringLiteral("PRICE"), QStringLiteral("2"));
        m_cursor.SetField(QStringLiteral("MAINMENU"), QString());
        return m_cursor.Post();
    } catch (const SilentAbort &) {
        // Discards the unfinished row when a field or the post is refused.
        m_cursor.Cancel();
        return false;
    }
}

bool THappyHourEdit::Locate(const QString &Name)
{
    return m_cursor.Locate(TTableCursor::FieldEquals(QStringLiteral("CATEGORY"), Name));
}

THappyHourEdit::Controls THappyHourEdit::Read() const
{
    Controls c;
    // With no current row the defaults go back unchanged, and Enabled is not set.
    if (!m_cursor.Active() || m_cursor.RecNo() == 0)
        return c;
    c.Enabled = true;
    c.Active = m_cursor.Field(QStringLiteral("ACTIVE")) == QLatin1String("T");
    // Short values are filled with "1" and long ones cut to seven: "101" becomes "1011111", and a
    // blank field means every day.
    c.Days = m_cursor.Field(QStringLiteral("DAYS")).trimmed().leftJustified(7, u'1', true);
    const QString start = m_cursor.Field(QStringLiteral("START"));
    const QString end = m_cursor.Field(QStringLiteral("END"));
    // "1130" splits into 11 and 30; blank text converts to 0 for both parts.
    c.StartHour = start.mid(0, 2).toInt();
    c.StartMinute = start.mid(2, 2).toInt();
    c.EndHour = end.mid(0, 2).toInt();
    c.EndMinute = end.mid(2, 2).toInt();
    c.Level = m_cursor.Field(QStringLiteral("PRICE")).trimmed().toInt();
    const QString menu = m_cursor.Field(QStringLiteral("MAINMENU")).trimmed();
    if (menu.isEmpty()) {
        c.Menu = QStringLiteral("X");
    } else {
        // A stored number without a matching header leaves Menu at its default, so a menu that is
        // gone is not shown as chosen.
        for (const QString &entry : menuHeaders(m_p.DM.tTLEXMenu))
            if (entry.section(u'=', 0, 0) == menu)
                c.Menu = menu;
    }
    return c;
}

// Every check comes before the first SetField, so an exception for bad values leaves the row
// unedited. Without a current row it returns false before checking anything.
bool THappyHourEdit::Write(const Controls &C)
{
    if (!m_cursor.Active() || m_cursor.RecNo() == 0)
        return false;
    const auto within = [](int v, int low, int high) { return v >= low && v <= high; };
    if (C.Days.size() != 7 || C.Days.contains(QRegularExpression(QStringLiteral("[^01]"))))
        throw std::invalid_argument("the days are seven 1 or 0, Sunday first");
    if (!within(C.StartHour, 0, 23) || !within(C.EndHour, 0, 23) || !within(C.StartMinute, 0, 59) ||
        !within(C.EndMinute, 0, 59))
        throw std::invalid_argument("hours are 0 to 23, minutes 0 to 59");
    if (!within(C.Level, 1, 6))
        throw std::invalid_argument("the price level is 1 to 6");
    // "X" is turned back into the blank that Read shows as "X", and it skips the lookup because no
    // menu header is needed for it.
    const QString menu = C.Menu.trimmed() == QLatin1String("X") ? QString() : C.Menu.trimmed();
    if (!menu.isEmpty()) {
        bool known = false;
        for (const QString &entry : menuHeaders(m_p.DM.tTLEXMenu))
            known = known || entry.section(u'=', 0, 0) == menu;
        if (!known)
            throw std::invalid_argument("no such menu");
    }
    try {
        m_cursor.SetField(QStringLiteral("DAYS"), C.Days);
        m_cursor.SetField(QStringLiteral("PRICE"), QString::number(C.Level));
        m_cursor.SetField(QStringLiteral("START"), hhmm(C.StartHour, C.StartMinute));
        m_cursor.SetField(QStringLiteral("END"), hhmm(C.EndHour, C.EndMinute));
        m_cursor.SetField(QStringLiteral("MAINMENU"), menu);
        return m_cursor.Post();
    } catch (const SilentAbort &) {
        return false;
    }
}

// Posts at once and on its own; Write does not touch the ACTIVE field, so the two can be called
// independently.
bool THappyHourEdit::SetActive(bool On)
{
    if (!m_cursor.Active() || m_cursor.RecNo() == 0)
        return false;
    try {
        m_cursor.SetField(QStringLiteral("ACTIVE"), On ? QStringLiteral("T") : QStringLiteral("F"));
        return m_cursor.Post();
    } catch (const SilentAbort &) {
        return false;
    }
}

// Leaves the new name as a pending edit on the cursor, unlike Write and SetActive, which post
// themselves. An unchanged or refused answer leaves the row alone.
bool THappyHourEdit::Rename()
{
    if (!m_cursor.Active() || m_cursor.RecNo() == 0)
        return false;
    const QString old = m_cursor.Field(QStringLiteral("CATEGORY"));
    const QString answer = StoredText::PromptText(m_p.Ui, old, HappyHourNameWidth, QStringLiteral("Enter Category Value"));
    if (answer == old || !StoredText::Allowed(answer))
        return false;
    m_cursor.SetField(QStringLiteral("CATEGORY"), answer);
    return true;
}

} // namespace norvik
