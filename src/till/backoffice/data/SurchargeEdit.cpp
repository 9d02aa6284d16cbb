/*
 * Edits surcharge rows through a cursor that the caller owns. Show opens it on the data module's
 * table, CellClick asks for one new value and puts it into the row being edited, and Post or Close
 * moves that edit on to the table. Which row is meant depends wholly on where the cursor stands,
 * so the caller positions it before a click.
 */
#include "SurchargeEdit.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"

#include <stdexcept>

namespace norvik {

namespace {

constexpr int MaskWidth = 3;

} // namespace

// The cursor is kept by reference, as are the data module and the UI inside Parts, so all three
// must outlive this object.
TSurchargeEdit::TSurchargeEdit(Parts P, TTableCursor &Cursor) : m_p(std::move(P)), m_cursor(Cursor) {}

void TSurchargeEdit::Show()
{
    // A cursor that is already open is left alone, so calling Show again does not reopen the
    // table.
    if (!m_cursor.Active())
        m_cursor.Open(m_p.DM.tSurcharge);
}

bool TSurchargeEdit::Close()
{
    if (m_cursor.Active())
        m_cursor.Close();
    // The pack comes after the cursor has let go of the table, and it runs even when the cursor
    // was closed already.
    return m_p.DM.SafePack(m_p.DM.tSurcharge);
}

bool TSurchargeEdit::Active() const
{
    return m_cursor.Active();
}

bool TSurchargeEdit::Insert()
{
    try {
        m_cursor.Insert();
        return true;
    } catch (const SilentAbort &) {
        // Only SilentAbort becomes false here; other exceptions reach the caller.
        return false;
    }
}

bool TSurchargeEdit::CellClick(const QString &Column)
{
    if (Column != QLatin1String("Store") && Column != QLatin1String("Date") && Column != QLatin1String("%"))
        throw std::invalid_argument("the columns are Store, Date and %");
    const bool inserting = m_cursor.CurrentState() == TTableCursor::State::Insert;
    // Record number 0 means no current row, except during an insert, when the new row has no
    // number yet but can be edited.
    if (!m_cursor.Active() || (m_cursor.RecNo() == 0 && !inserting))
        return false;
    if (Column == QLatin1String("Store")) {
        const QString old = m_cursor.Field(QStringLiteral("STORE"));
        const QString answer = StoredText::PromptText(m_p.Ui, old, MaskWidth, QStringLiteral("Enter Store Number Filter"));
        if (answer == old || !StoredText::Allowed(answer))
            return false;
        m_cursor.SetField(QStringLiteral("STORE"), answer);
        return true;
    }
    if (Column == QLatin1String("Date")) {
        QDate d = m_cursor.DateField(QStringLiteral("DATE"));
        if (!d.isValid())
            d = QDate::currentDate();
        // An unset EditDate counts as a cancelled one. The editor works on the local date, so
        // cancelling leaves the row as it was.
        if (!m_p.EditDate || !m_p.EditDate(d))
            return false;
        m_cursor.SetDateField(QStringLiteral("DATE"), d);
        return true;
    }
    const Currency old = m_cursor.MoneyField(QStringLiteral("PERC"));
    const Currency answer = m_p.Ui.KeyBoardPercent(old, true, QStringLiteral("Discount/Surcharge"));
    // Compared before the range test, so confirming an unchanged value shows no box even if it
    // lies outside the range.
    if (answer == old)
        return false;
    Currency low, high;
    Currency::tryParse("-99.9", low);
    Currency::tryParse("999.9", high);
    // Both bounds are allowed: -99.9 and 999.9 pass, while 999.95 is refused before it could be
    // rounded to one decimal.
    if (answer < low || answer > high) {
        m_p.Ui.MessageOk(QString::fromLatin1(RangeText), QStringLiteral("Discount/Surcharge"));
        return false;
    }
    m_cursor.SetField(QStringLiteral("PERC"), QString::fromStdString(answer.toFixed(1)));
    return true;
}

bool TSurchargeEdit::Post()
{
    return m_cursor.TryPost();
}

bool TSurchargeEdit::Delete()
{
    return m_cursor.TryDelete();
}

QStringList TSurchargeEdit::Rows() const
{
    QStringList out;
    for (std::uint32_t r : m_cursor.RecNos())
        out << m_cursor.FieldOf(r, QStringLiteral("STORE")) + u'|' + m_cursor.FieldOf(r, QStringLiteral("DATE")) + u'|' +
                   m_cursor.FieldOf(r, QStringLiteral("PERC")).trimmed();
    return out;
}

} // namespace norvik
