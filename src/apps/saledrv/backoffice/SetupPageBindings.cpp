/*
 * Registers four command tables on the driver, through which text commands reach the payment,
 * clerk, reason and club setup objects of a till. Each command is a stored lambda that looks its
 * object up again when it runs, so binding touches none of them. The objects live in the till's
 * SetupPagesSlot and last from one command to the next, which is how a Set and a later Save meet
 * on the same object. Payment settings must be loaded and reasons shown first, whereas the clerk
 * and club setups are made on first use. Answers go back as strings, with lists joined by tabs.
 */
#include "SetupPageBindings.h"

#include "apps/saledrv/driver/DriverTill.h"
#include "apps/saledrv/driver/SaleDriver.h"
#include "apps/saledrv/driver/DriverSlots.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/ClerkSetup.h"
#include "till/backoffice/data/ClubSetup.h"
#include "till/backoffice/data/PaymentSettings.h"
#include "till/backoffice/data/ReasonList.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/PrinterPort.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/values/RightGate.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// Asks the till for its modules on each call instead of keeping a reference, since commands are
// bound once but may run before or after the till has its modules.
TillModules &pageModules(const DriverTill *t)
{
    return DriverTill::Need(t->Modules(), "the till is not started");
}

// Checks in two stages, modules first and then the data module inside them, so the message names
// the first stage that is absent.
TDM &pageDataModule(const DriverTill *t)
{
    return DriverTill::Need(pageModules(t).Foundation().Data().DataModule(), "the data module is not started");
}

// A refusal of a value as the driver's error, before anything changed.
template <class Call> QString pageRefusing(Call call)
{
    // Only std::invalid_argument is turned into a DriverError here; exceptions of other types pass
    // through as they are. The call has to yield a QString, which is why setters wrapped in it
    // return an empty one.
    try {
        return call();
    } catch (const std::invalid_argument &e) {
        throw DriverError(QString::fromStdString(e.what()));
    }
}

using SlotsOf = std::function<SetupPagesSlot &()>;

// Borrows the object from its slot without taking ownership. The reference holds only until the
// slot is refilled, so callers fetch it anew for each command and don't store it.
template <class T> T &pageNeed(const std::unique_ptr<T> &p, const char *what)
{
    return DriverTill::Need(p.get(), what);
}

// Every command but Load goes through the payments lambda below and so needs a Load that succeeded
// earlier.
void bindPayments(SaleDriver &driver, const DriverTill *t, const SlotsOf &s)
{
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TPaymentSettings"));
    // The slot function is captured by value, because the stored commands outlive this function
    // and the caller's local variable; a reference capture would dangle.
    auto payments = [s]() -> TPaymentSettings & {
        return pageNeed(s().Payments, "the payment settings are not loaded (TPaymentSettings.Load)");
    };
    c.operations[QStringLiteral("Load")] = {{}, [t, s](const QStringList &) {
        FoundationModules &f = pageModules(t).Foundation();
        // The new object is built and loaded on the side and enters the slot last. If Load throws,
        // the settings loaded before stay in place; if it succeeds, they are replaced along with
        // whatever was Set on them and not saved.
        auto p = std::make_unique<TPaymentSettings>(pageDataModule(t), f.Ini(), f.Store(), f.Ui());
        p->Load();
        s().Payments = std::move(p);
        return QString();
    }};
    c.operations[QStringLiteral("Get")] = {{QStringLiteral("Control")}, [payments](const QStringList &a) {
        return pageRefusing([&] { return payments().Get(a[0]); });
    }};
    c.operations[QStringLiteral("Set")] = {{QStringLiteral("Control"), QStringLiteral("Value")},
                                           [payments](const QStringList &a) {
        return pageRefusing([&] {
            payments().Set(a[0], a[1]);
            return QString();
        });
    }};
    c.operations[QStringLiteral("Hirum")] = {{}, [payments](const QStringList &) {
        return payments().HirumEntries().join(u'\t');
    }};
    c.operations[QStringLiteral("Save")] = {{}, [payments](const QStringList &) {
        return DriverValue::text(payments().Save());
    }};
}

// As the window's "Setup / Options": the clerk page changes clerks only in a manager's turn; anyone
// else is told so and nothing changes.
bool managersTurn(const DriverTill *t)
{
    // A clerk with a blank number doesn't pass, whatever rights the object carries, so both the
    // number and the Manager right are needed.
    TillModules &m = pageModules(t);
    const TPosClerk &clerk = m.Sale().Clerk();
    if (!clerk.Number.trimmed().isEmpty() && clerk.Has(TClerkRight::Manager))
        return true;
    // The message box is shown here, so callers have only to answer "Refused" and leave the clerk
    // setup alone.
    m.Foundation().Ui().MessageOk(ManagerOnlyText(QStringLiteral("Setup / Options")),
                                  QStringLiteral("Contact Store Manager"));
    return false;
}

