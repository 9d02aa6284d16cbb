/*
 * Lists one terminal's transactions over a date range as printable lines, each with its heading,
 * optional item lines and tender lines. Lines first loads and filters the heads, then fetches item
 * lines for the remaining numbers in one call, and only then formats head by head. Output goes
 * through two local helpers that share a line counter, which decides where a paper cut may fall.
 */
#include "PrintJournalReport.h"

#include "ReportFormat.h"
#include "ReportTables.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/print/printer/PrintMarkup.h"

#include <QSet>
#include <algorithm>

namespace norvik::PrintJournalReport {

namespace {

const QByteArray Rule(40, '-');

QByteArray dollars(Currency Value)
{
    return '$' + ReportFormat::fixed(Value, 2, 7);
}

} // namespace

// The ends of the range get words, and so does 12; the others become 12-hour times: 9 gives "9:00
// AM" and 15 gives "3:00 PM".
QString HourText(int Hour)
{
    if (Hour <= 0)
        return QStringLiteral("Start of Day");
    if (Hour >= 24)
        return QStringLiteral("End of Day");
    if (Hour == 12)
        return QStringLiteral("Noon");
    return QStringLiteral("%1:00 %2").arg(Hour > 12 ? Hour - 12 : Hour).arg(Hour > 12 ? "PM" : "AM");
}

QList<QByteArray> Lines(TDM &Data, const Till &T, const Choice &C, const TShowProgressEvent &Progress)
{
    QList<QByteArray> out;
    int sinceCut = 0;
    auto add = [&out, &sinceCut](const QByteArray &Line) {
        out << Line;
        ++sinceCut;
    };
    // Cuts only once more than 30 lines have been added since the last cut, heading included. It
    // is called just before a transaction or an item, so an item's code and description lines are
    // never separated.
    auto cutPoint = [&]() {
        if (C.PageBreaks && sinceCut > 30) {
            // The literal is split because C is a hex digit: written as one, "\xA6C" would be read
            // as a single escape. The cut is appended directly, so it does not count as a line.
            out << "\xA6" "C";
            sinceCut = 0;
        }
    };
    const QString shortDate = QStringLiteral("dd/MM/yy");
    add("Transact. on term. " + T.Terminal.toLatin1() + ' ' + T.Store.toLatin1());
    add(Rule);
    add("Printed " + T.Now.toString(QStringLiteral("dd/MM/yy hh:mm:ss")).toLatin1());
    add("Transact. from " + C.Start.toString(shortDate).toLatin1() + " to " + C.End.toString(shortDate).toLatin1());
    if (C.DateAndTime)
        add("During the hours of " + HourText(C.StartHour).toLatin1() + " to " + HourText(C.EndHour).toLatin1());
    add(Rule);

    std::vector<JournalHead> heads = ReportTables::Heads(Data, C.Start, C.End);
    // Filtering comes before the numbers are collected, so items are requested only for
    // transactions that will be printed.
    std::erase_if(heads, [&](const JournalHead &h) {
        if (h.Terminal.trimmed() != T.Terminal.toLatin1().trimmed())
            return true;
        if (!C.DateAndTime)
            return false;
        bool ok = false;
        const int hour = h.Time.left(2).trimmed().toInt(&ok);
        // Whole hours are compared with both ends included, so an EndHour of 15 keeps 15:59. A
        // time without a readable hour is dropped, but only when hours are being filtered.
        return !ok || hour < C.StartHour || hour > C.EndHour;
    });
    QSet<QByteArray> numbers;
    if (C.Items)
        for (const JournalHead &h : heads)
            numbers.insert(h.Number.trimmed());
    const QHash<QByteArray, std::vector<JournalLine>> lines = ReportTables::Lines(Data, numbers);

    int done = 0;
    // The maximum is kept at 1 or more, even when no transaction is left.
    if (Progress)
        Progress(0, 0, std::max(int(heads.size()), 1));
    for (const JournalHead &h : heads) {
        if (Progress && ++done % 50 == 0)
            Progress(-1, done, -1);
        cutPoint();
        const QString clerk = T.ClerkName ? T.ClerkName(QString::fromLatin1(h.Clerk.trimmed())) : QString();
        add(h.Date.toString(shortDate).toLatin1() + "  " + PrintMarkup::plain(h.Time) + " - " + PrintMarkup::plain(clerk));
        if (T.TableService && !h.SaleId.trimmed().isEmpty())
            add("Table ID : " + PrintMarkup::plain(h.SaleId));
        if (C.Items) {
            const auto found = lines.constFind(h.Number.trimmed());
            if (found != lines.cend() && !found->empty()) {
                for (const JournalLine &l : *found) {
                    cutPoint();
                    add(PrintMarkup::plain(l.Code));
                    // The description is cut to 20 characters and then padded to 20, to keep the
                    // quantity and amount columns aligned.
                    add(PrintMarkup::plain(l.Desc.left(20)).leftJustified(20, ' ') + "  " +
                        ReportFormat::fixed(l.Qty, 2, 6) + "  " + dollars(l.LineTotal));
                }
                add(QByteArray(28, ' ') + QByteArray(10, '-'));
            }
        }
        const QByteArray prefix = PrintMarkup::plain(h.Type) + ' ' + PrintMarkup::plain(h.Store) + ' ' +
                                  PrintMarkup::plain(h.Number);
        bool tendered = false;
        // Prints one line per non-zero tender, so a split payment repeats the prefix on each line.
        // It also records that something was printed, for the fallback below.
        auto tender = [&](const QByteArray &Label, Currency Amount) {
            if (Amount.isZero())
                return;
            add(prefix + Label + dollars(Amount));
            tendered = true;
        };
        for (const auto &[e, amount] : h.Tenders)
            tender(e->Card != 0 ? ' ' + PrintMarkup::plain(T.CardNames.value(e->Card - 1).left(8)) + "  "
                                : "  " + QByteArray(e->HeadCaption).leftJustified(11, ' '),
                   amount);
        // With no non-zero tender, the transaction would otherwise show no type, store or number
        // at all.
        if (!tendered)
            add(PrintMarkup::plain(h.Type).leftJustified(3, ' ') + ' ' + PrintMarkup::plain(h.Store) + ' ' +
                PrintMarkup::plain(h.Number));
        add(Rule);
    }
    return out;
}

} // namespace norvik::PrintJournalReport
