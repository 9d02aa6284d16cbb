/*
 * Edits club rows through a table cursor that is either created here or lent by the caller.
 * Opening remembers whether the table was already in use, which decides the tab shown and whether
 * the current row is restored. Inserting, field changes and the price level then act on the
 * cursor's current row, and Post stores the pending edit.
 */
#include "ClubSetup.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"

#include <algorithm>

namespace norvik {

TClubSetup::TClubSetup(TDM &DM, TillUi &Ui)
    : m_dm(DM)
    , m_ui(Ui)
    , m_own(std::make_unique<TTableCursor>(DM, Ui))
    , m_cursor(m_own.get())
{
}

TClubSetup::TClubSetup(TDM &DM, TillUi &Ui, TTableCursor &Cursor)
    : m_dm(DM)
    , m_ui(Ui)
    , m_cursor(&Cursor)
{
}

// A borrowed cursor is left as it is, since its owner decides when it closes. Exceptions from
// closing the own cursor are swallowed because one leaving a destructor would end the program.
TClubSetup::~TClubSetup()
{
    if (!m_own)
        return;
    try {
        Close();
    } catch (...) {
    }
}

void TClubSetup::Open()
{
    const bool wasOpen = m_dm.tClub.Active();
    // Read before the cursor opens, so that the row the table stood on can be found again
    // afterwards.
    const std::uint32_t current = wasOpen ? m_dm.tClub.Table().recNo() : 0;
    m_cursor->Open(m_dm.tClub);
    m_openedHere = !wasOpen;
    if (wasOpen && current)
        m_cursor->GoTo(current);
    m_tab = QString::fromLatin1(wasOpen ? EditTab : BrowseTab);
}

void TClubSetup::Close()
{
    if (!m_cursor->Active())
        return;
    m_cursor->Close();
}

QString TClubSetup::ClubCode(const QString &Answer)
{
    QString code = Answer;
    code.remove(u' ');
    return code.toUpper();
}

bool TClubSetup::Insert()
{
    const QString code = ClubCode(StoredText::PromptText(m_ui, QString(), CodeLength, QString::fromLatin1(CodeTitle)));
    if (code.isEmpty())
        return false;
    // A pending edit is posted before the search moves to another row.
    m_cursor->PostIfModified();
    // Stored codes go through the same normalising as the answer, so a row holding "ab 1" matches
    // a typed "AB1".
    if (m_cursor->Locate([&code](const TTableCursor::RowReader &Row) { return ClubCode(Row(QStringLiteral("CLUB"))) == code; })) {
        m_tab = QString::fromLatin1(BrowseTab);
        return false;
    }
    // Must be set before the cursor's Insert, because the new-row rule takes the code from here.
    m_dm.NewClub = code;
    m_cursor->Insert();
    m_tab = QString::fromLatin1(EditTab);
    return true;
}

int TClubSetup::PriceLevel() const
{
    if (!m_cursor->Active() || m_cursor->Eof())
        return LowestLevel;
    // Blank or non-numeric text converts to 0 and is raised to 1; a stored 9 comes back as 6.
    const int level = m_cursor->Field(QStringLiteral("PRICELEVEL")).trimmed().toInt();
    return std::clamp(level, LowestLevel, HighestLevel);
}

int TClubSetup::SetPriceLevel(int Level)
{
    const int level = std::clamp(Level, LowestLevel, HighestLevel);
    if (m_cursor->Active() && !m_cursor->Eof())
        m_cursor->SetField(QStringLiteral("PRICELEVEL"), QString::number(level));
    return level;
}

void TClubSetup::SetField(const QString &Name, const QString &Value)
{
    // Only character fields are checked; the exception stops the caller before the cursor sees the
    // text.
    if (m_cursor->FieldType(Name) == 'C' && !StoredText::Allowed(Value)) {
        m_ui.MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        throw SilentAbort();
    }
    m_cursor->SetField(Name, Value);
}

} // namespace norvik
