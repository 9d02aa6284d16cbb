/*
 * Binds the split lists and the table transfer to text operations that share one Holder. The
 * Holder makes both objects on first use from the till's sale modules, and the transfer is given
 * the same lists, so rows left by one operation are what the next one works on. Questions a window
 * would put to the clerk go through seams to the driver's ask, and printing is written as event
 * lines. The DriverSplit handed back lets the caller reach the lists and hook the accept step. The
 * driver, till and controller are only referred to and must outlive the bindings.
 */
#include "SplitTransferBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/SplitLists.h"
#include "till/sale/tables/TableTransfer.h"
#include "till/sale/tables/TableActions.h"

#include <QSet>
#include <memory>

namespace norvik {

namespace {

using TSide = TSplitLists::TSide;

// Case does not matter, so "now" works, but the text is not trimmed: " Now" or an empty text
// throws.
TSide side(const QString &text)
{
    if (text.compare(QLatin1String("Now"), Qt::CaseInsensitive) == 0)
        return TSide::Now;
    if (text.compare(QLatin1String("Later"), Qt::CaseInsensitive) == 0)
        return TSide::Later;
    throw DriverError(QStringLiteral("no list %1 (Now, Later)").arg(text));
}

// Two rows with the fields a, b and c, d come out as "a,b;c,d". An empty list gives empty text.
QString rowsText(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows)
        out << TSplitLists::Fields(row).join(u',');
    return out.join(u';');
}

QString outcomeText(TTableTransfer::TOutcome outcome)
{
    // There is no default label, so a compiler that checks enum switches can point out an outcome
    // added later. Failed leaves the switch and shares the final return.
    switch (outcome) {
    case TTableTransfer::TOutcome::NotStarted:
        return QStringLiteral("NotStarted");
    case TTableTransfer::TOutcome::HoldRefused:
        return QStringLiteral("HoldRefused");
    case TTableTransfer::TOutcome::Cancelled:
        return QStringLiteral("Cancelled");
    case TTableTransfer::TOutcome::Moved:
        return QStringLiteral("Moved");
    case TTableTransfer::TOutcome::Failed:
        break;
    }
    return QStringLiteral("Failed");
}

// The "Transfer Items" answer applied to lists that hold every row on the moving side.
int chooseItems(SaleDriver &driver, TSplitLists &lists)
{
    const QString answer = driver.ask(QStringLiteral("Transfer Items"), QStringLiteral("none")).trimmed();
    // "all" needs no work, because every row already stands on the moving side. Any other answer
    // works by taking rows away from it.
    if (answer.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0) {
        QSet<int> moving;
        // "none" leaves the set empty, so the loop below sends back each row it is allowed to
        // move.
        if (answer.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
            // Empty parts are skipped, so "2,,3" means 2 and 3, and an empty answer acts like
            // "none".
            for (const QString &part : answer.split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const int index = part.trimmed().toInt(&ok);
                // The whole answer is read before a row is moved, so "2,x" throws with both lists
                // as they were.
                if (!ok)
                    throw DriverError(QStringLiteral("not a line index: %1").arg(part));
                moving << index;
            }
        }
        // Runs from the last row to the first: a row that leaves the list shifts only the rows
        // after it, and those have been dealt with already.
        for (int i = int(lists.Rows(TSide::Now).size()) - 1; i >= 0; --i) {
            const QStringList fields = TSplitLists::Fields(lists.Rows(TSide::Now).at(i));
            // The answer is matched against the fifth field, not the row's position. With "2,3", a
            // row whose first field is "0" and whose fifth is 1 goes to the other side, while one
            // with 2 stays. Rows with another first field are not moved by this loop.
            if (fields.at(0) == QLatin1String("0") && !moving.contains(fields.at(4).toInt()))
                lists.MoveRow(TSide::Now, i);
        }
    }
    // Reached for "all", "none" and a list of indexes alike, so the lists are accepted once and
    // the transfer gets that result.
    return lists.AcceptResult();
}

// Puts off making the lists and the transfer until an operation needs them, because the sale
// modules exist only once the till is started while binding may come earlier. The operations share
// ownership of it.
class Holder {
public:
    Holder(SaleDriver &driver, DriverTill &till, TTableActions &tables)
        : m_driver(driver), m_till(till), m_tables(tables)
    {
    }

