#pragma once

#include "till/backoffice/data/cursor/TableCursor.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace norvik {

// "&Find Now" of the warranty editor over the serial table SERIALS.DBF: every non-empty entry must
// hold. Text fields (INV_NUM, USERDEF1, USERDEF2, PRODCODE, PRODDESC, PERIOD) and SER_DATE as
// "dd/mm/yyyy" (empty for an empty date): the field upper-cased contains the entered text
// upper-cased, literally; AMOUNT equals the entered amount (text that is no number counts as 0).
// The match is found with the cursor's filter, which is then switched off again so that the found
// record shows among all records; with no match the record that was current stays current.
// Main thread, over an open cursor.
class TWarrantySearch {
public:
    using TEntries = QList<QPair<QString, QString>>;
    // The fields a search can name, in the order of the search page.
    static const QStringList &Fields();
    // The record found (0: none). A field the table or the search page does not have throws
    // std::invalid_argument and changes nothing.
    static std::uint32_t Find(TTableCursor &Cursor, const TEntries &Entries);
    // The row test of the entries.
    static TTableCursor::Filter Condition(const TEntries &Entries);
    // SER_DATE ("YYYYMMDD" as read) as the search and the grid show it.
    static QString DateText(const QString &Stored);
    // The tag a click on a grid title selects (SERDATE, SERDESC, SERINNUM, SERPROD) by the column's
    // field; empty for the other columns (the order stays).
    static QString TitleOrder(const QString &Field);
    // An invoice number as stored: trimmed and right-justified to 9.
    static QString InvoiceText(const QString &Typed);
};

} // namespace norvik