// New, Save and Delete pass managersTurn before they reach the clerk setup, and answer "Refused"
// when it says no. List, Drawers, Edit and the members don't ask. The clerk being edited is kept
// in the one TClerkSetup between commands, so New or Edit comes first, then the members, then
// Save.
void bindClerks(SaleDriver &driver, const DriverTill *t, const SlotsOf &s)
{
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TClerkSetup"));
    // Makes the setup on first use and returns the same object afterwards; a new one for each
    // command would lose the clerk in hand.
    auto clerks = [t, s]() -> TClerkSetup & {
        if (!s().Clerks) {
            TillModules &m = pageModules(t);
            FoundationModules &f = m.Foundation();
            // The printer list is given as a function, so the print server is asked when the setup
            // wants the names and not while it is being made. The function keeps a plain pointer,
            // so the modules must live as long as this clerk setup can call it.
            TillModules *mod = &m;
            s().Clerks = std::make_unique<TClerkSetup>(pageDataModule(t), f.Ini(), f.Store(), f.Ui(), [mod] {
                QStringList printers;
                mod->PrintServer().ListPrinters(printers);
                return printers;
            });
        }
        return *s().Clerks;
    };
    c.operations[QStringLiteral("List")] = {{}, [clerks](const QStringList &) {
        QStringList out;
        // One entry is code, name and active flag: an active clerk with code 12 and name Day gives
        // "12=Day=1", an inactive one "12=Day=0".
        for (const TClerkSetup::Clerk &k : clerks().List())
            out << k.Code + u'=' + k.Name + u'=' + (k.Active ? u'1' : u'0');
        return out.join(u'\t');
    }};
    c.operations[QStringLiteral("Drawers")] = {{}, [clerks](const QStringList &) {
        return clerks().DrawerList().join(u'\t');
    }};
    c.operations[QStringLiteral("New")] = {{}, [clerks, t](const QStringList &) {
        if (!managersTurn(t))
            return QStringLiteral("Refused");
        clerks().New();
        return QString();
    }};
    c.operations[QStringLiteral("Edit")] = {{QStringLiteral("Code")}, [clerks](const QStringList &a) {
        return DriverValue::text(clerks().Edit(a[0]));
    }};
    // The right is asked at Save again, although New has asked already: the clerk may have changed
    // in between, and an Edit gets here without having asked. "Refused" keeps a missing right
    // apart from the result of Save itself.
    c.operations[QStringLiteral("Save")] = {{}, [clerks, t](const QStringList &) {
        return managersTurn(t) ? DriverValue::text(clerks().Save()) : QStringLiteral("Refused");
    }};
    c.operations[QStringLiteral("Delete")] = {{QStringLiteral("Code")}, [clerks, t](const QStringList &a) {
        return managersTurn(t) ? DriverValue::text(clerks().Delete(a[0])) : QStringLiteral("Refused");
    }};
    // Binds one readable and writable member. The reference to c is used only while this function
    // runs; the two stored lambdas copy clerks, get and set, so nothing in them points at locals.
    auto member = [&c, clerks](const char *name, std::function<QString(TClerkSetup &)> get,
                               std::function<void(TClerkSetup &, const QString &)> set) {
        c.members[QLatin1String(name)] = {[clerks, get] { return get(clerks()); },
                                          [clerks, set](const QString &v) {
                                              // The setter has no result, so an empty string is
                                              // returned just to suit pageRefusing.
                                              pageRefusing([&] {
                                                  set(clerks(), v);
                                                  return QString();
                                              });
                                          },
                                          {}};
    };
    member("Code", [](TClerkSetup &k) { return k.Code(); }, [](TClerkSetup &k, const QString &v) { k.SetCode(v); });
    member("Name", [](TClerkSetup &k) { return k.Name(); }, [](TClerkSetup &k, const QString &v) { k.SetName(v); });
    // Active is the one member here that isn't plain text. Its value is parsed inside the setter,
    // and so under pageRefusing like the others.
    member("Active", [](TClerkSetup &k) { return DriverValue::text(k.Active()); },
           [](TClerkSetup &k, const QString &v) { k.SetActive(DriverValue::parse<bool>(v)); });
    member("Drawer", [](TClerkSetup &k) { return k.Drawer(); },
           [](TClerkSetup &k, const QString &v) { k.SetDrawer(v); });
    member("Reports", [](TClerkSetup &k) { return k.Reports(); },
           [](TClerkSetup &k, const QString &v) { k.SetReports(v); });
    member("Options", [](TClerkSetup &k) { return k.Options(); },
           [](TClerkSetup &k, const QString &v) { k.SetOptions(v); });
}

