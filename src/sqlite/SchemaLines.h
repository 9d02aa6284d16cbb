#pragma once

#include <QByteArray>
#include <QList>

namespace norvik {

// The column-diff rule keeps a table's columns as entries "Name=definition".

// Lines two to next-to-last of a stored CREATE TABLE text (its column lines), without trailing CR, LF
// and commas.
QList<QByteArray> CreateTextColumns(const QByteArray &createText);

// "Name=def" -> "Name".
QByteArray ColumnEntryName(const QByteArray &entry);

// "Name=def" -> "Name def".
QByteArray ColumnEntryDefinition(const QByteArray &entry);

} // namespace norvik