    TSplitLists &lists()
    {
        // Must come first: until make has run, the pointer below is empty.
        make();
        return *m_lists;
    }
    TTableTransfer &transfer()
    {
        make();
        return *m_transfer;
    }
    // Set: each transfer asks "Transfer Table: before HOLD" once both states are read, so that a
    // test can act as another terminal there (with --wait-answers the driver waits for it).
    bool PauseBeforeHold = false;

private:
    void make()
    {
        // Later calls stop here, so the rows, the selection and SplitOne are kept from one
        // operation to the next.
        if (m_lists)
            return;
        // Checked before either pointer is filled, so an operation called too early leaves the
        // Holder empty and a later one can try again.
        SaleModules &sale = DriverTill::Need(m_till.Sale(), "the till is not started");
        m_lists = std::make_unique<TSplitLists>(sale.Sale());
        // The seams run long after make has returned, so they copy plain pointers to objects that
        // live on and do not refer to its locals.
        SaleDriver *d = &m_driver;
        m_lists->Seams.AskSeat = [d] { return d->ask(QStringLiteral("Seat"), QString()); };
        m_lists->Seams.PrintBill = [d] { d->write({QStringLiteral("event"), QStringLiteral("PrintBill")}); };
        FoundationModules &foundation = sale.Foundation();
        const SaleModules *modules = &sale;
        m_lists->Seams.ResetPayments = [modules] { modules->ResetPayments(); };
        // The lists have to be made first, since the transfer is built on them. Sharing one object
        // is what lets the TSplitLists operations show the rows a transfer has worked on.
        m_transfer = std::make_unique<TTableTransfer>(sale.Services(), foundation.Store(), m_tables, sale.Sale(),
                                                      sale.Money(), foundation.Data().DataModule(), &sale.Calc(),
                                                      *m_lists);
        // The two table names are not needed for the choice, which rests only on the rows and the
        // driver's answer.
        m_transfer->Seams.ChooseItems = [d](TSplitLists &lists, const QString &, const QString &) {
            return chooseItems(*d, lists);
        };
        m_transfer->Seams.ChooseResume = [d](const QStringList &names, const QStringList &firstItems) {
            // The event with the first sale's items is written before the question, so a script
            // can read the preview and then choose. value(0) gives empty text when there are no
            // names, where at(0) would be out of range.
            d->write(QStringList{QStringLiteral("event"), QStringLiteral("ResumePreview"), names.value(0)} + firstItems);
            return d->ask(QStringLiteral("Select Sale to Resume"), names.value(0));
        };
        m_transfer->Seams.TickUnlock = [d](const QStringList &busy) {
            d->write(QStringList{QStringLiteral("event"), QStringLiteral("UnlockList")} + busy);
            // "T1,T3" ticks two tables; an empty answer gives an empty list and so ticks none.
            return d->ask(QStringLiteral("Unlock Tables"), QString()).split(u',', Qt::SkipEmptyParts);
        };
        // A pointer to the flag, not its value, so setting PauseBeforeHold after the transfer has
        // been made still affects the next one. The flag lives in the Holder, which also owns the
        // transfer.
        const bool *pause = &PauseBeforeHold;
        m_transfer->Seams.BeforeHold = [d, pause](const QString &from, const QString &to) {
            // The answer is dropped; the question is there only as a stopping point. Its second
            // text names the tables, as in "T1,T4".
            if (*pause)
                d->ask(QStringLiteral("Transfer Table: before HOLD"), from + u',' + to);
        };
        DriverTill *till = &m_till;
        m_transfer->Seams.PrintTableMoved = [d, till](const QString &from, const QString &to) {
            d->write({QStringLiteral("event"), QStringLiteral("TableMoved"), from, to});
            // The event is written in either case, while the docket itself is printed only if the
            // till has a printer. The printer is looked up for each move, so one that was absent
            // when the seam was set is still found.
            if (TPosPrinter *printer = till->Printer())
                printer->PrintTableMoved(from, to);
        };
    }

