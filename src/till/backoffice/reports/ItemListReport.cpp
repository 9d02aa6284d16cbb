/*
 * Builds the printable lines of an item listing from rows that are copied into memory, sorted and
 * then turned into text. The total is written from the finished copy, so items left out during the
 * read are not counted. By steers all three stages: it picks the heading field, the sort rule and
 * the list of heading names, and these choices must agree.
 */
#include "ItemListReport.h"

#include "dbf/DbfTable.h"
#include "P_EndOfDay.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/print/printer/PrintMarkup.h"

#include <algorithm>

namespace norvik::ItemListReport {

namespace {

const QByteArray Rule(40, '-');

struct Item {
    std::array<char, 16> Key{};
    int Heading = 0;
    QByteArray Number, Caption;
    Currency Price;
};

} // namespace

QList<QByteArray> Lines(TDM &Data, const QString &Store, const QDateTime &Now, Order By,
                        const TShowProgressEvent &Progress)
{
    QList<QByteArray> lines;
    lines << "PLU report for store " + Store.toLatin1() << Rule
          << "Printed : " + Now.toString(QStringLiteral("dd/MM/yy hh:mm:ss")).toLatin1();
    lines << (By == Order::Department ? QByteArray("PLU items ordered by department")
              : By == Order::Group    ? QByteArray("PLU items ordered by group")
                                      : QByteArray("PLU items in alpha-numeric order"));

    std::vector<Item> items;
    {
        dbf::DbfTable t;
        t.open(LocalPath(Data.tEditPLU__.FilePath()), dbf::DbfTable::OpenMode::ReadOnly);
        const int plu = ReportTables::field(t, "PLU_NUM"), caption = ReportTables::field(t, "CAPTION"), price = ReportTables::field(t, "PRICE1"),
                  dept = ReportTables::field(t, "DEPT"), group = ReportTables::field(t, "GROUP"), status = ReportTables::field(t, "PSTATUS");
        const int count = int(t.recordCount());
        // An empty table still reports a maximum of 1, so the range passed on is never 1 to 0.
        if (Progress)
            Progress(1, 1, std::max(count, 1));
        for (t.goTop(); !t.eof(); t.skip()) {
            // Comes before the status test so that records left out of the list still move the
            // progress on.
            if (Progress && t.recNo() % 50 == 0)
                Progress(-1, int(t.recNo()), -1);
            if (ReportTables::bytes(t, status).trimmed() == "#")
                continue;
            Item i;
            i.Number = ReportTables::bytes(t, plu).trimmed();
            i.Key = TfP_EndOfDay::PluKey(i.Number);
            i.Caption = ReportTables::bytes(t, caption);
            i.Price = ReportTables::amount(t, price);
            const int headField = By == Order::Department ? dept : By == Order::Group ? group : -1;
            // The heading is kept as a whole number: a raw amount of 120000 gives 12. In
            // item-number order it stays 0 and is not used.
            i.Heading = headField < 0 ? 0 : int(ReportTables::amount(t, headField).raw() / 10000);
            items.push_back(std::move(i));
        }
    }
    // Items of one heading must end up next to each other, since the print loop starts a new
    // heading at each change.
    std::stable_sort(items.begin(), items.end(), [By](const Item &a, const Item &b) {
        if (By != Order::Number && a.Heading != b.Heading)
            return a.Heading < b.Heading;
        return a.Key < b.Key;
    });
    lines << "Total number of PLU items : " + QByteArray::number(qsizetype(items.size())) << Rule;

    QStringList names, numbers;
    if (By == Order::Department)
        Data.AddDepartments(names, &numbers);
    else if (By == Order::Group)
        Data.AddGroups(names, &numbers);
    auto heading = [&](int Current) {
        lines << ReportTables::heading(Current, names, numbers) << Rule;
    };
    bool first = true;
    int current = 0;
    for (const Item &i : items) {
        // The first flag is needed because current starts at 0: a list that begins with heading 0
        // would otherwise get no heading.
        if (By != Order::Number && (first || i.Heading != current)) {
            if (!first)
                lines << Rule;
            current = i.Heading;
            heading(current);
        }
        first = false;
        lines << ReportTables::itemColumns(PrintMarkup::plain(i.Number), PrintMarkup::plain(i.Caption)) +
                     ReportFormat::fixed(i.Price, 2, 8);
    }
    lines << Rule;
    return lines;
}

} // namespace norvik::ItemListReport
