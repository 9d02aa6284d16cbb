#pragma once

// Field access shared by the store command handlers.

#include "ByteText.h"
#include "Currency.h"
#include "DbfTable.h"

#include <QByteArray>
#include <string>

namespace norvik::storefields {

inline const QByteArray Bar("\xA6");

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
