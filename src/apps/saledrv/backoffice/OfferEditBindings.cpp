/*
 * Drives the offers page through text operations that look the editor up in the till's offers slot
 * on each call. Show builds the editor on a notices object and a table cursor that the slot keeps
 * between showings, and hands it two callbacks into the sale side. Locate, the field operations,
 * the group operations and the item operations then act on that one editor until Close drops it.
 * NewOfferGroupId stands apart: it is plain arithmetic that needs neither the till nor a shown
 * page.
 */
#include "OfferEditBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/backoffice/data/OfferEdit.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/modules/SaleModules.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// Resolved anew for each operation, since Show replaces the editor and Close destroys it; holding
// the reference across either would leave it dangling.
TOfferEdit &offerEditor(const DriverTill *till)
{
    return DriverTill::Need(till->Slots().Offers.Editor.get(), "the offers page is not shown (TOfferEdit.Show)");
}

// The comparison is exact, including case and the inner space: "Starts With" is accepted, "starts
// with" and "StartsWith" are refused with the list of valid conditions.
TOfferEdit::Match offerMatch(const QString &text)
{
    if (text == QLatin1String("Starts With"))
        return TOfferEdit::Match::StartsWith;
    if (text == QLatin1String("Contains"))
        return TOfferEdit::Match::Contains;
    if (text == QLatin1String("Ends With"))
        return TOfferEdit::Match::EndsWith;
    throw DriverError(QStringLiteral("a condition is \"Starts With\", \"Contains\" or \"Ends With\": ") + text);
}

} // namespace

