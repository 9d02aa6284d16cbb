/*
 * Puts the item editor and its pending notices within reach of text commands, by filling the
 * driver's tables with one lambda per operation. Each lambda keeps just the till pointer and finds
 * the editor in the till's item slot when it runs, so Open has to succeed before the other editor
 * operations can work. Arguments arrive as strings, are parsed here where the editor wants a
 * number or a list kind, and results go back as text. Close drops the editor but leaves the
 * notices object in the slot, where the next Open reuses it.
 */
#include "ItemEditBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/PLUEdit.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavData.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

ItemEditSlot &itemEditSlot(const DriverTill *till)
{
    return till->Slots().ItemEdit;
}

// Fetches the editor afresh for each operation. Open replaces the object and Close destroys it, so
// a reference kept from an earlier call would dangle.
TPLUEdit &itemEditor(const DriverTill *till)
{
    return DriverTill::Need(itemEditSlot(till).Editor.get(), "the item editor is not open (TPLUEdit.Open)");
}

// Runs the call and rethrows std::invalid_argument as a DriverError with the same text; other
// exceptions pass through unchanged.
template <class Call> QString refusingItemEdit(Call call)
{
    try {
        return call();
    } catch (const std::invalid_argument &e) {
        throw DriverError(QString::fromStdString(e.what()));
    }
}

// Matches without regard to case, so "dept" and "DEPT" both give Dept. "Named" is the one name
// that differs from its kind, PriorityNamed. Blank or unlisted text throws.
TPLUEdit::ListKind itemListKind(const QString &name)
{
    static const QList<QPair<QString, TPLUEdit::ListKind>> kinds = {
        {"Dept", TPLUEdit::ListKind::Dept},   {"Group", TPLUEdit::ListKind::Group},
        {"Offer", TPLUEdit::ListKind::Offer}, {"Tax", TPLUEdit::ListKind::Tax},
        {"Menu", TPLUEdit::ListKind::Menu},   {"Priority", TPLUEdit::ListKind::Priority},
        {"Named", TPLUEdit::ListKind::PriorityNamed}};
    for (const auto &k : kinds)
        if (k.first.compare(name, Qt::CaseInsensitive) == 0)
            return k.second;
    throw DriverError(QStringLiteral("no such list: ") + name);
}

} // namespace

void BindItemEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TPLUEdit"));
    c.operations[QStringLiteral("Open")] = {{QStringLiteral("Number")}, [t](const QStringList &a) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        ItemEditSlot &part = t->Slots().ItemEdit;
        TDM &dm = DriverTill::Need(m.Foundation().Data().DataModule(), "the data module is not started");
        FoundationModules &f = m.Foundation();
        // Made and attached on the first Open and then kept, so opening the editor again does not
        // attach a second time.
        if (!part.Notices) {
            part.Notices = std::make_unique<ItemNotices>(dm, f.Store(), f.Server());
            part.Notices->Attach();
        }
        // The old editor goes first and the new one enters the slot after its Open has returned.
        // If that Open throws, the slot stays empty and later operations find no open editor.
        part.Editor.reset();
        auto e = std::make_unique<TPLUEdit>(TPLUEdit::Parts{dm, f.Store(), f.Ini(), f.Ui(), *part.Notices, {}});
        // value(0) yields an empty string when the argument is absent, where a[0] would read past
        // the end of the list.
        e->Open(a.value(0));
        part.Editor = std::move(e);
        return QString();
    }};
    c.operations[QStringLiteral("Get")] = {{QStringLiteral("Field")}, [t](const QStringList &a) {
        return itemEditor(t).Get(a[0]);
    }};
    c.operations[QStringLiteral("Set")] = {{QStringLiteral("Field"), QStringLiteral("Value")},
                                           [t](const QStringList &a) {
        return refusingItemEdit([&] {
            itemEditor(t).Set(a[0], a[1]);
            return QString();
        });
    }};
    c.operations[QStringLiteral("Post")] = {{}, [t](const QStringList &) {
        return DriverValue::text(itemEditor(t).Post());
    }};
    c.operations[QStringLiteral("AskMoney")] = {{QStringLiteral("Field")}, [t](const QStringList &a) {
        return refusingItemEdit([&] { return DriverValue::text(itemEditor(t).AskMoney(a[0])); });
    }};
    const QList<QPair<QString, bool (TPLUEdit::*)()>> actions = {
        {QStringLiteral("ChangeNumber"), &TPLUEdit::ChangeNumber},
        {QStringLiteral("ChangeCaption"), &TPLUEdit::ChangeCaption},
        {QStringLiteral("Insert"), &TPLUEdit::Insert},
        {QStringLiteral("Delete"), &TPLUEdit::Delete},
        {QStringLiteral("Find"), &TPLUEdit::Find}};
    for (const auto &action : actions) {
        // Copied so that the lambda holds the member pointer by value; the list that action refers
        // to is gone once this function returns.
        auto call = action.second;
        c.operations[action.first] = {{}, [t, call](const QStringList &) {
            return DriverValue::text((itemEditor(t).*call)());
        }};
    }
    c.operations[QStringLiteral("CaptionList")] = {{}, [t](const QStringList &) {
        return itemEditor(t).CaptionList().join(u';');
    }};
    c.operations[QStringLiteral("PickCaption")] = {{QStringLiteral("Index")}, [t](const QStringList &a) {
        return DriverValue::text(itemEditor(t).PickCaption(DriverValue::parse<int>(a[0])));
    }};
    c.operations[QStringLiteral("List")] = {{QStringLiteral("Kind")}, [t](const QStringList &a) {
        return itemEditor(t).List(itemListKind(a[0])).join(u';');
    }};
    c.operations[QStringLiteral("RenamePriority")] = {{QStringLiteral("Level")}, [t](const QStringList &a) {
        // Parsed outside the wrapper, so an error from reading the number is not reworded here.
        const int level = DriverValue::parse<int>(a[0]);
        return refusingItemEdit([&] { return DriverValue::text(itemEditor(t).RenamePriority(level)); });
    }};
    c.operations[QStringLiteral("DefaultTax")] = {{}, [t](const QStringList &) {
        return QString::number(itemEditor(t).DefaultTax());
    }};
    c.operations[QStringLiteral("SetDefaultTax")] = {{QStringLiteral("Index")}, [t](const QStringList &a) {
        const int index = DriverValue::parse<int>(a[0]);
        return refusingItemEdit([&] {
            itemEditor(t).SetDefaultTax(index);
            return QString();
        });
    }};
    c.operations[QStringLiteral("Close")] = {{}, [t](const QStringList &) {
        // Close runs while the slot still owns the editor; if it throws, the editor stays there.
        itemEditor(t).Close();
        itemEditSlot(t).Editor.reset();
        return QString();
    }};
    SaleDriver::ClassTable &n = driver.bind(QStringLiteral("ItemNotices"));
    n.operations[QStringLiteral("Pending")] = {{}, [t](const QStringList &) {
        // Tests the modules before reading the slot, so asking on a till that is not started gives
        // empty text and no error. The same empty text comes back before the first notices object
        // exists. Since Close keeps that object, the list can still be read afterwards.
        const ItemEditSlot *part = t->Modules() ? &t->Slots().ItemEdit : nullptr;
        return part && part->Notices ? part->Notices->Pending().join(u';') : QString();
    }};
}

} // namespace norvik
