/*
 * Moves values between DBF fields and Currency, qint64, QDate and trimmed strings, and keeps no
 * state of its own. The Currency readers, whether given a name, an index or raw bytes, all end in
 * currencyOf(), so they treat blank and unreadable numbers alike; integer() makes the same test
 * itself. Dates go through toQDate() on reading and toDbfDate() on writing.
 */
#include "schema/FieldValues.h"

namespace norvik::fields {

namespace {

Currency currencyOf(const dbf::DbfNumber &n)
{
    if (n.empty || n.invalid)
        return Currency();
    // Currency's raw unit is 1/10000, so 12.5 becomes 125000. The setters pass raw() with the same
    // scale of 4, and the two must agree.
    return Currency::fromRaw(n.scaled(4));
}

} // namespace

Currency currency(const dbf::DbfTable &table, std::string_view name)
{
    return currencyOf(table.number(name));
}

void setCurrency(dbf::DbfTable &table, std::string_view name, Currency value)
{
    table.setNumber(name, value.raw(), 4);
}

Currency currency(const dbf::DbfTable &table, int index)
{
    return currencyOf(table.number(index));
}

void setCurrency(dbf::DbfTable &table, int index, Currency value)
{
    table.setNumber(index, value.raw(), 4);
}

Currency currency(std::string_view raw)
{
    return currencyOf(dbf::decodeNumber(raw));
}

qint64 integer(const dbf::DbfTable &table, std::string_view name)
{
    const dbf::DbfNumber n = table.number(name);
    if (n.empty || n.invalid)
        return 0;
    return n.scaled(0);
}

QDate date(const dbf::DbfTable &table, std::string_view name)
{
    return toQDate(table.date(name));
}

void setDate(dbf::DbfTable &table, std::string_view name, const QDate &value)
{
    table.setDate(name, toDbfDate(value));
}

QDate toQDate(const dbf::DbfDate &date)
{
    return date.isValid() ? QDate(date.year, date.month, date.day) : QDate();
}

dbf::DbfDate toDbfDate(const QDate &date)
{
    dbf::DbfDate d;
    if (date.isValid()) {
        d.year = date.year();
        d.month = date.month();
        d.day = date.day();
        d.empty = false;
    }
    return d;
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QDate dateOfText(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd"));
}

std::string trimmedText(const dbf::DbfTable &table, std::string_view name)
{
    std::string text = table.text(name);
    // "AB  " gives end 1 and is cut from position 2; an all-blank field gives npos and is cut from
    // 0, leaving an empty string.
    const std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace norvik::fields
