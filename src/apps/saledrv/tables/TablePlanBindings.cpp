/*
 * Works the table plan from text commands in place of a window. PlanHolder makes one TTablePlan
 * when an operation first needs it and keeps it, so the area, mode and selection set by one
 * operation carry over to the next. Touches are replayed as press, move and release calls with
 * parsed coordinates. The plan's seams go to the driver: the number of covers is asked for, while
 * paying and transferring are only written as events. The driver, till and both action objects are
 * held by reference and must outlive the bindings.
 */
#include "TablePlanBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "till/foundation/FoundationModules.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/tables/TableActions.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/tables/TablePlan.h"

#include <memory>

namespace norvik {

namespace {

QString cursorText(TTablePlan::TCursor cursor)
{
    // Normal leaves the switch for the final return; with no default label, a compiler that checks
    // enum switches can report a cursor added later.
    switch (cursor) {
    case TTablePlan::TCursor::Drag:
        return QStringLiteral("drag");
    case TTablePlan::TCursor::No:
        return QStringLiteral("no");
    case TTablePlan::TCursor::Normal:
        break;
    }
    return QStringLiteral("normal");
}

// The plan, made once the till's sale engine exists.
class PlanHolder {
public:
    PlanHolder(SaleDriver &driver, DriverTill &till, TTableActions &tables, TMenuActions &menus)
        : m_driver(driver), m_till(till), m_tables(tables), m_menus(menus)
    {
    }

