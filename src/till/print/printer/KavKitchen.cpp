/*
 * Sends the items of a sale that the kitchens have not had yet to kitchen printers and screens,
 * and notices about moved tables. The work runs in fixed steps: setUp reads each kitchen's
 * outputs, header opens the print jobs and writes the heading, the items follow, and footer closes
 * and submits the jobs. The kitchens' state in m_k carries job, item count and failure through
 * these steps. Each sale line records in KPQTY how much has been sent; the difference from QTY is
 * what goes out, and a failed printer leaves KPQTY as it was so that the items can be sent again.
 */
#include "KavKitchen.h"

#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "DocumentText.h"
#include "KavPrint.h"
#include "PrintMarkup.h"
#include "ReceiptSources.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"

#include <QStringList>

namespace norvik {

namespace {

const QByteArray LineEnd("\r\n");

QByteArray kp(const QString &value)
{
    return PrintMarkup::plain(value);
}

bool sameWord(const QString &value, const char *word)
{
    return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Packs the five kitchen flags into bits 1 to 5 and leaves bit 0 unused, so KP1 and KP3 give 2 + 8
// = 10. The number of kitchens must not exceed the five flags listed here.
int kitchenMask(const TISell &line)
{
    const bool kp[] = {line.KP1, line.KP2, line.KP3, line.KP4, line.KP5};
    int mask = 0;
    for (int k = 1; k <= TfP_Kitchen::Kitchens; ++k)
        if (kp[k - 1])
            mask |= 1 << k;
    return mask;
}

} // namespace

TfP_Kitchen::TfP_Kitchen(TPosPrinter &Printer, TReadyWhenPrompt ReadyWhen)
    : m_printer(Printer), m_foundation(Printer.Foundation()), m_sale(Printer.Sale()),
      m_readyWhen(std::move(ReadyWhen))
{
}

QDateTime TfP_Kitchen::now() const
{
    return Now ? Now() : m_foundation.Clock().Now();
}

// Starts each kitchen afresh, which also clears the counts and failures of the docket before. The
// callers stop when it answers that no kitchen is active.
bool TfP_Kitchen::setUp()
{
    TStore &store = m_foundation.Store();
    bool any = false;
    for (int k = 1; k <= Kitchens; ++k) {
        Kitchen &kit = m_k[size_t(k)];
        kit = Kitchen();
        const QString output = store.GetKitchenOutput(k).trimmed();
        kit.printer = store.GetKitchenPort(k).trimmed();
        if (sameWord(output, "Screen") || sameWord(output, "Both"))
            kit.screen = kit.active = true;
        // A printer counts only when its port is named. A kitchen set to Both without a port
        // therefore works as a screen alone.
        if ((sameWord(output, "Printer") || sameWord(output, "Both")) && !kit.printer.isEmpty()) {
            kit.screenOnly = false;
            kit.active = true;
        }
        any = any || kit.active;
    }
    return any;
}

bool TfP_Kitchen::anyScreen() const
{
    for (int k = 1; k <= Kitchens; ++k)
        if (m_k[size_t(k)].active && m_k[size_t(k)].screen)
            return true;
    return false;
}

// Adds text without ending the line. The job takes it at once, while the screen shows whole lines,
// so the text waits in preview until line is called.
void TfP_Kitchen::write(int K, const QByteArray &Text)
{
    Kitchen &kit = m_k[size_t(K)];
    if (!kit.job.isEmpty())
        m_printer.AppendJobText(kit.job, Text);
    kit.preview += Text;
}

// Ends a line in the job and, for a screen kitchen, shows it behind the kitchen's number together
// with any text that write left waiting.
void TfP_Kitchen::line(int K, const QByteArray &Text)
{
    Kitchen &kit = m_k[size_t(K)];
    if (!kit.job.isEmpty())
        m_printer.AppendJobText(kit.job, Text + LineEnd);
    if (kit.screen)
        m_printer.AddToMemo(QByteArray::number(K) + ": " + kit.preview + Text);
    kit.preview.clear();
}

void TfP_Kitchen::toActive(const QByteArray &Text)
{
    for (int k = 1; k <= Kitchens; ++k)
        if (m_k[size_t(k)].active)
            line(k, Text);
}

void TfP_Kitchen::toMask(int Mask, const QByteArray &Text)
{
    for (int k = 1; k <= Kitchens; ++k)
        if (m_k[size_t(k)].active && (Mask & (1 << k)))
            line(k, Text);
}

// Cleans up after an exception. footer empties a kitchen's job name before it submits, so a job
// already handed over is not deleted here.
void TfP_Kitchen::dropJobs()
{
    for (int k = 1; k <= Kitchens; ++k) {
        Kitchen &kit = m_k[size_t(k)];
        if (!kit.job.isEmpty())
            m_printer.DeleteJobFile(kit.job);
        kit.job.clear();
    }
}

// Opens a job for each active kitchen with a printer and writes the leading blank lines. Block
// adds the heading with table, clerk and shopper.
void TfP_Kitchen::header(bool Reprint, bool Block)
{
    TStore &store = m_foundation.Store();
    for (int k = 1; k <= Kitchens; ++k) {
        Kitchen &kit = m_k[size_t(k)];
        if (!kit.active)
            continue;
        kit.preview.clear();
        // A kitchen shown on the screen only has no job to fill.
        if (!kit.screenOnly) {
            kit.job = m_printer.RequestJob(kit.printer, &kit.stat);
            // An empty job name means that the printer refused. The kitchen stays active and its
            // items are still counted, which lets PrintDockets report the failure.
            kit.failed = kit.job.isEmpty();
        }
    }
    for (int i = 0; i < store.GetLinesBefore(); ++i)
        toActive({});
    if (!Block)
        return;
    const SaleState &hub = m_sale.State();
    TPosClerk &clerk = m_sale.Clerk();
    // The heading is composed once and then written to each active kitchen, so they all show the
    // same time.
    QList<QByteArray> lines;
    lines << QByteArray();
    if (Reprint)
        lines << "\xA6T1 - - - - -  R E P R I N T  - - - - -\xA6T0";
    const QByteArray table = kp(hub.GetTableName());
    if (store.IsTableService()) {
        if (hub.GetCovers() < 1)
            lines << "\xA6T1\xA6R1Table " + table + "\xA6T0\xA6R0";
        else
            lines << "\xA6T1\xA6R1Table " + table + "  Covers " + QByteArray::number(hub.GetCovers())
                         + "\xA6T0\xA6R0";
    }
    if (store.GetIndustry() == 0 && !hub.GetTableName().trimmed().isEmpty())
        lines << "\xA6T1\xA6R1Sale ID : " + table + "\xA6T0\xA6R0";
    const QString order = m_sale.GetOrderNo();
    if (!order.trimmed().isEmpty() && order.trimmed() != QLatin1String("-"))
        lines << "\xA6T1" + ("Seq No : " + kp(order)).rightJustified(38, ' ') + "\xA6T0";
    // The name is cut or padded to exactly 15 characters, which keeps the date in its column.
    lines << "Clk: " + kp(clerk.Name).leftJustified(15, ' ', true)
                 + Cp1252::fromUnicode(now().toString(QStringLiteral(" dd/MM/yyyy hh:mm")));
    const TReceiptShopper shopper = m_printer.Sources.shopper();
    if (!shopper.Account.trimmed().isEmpty()) {
        if (store.GetKPFSName())
            lines << "\xA6T1"
                     "Cust: "
                         + kp(shopper.Name) + "\xA6T0";
        if (store.GetKPFSTelephone())
            lines << "Phon: " + kp(shopper.Phone);
        if (store.GetKPFSAddress()) {
            lines << "Addr: " + kp(shopper.ADDR1);
            lines << QByteArray(6, ' ') + kp(shopper.ADDR2);
            lines << QByteArray(6, ' ') + kp(shopper.CITY);
        }
    }
    lines << QByteArray();
    if (clerk.Has(TClerkRight::Training))
        lines << "\xA6T1TRAINING - NO VALUE\xA6T0" << QByteArray();
    for (int k = 1; k <= Kitchens; ++k)
        if (m_k[size_t(k)].active)
            for (const QByteArray &text : lines)
                line(k, text);
}

// Writes the closing lines, then submits or discards each job. The answer is true when at least
// one printer took its job; a docket shown on screens alone gives false.
bool TfP_Kitchen::footer()
{
    TStore &store = m_foundation.Store();
    if (m_sale.Clerk().Has(TClerkRight::Training)) {
        toActive("\xA6T1TRAINING - NO VALUE\xA6T0");
        toActive({});
    }
    for (int i = 0; i < store.GetLinesAfter(); ++i)
        toActive({});
    toActive(store.GetCutPaper() ? QByteArray("\xA6"
                                              "C")
                                 : QByteArray(40, '-'));
    bool submitted = false;
    for (int k = 1; k <= Kitchens; ++k) {
        Kitchen &kit = m_k[size_t(k)];
        if (!kit.active || kit.job.isEmpty())
            continue;
        const QByteArray job = kit.job;
        // The name leaves the kitchen's state before the job is handed on, so a later clean-up
        // cannot reach it.
        kit.job.clear();
        // The heading went to all active kitchens, but one that received no item should not print
        // an empty docket, so its job is deleted.
        if (kit.count == 0 || kit.screenOnly) {
            m_printer.DeleteJobFile(job);
            continue;
        }
        if (m_printer.SubmitJob(kit.printer, job, 1, &kit.stat)) {
            submitted = true;
        } else {
            // PrintDockets reads this mark after footer and keeps the items of this kitchen
            // unsent.
            kit.failed = true;
            m_printer.DeleteJobFile(job);
        }
    }
    return submitted;
}

// Writes one item text, and its notes if wanted, to the active kitchens in the entry's mask. It
// also raises their count, without which footer would throw the job away.
void TfP_Kitchen::itemOut(const Entry &E, const QByteArray &Text, bool Notes)
{
    QByteArray text = "\xA6T1" + Text + "\xA6T0";
    if (E.red)
        text = "\xA6R1" + text + "\xA6R0";
    QList<QByteArray> notes;
    if (Notes && m_foundation.Ini().ReadBool(Setting::PrintNotes) && E.notesLen > 0) {
        QStringList list;
        if (m_docketSale)
            m_docketSale->GetPLUNotes(E.code, list);
        notes << QByteArray();
        for (const QString &note : list)
            notes << WordWrap(kp(note), 39);
        notes << QByteArray();
    }
    for (int k = 1; k <= Kitchens; ++k) {
        Kitchen &kit = m_k[size_t(k)];
        if (!kit.active || !(E.mask & (1 << k)))
            continue;
        line(k, text);
        for (const QByteArray &note : notes)
            line(k, note);
        ++kit.count;
    }
}

// Sends what is new in the sale and then records it as sent. Sorting, merging and deleting happen
// on a scratch copy; in the sale itself only KPQTY changes. A negative difference between QTY and
// KPQTY goes out as a refund.
bool TfP_Kitchen::PrintDockets(TSell &Sale, bool Reprint)
{
    auto markAll = [&Sale] {
        for (int i = 1; i <= Sale.LineCount(); ++i)
            Sale.GetItem(i).KPQTY = Sale.GetItem(i).QTY;
    };
    TIni &ini = m_foundation.Ini();
    m_docketSale = &Sale;
    TSell scratch;
    Sale.CopyTo(scratch);
    if (!setUp()) {
        // With no kitchen to serve, the lines are marked as sent; otherwise they would all go out
        // as new once a kitchen is set up.
        markAll();
        return false;
    }
    // Finished groups (nothing new in the main line or its sub-lines) leave the run.
    for (bool again = true; again;) {
        again = false;
        for (int i = 1; i <= scratch.LineCount() && !again; ++i) {
            // Groups begin at a main line. A sub-line is passed over because its group covers it,
            // except in first place, where no main line comes before it.
            if (scratch.GetItem(i).GetItemKind() != 0 && i > 1)
                continue;
            int end = i + 1;
            while (end <= scratch.LineCount() && scratch.GetItem(end).GetItemKind() != 0)
                ++end;
            Currency open;
            for (int j = i; j < end; ++j)
                open += scratch.GetItem(j).QTY - scratch.GetItem(j).KPQTY;
            if (open.isZero()) {
                // Deleting from the end keeps the earlier positions of the group valid. The scan
                // then starts over, since the lines behind it have moved.
                for (int j = end - 1; j >= i; --j)
                    scratch.DeleteItem(j);
                again = true;
            }
        }
    }
    int activeMask = 0;
    for (int k = 1; k <= Kitchens; ++k)
        if (m_k[size_t(k)].active)
            activeMask |= 1 << k;
    bool anyNew = false;
    for (int i = 1; i <= scratch.LineCount(); ++i) {
        const TISell &l = scratch.GetItem(i);
        // A line counts only if one of its kitchens is active, so a change meant for inactive
        // kitchens alone opens no job.
        if (l.QTY != l.KPQTY && (kitchenMask(l) & activeMask))
            anyNew = true;
    }
    if (!anyNew) {
        markAll();
        return false;
    }

    bool submitted = false;
    const bool screen = anyScreen();
    try {
        QString readyAt;
        // The time is asked for before header opens any job, so none stands open while the prompt
        // waits.
        if (m_foundation.Ini().ReadBool(Setting::AskKitchenPrepTime) && m_readyWhen)
            readyAt = m_readyWhen();
        if (screen)
            m_printer.ShowPreview();
        scratch.OrderByKeys(ini.KPPrimary.GetValue(), ini.KPSecond.GetValue());
        if (ini.ConsolidateKitchen.GetValue()) {
            for (int i = 1; i <= scratch.LineCount(); ++i) {
                TISell &l = scratch.GetItem(i);
                l.SetAllPrices(Currency());
                l.DISCOUNT = Currency();
            }
            scratch.Consolidate(0);
        }

        QList<Entry> entries;
        // Notes which priorities occur in each kitchen. The 100 places match the range 0 to 99 to
        // which priorities are clamped below, and kitchens count from 1.
        std::array<std::array<bool, 100>, Kitchens + 1> priorities{};
        int lastPlaced = -1;
        int mainMask = 0;
        for (int i = 1; i <= scratch.LineCount(); ++i) {
            TISell &l = scratch.GetItem(i);
            // The mask is taken before lines with nothing new are skipped, because a new sub-line
            // may follow a main line that has already been sent.
            if (l.GetItemKind() == 0)
                mainMask = kitchenMask(l);
            const Currency fresh = l.QTY - l.KPQTY;
            if (fresh.isZero())
                continue;
            Entry e;
            e.code = l.CODE;
            e.descr = kp(l.KPCAPTION.trimmed().isEmpty() ? l.DESCR : l.KPCAPTION);
            e.qty = fresh;
            e.red = l.LRED;
            e.notesLen = l.NOTELEN;
            e.price = Cp1252::fromUnicode(FormatMoney(true, l.CalcUnitPrice()));
            QByteArray seat = kp(l.SeatText);
            if (seat.endsWith(','))
                seat.chop(1);
            // A sub-line takes the main line's kitchens and the priority of the entry before it,
            // and goes directly behind that entry, so several in a row keep their order.
            if (l.GetItemKind() == 2 && lastPlaced >= 0) {
                e.sub = true;
                e.mask = mainMask;
                e.priority = entries[lastPlaced].priority;
                e.parent = entries[lastPlaced].sub ? entries[lastPlaced].parent : lastPlaced;
                entries.insert(lastPlaced + 1, e);
                ++lastPlaced;
                continue;
            }
            e.mask = kitchenMask(l);
            if (e.mask == 0)
                continue;
            e.priority = std::clamp(l.KPORDER, 0, 99);
            e.seat = seat;
            for (int k = 1; k <= Kitchens; ++k)
                if (e.mask & (1 << k))
                    priorities[size_t(k)][size_t(e.priority)] = true;
            // Inserts behind all entries of the same or a lower number, so equal priorities keep
            // the sorted order. With 1, 2, 2, 5 present, a new 2 goes to index 3.
            qsizetype at = 0;
            while (at < entries.size() && entries[at].priority <= e.priority)
                ++at;
            entries.insert(at, e);
            lastPlaced = int(at);
        }

        header(Reprint, true);
        for (int k = 1; k <= Kitchens; ++k)
            if (m_k[size_t(k)].active)
                write(k, "\xA6P");

        const bool names = m_foundation.Store().GetKPPriority();
        const bool prices = m_foundation.Ini().ReadBool(Setting::PrintPriceForKitchen);
        int previous = -1;
        Currency mainQty = entries.isEmpty() ? Currency() : entries.first().qty;
        for (const Entry &e : entries) {
            // A rule opens each new priority, but only in the kitchens that have an item of that
            // priority.
            if (e.priority != previous) {
                QByteArray rule = names ? " "
                                              + Cp1252::fromUnicode(
                                                  m_foundation.Ini().GetPriorityName(e.priority))
                                              + " "
                                        : QByteArray();
                // Each pass adds two hyphens, so the rule ends at 39 characters for an odd start
                // and at 40 for an even one.
                while (rule.size() <= 38)
                    rule = "-" + rule + "-";
                for (int k = 1; k <= Kitchens; ++k)
                    if (m_k[size_t(k)].active && priorities[size_t(k)][size_t(e.priority)])
                        line(k, rule);
                previous = e.priority;
            }
            const Currency size = e.qty < Currency() ? -e.qty : e.qty;
            QByteArray text;
            if (e.sub) {
                // A sub-line names its quantity only when it differs from the main line's: under a
                // main line of 2, a sub-line of 2 is just indented, and one of 4 shows its
                // quantity after a plus.
                text = e.qty != mainQty ? " +" + Cp1252::fromUnicode(FormatQuantity(m_foundation.Settings(), size)) + " "
                                        : QByteArray("  ");
            } else {
                mainQty = e.qty;
                // Quantities print without their sign, so this notice is what tells the kitchen
                // that the next item is taken back.
                if (e.qty < Currency())
                    toMask(e.mask, "\xA6R1\xA6T1  * * * * * REFUND NEXT ITEM * * * * *\xA6T0\xA6R0");
                text = Cp1252::fromUnicode(FormatQuantity(m_foundation.Settings(), size)) + " ";
            }
            text += e.descr;
            if (!e.seat.isEmpty() || prices) {
                const QByteArray suffix = e.seat.isEmpty() ? e.price : e.seat;
                // When the text and its suffix do not fit with room to spare, the first 40
                // characters go out alone and the remainder carries the suffix. Notes are held
                // back so that they follow the complete item.
                if (text.size() + suffix.size() >= 40) {
                    itemOut(e, text.left(40), false);
                    text = text.mid(40);
                }
                // Dots fill the gap up to column 40: a text of 12 characters and a suffix of 5 get
                // 23.
                text += QByteArray(std::max<qsizetype>(0, 40 - text.size() - suffix.size()), '.') + suffix;
            }
            itemOut(e, text, true);
            // A seat takes the place of the price: the price follows on a line of its own when asked.
            if (!e.seat.isEmpty() && prices)
                itemOut(e, e.price.rightJustified(40, ' '), true);
        }
        if (!readyAt.isEmpty() && !entries.isEmpty()) {
            Entry ready;
            // The ready time goes to the kitchens of the last entry and takes over its red
            // marking.
            ready.mask = entries.last().mask;
            ready.red = entries.last().red;
            itemOut(ready, "Ready By - " + kp(readyAt), false);
        }
        submitted = footer();
        if (screen)
            m_printer.HidePreview();
    } catch (...) {
        dropJobs();
        throw;
    }

    // A line goes out as sent unless a kitchen with a printer that its group names failed.
    int failedMask = 0;
    QStringList reasons;
    for (int k = 1; k <= Kitchens; ++k) {
        const Kitchen &kit = m_k[size_t(k)];
        // A failed printer matters only if this docket had items for it; a kitchen without any is
        // not reported.
        if (kit.active && !kit.screenOnly && kit.failed && kit.count > 0) {
            failedMask |= 1 << k;
            reasons << QStringLiteral("Kitchen printer %1 (%2) did not take the order: %3")
                           .arg(k)
                           .arg(kit.printer, Cp1252::toUnicode(kit.stat));
        }
    }
    int groupMask = 0;
    for (int i = 1; i <= Sale.LineCount(); ++i) {
        TISell &l = Sale.GetItem(i);
        // Sub-lines follow the kitchens of their main line, so a group is marked as sent or kept
        // open as a whole.
        if (l.GetItemKind() == 0 || i == 1)
            groupMask = kitchenMask(l);
        // For a group going to kitchens 1 and 3, a failure at 3 leaves it unsent, and the next run
        // sends it to both again.
        if (!(groupMask & failedMask))
            l.KPQTY = l.QTY;
    }
    if (!reasons.isEmpty()) {
        const QString text = reasons.join(QStringLiteral("\r\n"))
                             + QStringLiteral("\r\nThe items stay unsent; send them again.");
        TillUi &ui = m_foundation.Ui();
        ui.BugTrack(text);
        ui.MessageOk(text, QStringLiteral("Kitchen Docket"));
    }
    return submitted;
}

// Tells each active kitchen that a table has moved, using the same header and footer steps but
// without the heading block. The sale's lines are not touched.
void TfP_Kitchen::PrintTableMoved(const QString &FromTable, const QString &ToTable)
{
    if (!setUp())
        return;
    const bool screen = anyScreen();
    try {
        if (screen)
            m_printer.ShowPreview();
        header(false, false);
        const QDateTime when = now();
        const QByteArray stamp = Cp1252::fromUnicode(when.toString(QStringLiteral("hh:mm:ss - d ")))
                                 + KavMiscFuncs::EnglishShortMonthName(when.date().month()) + " "
                                 + QByteArray::number(when.date().year());
        for (int k = 1; k <= Kitchens; ++k) {
            Kitchen &kit = m_k[size_t(k)];
            if (!kit.active)
                continue;
            line(k, {});
            line(k, "\xA6T1" + stamp + "\xA6T0");
            line(k, "\xA6T1Table Moved\xA6T0");
            line(k, "\xA6T1"
                    "From "
                        + kp(FromTable) + " to " + kp(ToTable) + "\xA6T0");
            line(k, {});
            // Counts the notice as an item, because footer deletes the job of a kitchen whose
            // count is zero.
            ++kit.count;
        }
        footer();
        if (screen)
            m_printer.HidePreview();
    } catch (...) {
        dropJobs();
        throw;
    }
}

} // namespace norvik
