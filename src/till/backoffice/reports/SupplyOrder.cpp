/*
 * Turns the quantities entered in the buy list into the text lines of an order. Unavailable checks
 * what must be set up, and Available is its yes or no form. Lines reads the table from top to end,
 * takes the rows with a quantity and puts the business details in front; Body joins the result for
 * a mail.
 */
#include "SupplyOrder.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillPaths.h"

namespace norvik::SupplyOrder {


QString TablePath(FoundationModules &F)
{
    return FileResolver::resolve(F.Paths().DataPath, QStringLiteral("BUYLIST.DBF"));
}

bool Available(FoundationModules &F)
{
    return Unavailable(F).isEmpty();
}

QString Unavailable(FoundationModules &F)
{
    // The address is checked before the table, so with both missing the first message is about the
    // address.
    if (F.Ini().Supplies.GetValue().trimmed().isEmpty())
        return QStringLiteral("No supplier e-mail address is set: the shared setting Supplies in section "
                              "[Store] of Tillex.INI in the data folder is blank.");
    if (!FileResolver::exists(F.Paths().DataPath, QStringLiteral("BUYLIST.DBF")))
        return QStringLiteral("No supplier buy list is set: BUYLIST.DBF (QTY, ITEM) is not in the data "
                              "folder %1.")
            .arg(F.Paths().DataPath);
    return QString();
}

QString QuantityText(const QByteArray &Stored)
{
    QByteArray text = ReportFormat::fixed(Currency::parse(Stored.trimmed().toStdString()), 4, 0);
    // Trailing zeros go only if there is a point, so "10" keeps its zero. "2.5000" becomes "2.5",
    // and "2.0000" loses its zeros and then the point.
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return QString::fromLatin1(text);
}

QStringList Lines(FoundationModules &F)
{
    QStringList items;
    dbf::DbfTable t;
    t.open(FileResolver::nativePath(TablePath(F)), dbf::DbfTable::OpenMode::ReadOnly);
    const int qty = ReportTables::field(t, "QTY"), item = ReportTables::field(t, "ITEM");
    for (t.goTop(); !t.eof(); t.skip()) {
        // Rows without a quantity are skipped, so an untouched list yields no items.
        if (ReportTables::amount(t, qty).isZero())
            continue;
        items << QuantityText(ReportTables::bytes(t, qty)) + QStringLiteral(" x ") + ReportTables::text(t, item);
    }
    // Checked before the heading is built: a list of details alone would look like an order.
    if (items.isEmpty())
        return {};
    TIni &ini = F.Ini();
    QStringList out;
    for (const QString &detail : {ini.GetInvMsg(1), ini.RegOwner.GetValue(), ini.GetRegCust1(), ini.GetRegCust2(),
                                  ini.GetRegPhone(), ini.GetRegFax()})
        if (!detail.trimmed().isEmpty())
            out << detail;
    // Separates the details from the items, and is there even when all details are blank.
    out << QString();
    return out + items;
}

QString Body(const QStringList &Lines)
{
    return Lines.join(QStringLiteral("\r\n"));
}

} // namespace norvik::SupplyOrder
