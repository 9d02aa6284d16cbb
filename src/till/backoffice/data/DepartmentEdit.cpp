/*
 * Maintains department and group names, which share one totals table and differ by a category
 * digit. The letter given to Show selects the view, and from it follow the category, the captions
 * and the prompts. Browsing and editing run on the caller's cursor, while number lookups open the
 * table a second time and search its index. Show has to come before the other operations, since
 * they depend on that letter or on the open cursor.
 */
#include "DepartmentEdit.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"

#include <QFileInfo>
#include <stdexcept>

namespace norvik {

namespace {

constexpr int DeptNumberWidth = 5;
constexpr int DeptNameWidth = 20;

} // namespace

TDepartmentEdit::TDepartmentEdit(Parts P, TTableCursor &Cursor) : m_p(P), m_cursor(Cursor) {}

TDbfDataSet &TDepartmentEdit::view() const
{
    return departments() ? m_p.DM.tDepartment : m_p.DM.tGroup;
}

QString TDepartmentEdit::category() const
{
    return departments() ? QStringLiteral("1") : QStringLiteral("8");
}

void TDepartmentEdit::Show(const QString &Letter)
{
    const QString letter = Letter.trimmed().toUpper();
    if (letter != QLatin1String("D") && letter != QLatin1String("G"))
        throw std::invalid_argument("the page edits departments (D) or groups (G)");
    // Closing comes before the letter changes, so a pending edit is finished while the old view is
    // still selected.
    if (m_cursor.Active())
        Close();
    m_letter = letter;
    // The first five characters of the file name are the TRSUM prefix and the rest is the store:
    // TRSUM01 gives "01", hence the index order TRNUM01.
    const QString store = QFileInfo(view().FilePath()).completeBaseName().mid(5);
    m_cursor.Open(view(), QStringLiteral("TRNUM") + store);
}

void TDepartmentEdit::Close()
{
    if (m_cursor.Active())
        m_cursor.Close();
}

QString TDepartmentEdit::Caption() const
{
    return departments() ? QStringLiteral("Edit Department Names") : QStringLiteral("Edit Group Names");
}

// Looks the number up through its own read-only handle, so the cursor keeps its row and any
// pending edit. The search key is the category digit followed by the five-character number.
std::uint32_t TDepartmentEdit::FindNumber(const QString &Number)
{
    const QString path = view().FilePath();
    const QString store = QFileInfo(path).completeBaseName().mid(5);
    dbf::NtxTable t;
    t.open(LocalPath(path), dbf::DbfTable::OpenMode::ReadOnly);
    t.attach({LocalPath(QFileInfo(path).absolutePath() + QStringLiteral("/TRNUM") + store + QStringLiteral(".NTX"))});
    t.setOrder(("TRNUM" + store).toStdString());
    // Also without the leading zero, as rows of earlier versions hold it.
    const QString stored = StoredNumber(Number);
    const QString digits = stored.trimmed();
    const bool zeroFirst = digits.size() == 2 && digits[0] == u'0' && digits[1].isDigit();
    const QString unpadded = zeroFirst ? digits.mid(1).rightJustified(DeptNumberWidth, u' ') : stored;
    // For department 5 the keys tried are "1   05" and then "1    5". A number such as 12 has no
    // leading zero, so both passes use the same key.
    for (const QString &number : {stored, unpadded}) {
        const QString key = category() + number;
        // The index compares bytes, so the key is converted to the table's code page first.
        if (t.seek(Cp1252::fromUnicode(key).toStdString()))
            return t.recNo();
    }
    return 0;
}

// Digits are read as a number and padded to two places, so "5", "05" and "005" all become "   05".
// Other text, such as "A1", is only right-justified.
QString TDepartmentEdit::StoredNumber(const QString &Number)
{
    const QString text = Number.trimmed();
    bool numeric = !text.isEmpty();
    for (const QChar c : text)
        numeric = numeric && c >= u'0' && c <= u'9';
    const QString number = numeric ? QString::number(text.toInt()).rightJustified(2, u'0') : text;
    return number.rightJustified(DeptNumberWidth, u' ');
}

bool TDepartmentEdit::Insert()
{
    const QString idTitle =
        departments() ? QStringLiteral("Enter a unique Department ID") : QStringLiteral("Enter a unique Group ID");
    QString number;
    // A refused answer given again (the keyboard brought nothing new) abandons the new row.
    QString refused;
    // Needed beside the refused text because an empty first answer would otherwise equal the still
    // empty variable and end the loop as if it had been repeated.
    bool anyRefused = false;
    for (;;) {
        number = m_p.Ui.KeyBoardText(QString(), DeptNumberWidth, idTitle).trimmed();
        if (anyRefused && number == refused)
            return false;
        // The length is checked again here because right-justifying pads short text but does not
        // cut long text.
        if (number.size() > DeptNumberWidth || !StoredText::Allowed(number)) {
            m_p.Ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        } else if (FindNumber(number) != 0) {
            m_p.Ui.MessageOk(QString::fromLatin1(InUseText), QStringLiteral("Error"));
        } else {
            break;
        }
        refused = number;
        anyRefused = true;
    }
    const QString name = StoredText::PromptText(
        m_p.Ui, QString(), DeptNameWidth,
        departments() ? QStringLiteral("Enter Department Name") : QStringLiteral("Enter Group Name"));
    if (!StoredText::Allowed(name))
        return false;
    TDbfDataSet &ds = view();
    // Held until the function returns, so the second lookup, the append and the post form one step
    // against other terminals. It is taken only after both prompts, so nobody waits on an operator
    // who is typing.
    dbf::DbfTable::AppendHold hold(ds.Table().table());
    if (FindNumber(number) != 0) {
        m_p.Ui.MessageOk(QString::fromLatin1(InUseText), QStringLiteral("Error"));
        return false;
    }
    try {
        m_cursor.Insert();
        m_cursor.SetField(QStringLiteral("NUMBR"), StoredNumber(number));
        m_cursor.SetField(QStringLiteral("DESCRIP"), name);
        return m_cursor.Post();
    } catch (const SilentAbort &) {
        // Drops the half-filled new row, so the cursor does not keep it as a pending edit.
        m_cursor.Cancel();
        return false;
    }
}

// Only places the new name in the cursor's edit; Post or Close stores it. An unchanged answer
// starts no edit.
bool TDepartmentEdit::Rename()
{
    if (m_cursor.RecNo() == 0)
        return false;
    const QString old = m_cursor.Field(QStringLiteral("DESCRIP"));
    const QString answer = StoredText::PromptText(
        m_p.Ui, old, DeptNameWidth,
        departments() ? QStringLiteral("Enter Department Name") : QStringLiteral("Enter Group Name"));
    if (answer == old || !StoredText::Allowed(answer))
        return false;
    m_cursor.SetField(QStringLiteral("DESCRIP"), answer);
    return true;
}

bool TDepartmentEdit::Post()
{
    return m_cursor.TryPost();
}

bool TDepartmentEdit::Delete()
{
    return m_cursor.TryDelete();
}

QStringList TDepartmentEdit::Rows() const
{
    QStringList out;
    // Rows are read by record number, in the order the cursor lists them.
    for (std::uint32_t r : m_cursor.RecNos())
        out << m_cursor.FieldOf(r, QStringLiteral("NUMBR")).trimmed() + u'=' +
                   m_cursor.FieldOf(r, QStringLiteral("DESCRIP")).trimmed();
    return out;
}

} // namespace norvik
