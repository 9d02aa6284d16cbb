/*
 * Keeps the reasons of one type in step between a list in memory and AUTOTEXT.DBF. Show loads the
 * list and notes whether its rows are stored; Add, Edit and Remove then work on that type, so Show
 * has to come first. Each of them opens the table for itself and returns before touching the list
 * when a post or delete fails, so screen and table stay alike. List rows and records are matched
 * by type and text, since no record number is kept.
 */
#include "ReasonList.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"

#include <stdexcept>

namespace norvik {

namespace {

const QString FieldCode = QStringLiteral("CODE");
const QString FieldReason = QStringLiteral("REASON");

// AUTOTEXT.DBF in table order, closed again whatever happens.
struct AutoText {
    AutoText(TDM &DM, TillUi &Ui)
        : Cursor(DM, Ui)
    {
        Cursor.Open(DM.tAutoText);
        Cursor.SetOrder(QString());
    }
    // Cancel comes before Close so that a row whose Post failed is given up, not left pending.
    // Nothing may leave a destructor as an exception, so errors while closing are swallowed.
    ~AutoText()
    {
        try {
            Cursor.Cancel();
            Cursor.Close();
        } catch (...) {
        }
    }
    // On the first row of ReasonType with Text.
    bool Find(int ReasonType, const QString &Text)
    {
        // The code is compared trimmed, because the field may be padded, but the reason exactly as
        // read. Callers must therefore pass the text as Show loaded it.
        const QString type = QString::number(ReasonType);
        return Cursor.Locate([&](const TTableCursor::RowReader &Row) {
            return Row(FieldCode).trimmed() == type && Row(FieldReason) == Text;
        });
    }
    bool Append(int ReasonType, const QString &Text)
    {
        Cursor.Insert();
        Cursor.SetField(FieldCode, QString::number(ReasonType));
        Cursor.SetField(FieldReason, Text);
        return Cursor.Post();
    }
    TTableCursor Cursor;
};

} // namespace

const QStringList &TReasonList::TypeNames()
{
    static const QStringList names{QStringLiteral("Pay Out"), QStringLiteral("Non Sale"), QStringLiteral("Cancel Sale")};
    return names;
}

TReasonList::TReasonList(TDM &DM, TillUi &Ui)
    : m_dm(DM)
    , m_ui(Ui)
{
}

void TReasonList::Show(int Type)
{
    if (Type < 1 || Type > TypeNames().size())
        throw std::invalid_argument("a reason type is 1, 2 or 3");
    m_type = Type;
    m_rows.clear();
    {
        AutoText table(m_dm, m_ui);
        const QString type = QString::number(Type);
        for (std::uint32_t rec : table.Cursor.RecNos())
            if (table.Cursor.FieldOf(rec, FieldCode).trimmed() == type)
                m_rows << table.Cursor.FieldOf(rec, FieldReason);
    }
    // An empty result gets one "(New)" row that has no record behind it. With m_stored false, Edit
    // appends a record for that row and does not search for one.
    m_stored = !m_rows.isEmpty();
    if (!m_stored)
        m_rows << QString::fromLatin1(Placeholder);
}

void TReasonList::checkRow(int Row) const
{
    if (Row < 0 || Row >= m_rows.size())
        throw std::invalid_argument("no such reason row");
}

bool TReasonList::Add()
{
    const QString placeholder = QString::fromLatin1(Placeholder);
    // Holds for the unstored placeholder too, so a type without reasons stays without a record
    // until its row is edited.
    if (m_rows.contains(placeholder))
        return false;
    AutoText table(m_dm, m_ui);
    if (!table.Append(m_type, placeholder))
        return false;
    m_rows << placeholder;
    return true;
}

bool TReasonList::Edit(int Row, const QString &Text)
{
    checkRow(Row);
    if (Text.size() > TextLength)
        throw std::invalid_argument("a reason holds at most 20 characters");
    const QString old = m_rows[Row];
    if (Text == old)
        return false;
    if (!StoredText::Allowed(Text)) {
        m_ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        return false;
    }
    AutoText table(m_dm, m_ui);
    if (!m_stored) {
        // The first reason of an empty type.
        if (!table.Append(m_type, Text))
            return false;
        m_stored = true;
    } else if (table.Find(m_type, old)) {
        table.Cursor.SetField(FieldReason, Text);
        if (!table.Cursor.Post())
            return false;
    }
    m_rows[Row] = Text;
    return true;
}

bool TReasonList::Remove(int Row)
{
    checkRow(Row);
    const QString text = m_rows[Row];
    const QString placeholder = QString::fromLatin1(Placeholder);
    AutoText table(m_dm, m_ui);
    // The only row is overwritten and keeps its record: a lone stored "Refund" becomes a stored
    // "(New)", and the next Edit finds it by that text. A row that already reads "(New)" needs no
    // write.
    if (m_rows.size() == 1) {
        if (m_stored && table.Find(m_type, text) && text != placeholder) {
            table.Cursor.SetField(FieldReason, placeholder);
            if (!table.Cursor.Post())
                return false;
        }
        m_rows[0] = placeholder;
        return true;
    }
    if (table.Find(m_type, text) && !table.Cursor.Delete())
        return false;
    m_rows.removeAt(Row);
    return true;
}

} // namespace norvik
