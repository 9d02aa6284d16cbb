/*
 * Builds the list of parked sales in one pass: table names come from TableQueries, and with none
 * the method ends at a message box before a document is opened. Otherwise each name is turned into
 * a finished money line while the value and covers are summed. The lines are held back until all
 * are known, because they are sorted before being written, and the totals follow them. The store
 * settings that choose the heading and the label are read once, ahead of the frame.
 */
#include "OpenSalesReport.h"

#include "DocumentFrames.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/tables/TableQueries.h"

#include <QStringList>
#include <algorithm>

namespace norvik {

namespace {

constexpr int ClerkInterrupt = 2;

} // namespace

void TOpenSalesReport::Print()
{
    TPosPrinter &p = m_printer;
    FoundationModules &f = p.Foundation();
    QStringList tables;
    TableQueries::GetTableNames(f, tables);
    if (tables.isEmpty()) {
        f.Ui().MessageOk(QStringLiteral("There are no outstanding sales !"),
                         QStringLiteral("No report required"));
        return;
    }
    TStore &store = f.Store();
    const int industry = store.GetIndustry();
    const bool tableService = store.IsTableService();
    DocumentFrames::Document(p, m_host, [&] {
        DocumentFrames::ReportHead(p);
        p.WriteLn();
        if (tableService)
            p.WriteLn("         TABLE # (COVERS)  V A L U E");
        else if (industry == ClerkInterrupt)
            p.WriteLn("C L E R K   N A M E        V A L U E");
        else
            p.WriteLn("S A L E  I D               V A L U E");
        p.WriteLn(DocumentFrames::RuleLine);
        QList<QByteArray> lines;
        Currency total;
        int coversTotal = 0;
        // One query per name fetches that sale's value and covers; both start at zero for each
        // name, so nothing carries over from the sale before.
        for (const QString &name : std::as_const(tables)) {
            Currency value;
            int covers = 0;
            TableQueries::GetTableValue(f, name, value, covers);
            QByteArray label;
            if (industry == ClerkInterrupt) {
                // A name with no matching clerk is printed as it stands, so the sale still shows
                // on the report.
                const QString clerk = p.Sale().Clerk().GetClerkName(name);
                label = PrintMarkup::plain(clerk.isEmpty() ? name : clerk);
            } else if (tableService) {
                // A negative cover count is treated as 0: a table returning -1 prints "(0)" and
                // takes nothing off the total.
                covers = std::max(covers, 0);
                coversTotal += covers;
                label = PrintMarkup::plain(name) + " (" + QByteArray::number(covers) + ")";
            } else {
                label = PrintMarkup::plain(name);
            }
            lines << DocumentFrames::MoneyText(label, true, value);
            total += value;
        }
        // The sort compares whole finished lines, so the label decides first and digits order as
        // characters, "10" ahead of "9". Lines equal but for case keep the order in which the
        // names arrived.
        std::stable_sort(lines.begin(), lines.end(), [](const QByteArray &a, const QByteArray &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const QByteArray &line : std::as_const(lines))
            p.WriteLn(line);
        p.WriteLn(DocumentFrames::RuleLine);
        p.WriteLn("              Open Sales   :     " + QByteArray::number(tables.size()));
        // Covers are summed in the table service branch alone, so under the other two labels this
        // line prints 0.
        p.WriteLn("        Number of Covers   :     " + QByteArray::number(coversTotal));
        DocumentFrames::MoneyLine(p, "T O T A L   V A L U E ", true, total);
        p.CutPaper();
    });
}

} // namespace norvik
