#include "ClerkReport.h"

#include "core/Cp1252.h"
#include "core/RxTx.h"
#include "P_EndOfDay.h"
#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/ChatWire.h"
#include "till/foundation/KavData.h"
#include "till/foundation/TillServer.h"
#include "till/print/PrintMarkup.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace norvik::ClerkReport {

namespace {

const QByteArray Rule(40, '-');

QByteArray qtyValue(Currency Qty, Currency Value)
{
    return ReportFormat::fixed(Qty, 0, 5) + ' ' + ReportFormat::fixed(Value, 2, 8);
}

struct Amounts {
    Currency SaleQty, SaleValue, RefundQty, RefundValue;
    bool zero() const { return SaleQty.isZero() && SaleValue.isZero() && RefundQty.isZero() && RefundValue.isZero(); }
    void book(const JournalLine &L)
    {
        if (L.Qty > Currency()) {
            SaleQty += L.Qty;
            SaleValue += L.LineTotal;
        } else if (L.Qty < Currency()) {
            RefundQty -= L.Qty;
            RefundValue -= L.LineTotal;
        }
    }
};

class Section {
public:
    Section(QList<QByteArray> &Out, const Choice &C, const QStringList &Names, const QStringList &Numbers)
        : out(Out), c(C), names(Names), numbers(Numbers)
    {
    }

    void run(const std::vector<JournalLine> &Lines)
    {
        showItems = c.ShowItems || c.By == Grouping::None;
        itemDesc = Lines.front().Desc.left(25).trimmed();
        itemCode = Lines.front().Code.left(16).trimmed();
        if (c.By == Grouping::None)
            out << Rule;
        for (const JournalLine &l : Lines) {
            if (showItems)
                itemStep(l, false);
            if (c.By != Grouping::None)
                groupStep(c.By == Grouping::Department ? l.Dept : l.Group);
            group.book(l);
            if (showItems)
                item.book(l);
        }
        if (showItems)
            itemStep(Lines.back(), true);
        groupTotals();
    }

private:
    void itemStep(const JournalLine &L, bool Last)
    {
        if (!Last && L.Code.trimmed() == itemCode)
            return;
        const QByteArray desc = PrintMarkup::plain(itemDesc).leftJustified(25, ' ');
        if (!item.SaleQty.isZero() || !item.SaleValue.isZero())
            out << desc + qtyValue(item.SaleQty, item.SaleValue);
        if (!item.RefundQty.isZero() || !item.RefundValue.isZero())
            out << desc + qtyValue(-item.RefundQty, item.RefundValue);
        itemDesc = L.Desc.left(25).trimmed();
        itemCode = L.Code.left(16).trimmed();
        item = Amounts();
    }
    void groupStep(int G)
    {
        if (G == current)
            return;
        groupTotals();
        current = G;
        out << Rule;
        QByteArray heading = QByteArray::number(G);
        for (qsizetype n = 0; n < numbers.size() && n < names.size(); ++n)
            if (numbers[n].trimmed().toInt() == G) {
                heading += "   " + PrintMarkup::plain(names[n]);
                break;
            }
        out << heading;
    }
    void groupTotals()
    {
        if (group.zero())
            return;
        if (showItems)
            out << QByteArray(26, ' ') + QByteArray(14, '-');
        auto average = [this](Currency Qty, Currency Value) {
            if (c.ShowAverages && !Qty.isZero())
                out << "    Average                    " + ReportFormat::fixed(ReportFormat::quotient(Value, Qty), 2, 8);
        };
        if (!group.SaleQty.isZero() || !group.SaleValue.isZero()) {
            out << "  Gross Sales            " + qtyValue(group.SaleQty, group.SaleValue);
            average(group.SaleQty, group.SaleValue);
        }
        if (!group.RefundQty.isZero() || !group.RefundValue.isZero()) {
            out << "  Gross Refunds          " + qtyValue(group.RefundQty, group.RefundValue);
            average(group.RefundQty, group.RefundValue);
        }
        group = Amounts();
    }