// Show is the only command that makes the list; the others go through the reasons lambda and fail
// with its message until then. Rows are counted from 1 in commands and from 0 in TReasonList.
void bindReasons(SaleDriver &driver, const DriverTill *t, const SlotsOf &s)
{
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TReasonList"));
    auto reasons = [s]() -> TReasonList & {
        return pageNeed(s().Reasons, "no reasons are shown (TReasonList.Show)");
    };
    c.operations[QStringLiteral("Show")] = {{QStringLiteral("Type")}, [t, s](const QStringList &a) {
        // The type is parsed before the list is made, so text that is no number leaves the slot as
        // it was. A later Show with another type reuses the same object.
        const int type = DriverValue::parse<int>(a[0]);
        if (!s().Reasons)
            s().Reasons = std::make_unique<TReasonList>(pageDataModule(t), pageModules(t).Foundation().Ui());
        return pageRefusing([&] {
            s().Reasons->Show(type);
            return QString();
        });
    }};
    c.operations[QStringLiteral("Rows")] = {{}, [reasons](const QStringList &) {
        return reasons().Rows().join(u'\t');
    }};
    c.operations[QStringLiteral("Add")] = {{}, [reasons](const QStringList &) {
        return DriverValue::text(reasons().Add());
    }};
    c.operations[QStringLiteral("Edit")] = {{QStringLiteral("Row"), QStringLiteral("Text")},
                                            [reasons](const QStringList &a) {
        const int row = DriverValue::parse<int>(a[0]);
        // Row 1 of the command is index 0 of the list, row 3 is index 2. Rows typed by the caller
        // must be shifted exactly once, here.
        return pageRefusing([&] { return DriverValue::text(reasons().Edit(row - 1, a[1])); });
    }};
    c.operations[QStringLiteral("Remove")] = {{QStringLiteral("Row")}, [reasons](const QStringList &a) {
        const int row = DriverValue::parse<int>(a[0]);
        // The same shift from 1-based to 0-based as in Edit.
        return pageRefusing([&] { return DriverValue::text(reasons().Remove(row - 1)); });
    }};
}

void bindClubs(SaleDriver &driver, const DriverTill *t, const SlotsOf &s)
{
    SaleDriver::ClassTable &c = driver.bind(QStringLiteral("TClubSetup"));
    // Makes the club setup if there is none and opens it if its cursor isn't active. Commands that
    // use this lambda therefore work without an Open before them, also after a Close.
    auto clubs = [t, s]() -> TClubSetup & {
        if (!s().Clubs) {
            s().Clubs = std::make_unique<TClubSetup>(pageDataModule(t), pageModules(t).Foundation().Ui());
        }
        if (!s().Clubs->Cursor().Active())
            s().Clubs->Open();
        return *s().Clubs;
    };
    // Has no opening step of its own: the lookup has already opened the table, and on an open one
    // this merely answers the current tab.
    c.operations[QStringLiteral("Open")] = {{}, [clubs](const QStringList &) { return clubs().Tab(); }};
    c.operations[QStringLiteral("Insert")] = {{}, [clubs](const QStringList &) {
        TClubSetup &club = clubs();
        club.Insert();
        return club.Tab();
    }};
    c.operations[QStringLiteral("Club")] = {{}, [clubs](const QStringList &) {
        return clubs().Cursor().Field(QStringLiteral("CLUB"));
    }};
    c.operations[QStringLiteral("PriceLevel")] = {{}, [clubs](const QStringList &) {
        return QString::number(clubs().PriceLevel());
    }};
    // The answer is the level SetPriceLevel returns, not an echo of the argument, so a caller
    // should read it rather than assume its own number.
    c.operations[QStringLiteral("SetPriceLevel")] = {{QStringLiteral("Level")}, [clubs](const QStringList &a) {
        return QString::number(clubs().SetPriceLevel(DriverValue::parse<int>(a[0])));
    }};
    c.operations[QStringLiteral("Set")] = {{QStringLiteral("Field"), QStringLiteral("Value")},
                                           [clubs](const QStringList &a) {
        clubs().SetField(a[0], a[1]);
        return QString();
    }};
    c.operations[QStringLiteral("Post")] = {{}, [clubs](const QStringList &) {
        return DriverValue::text(clubs().Post());
    }};
    // Goes to the slot directly, because the clubs lambda would make and open a setup merely to
    // close it. With none made, this does nothing. The object itself stays, and the next command
    // opens it again.
    c.operations[QStringLiteral("Close")] = {{}, [s](const QStringList &) {
        if (s().Clubs)
            s().Clubs->Close();
        return QString();
    }};
}

} // namespace

void BindSetupPages(SaleDriver &driver, DriverTill &till)
{
    const DriverTill *t = &till;
    // The slot is looked up on each call through the till pointer, which the commands keep; the
    // till must outlive them.
    const SlotsOf s = [t]() -> SetupPagesSlot & { return t->Slots().Pages; };
    bindPayments(driver, t, s);
    bindClerks(driver, t, s);
    bindReasons(driver, t, s);
    bindClubs(driver, t, s);
}

} // namespace norvik
