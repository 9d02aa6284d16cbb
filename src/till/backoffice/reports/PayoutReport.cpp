/*
 * Turns the sales summary and the POSHEAD table into the text of a pay-out listing. Clerks gathers
 * the clerk rows into "number=name" entries. Lines makes one pass over the heads and uses those
 * entries twice, to restrict the list to one clerk and to turn clerk numbers into names. The entry
 * text is the only link between the two, so its format and the "All=All" entry must change in both
 * together.
 */
#include "PayoutReport.h"

#include "core/base/Cp1252.h"
#include "dbf/DbfTable.h"
#include "ReportTables.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/print/printer/PrintMarkup.h"

#include <algorithm>

namespace norvik::PayoutReport {

namespace {

const QByteArray Rule(40, '-');

QString numberOf(const QString &Entry)
{
    return Entry.section(u'=', 0, 0);
}

// Takes everything after the first "=", so a name that itself contains one stays whole: "12=A=B"
// gives "A=B".
QString nameOf(const QString &Entry)
{
    return Entry.section(u'=', 1);
}

} // namespace

QStringList Clerks(TDM &Data)
{
    Data.CheckTrSum(QStringLiteral("TPayoutR.ShowForm"));
    dbf::DbfTable t;
    t.open(LocalPath(Data.tTrSum.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    const int categ = ReportTables::field(t, "CATEG"), numbr = ReportTables::field(t, "NUMBR"), descrip = ReportTables::field(t, "DESCRIP");
    struct Clerk {
        QByteArray Key;
        std::uint32_t RecNo;
        QString Entry;
    };
    std::vector<Clerk> found;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (ReportTables::bytes(t, categ).trimmed() != "5")
            continue;
        const QString number = ReportTables::text(t, numbr);
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        // Blank, non-numeric and zero numbers are no clerk entries; "    0" is dropped here just
        // like an empty field.
        if (number.trimmed().isEmpty() || !ok || n == 0)
            continue;
        // The key is padded to 5 so that comparing bytes gives numeric order: "    2" sorts before
        // "   10", whereas unpadded "10" would come before "2". The entry keeps the number
        // untrimmed, which is why Lines trims it before comparing.
        found.push_back({ReportTables::bytes(t, numbr).rightJustified(5, ' '), t.recNo(), number + u'=' + ReportTables::text(t, descrip)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Clerk &a, const Clerk &b) { return a.Key < b.Key; });
    QStringList out{QStringLiteral("All=All")};
    for (const Clerk &c : found)
        out << c.Entry;
    return out;
}

QList<QByteArray> Lines(TDM &Data, const QStringList &Clerks, const QString &Clerk, const QDate &From,
                        const QDate &To)
{
    // An empty entry counts as all clerks, so a form with nothing selected still gets the full
    // list.
    const bool all = Clerk == QLatin1String("All=All") || Clerk.isEmpty();
    const QString selected = all ? QString() : numberOf(Clerk).trimmed();
    const QString format = QStringLiteral("d/M/yyyy");
    QList<QByteArray> lines;
    lines << Rule << "MONEY PAID OUT " + From.toString(format).toLatin1() + " - " + To.toString(format).toLatin1();
    if (!all)
        lines << "BY : " + PrintMarkup::plain(nameOf(Clerk));
    lines << Rule << QByteArray() << " Date/Clk  Time  Amount   Reason" << Rule;

    // Both sides are compared trimmed. A number without an entry gives an empty name, and its
    // pay-out is still listed and totalled.
    auto clerkName = [&Clerks](const QString &Number) {
        for (const QString &e : Clerks)
            if (e != QLatin1String("All=All") && numberOf(e).trimmed() == Number)
                return nameOf(e);
        return QString();
    };

    dbf::DbfTable t;
    t.open(LocalPath(Data.tPosHead.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
    const int type = ReportTables::field(t, "TR_TYPE"), invdate = ReportTables::field(t, "INVDATE"), clerk = ReportTables::field(t, "CLERK"),
              time = ReportTables::field(t, "TRN_TIME"), cash = ReportTables::field(t, TenderCatalogue::Cash().HeadAmount), comment = ReportTables::field(t, "COMMENT");
    Currency total;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (ReportTables::bytes(t, type).trimmed() != "PO")
            continue;
        const QDate day = ReportTables::date(t, invdate);
        // Both end days are included; a row without a valid date belongs to no range and is left
        // out.
        if (!day.isValid() || day < From || day > To)
            continue;
        const QString number = ReportTables::text(t, clerk).trimmed();
        if (!all && number != selected)
            continue;
        // The amount comes from the head column of the cash tender. It is added only after all the
        // filters, so the total always matches the lines printed.
        const Currency amountPaid = ReportTables::amount(t, cash);
        total += amountPaid;
        QByteArray line = day.toString(QStringLiteral("dd/MM/yyyy")).toLatin1() + ' ';
        // The clerk is named per line only in the list of all clerks; for a single clerk the "BY
        // :" heading has already done so.
        if (all)
            line += PrintMarkup::plain(clerkName(number)) + ' ';
        line += PrintMarkup::plain(ReportTables::bytes(t, time)) + ' ' + ReportTables::money(amountPaid) + ' ' + PrintMarkup::plain(ReportTables::bytes(t, comment));
        lines << line;
    }
    lines << "             ----------" << "    Total -   " + ReportTables::money(total) << Rule;
    return lines;
}

} // namespace norvik::PayoutReport