void BindOfferEditor(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TOfferEdit"));
    c.operations[QStringLiteral("Show")] = {{}, [t](const QStringList &) {
        TillModules &m = DriverTill::Need(t->Modules(), "the till is not started");
        OfferEditSlot &part = t->Slots().Offers;
        FoundationModules &f = m.Foundation();
        TDM &dm = DriverTill::Need(f.Data().DataModule(), "the data module is not started");
        // Notices and cursor are each created once and survive Close, so a later Show builds its
        // editor on the same two objects.
        if (!part.Notices)
            part.Notices = std::make_unique<ItemNotices>(dm, f.Store(), f.Server());
        if (!part.Cursor)
            part.Cursor = std::make_unique<TTableCursor>(dm, f.Ui());
        // An editor still shown is closed first. The assignment below constructs the new editor
        // before it destroys the old one, so without this call the old page would still be open
        // while the new one is built.
        if (part.Editor)
            part.Editor->Close();
        // The callbacks capture this pointer by value, not the local references, because the
        // editor may run them after Show has returned. They ask for Offers() and Shopper() when
        // they run, and so depend on the sale modules outliving the editor.
        SaleModules *sale = &m.Sale();
        part.Editor = std::make_unique<TOfferEdit>(
            TOfferEdit::Parts{dm, f.Store(), f.Ui(), *part.Notices, [sale] { sale->Offers().LoadOffers(); },
                              [sale](double factor) { sale->Shopper().AdjustOfferCounts(factor); }, {}},
            *part.Cursor);
        part.Editor->Show();
        // Returns the group list at once, in the same form as the Groups operation.
        return part.Editor->Groups().join(u';');
    }};
    c.operations[QStringLiteral("Close")] = {{}, [t](const QStringList &) {
        // Closes before releasing; if Close throws, the slot keeps the editor and the page still
        // counts as shown.
        offerEditor(t).Close();
        t->Slots().Offers.Editor.reset();
        return QString();
    }};
    c.operations[QStringLiteral("Locate")] = {{QStringLiteral("Name")}, [t](const QStringList &a) {
        return DriverValue::text(offerEditor(t).Locate(a[0]));
    }};
    c.operations[QStringLiteral("Get")] = {{QStringLiteral("Field")}, [t](const QStringList &a) {
        return offerEditor(t).Field(a[0]);
    }};
    c.operations[QStringLiteral("Set")] = {{QStringLiteral("Field"), QStringLiteral("Value")},
                                           [t](const QStringList &a) {
        offerEditor(t).SetField(a[0], a[1]);
        return QString();
    }};
    c.operations[QStringLiteral("Post")] = {{}, [t](const QStringList &) {
        return DriverValue::text(offerEditor(t).Post());
    }};
    c.operations[QStringLiteral("SetType")] = {{QStringLiteral("Type")}, [t](const QStringList &a) {
        // Number parsing and the editor call both sit inside the try, so an invalid_argument from
        // either reaches the driver as a DriverError with its text kept.
        try {
            return DriverValue::text(offerEditor(t).SetType(DriverValue::parse<int>(a[0])));
        } catch (const std::invalid_argument &err) {
            throw DriverError(QString::fromStdString(err.what()));
        }
    }};
    c.operations[QStringLiteral("AddOffer")] = {{}, [t](const QStringList &) {
        return DriverValue::text(offerEditor(t).AddOffer());
    }};
    c.operations[QStringLiteral("DeleteOffer")] = {{}, [t](const QStringList &) {
        return DriverValue::text(offerEditor(t).DeleteOffer());
    }};
    c.operations[QStringLiteral("AllDays")] = {{}, [t](const QStringList &) {
        offerEditor(t).AllDays();
        return QString();
    }};
    c.operations[QStringLiteral("FSLabel")] = {{}, [t](const QStringList &) {
        return DriverValue::text(offerEditor(t).IsFSOffer());
    }};
    c.operations[QStringLiteral("Groups")] = {{}, [t](const QStringList &) {
        return offerEditor(t).Groups().join(u';');
    }};
    c.operations[QStringLiteral("ChooseGroup")] = {{QStringLiteral("Id")}, [t](const QStringList &a) {
        return DriverValue::text(offerEditor(t).ChooseGroup(a[0]));
    }};
    c.operations[QStringLiteral("NewGroup")] = {{}, [t](const QStringList &) {
        TOfferEdit &e = offerEditor(t);
        // Answers with the id of the group that is current after a successful creation, or empty
        // text when NewGroup returns false, so the caller needs no separate flag.
        return e.NewGroup() ? e.CurrentGroup() : QString();
    }};
    c.operations[QStringLiteral("RenameGroup")] = {{}, [t](const QStringList &) {
        return DriverValue::text(offerEditor(t).RenameGroup());
    }};
    // Each row is the trimmed number, "|" and the caption, with ";" between rows:
    // "12|Tea;13|Milk". An empty list gives empty text.
    c.operations[QStringLiteral("Items")] = {{}, [t](const QStringList &) {
        QStringList out;
        for (const TOfferEdit::ItemRow &r : offerEditor(t).Items())
            out << r.Number.trimmed() + u'|' + r.Caption;
        return out.join(u';');
    }};
    c.operations[QStringLiteral("Skip")] = {{QStringLiteral("Bool")}, [t](const QStringList &a) {
        offerEditor(t).SetSkip(DriverValue::parse<bool>(a[0]));
        return QString();
    }};
    // The "..." stands for a tail whose length depends on the kind, so the lambda checks the count
    // itself before it touches a[1] or a[2].
    c.operations[QStringLiteral("AddItems")] = {{QStringLiteral("Kind"), QStringLiteral("...")},
                                                [t](const QStringList &a) {
        TOfferEdit &e = offerEditor(t);
        const QString kind = a[0];
        // The size includes the kind: "Dept" and one number make 2, while "Desc", "Contains" and
        // "Tea" make 3. A right kind with a wrong count falls through to the usage error below.
        // Kinds are matched with exact case, and each branch answers with the number the editor
        // returns.
        if (kind == QLatin1String("Dept") && a.size() == 2)
            return QString::number(e.AddByDepartment(a[1]));
        if (kind == QLatin1String("Group") && a.size() == 2)
            return QString::number(e.AddByGroup(a[1]));
        if (kind == QLatin1String("Desc") && a.size() == 3)
            return QString::number(e.AddByDescription(offerMatch(a[1]), a[2]));
        if (kind == QLatin1String("Num") && a.size() == 3)
            return QString::number(e.AddByNumber(offerMatch(a[1]), a[2]));
        throw DriverError(QStringLiteral("AddItems|Dept|Number, AddItems|Group|Number, "
                                         "AddItems|Desc|Condition|Text or AddItems|Num|Condition|Text"));
    }};
    c.operations[QStringLiteral("SelectAll")] = {{}, [t](const QStringList &) {
        offerEditor(t).SelectAll();
        return QString();
    }};
    c.operations[QStringLiteral("RemoveSelected")] = {{}, [t](const QStringList &) {
        return DriverValue::text(offerEditor(t).RemoveSelected());
    }};
    c.operations[QStringLiteral("Changed")] = {{}, [t](const QStringList &) {
        return offerEditor(t).Changed().join(u';');
    }};
    // Has no till capture, so it can be called before Show. Both numbers are parsed inside the
    // try, which gives a parsing refusal and one from the arithmetic the same treatment.
    c.operations[QStringLiteral("NewOfferGroupId")] = {{QStringLiteral("P"), QStringLiteral("Q")},
                                                       [](const QStringList &a) {
        try {
            return TOfferEdit::NewOfferGroupId(DriverValue::parse<int>(a[0]), DriverValue::parse<int>(a[1]), {});
        } catch (const std::invalid_argument &err) {
            throw DriverError(QString::fromStdString(err.what()));
        }
    }};
}

} // namespace norvik
