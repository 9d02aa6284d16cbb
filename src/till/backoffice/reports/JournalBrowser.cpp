/*
 * Walks the transaction headers through a TTableCursor and turns the current one into what a form
 * needs: field texts, amounts, a page description and its lines. Open changes the index tags of
 * the shared header and line datasets and remembers the old ones, which Close puts back. A set
 * m_cursor marks the journal as open, and movement, Field and ReadLines all start from its current
 * row. Describe, MoneyFields and SeekLines are static and need no open browser.
 */
#include "JournalBrowser.h"

#include "dbf/NtxTable.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/base/TillUi.h"

#include <stdexcept>

namespace norvik {

namespace {
const QString NUMBER = QStringLiteral("NUMBER");
const QString INVDATE = QStringLiteral("INVDATE");
const QChar Bar(0xA6);
} // namespace

JournalBrowser::JournalBrowser(TDM &Dm, TillUi &Ui) : m_dm(Dm), m_ui(Ui) {}

JournalBrowser::~JournalBrowser()
{
    Close();
}

bool JournalBrowser::Open()
{
    // Closing first keeps a tag set by an earlier Open from being saved as the original one.
    Close();
    auto cursor = std::make_unique<TTableCursor>(m_dm, m_ui);
    // Record order: the headers' tag is dropped before the cursor lists the rows, once.
    TDbfDataSet &heads = m_dm.tPosHead;
    const QString tag = heads.IndexName();
    heads.SetIndexName(QString());
    // Close does nothing until m_cursor is set, so a failed open has to restore the tag here.
    try {
        cursor->Open(heads);
    } catch (...) {
        heads.SetIndexName(tag);
        throw;
    }
    m_cursor = std::move(cursor);
    m_headTag = tag;
    // The journal's line dataset stays open on "POSNUMLN" while the journal is.
    TDbfDataSet &lines = m_dm.tPosLine;
    m_lineTag = lines.IndexName();
    m_linesOpened = !lines.Active();
    if (m_linesOpened)
        lines.Open();
    lines.SetIndexName(QStringLiteral("POSNUMLN"));
    m_cursor->Last();
    // A blank NUMBER is no transaction (the row a safe pack leaves in an emptied table).
    while (m_cursor->Row() > 0 && blank())
        m_cursor->Prior();
    // The loop above stops at row 0 without testing it, so the row is tested once more. The count
    // goes first so that an empty list is not read.
    if (m_cursor->RecordCount() == 0 || blank()) {
        Close();
        m_ui.MessageOk(QLatin1String(EmptyText), QLatin1String(EmptyCaption));
        return false;
    }
    return true;
}

bool JournalBrowser::blank() const
{
    return m_cursor->Field(NUMBER).trimmed().isEmpty();
}

void JournalBrowser::Close()
{
    if (m_cursor) {
        m_cursor->Close();
        m_cursor.reset();
        m_dm.tPosHead.SetIndexName(m_headTag);
        TDbfDataSet &lines = m_dm.tPosLine;
        lines.SetIndexName(m_lineTag);
        if (m_linesOpened)
            lines.Close();
        m_linesOpened = false;
    }
}

bool JournalBrowser::Active() const
{
    return static_cast<bool>(m_cursor);
}

TTableCursor &JournalBrowser::Cursor() const
{
    if (!m_cursor)
        throw std::logic_error("The electronic journal is not open");
    return *m_cursor;
}

void JournalBrowser::Back()
{
    step(-1);
}

void JournalBrowser::Forward()
{
    step(1);
}

// Reads NUMBER by record number without moving the cursor, which moves only once a filled row is
// found. With the cursor on row 3 and row 2 blank, a step of -1 lands on row 1.
void JournalBrowser::step(int Direction)
{
    if (!m_cursor)
        return;
    // To the next row with a transaction that way; none: the cursor stays.
    for (int row = m_cursor->Row() + Direction; row >= 0 && row < m_cursor->RecordCount(); row += Direction)
        if (!m_cursor->FieldOf(m_cursor->RecNoAt(row), NUMBER).trimmed().isEmpty()) {
            m_cursor->GoTo(m_cursor->RecNoAt(row));
            return;
        }
}

// Works in two stages: an index search finds a record number, then the cursor goes to that record
// and walks back in record order. If no record has the day, the soft seek stops at the next later
// key; past the end, the last key is taken.
void JournalBrowser::GoToDate(const QDate &Day)
{
    TTableCursor &c = Cursor();
    const QString key = Day.toString(QStringLiteral("yyyyMMdd"));
    // The nearest key of "POSDATE1", read on a table of its own so the browse order stays.
    TDbfDataSet &t = m_dm.tPosHead;
    const QString tag = t.IndexName();
    std::uint32_t found = 0;
    t.SetIndexName(QStringLiteral("POSDATE1"));
    try {
        dbf::NtxTable &n = t.Table();
        n.seek(key.toStdString(), dbf::NtxTable::SeekMode::Soft);
        if (n.eof())
            n.goBottom();
        if (!n.eof())
            found = n.recNo();
    } catch (...) {
        t.SetIndexName(tag);
        throw;
    }
    t.SetIndexName(tag);
    // A value of 0 means the index holds no keys, and the browser then stays where it is.
    if (found == 0 || !c.GoTo(found))
        return;
    if (blank())
        step(-1);
    if (c.Field(INVDATE) != key)
        return;
    // Steps back until the date changes, then one forward: if rows 4 to 6 share the day and 6 was
    // found, the walk reaches 3 and returns to 4. At row 0 it ends without that correction.
    while (c.Row() > 0) {
        c.Prior();
        if (c.Field(INVDATE) != key) {
            c.Next();
            break;
        }
    }
}

QString JournalBrowser::Field(const QString &Name) const
{
    return m_cursor ? m_cursor->Field(Name) : QString();
}

Currency JournalBrowser::Money(const QString &Name) const
{
    const QString text = Field(Name).trimmed();
    Currency c;
    // Blank and unreadable text both give zero, so callers cannot tell a missing amount from a
    // zero one.
    return !text.isEmpty() && Currency::tryParse(text.toStdString(), c) ? c : Currency();
}

QString JournalBrowser::Type() const
{
    return Field(QStringLiteral("TR_TYPE")).trimmed().toUpper().left(3);
}

std::vector<JournalBrowser::MoneyField> JournalBrowser::MoneyFields(const QStringList &CardNames)
{
    std::vector<MoneyField> out;
    for (const TenderEntry *e : TenderCatalogue::InJournalOrder())
        out.push_back({QLatin1String(e->HeadAmount), e->HeadName(CardNames), e});
    const std::pair<const char *, const char *> more[] = {
        {"CASHOUT", "Cash Out"}, {"CHANGE_AMT", "Change"}, {"SURCH_AMT", "Surcharge"}, {"TIP_AMT", "Tip"}};
    for (const auto &[field, caption] : more)
        out.push_back({QLatin1String(field), QLatin1String(caption)});
    return out;
}

// A type that matches none of the tests, an unknown one included, falls through to the sale
// settings with the caption "Purchase". Comment counts only for type M, and its prefix test is
// case-sensitive and made on the untrimmed text.
JournalBrowser::Kind JournalBrowser::Describe(const QString &Type, const QString &Comment)
{
    const QString type = Type.trimmed().toUpper();
    Kind k;
    if (type == "M") {
        k.page = Page::Move;
        k.money = false;
        k.caption = Comment.startsWith(QStringLiteral("MEDIA ")) ? QStringLiteral("Media Change")
                                                                  : QStringLiteral("Table Moved");
        return k;
    }
    if (type == "PO" || type == "NS" || type == "C") {
        k.page = Page::PayOut;
        k.money = false;
        k.caption = type == "PO" ? QStringLiteral("Pay Out") : type == "NS" ? QStringLiteral("Non Sale")
                                                                             : QStringLiteral("Cancel Sale");
        return k;
    }
    if (type == "Z" || type == "X") {
        k.page = Page::Report;
        k.money = false;
        return k;
    }
    if (type == "LBR" || type == "LPY" || type == "LPD" || type == "FSD") {
        k.layby = true;
        k.print = type == "LPY";
        k.laybyId = type != "FSD";
        k.customer = type == "FSD";
        k.caption = type == "LPY"   ? QStringLiteral("Layby Payment")
                    : type == "LBR" ? QStringLiteral("Layby Refund Payment")
                    : type == "LPD" ? QStringLiteral("Refunded Layby Payment")
                                    : QStringLiteral("Shopper Dollars Deposit");
        return k;
    }
    k.print = true;
    k.caption = type == "CHG"   ? QStringLiteral("Charge to Account")
                : type == "RCH" ? QStringLiteral("Charge to Room")
                : type == "LBY" ? QStringLiteral("Layby with Deposit")
                : type == "LBD" ? QStringLiteral("Refunded Layby")
                                : QStringLiteral("Purchase");
    return k;
}

bool JournalBrowser::SeekLines(TDbfDataSet &Lines, const QString &Number)
{
    const QString trimmed = Number.trimmed();
    if (trimmed.isEmpty())
        return false;
    return Lines.FindKey(Number) || (trimmed != Number && Lines.FindKey(trimmed));
}

// Moves the record position of the shared line dataset and gives back only its tag and open state.
JournalBrowser::Lines JournalBrowser::ReadLines(const std::function<QString(const QString &)> &ClerkName) const
{
    Lines out;
    const QString number = Field(NUMBER);
    if (number.trimmed().isEmpty())
        return out;
    TDbfDataSet &t = m_dm.tPosLine;
    const bool wasOpen = t.Active();
    const QString tag = t.IndexName();
    const auto done = [&] {
        t.SetIndexName(tag);
        if (!wasOpen)
            t.Close();
    };
    if (!wasOpen)
        t.Open();
    try {
        t.SetIndexName(QStringLiteral("POSNUMLN"));
        QString entry;
        QString key;
        const auto name = [&ClerkName](const QString &Clerk) { return ClerkName ? ClerkName(Clerk) : Clerk; };
        for (bool on = SeekLines(t, number); on && !t.Eof(); t.Next()) {
            // Rows come in index order, so the first one of another number ends the transaction.
            // Both sides are trimmed because the key may have been found with or without its
            // leading blanks.
            if (t.RawText(QStringLiteral("TRSNUM")).trimmed() != number.trimmed())
                break;
            const QString clerk = t.AsString(QStringLiteral("CLERK")).trimmed();
            if (t.AsString(QStringLiteral("PSTATUS")).trimmed() != "PP") {
                out.rows.push_back({t.AsString(QStringLiteral("CODE")), t.AsString(QStringLiteral("DESC")),
                                    t.AsString(QStringLiteral("QTY")), t.AsString(QStringLiteral("PRICE")),
                                    clerk});
                continue;
            }
            const QString time = t.AsString(QStringLiteral("TIME"));
            // Neighbouring part-payment rows with the same time and clerk share one entry: two
            // such rows of 10.00 and 5.00 give one entry with both amounts. A change of either
            // stores the finished entry and starts the next.
            if (time + clerk != key) {
                if (!entry.trimmed().isEmpty())
                    out.partPays << entry;
                key = time + clerk;
                entry = name(clerk) + Bar + time;
            }
            entry += Bar + t.AsString(QStringLiteral("DESC")) +
                     FormatDollars(m_dm.Services().Settings, true, t.AsCurrency(QStringLiteral("PRICE")));
        }
        // The last entry has no later change to store it, so it is added here.
        if (!entry.trimmed().isEmpty())
            out.partPays << entry;
    } catch (...) {
        done();
        throw;
    }
    done();
    return out;
}

} // namespace norvik