    QList<QByteArray> &out;
    const Choice &c;
    const QStringList &names, &numbers;
    bool showItems = false;
    QByteArray itemDesc, itemCode;
    Amounts item, group;
    int current = -1;
};

void clerkSection(QList<QByteArray> &Out, TDM &Data, const Choice &C, const QByteArray &Clerk,
                  const std::vector<JournalHead> &Heads)
{
    if (Heads.empty()) {
        Out << "Nothing to report!";
        return;
    }
    int cancelled = 0;
    QSet<QByteArray> numbers;
    for (const JournalHead &h : Heads) {
        numbers.insert(h.Number.trimmed());
        if (h.Clerk.trimmed() == Clerk && h.Customer == "SALE CANCELED")
            ++cancelled;
    }
    if (cancelled > 0)
        Out << Rule << "Sales Cancelled     " + QByteArray::number(cancelled);

    std::vector<JournalLine> lines;
    for (const std::vector<JournalLine> &ls : ReportTables::Lines(Data, numbers))
        for (const JournalLine &l : ls)
            if (l.Clerk.trimmed() == Clerk)
                lines.push_back(l);
    if (lines.empty()) {
        Out << "Nothing to report!";
        return;
    }
    const Grouping by = C.By;
    // Keys made once per line, not at every comparison.
    struct Keyed {
        int heading;
        std::array<char, 16> plu;
        std::uint32_t recNo;
        std::size_t at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const JournalLine &l = lines[n];
        keyed.push_back({by == Grouping::Department ? l.Dept : by == Grouping::Group ? l.Group : 0,
                         TfP_EndOfDay::PluKey(l.Code), l.RecNo, n});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.heading != b.heading)
            return a.heading < b.heading;
        if (a.plu != b.plu)
            return a.plu < b.plu;
        return a.recNo < b.recNo;
    });
    std::vector<JournalLine> sorted;
    sorted.reserve(lines.size());
    for (const Keyed &k : keyed)
        sorted.push_back(std::move(lines[k.at]));
    lines = std::move(sorted);
    QStringList names, groupNumbers;
    if (by == Grouping::Department)
        Data.AddDepartments(names, &groupNumbers);
    else if (by == Grouping::Group)
        Data.AddGroups(names, &groupNumbers);
    Section(Out, C, names, groupNumbers).run(lines);
}

} // namespace

bool Clerks(TillServer &Server, const QString &Store, QStringList &Numbers, QStringList &Names)
{
    Numbers.clear();
    Names.clear();
    TRxTx rx;
    rx.AddLine(commandBytes({QStringLiteral("TRSUM"), Store, QStringLiteral("CLERKS")}));
    if (!Server.SendQuery(rx, 3))
        return false;
    bool data = false;
    for (const QByteArray &line : rx.ReplyLines) {
        if (!data) {
            data = line == "DATA";
            continue;
        }
        if (line == "\xA6" "DATA")
            break;
        const QList<QByteArray> fields = line.split('\xA6');
        Numbers << Cp1252::toUnicode(fields.value(0)).trimmed();
        Names << Cp1252::toUnicode(fields.value(1)).trimmed();
    }
    return true;
}

QList<QByteArray> Lines(TDM &Data, const Choice &C, const QStringList &Numbers, const QStringList &Names)
{
    const QString f = QStringLiteral("dd/MM/yyyy");
    QList<QByteArray> out;
    out << Rule << "   C L E R K    R E P O R T "
        << "   From " + C.Start.toString(f).toLatin1() + " to " + C.End.toString(f).toLatin1();
    if (C.By == Grouping::Department)
        out << "   Sorted by Department";
    else if (C.By == Grouping::Group)
        out << "   Sorted by Group";
    const std::vector<JournalHead> heads = ReportTables::Heads(Data, C.Start, C.End);
    for (qsizetype n = 0; n < Numbers.size(); ++n) {
        if (!C.DoAll && n != C.Selected)
            continue;
        out << (C.DoAll ? QByteArray(" * * * * * * * * * * * * * * * * * * *") : Rule);
        out << "Report for " + PrintMarkup::plain(Names.value(n));
        clerkSection(out, Data, C, Cp1252::fromUnicode(Numbers[n].left(5)).trimmed(), heads);
    }
    out << Rule << "            END OF REPORT" << Rule;
    return out;
}

} // namespace norvik::ClerkReport
