#pragma once

// Typed reads and writes of DBF fields, the one place where stored bytes become Currency, QDate and
// trimmed text and back. Reads never fail on what a field holds: a blank or unreadable number reads
// 0, a blank or impossible date reads as a null QDate. Writes go through the engine, which rounds a
// number half away from zero to the field's decimals and throws dbf::DbfError (naming table and
// field) when the value does not fit, when the field is missing or of another type, or when the
// table is not being edited. No locking of their own: the table's rules hold.

#include "core/base/Currency.h"
#include "dbf/DbfTable.h"

#include <QDate>
#include <QString>
#include <string>
#include <string_view>

namespace norvik::fields {

// Money, quantity or percentage of a numeric field, to 1/10000.
Currency currency(const dbf::DbfTable &table, std::string_view name);
void setCurrency(dbf::DbfTable &table, std::string_view name, Currency value);
Currency currency(const dbf::DbfTable &table, int index);
void setCurrency(dbf::DbfTable &table, int index, Currency value);
// The same of a numeric field's stored bytes.
Currency currency(std::string_view raw);

// A whole number of a numeric field (rounded half away from zero).
qint64 integer(const dbf::DbfTable &table, std::string_view name);

// A date field; a null QDate writes a blank date.
QDate date(const dbf::DbfTable &table, std::string_view name);
void setDate(dbf::DbfTable &table, std::string_view name, const QDate &value);

// Between the engine's date and QDate (blank or impossible: null QDate, and back to blank).
QDate toQDate(const dbf::DbfDate &date);
dbf::DbfDate toDbfDate(const QDate &date);
// A date as a date field stores it, "yyyyMMdd"; empty for a null date.
QString dateText(const QDate &date);
// And back (blanks around ignored): null when blank or no date.
QDate dateOfText(const QString &text);

// A character field without its trailing blanks (leading blanks are part of the value), CP1252 bytes.
std::string trimmedText(const dbf::DbfTable &table, std::string_view name);

} // namespace norvik::fields
