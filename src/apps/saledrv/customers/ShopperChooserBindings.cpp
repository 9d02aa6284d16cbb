/*
 * Runs the shopper chooser and the shopper history without windows, as two command tables of the
 * driver. Begin places a chooser in the till's chooser slot, the following commands work on that
 * same object, and End sets its result, finishes it and empties the slot. A command that needs an
 * open chooser throws DriverError when the slot is empty. Commands that move the chooser answer
 * with the state line from stateOf, so a script sees the effect of its step. The history has no
 * slot: it is built for a single command and dropped afterwards.
 */
#include "ShopperChooserBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/ShopperContexts.h"
#include "till/foundation/FoundationModules.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>

namespace norvik {

namespace {

TillModules &chooserModules(const DriverTill *t)
{
    return DriverTill::Need(t->Modules(), "the till is not started");
}

TPosShopper &chooserShopper(const DriverTill *t)
{
    SaleModules *sale = t->Sale();
    return DriverTill::Need(sale ? &sale->Shopper() : nullptr, "there is no frequent shopper (TPosShopper)");
}

QString resultName(TShopperChooser::Result R)
{
    switch (R) {
    case TShopperChooser::Result::None: return QStringLiteral("None");
    case TShopperChooser::Result::OK: return QStringLiteral("OK");
    case TShopperChooser::Result::Cancel: return QStringLiteral("Cancel");
    case TShopperChooser::Result::Abort: return QStringLiteral("Abort");
    }
    // Reached just for a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new result is not handled.
    return {};
}

// The record count is asked of an active cursor only; a closed one shows as Rows=0. The texts go
// into one arg call, which fills the places in a single pass, so a "%1" inside an account is not
// replaced again.
QString stateOf(TShopperChooser &c)
{
    return QStringLiteral("Page=%1 Tab=%2 Result=%3 NotFound=%4 Rows=%5 Row=%6")
        .arg(TShopperChooser::PageName(c.CurrentPage()), TShopperChooser::TabName(c.CurrentTab()),
             resultName(c.ModalResult()), c.NotFoundShown() ? QStringLiteral("1") : QStringLiteral("0"),
             QString::number(c.Cursor().Active() ? c.Cursor().RecordCount() : 0), c.RowAccount());
}

} // namespace

void BindShopperChooser(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    // Goes through Slots() at each use, because Attach replaces the slots and a reference taken
    // while binding would dangle. Before the till is started this throws DriverError.
    auto slot = [t]() -> ChooserSlot & { return t->Slots().Chooser; };
    auto chooser = [slot]() -> TShopperChooser & {
        return DriverTill::Need(slot().Chooser.get(), "no shopper chooser is open (TShopperChooser.Begin)");
    };
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TShopperChooser"));
    c.operations[QStringLiteral("Begin")] = {{}, [t, slot](const QStringList &) {
        TillModules &m = chooserModules(t);
        // The old chooser is freed before the new one is built, so two never work on the shopper
        // at once. A Begin that fails therefore also ends a chooser that was open before.
        slot().Chooser.reset();
        auto made = std::make_unique<TShopperChooser>(ShopperChooserContext(m.Foundation(), chooserShopper(t)));
        // The new chooser stays local until its Begin succeeds. On false it is destroyed here, the
        // slot stays empty and the answer is the text of false instead of a state line.
        if (!made->Begin())
            return DriverValue::text(false);
        slot().Chooser = std::move(made);
        return stateOf(*slot().Chooser);
    }};
    c.operations[QStringLiteral("State")] = {{}, [chooser](const QStringList &) { return stateOf(chooser()); }};
    c.operations[QStringLiteral("Scan")] = {{QStringLiteral("Text")}, [chooser](const QStringList &a) {
        chooser().Scan(a[0]);
        return stateOf(chooser());
    }};
    c.operations[QStringLiteral("Search")] = {
        {QStringLiteral("Account"), QStringLiteral("Surname"), QStringLiteral("FirstName"), QStringLiteral("Phone")},
        [chooser](const QStringList &a) {
            chooser().ShowAdvanced();
            chooser().Search(a[0], a[1], a[2], a[3]);
            return stateOf(chooser());
        }};
    c.operations[QStringLiteral("Select")] = {{}, [chooser](const QStringList &) {
        chooser().Select();
        return stateOf(chooser());
    }};
    // The word is checked before the chooser is finished: anything but exactly "OK" or "Abort",
    // such as "ok", throws and leaves the chooser open, so the command can be given again.
    c.operations[QStringLiteral("End")] = {{QStringLiteral("Result")}, [t, slot, chooser](const QStringList &a) {
        TShopperChooser &ch = chooser();
        if (a[0] == QLatin1String("Abort"))
            ch.SetResult(TShopperChooser::Result::Abort);
        else if (a[0] == QLatin1String("OK"))
            ch.SetResult(TShopperChooser::Result::OK);
        else
            throw DriverError(QStringLiteral("\"%1\" is not OK or Abort").arg(a[0]));
        // The result is kept in a local because the reset destroys the chooser and leaves ch
        // dangling. The account is then read from the sale's shopper, which does not belong to the
        // chooser.
        const bool result = ch.End();
        slot().Chooser.reset();
        return DriverValue::text(result) + QStringLiteral(" Account=") + chooserShopper(t).TrimmedAccount;
    }};
    c.operations[QStringLiteral("Create")] = {{}, [chooser](const QStringList &) {
        TShopperChooser &ch = chooser();
        // The record is posted only when Create reports true; the state is answered either way.
        if (ch.Create())
            ch.Cursor().Post();
        return stateOf(ch);
    }};
    c.operations[QStringLiteral("Delete")] = {{QStringLiteral("Account")}, [chooser](const QStringList &a) {
        TShopperChooser &ch = chooser();
        // Delete takes no account, so the cursor has to be put on the row first. An account that
        // is not found throws before anything is deleted.
        if (!ch.Cursor().Locate(TTableCursor::FieldEquals(QStringLiteral("ACCOUNTNUM"), a[0])))
            throw DriverError(QStringLiteral("no shopper %1").arg(a[0]));
        return DriverValue::text(ch.Delete());
    }};

    SaleDriver::ClassTable &h = driver.bind(QStringLiteral("TShopperHistory"));
    // Looks up the modules and the shopper at each call, so a history command works on the sale
    // attached at that moment and needs no Begin.
    auto history = [t] { return TShopperHistory(ShopperHistoryContext(chooserModules(t).Foundation(), chooserShopper(t))); };
    h.operations[QStringLiteral("Copy")] = {{QStringLiteral("Count")}, [history](const QStringList &a) {
        return DriverValue::text(history().CopyShopperHistory(DriverValue::parse<int>(a[0])));
    }};
    h.operations[QStringLiteral("Lines")] = {{QStringLiteral("Count")}, [history](const QStringList &a) {
        QStringList out;
        for (const QByteArray &line : history().Report(DriverValue::parse<int>(a[0])))
            out << QString::fromLatin1(line);
        // The tab keeps a report of several lines within one answer: three lines come back with
        // two tabs between them. Latin-1 turns one byte into one character, so columns keep their
        // positions.
        return out.join(u'\t');
    }};
}

} // namespace norvik