    // Makes the plan on the first call and returns that same one afterwards, with its seams
    // already set. The reference stays good as long as the holder lives, and the operations share
    // ownership of the holder.
    TTablePlan &plan()
    {
        if (m_plan)
            return *m_plan;
        // This check and the next come before m_plan is filled, so a call made too early leaves no
        // plan behind and can be repeated later.
        SaleModules &sale = DriverTill::Need(m_till.Sale(), "the till is not started");
        FoundationModules &foundation = sale.Foundation();
        // Checked apart from the sale modules, so the message tells a closed data module from a
        // till that is not started.
        TDM &dm = DriverTill::Need(foundation.Data().DataModule(), "the data module is not open");
        m_plan = std::make_unique<TTablePlan>(sale.Services(), foundation.Store(), m_tables, m_menus, sale.Sale(),
                                              sale.Money(), sale.Clerk(), dm);
        SaleDriver *d = &m_driver;
        m_plan->Seams.AskCovers = [d](int number) {
            bool ok = false;
            const int covers = d->ask(QStringLiteral("# of Covers"), QString::number(number)).trimmed().toInt(&ok);
            // An answer that is not a whole number keeps the number the plan offered: with 4
            // offered, "6" gives 6, while "six" or an empty answer gives 4.
            return ok ? covers : number;
        };
        m_plan->Seams.Pay = [d] { d->write({QStringLiteral("event"), QStringLiteral("Pay")}); };
        // Only reports the wish to move a table. Nothing is transferred here; a script that wants
        // the move has to run TTableTransfer's own operation.
        m_plan->Seams.TransferTable = [d](const QString &from, const QString &to) {
            d->write({QStringLiteral("event"), QStringLiteral("TransferTable"), from, to});
        };
        return *m_plan;
    }

private:
    SaleDriver &m_driver;
    DriverTill &m_till;
    TTableActions &m_tables;
    TMenuActions &m_menus;
    std::unique_ptr<TTablePlan> m_plan;
};

int planNumber(const QString &text)
{
    return DriverValue::parse<int>(text);
}

} // namespace

void BindTablePlan(SaleDriver &driver, DriverTill &till, TTableActions &tables, TMenuActions &menus)
{
    auto holder = std::make_shared<PlanHolder>(driver, till, tables, menus);
    // For operations without arguments: the text list is ignored and the plan is fetched when the
    // operation runs, not when it is bound.
    const auto run = [holder](std::function<QString(TTablePlan &)> call) {
        return [holder, call](const QStringList &) { return call(holder->plan()); };
    };
    SaleDriver::ClassTable &t = driver.bind(QStringLiteral("TTablePlan"));
    t.operations[QStringLiteral("SelectTable")] = {
        {QStringLiteral("CounterSale")}, [holder](const QStringList &a) {
            // Parsed before plan() is called, so a bad argument is met before the plan is made.
            const bool counter = DriverValue::parse<bool>(a[0]);
            holder->plan().Open(counter);
            return QString();
        }};
    t.operations[QStringLiteral("SelectArea")] = {{QStringLiteral("Area")}, [holder](const QStringList &a) {
                                                      const int area = planNumber(a[0]);
                                                      // Areas run from 0 to AreaCount - 1. The check
                                                      // stands before plan(), so a wrong area is refused
                                                      // even when the till is not started.
                                                      if (area < 0 || area >= TTablePlan::AreaCount)
                                                          throw DriverError(QStringLiteral("no table area %1").arg(area));
                                                      holder->plan().SetArea(area);
                                                      return QString();
                                                  }};
    // Runs the status timer's handler once, at a moment the script chooses.
    t.operations[QStringLiteral("Poll")] = {{}, run([](TTablePlan &p) {
                                                p.StatusTimerTimer();
                                                return QString();
                                            })};
    t.operations[QStringLiteral("Tap")] = {{QStringLiteral("X"), QStringLiteral("Y")},
                                           [holder](const QStringList &a) {
                                               const int x = planNumber(a[0]);
                                               const int y = planNumber(a[1]);
                                               TTablePlan &p = holder->plan();
                                               // Press and release fall on the same point with no
                                               // Move between them, which is what sets a tap apart
                                               // from Drag.
                                               p.Press(x, y);
                                               p.Release(x, y);
                                               return QString();
                                           }};
    t.operations[QStringLiteral("Drag")] = {
        {QStringLiteral("X1"), QStringLiteral("Y1"), QStringLiteral("X2"), QStringLiteral("Y2")},
        [holder](const QStringList &a) {
            // All four numbers are read before Press, so a bad one cannot leave the plan with a
            // touch begun and never released.
            const int x1 = planNumber(a[0]), y1 = planNumber(a[1]), x2 = planNumber(a[2]), y2 = planNumber(a[3]);
            TTablePlan &p = holder->plan();
            p.Press(x1, y1);
            // The cursor has to be taken from Move while the touch is still held; it is kept as
            // text until Release has finished the drag.
            const QString cursor = cursorText(p.Move(x2, y2));
            p.Release(x2, y2);
            return cursor;
        }};
    t.operations[QStringLiteral("Slot")] = {{QStringLiteral("N")}, [holder](const QStringList &a) {
                                                const int n = planNumber(a[0]);
                                                // Slots run from 0 to SlotCount - 1, and a number
                                                // outside that is refused before the plan is
                                                // touched.
                                                if (n < 0 || n >= TTablePlan::SlotCount)
                                                    throw DriverError(QStringLiteral("no slot %1").arg(n));
                                                const TTablePlan::TSlot &s = holder->plan().Slot(n);
                                                // Empty parts keep their bars, so a slot with all
                                                // three empty gives "||" and the positions do not
                                                // shift.
                                                return s.Name + u'|' + s.Stat + u'|' + s.Text;
                                            }};
    t.operations[QStringLiteral("Closed")] = {
        {}, run([](TTablePlan &p) { return DriverValue::text(p.Closed()); })};
    t.operations[QStringLiteral("Selected")] = {{}, run([](TTablePlan &p) { return p.Selected().trimmed(); })};
    // Given as the enum's number, so changing the order of the modes changes what scripts read.
    t.operations[QStringLiteral("Mode")] = {{}, run([](TTablePlan &p) { return QString::number(int(p.Mode())); })};
    t.operations[QStringLiteral("Caption")] = {{}, run([](TTablePlan &p) { return p.Caption(); })};
    t.operations[QStringLiteral("StatusPanel")] = {
        {QStringLiteral("Button")}, [holder](const QStringList &a) {
            const QString &button = a[0];
            TTablePlan &p = holder->plan();
            // Names are matched by exact case; "empty" falls through to the error, which lists the
            // accepted words.
            if (button == QLatin1String("Empty"))
                p.EmptyClick();
            else if (button == QLatin1String("Cleaning"))
                p.CleaningClick();
            else if (button == QLatin1String("Reserve"))
                p.ReserveClick();
            else if (button == QLatin1String("Remove"))
                p.RemoveClick();
            else
                throw DriverError(QStringLiteral("no status button %1 (Empty, Cleaning, Reserve, Remove)").arg(button));
            return QString();
        }};
    t.operations[QStringLiteral("TimeOfSale")] = {
        {}, run([](TTablePlan &p) { return p.TimeOfSaleLines().join(u';'); })};
    t.operations[QStringLiteral("PrintBill")] = {{}, run([](TTablePlan &p) {
                                                     p.PrintBill();
                                                     return QString();
                                                 })};
}

} // namespace norvik
