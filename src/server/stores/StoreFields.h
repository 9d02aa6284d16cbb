#pragma once

// Field access shared by the store command handlers.

#include "core/base/ByteText.h"
#include "core/base/Currency.h"
#include "dbf/DbfTable.h"

#include <QByteArray>
#include <string>

namespace norvik::storefields {

inline const QByteArray Bar("\xA6");
// The start of a status reply.
inline const QByteArray Stat = "STAT" + Bar;

// How many times the tables of a store or stock are checked before a load that keeps changing them
// fails.
constexpr int MaxLoadPasses = 3;
// A load reports its progress once this many records.
constexpr int ProgressEvery = 128;

// A field as text without the blanks that pad it on the right.
inline QByteArray text(const dbf::DbfTable &t, const char *field)
{
    QByteArray s = QByteArray::fromStdString(t.text(field));
    while (!s.isEmpty() && s.back() == ' ')
        s.chop(1);
    return s;
}

inline QByteArray trimmed(const dbf::DbfTable &t, const char *field)
{
    return trimBytes(QByteArray::fromStdString(t.text(field)));
}

inline Currency currency(const dbf::DbfTable &t, const char *field)
{
    return Currency::fromRaw(t.number(field).scaled(4));
}

inline void setCurrency(dbf::DbfTable &t, const char *field, Currency value)
{
    t.setNumber(field, value.raw(), 4);
}

inline void setText(dbf::DbfTable &t, const char *field, const QByteArray &value)
{
    t.setText(field, value.toStdString());
}

// "x" between double quotes, as the messages name tables and files.
inline QByteArray quoted(const QByteArray &name)
{
    return '"' + name + '"';
}

} // namespace norvik::storefields
