/*
 * Collects what a certificate needs from the current sale and shopper, and prepares the work table
 * and report file. Prepare looks up a line's notes and passes them to PrepareNotes, which writes
 * the one-row table first and then looks for the report. Everything is read through the
 * SaleModules reference, which must outlive this object.
 */
#include "CertificateData.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "core/base/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "SaleModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"

#include <stdexcept>

namespace norvik {

TCertificateData::TCertificateData(SaleModules &Sale) : m_sale(Sale) {}

QStringList TCertificateData::Entries() const
{
    QStringList entries;
    TSell &sale = m_sale.Sale();
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &line = sale.GetItem(i);
        entries << QString::number(i) + u'=' + line.CODE.leftJustified(16, u' ') + QStringLiteral("  ") + line.DESCR;
    }
    return entries;
}

QString TCertificateData::OwnerName() const
{
    // The account decides, not the name: a name without an account gives an empty owner.
    const TPosShopper &shopper = m_sale.Shopper();
    return shopper.TrimmedAccount.isEmpty() ? QString() : shopper.Name.trimmed();
}

QStringList TCertificateData::Notes(int Line) const
{
    TSell &sale = m_sale.Sale();
    if (Line < 1 || Line > sale.LineCount())
        throw std::out_of_range("line " + std::to_string(Line) + " is not a line of the sale");
    QStringList notes;
    sale.GetItem(Line).GetNotes(m_sale.Foundation().Data(), notes);
    return notes;
}

bool TCertificateData::Prepare(int Line, const QString &Owner, const QString &StockComment)
{
    return PrepareNotes(Owner, StockComment, Notes(Line));
}

bool TCertificateData::PrepareNotes(const QString &Owner, const QString &StockComment, const QStringList &notes)
{
    TillPaths &paths = m_sale.Services().Paths;
    const QString folder = paths.GetExePath();
    const QString table = FileResolver::resolve(folder, QLatin1String(TableName));
    const std::string native = FileResolver::nativePath(table);
    // The widths match the cuts below: Cp1252 uses one byte per character, so 40 characters of
    // owner fill OWNER exactly and 30 fill STK_COMM.
    dbf::DbfTable::create(native, {"OWNER;C;40;0", "STK_COMM;C;30;0", "PLU_NOTES;M;10;0", "NUMBER;C;12;0"},
                          true);
    {
        dbf::DbfTable work;
        work.open(native, dbf::DbfTable::OpenMode::Exclusive);
        work.append();
        work.setText("OWNER", Cp1252::fromUnicode(Owner.left(40)).toStdString());
        work.setText("STK_COMM", Cp1252::fromUnicode(StockComment.left(30)).toStdString());
        QByteArray memo = Cp1252::fromUnicode(notes.join(QStringLiteral("\r\n")));
        // Byte 1A ends a memo's text in a dBASE .DBT file, so one inside the notes would cut them
        // short there.
        memo.replace('\x1A', ' ');
        work.setMemo("PLU_NOTES", memo.toStdString());
        work.setText("NUMBER", "");
        work.post();
        // The table is closed before the report is looked for, so it stays filled even when the
        // report is missing.
        work.close();
    }
    TillUi &ui = m_sale.Services().Ui;
    const QString local = FileResolver::resolve(folder, QLatin1String(ReportName));
    const QString master = FileResolver::resolve(paths.DataPath, QLatin1String(ReportName));
    const bool haveLocal = FileResolver::exists(folder, QLatin1String(ReportName));
    const bool haveMaster = FileResolver::exists(paths.DataPath, QLatin1String(ReportName));
    if (!haveLocal && !haveMaster) {
        ui.MessageOk(QStringLiteral("Could not find Reports file CERTIFICATE.RPT in local path or on server."),
                     QStringLiteral("Sorry - Report File Missing"));
        return false;
    }
    // Dates are compared only when both copies exist. With no local copy the master is fetched
    // regardless; with no master the local copy is used as it is.
    if (haveMaster && (!haveLocal || MiscFuncs::IsFileNewer(master, local)))
        MiscFuncs::FileCopy(master, local);
    ui.MessageOk(QStringLiteral("Need programming to print a certificate."), QStringLiteral("Code required"));
    return true;
}

} // namespace norvik
