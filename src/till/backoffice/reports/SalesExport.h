#pragma once

#include "core/base/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace norvik {

// The day's sales export: a fixed-layout text file of CR LF lines (header, title, one line per
// reported sales-summary row and per archived item, trailer) that another system reads. Built in
// memory by a day Z; written as the working file "temp<store>.ecr" while the question waits, kept
// as "s<ddmmyy>_<N>.<store id>" and appended to "sales.ecr" (or mailed) once the Z is committed.
// Pure text: no files here.
namespace SalesExport {

// The trading day a run at Now belongs to: the day before when the time is before 05:00.
QDate BusinessDate(const QDateTime &Now);
// Value written as its shortest decimal text ("-" first, "." only with a fraction), filled with
// zeros on the left to Width; a longer text is written whole ("00000-1250").
QByteArray Field(Currency Value, int Width);
// The 39 characters of the header, with the current date and time.
QByteArray Header(const QDateTime &Now);
// "*** Sales from POS dd/mm/yyyy ***" padded to 39.
QByteArray Title(const QDate &Business);
// A sales-summary row: category, number (blanks trimmed), value and quantity x 100, and for
// categories "1" and "8" the tax x 100.
QByteArray SectionLine(const QByteArray &Categ, const QByteArray &Numbr, Currency Value, Currency Qty,
                       Currency Tax);
// The same line added to Out.
void AppendSectionLine(QByteArray &Out, QByteArrayView Categ, QByteArrayView Numbr, Currency Value, Currency Qty,
                       Currency Tax);
// An archived item: "17", the item number right-aligned to 19, value and quantity x 100.
QByteArray ItemLine(const QByteArray &PluNum, Currency Value, Currency Qty);
// The same line added to Out.
void AppendItemLine(QByteArray &Out, QByteArrayView PluNum, Currency Value, Currency Qty);
// The length of an item line with its line end (a longer item number makes a longer one).
constexpr qsizetype ItemLineLength = 2 + 19 + 10 + 8 + 2;
QByteArray Trailer();
// The kept copy's file name: "s" + ddmmyy + "_" + Number + "." + StoreId.
QString KeptName(const QDate &Business, const QString &Number, const QString &StoreId);
// True when Name has the form KeptName gives ("s<ddmmyy>_<N>.<store id>").
bool IsKeptName(const QString &Name);
// The working file of a store's run.
QString WorkingName(const QString &StoreNumber);
// True when StoreId can stand as the file extension: 3 of [0-9A-Za-z_-].
bool ValidStoreId(const QString &StoreId);

} // namespace SalesExport

} // namespace norvik