    SaleDriver &m_driver;
    DriverTill &m_till;
    TTableActions &m_tables;
    std::unique_ptr<TSplitLists> m_lists;
    // Declared after m_lists on purpose: members are destroyed in reverse order, so the transfer
    // goes before the lists it was built on.
    std::unique_ptr<TTableTransfer> m_transfer;
};

} // namespace

std::shared_ptr<DriverSplit> BindSplitTransfer(SaleDriver &driver, DriverTill &till, TTableActions &tables)
{
    // Shared because the lambdas below outlive this function; the Holder lives until the last of
    // them is gone.
    auto h = std::make_shared<Holder>(driver, till, tables);
    auto split = std::make_shared<DriverSplit>();
    // The written return type matters: without it the lambda would return a TSplitLists by value
    // and not the shared one.
    split->Lists = [h]() -> TSplitLists & { return h->lists(); };
    // Turns a function on the lists into an operation that takes only texts. The lists are fetched
    // when the operation runs, before its arguments are parsed, so on a till that is not started
    // that error is met first.
    const auto op = [h](std::function<QString(TSplitLists &, const QStringList &)> call) {
        return [h, call](const QStringList &a) { return call(h->lists(), a); };
    };
    SaleDriver::ClassTable &l = driver.bind(QStringLiteral("TSplitLists"));
    l.operations[QStringLiteral("SplitItems")] = {{QStringLiteral("TableService")},
                                                  op([](TSplitLists &s, const QStringList &a) {
                                                      s.SplitItems(DriverValue::parse<bool>(a[0]));
                                                      return QString();
                                                  })};
    l.operations[QStringLiteral("TransferItems")] = {
        {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("TableService"), QStringLiteral("PartPaid")},
        op([](TSplitLists &s, const QStringList &a) {
            // Both flags are parsed into locals before TransferItems runs, so a bad fourth
            // argument cannot interrupt a transfer under way.
            const bool service = DriverValue::parse<bool>(a[2]);
            const bool partPaid = DriverValue::parse<bool>(a[3]);
            s.TransferItems(a[0], a[1], service, partPaid);
            return QString();
        })};
    l.operations[QStringLiteral("Rows")] = {{QStringLiteral("Side")}, op([](TSplitLists &s, const QStringList &a) {
                                                return rowsText(s.Rows(side(a[0])));
                                            })};
    l.operations[QStringLiteral("Select")] = {{QStringLiteral("Side"), QStringLiteral("Row")},
                                              op([](TSplitLists &s, const QStringList &a) {
                                                  const TSide which = side(a[0]);
                                                  s.Select(which, DriverValue::parse<int>(a[1]));
                                                  // Answers with the row the list now reports as
                                                  // selected, which need not be the number asked for.
                                                  return QString::number(s.SelectedRow(which));
                                              })};
    l.operations[QStringLiteral("Drop")] = {{QStringLiteral("From"), QStringLiteral("On")},
                                            op([](TSplitLists &s, const QStringList &a) {
                                                // Both words are checked before DropOn, in this
                                                // order, so when both are wrong the message names
                                                // the first one.
                                                const TSide from = side(a[0]);
                                                const TSide on = side(a[1]);
                                                return DriverValue::text(s.DropOn(from, on));
                                            })};
    l.operations[QStringLiteral("Move")] = {
        {QStringLiteral("How"), QStringLiteral("Number")}, op([](TSplitLists &s, const QStringList &a) {
            // The position found here is cast straight to TMove, so this order must stay that of
            // the enum: "One" becomes 1 and "Count" becomes 3. The match is by exact case, unlike
            // side().
            static const QStringList hows{QStringLiteral("All"), QStringLiteral("One"), QStringLiteral("None"),
                                          QStringLiteral("Count")};
            const qsizetype how = hows.indexOf(a[0]);
            if (how < 0)
                throw DriverError(QStringLiteral("no move %1 (All, One, None, Count)").arg(a[0]));
            // The number text is handed on for each kind of move, so a script must give the
            // argument even with "All" or "None".
            s.Move(TSplitLists::TMove(how), a[1]);
            return QString();
        })};
    l.operations[QStringLiteral("AllItems")] = {{QStringLiteral("To")}, op([](TSplitLists &s, const QStringList &a) {
                                                    s.AllItems(side(a[0]));
                                                    return QString();
                                                })};
    l.operations[QStringLiteral("Selected")] = {{QStringLiteral("To")}, op([](TSplitLists &s, const QStringList &a) {
                                                    s.SelectedTo(side(a[0]));
                                                    return QString();
                                                })};
    l.operations[QStringLiteral("BySeat")] = {{QStringLiteral("To")}, op([](TSplitLists &s, const QStringList &a) {
                                                  s.BySeat(side(a[0]));
                                                  return QString();
                                              })};
    l.operations[QStringLiteral("ApplyNowList")] = {{}, op([](TSplitLists &s, const QStringList &) {
                                                        s.ApplyNowList();
                                                        return QString();
                                                    })};
    l.operations[QStringLiteral("ApplyLaterList")] = {{}, op([](TSplitLists &s, const QStringList &) {
                                                          s.ApplyLaterList();
                                                          return QString();
                                                      })};
    l.operations[QStringLiteral("RestoreSale")] = {{}, op([](TSplitLists &s, const QStringList &) {
                                                       s.RestoreSale();
                                                       return QString();
                                                   })};
    l.operations[QStringLiteral("PrintBill")] = {{}, op([](TSplitLists &s, const QStringList &) {
                                                     s.PrintBill();
                                                     return QString();
                                                 })};
    // Accepted is looked up when the operation runs, so the caller may set it after binding; an
    // unset one is skipped. It is called with the result before the driver gets that number as
    // text.
    l.operations[QStringLiteral("Accept")] = {{}, op([step = split](TSplitLists &s, const QStringList &) {
                                                  const int result = s.AcceptResult();
                                                  if (step->Accepted)
                                                      step->Accepted(result);
                                                  return QString::number(result);
                                              })};
    l.operations[QStringLiteral("Headings")] = {{}, op([](TSplitLists &s, const QStringList &) {
                                                    return s.Caption() + u';' + s.Heading(TSide::Now) + u';' +
                                                           s.Heading(TSide::Later);
                                                })};
    // Empty text means the panel is hidden.
    l.operations[QStringLiteral("Panel")] = {{}, op([](TSplitLists &s, const QStringList &) {
                                                 return s.PanelShown() ? s.PanelNumber() : QString();
                                             })};
    // Returns a reference so that a write reaches the lists' own flag. Each access goes through
    // lists() and so needs a started till.
    l.members[QStringLiteral("SplitOne")] = SaleDriver::valueField<bool>([h]() -> bool & { return h->lists().SplitOne; });

    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TTableTransfer"));
    t.operations[QStringLiteral("TransferTable")] = {{QStringLiteral("From"), QStringLiteral("To")},
                                                     [h](const QStringList &a) {
                                                         return outcomeText(h->transfer().TransferTable(a[0], a[1]));
                                                     }};
    // This flag belongs to the Holder itself, so it can be set before the till is started and
    // before the transfer exists.
    t.members[QStringLiteral("PauseBeforeHold")] =
        SaleDriver::valueField<bool>([h]() -> bool & { return h->PauseBeforeHold; });
    t.operations[QStringLiteral("SelectResumeSale")] = {
        {}, [h](const QStringList &) { return h->transfer().SelectResumeSale(); }};
    t.operations[QStringLiteral("Preview")] = {{QStringLiteral("Name")}, [h](const QStringList &a) {
                                                   QStringList items;
                                                   // A preview that cannot be made is an error, which
                                                   // keeps it apart from one with no items, whose
                                                   // result is empty text.
                                                   if (!h->transfer().Preview(a[0], items))
                                                       throw DriverError(QStringLiteral("no preview of %1").arg(a[0]));
                                                   return items.join(u';');
                                               }};
    t.operations[QStringLiteral("BusyTables")] = {
        {}, [h](const QStringList &) { return h->transfer().BusyTables().join(u';'); }};
    t.operations[QStringLiteral("UnlockTables")] = {
        {}, [h](const QStringList &) { return h->transfer().UnlockTables().join(u';'); }};
    // The Accept operation holds this same object, so a hook the caller sets on it takes effect
    // there.
    return split;
}

} // namespace norvik
