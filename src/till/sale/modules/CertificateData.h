#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

class SaleModules;

// The data of an item certificate without its window: the sale's lines as the dialog lists them,
// the owner (the current frequent shopper) and a line's item notes, and the preparation of a print:
// the work table CERTIFICATE.DBF in the program folder (memo in its .DBT) filled anew with one row,
// and the report file CERTIFICATE.RPT copied from the data folder when that copy is newer. The
// certificate itself is not printed ("Need programming to print a certificate." «Code required»).
// Main thread.
class TCertificateData {
public:
    explicit TCertificateData(SaleModules &Sale);

    // One entry per sale line: the line number, "=", the item code padded to 16, two blanks and
    // the description.
    QStringList Entries() const;
    // The current frequent shopper's name; empty without one.
    QString OwnerName() const;
    // The notes of the line's item in the item cache. Lines are numbered from 1; another number
    // throws std::out_of_range.
    QStringList Notes(int Line) const;
    // Fills the work table for Line (owner, stock comment, the item's notes) and finds the report:
    // false after "Could not find Reports file CERTIFICATE.RPT in local path or on server."
    // «Sorry - Report File Missing» (the work table stays filled), else true after the
    // «Code required» message.
    bool Prepare(int Line, const QString &Owner, const QString &StockComment = {});
    // The same with the notes as the dialog shows them (they may have been edited there).
    bool PrepareNotes(const QString &Owner, const QString &StockComment, const QStringList &NoteLines);

    static constexpr const char *TableName = "CERTIFICATE.DBF";
    static constexpr const char *ReportName = "CERTIFICATE.RPT";

private:
    SaleModules &m_sale;
};

} // namespace norvik
