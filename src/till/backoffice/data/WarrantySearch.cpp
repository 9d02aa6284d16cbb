/*
 * Turns pairs of field name and typed text into one row test and looks for the first record that
 * passes it. Find gets the test from Condition, lends it to the cursor as a filter for a single
 * move, and then takes it off again. The class keeps no state of its own: what a search leaves
 * behind is the cursor's position.
 */
#include "WarrantySearch.h"

#include "till/foundation/base/MoneyText.h"
#include "schema/FieldValues.h"

#include <QDate>
#include <stdexcept>

namespace norvik {

const QStringList &TWarrantySearch::Fields()
{
    // Condition accepts just these names. A name added here is searched as contained text unless
    // Condition gets a branch for it.
    static const QStringList fields{QStringLiteral("INV_NUM"),  QStringLiteral("SER_DATE"),
                                    QStringLiteral("USERDEF1"), QStringLiteral("USERDEF2"),
                                    QStringLiteral("PRODCODE"), QStringLiteral("PRODDESC"),
                                    QStringLiteral("AMOUNT"),   QStringLiteral("PERIOD")};
    return fields;
}

QString TWarrantySearch::DateText(const QString &Stored)
{
    // "20240305" becomes "05/03/2024". Text that is no valid date becomes empty, so no typed date
    // can match it.
    const QDate day = fields::dateOfText(Stored);
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString TWarrantySearch::TitleOrder(const QString &Field)
{
    if (Field == QLatin1String("SER_DATE"))
        return QStringLiteral("SERDATE");
    if (Field == QLatin1String("USERDEF2"))
        return QStringLiteral("SERDESC");
    if (Field == QLatin1String("INV_NUM"))
        return QStringLiteral("SERINNUM");
    if (Field == QLatin1String("USERDEF1"))
        return QStringLiteral("SERPROD");
    return {};
}

QString TWarrantySearch::InvoiceText(const QString &Typed)
{
    // "123" comes back with six blanks in front. A number longer than nine characters is not cut.
    return Typed.trimmed().rightJustified(9, u' ');
}

TTableCursor::Filter TWarrantySearch::Condition(const TEntries &Entries)
{
    std::vector<TTableCursor::Filter> parts;
    for (const auto &entry : Entries) {
        const QString &field = entry.first;
        // Tested before the empty check, so an unknown field throws even when nothing was typed
        // for it.
        if (!Fields().contains(field))
            throw std::invalid_argument("the warranty search has no field " + field.toStdString());
        if (entry.second.isEmpty())
            continue;
        if (field == QLatin1String("AMOUNT")) {
            // Compared as money and not as text, so "12.5" finds a stored "12.50".
            const Currency amount = ParseMoney(entry.second);
            parts.push_back([amount](const TTableCursor::RowReader &Row) {
                return ParseMoney(Row(QStringLiteral("AMOUNT")).trimmed()) == amount;
            });
        } else if (field == QLatin1String("SER_DATE")) {
            const QString typed = entry.second.toUpper();
            parts.push_back([typed](const TTableCursor::RowReader &Row) {
                // Part of a date is enough: "03/2024" finds every day of that month.
                return DateText(Row(QStringLiteral("SER_DATE"))).toUpper().contains(typed);
            });
        } else {
            parts.push_back(TTableCursor::FieldContains(field, entry.second));
        }
    }
    // With no entries filled in every row passes, and Find stops at the first record.
    return parts.empty() ? TTableCursor::Literal(true) : TTableCursor::And(std::move(parts));
}

std::uint32_t TWarrantySearch::Find(TTableCursor &Cursor, const TEntries &Entries)
{
    // Built before the cursor is touched, so a throw leaves its filter and position as they were.
    TTableCursor::Filter test = Condition(Entries);
    const std::uint32_t current = Cursor.RecNo();
    Cursor.SetFilter(std::move(test));
    Cursor.First();
    // Must be read while the filter is still on, since Eof is what tells that nothing matched.
    const std::uint32_t found = Cursor.Eof() ? 0 : Cursor.RecNo();
    Cursor.ClearFilter();
    // From record 7, a match at 12 moves to 12 and returns 12; no match goes back to 7 and returns
    // 0.
    const std::uint32_t back = found ? found : current;
    if (back)
        Cursor.GoTo(back);
    return found;
}

} // namespace norvik
