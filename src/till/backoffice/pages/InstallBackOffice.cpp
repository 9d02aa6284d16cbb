/*
 * Connects the till's modules to the back-office forms. Installing mostly stores lambdas: seams
 * that the sales and start screens call, and page makers for the setup menu. The modules, data
 * module and shell are mostly looked up when a lambda runs, so installing needs neither an open
 * data module nor a shell. When the data module is closed, the seams that test for it do nothing,
 * while setup pages and editors that go through dataModule throw. The item editor, the menu editor
 * and the offers page share one pending list of item notices, kept in the back-office module. The
 * start-screen variant installs all this first, then sets the shell and hooks the start screen's
 * own buttons.
 */
#include "InstallBackOffice.h"

#include "till/backoffice/pages/setup/Club.h"
#include "till/backoffice/pages/setup/Clerk.h"
#include "till/backoffice/pages/accounts/Debtors.h"
#include "till/backoffice/pages/accounts/DebtorsLookup.h"
#include "till/backoffice/pages/setup/Departments.h"
#include "till/backoffice/pages/setup/HappyHour.h"
#include "till/backoffice/pages/setup/Offers.h"
#include "till/backoffice/pages/setup/Surcharge.h"
#include "till/backoffice/pages/accounts/FreqShop.h"
#include "till/backoffice/pages/reports/Journal.h"
#include "till/backoffice/pages/setup/PLUEdit.h"
#include "till/backoffice/pages/setup/MenuEdit.h"
#include "till/backoffice/pages/setup/MsgEditor.h"
#include "till/backoffice/pages/setup/PrinterCodes.h"
#include "till/backoffice/pages/reports/PrinterReportHost.h"
#include "till/backoffice/pages/setup/S_FuelConfig.h"
#include "till/backoffice/pages/setup/S_Hardware.h"
#include "till/backoffice/pages/reports/Reports.h"
#include "till/backoffice/pages/setup/S_Payments.h"
#include "till/backoffice/pages/setup/Setup.h"
#include "till/backoffice/pages/reports/StartMenus.h"
#include "till/backoffice/toolkit/SetupRegistry.h"
#include "till/backoffice/pages/setup/Store.h"
#include "till/backoffice/pages/setup/WarrantyEdit.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/cursor/ItemNotices.h"
#include "till/foundation/KavIni.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/values/RightGate.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/printer/PrinterPort.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/BackOfficeSeams.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"

#include <memory>
#include <stdexcept>

namespace norvik {

namespace {

// The start screen the back office serves; null: none.
TfWelcome *startScreenOf(TillModules &Modules)
{
    // Read on each call, because the shell is set only after InstallBackOffice has run; it stays
    // null where InstallBackOffice is used alone.
    TillShell *shell = BackOfficeOf(Modules).Shell;
    return shell ? &shell->Screen() : nullptr;
}

TDM &dataModule(TillModules &Modules)
{
    // Returns a reference, so callers need no null test, but they must expect the exception. Code
    // that should quietly do nothing without a data module tests DataModule() itself instead.
    TDM *dm = Modules.Foundation().Data().DataModule();
    if (!dm)
        throw std::runtime_error("The setup pages need the data module, which is not open");
    return *dm;
}

// The debtor page's parts over the modules; a new or deleted account asks the sale engine's gate.
TfDebtors::TParts debtorParts(TillModules &Modules, TDM &Dm)
{
    // Dm comes from the caller, so each caller decides what a closed data module means: the debtor
    // seams skip the call, the setup page throws. The values below are matched by position, so
    // their order must follow the members of TParts.
    FoundationModules &f = Modules.Foundation();
    SaleModules &sale = Modules.Sale();
    return {Dm,           f.Store(),      f.Ui(),      f.Ini(), f.LIni(),
            sale.Clerk(), sale.Debtors(), sale.Gate(), f.Paths().DataPath};
}

// Documents printed from the journal without a print preview form: nothing previewed, no dates asked.
class QuietDocumentHost : public TDocumentHost {
public:
    void PreviewCleared() override {}
    void PreviewShown() override {}
    void PreviewShownModally() override {}
    // A default QDate is null, so its isValid() is false; that is how "no date given" reaches the
    // caller.
    QDate AskStartDate() override { return {}; }
};

// The till's one pending list of item notices, made on first use.
ItemNotices &itemNotices(TillModules &Modules, TDM &Dm)
{
    // Dm counts only on the first call, which builds the list; later calls return the existing
    // list whatever Dm they pass. Keeping the list in the back-office module lets it outlive a
    // single editor or page.
    BackOfficeModule &office = BackOfficeOf(Modules);
    if (!office.Notices) {
        FoundationModules &f = Modules.Foundation();
        office.Notices = std::make_unique<ItemNotices>(Dm, f.Store(), f.Server());
    }
    return *office.Notices;
}

// The item editor at Number (blank: the first item); the data module's item notices go through the
// till's pending list while it runs.
void runItemEditor(TillModules &Modules, TillUi &Ui, const QString &Number, QWidget *Parent)
{
    // Throws before anything is attached, so a closed data module leaves no state to undo.
    TDM &dm = dataModule(Modules);
    FoundationModules &f = Modules.Foundation();
    ItemNotices &notices = itemNotices(Modules, dm);
    TillModules *m = &Modules;
    // The menus are looked up when the callback runs, not here, so an item can be edited while no
    // touch menus are loaded; the update is then skipped.
    TPLUEdit::Parts parts{dm, f.Store(), f.Ini(), Ui, notices, [m] {
                              if (TPosMenu *menus = m->Sale().Menus())
                                  menus->UpdateLocalMenuTable();
                          }};
    // Read before Attach, so nothing that can fail here lies between Attach and the try block.
    const int taskBar = f.LIni().ReadInteger(Setting::TaskBarPixels);
    // From here each way out must pass exactly one Detach: the one in the catch block when the
    // editor throws, the one after it on a normal return.
    notices.Attach();
    try {
        EditItem(parts, Number, taskBar, Parent);
    } catch (...) {
        // Detached before the exception goes on; otherwise the data module's notices would stay
        // routed to the list after the editor has ended.
        notices.Detach();
        throw;
    }
    notices.Detach();
}

// The menu editor at MenuNo (blank: the terminal's main menu); "Edit PLU Details" opens the item
// editor over the same modules.
void runMenuEditor(TillModules &Modules, TillUi &Ui, const QString &MenuNo, bool AtMenu, QWidget *Parent)
{
    FoundationModules &f = Modules.Foundation();
    // Checked here because the parts below hold the menus by reference; the item editor, in
    // contrast, manages without them.
    TPosMenu *menus = Modules.Sale().Menus();
    if (!menus)
        throw std::runtime_error("The menu editor needs the touch menus, which are not loaded");
    // The media folder lies under the menus' local folder, not the data folder: a local folder of
    // "C:/Till" gives "C:/Till/Media".
    const TButtonEdit::Parts parts{*menus, dataModule(Modules), f.Ini(), f.LIni(), f.Store(), Ui,
                                   f.Paths().DataPath, menus->LocalFolder() + QStringLiteral("/Media")};
    const int taskBar = f.LIni().ReadInteger(Setting::TaskBarPixels);
    TillModules *m = &Modules;
    TillUi *ui = &Ui;
    // Pointers are captured by value, so the callback does not depend on this function's own
    // variables. Each call runs a complete item editor, with its own Attach and Detach, while the
    // menu editor is still open.
    auto editItem = [m, ui, Parent](const QString &Number) { runItemEditor(*m, *ui, Number, Parent); };
    // AtMenu picks the entry point, not a blank MenuNo: with AtMenu false MenuNo is ignored, and
    // with it true a blank number is passed on as it is.
    if (AtMenu)
        EditMenu(parts, MenuNo, taskBar, editItem, Parent);
    else
        EditMenus(parts, taskBar, editItem, Parent);
}

} // namespace

void RegisterSetupPage(TillModules &Modules, const QString &ItemText, TSetupRegistry::PageMaker Make)
{
    // Make is taken by value and moved on, so a maker's captures are not copied again here.
    // Nothing is built yet; the page is created when the maker is called with its Args.
    BackOfficeOf(Modules).Setup.AddPage(ItemText, std::move(Make));
}

void InstallBackOffice(TillModules &Modules)
{
    // The lambdas below hold Modules by reference, so none of them may be called after the modules
    // are destroyed.
    BackOfficeSeams &seams = BackOfficeOf(Modules).Seams;
    seams.ReportRunner = [&Modules](TfPrinter &Form, int Kind) {
        // The start screen is resolved at each report run, and the report gets null when no shell
        // is set.
        RunPrinterReport(Form, Kind, startScreenOf(Modules));
    };
    seams.SelectDebtor = [&Modules] {
        // No data module, no debtor: the charge-account check then refuses.
        if (TDM *dm = Modules.Foundation().Data().DataModule())
            SelectDebtor(debtorParts(Modules, *dm), true);
    };
    // Unlike the selection above, the lookup is also given the start screen, which may be null.
    seams.DebtorLookup = [&Modules] {
        if (TDM *dm = Modules.Foundation().Data().DataModule())
            DebtorLookup(debtorParts(Modules, *dm), startScreenOf(Modules));
    };
    // The shared_ptr keeps the quiet host alive as long as the lambda and, unlike a unique_ptr,
    // leaves the lambda copyable. All journals shown without a host of their own use this one
    // object, which works because it holds no state.
    seams.ShowJournal = [&Modules, quietHost = std::make_shared<QuietDocumentHost>()](TDocumentHost *Host,
                                                                                      QWidget *Parent) {
        if (!Modules.Foundation().Data().DataModule())
            return;
        TDocumentHost &quiet = *quietHost;
        // A host given by the caller wins; the quiet one stands in only for null.
        TfJournal::TParts parts{Modules.Sale(), Modules.Printer(), Host ? *Host : quiet,
                                Modules.Sale().Gate(), {}};
        TfJournal::ShowJournal(parts, Parent);
    };

    // The sale's shopper chooser (sales form, payment form, miscellaneous payments).
    seams.SelectShopper = [&Modules](std::function<void(const QString &Code)> SellCode) {
        // Without a data module the answer is false and SellCode is dropped without being called.
        if (!Modules.Foundation().Data().DataModule())
            return false;
        return SelectShopper(Modules, std::move(SellCode));
    };

    // The item editor: the setup menu's "PLU Items" and the sales form's long press on an item.
    BackOfficeOf(Modules).Setup.ItemEditor = [](TillModules &m, TillUi &ui, QWidget *parent) {
        // The empty number opens the editor at the first item. Modules and user interface come as
        // arguments, so this lambda captures nothing.
        runItemEditor(m, ui, QString(), parent);
    };
    seams.EditItem = [&Modules](const QString &Number) {
        // Called from the sale, there is no setup window to sit on, so the till's own user
        // interface and a null parent are used.
        runItemEditor(Modules, Modules.Foundation().Ui(), Number, nullptr);
    };

    // The menu editor: the setup menu's "Setup Menus" and the sales form's long press on a menu link.
    BackOfficeOf(Modules).Setup.MenuEditor = [](TillModules &m, TillUi &ui, QWidget *parent) {
        runMenuEditor(m, ui, QString(), false, parent);
    };
    seams.EditMenu = [&Modules](const QString &MenuNo) {
        runMenuEditor(Modules, Modules.Foundation().Ui(), MenuNo, true, nullptr);
    };

    // The warranty editor: the sales form's "Warranty" while the sale has no lines.
    seams.WarrantyEditor = [&Modules] {
        if (TDM *dm = Modules.Foundation().Data().DataModule()) {
            FoundationModules &f = Modules.Foundation();
            // The editor lives on the stack, so ShowModal must not return before the user has
            // finished with it.
            TfWarrantyEdit editor(*dm, f.Store(), f.Ui(), f.Paths().DataPath);
            editor.ShowModal();
        }
    };

    // The clerk setup is a long-lived form of the start-up's group 2, over the start screen's modules.
    // The start-up registers them once its data module is open; without one they are passed over.
    seams.RegisterStartUpForms = [&Modules](StartUpForms &Forms) {
        FoundationModules &f = Modules.Foundation();
        // Looked up once, when the start-up forms are registered. The clerk factory below keeps
        // this pointer, so it must run while the same data module still exists; the setup pages
        // look theirs up anew each time.
        TDM *dm = f.Data().DataModule();
        if (!dm)
            return;
        // The shopper choosers of group 5.
        RegisterFreqShopForms(Forms, FreqShopParts(Modules));
        RegisterSurchargeForm(Forms, *dm, f.Store(), f.Ui());
        TPrinterPorts *ports = &Modules.PrintServer();
        Forms.RegisterOwn(QStringLiteral("TfClerk"), [dm, &f, ports](TStartScreen &screen) {
            QWidget *screenWidget = screen.ScreenWidget();
            // Keeps a second run from adding another clerk form to the same screen. The empty name
            // matches a TfClerk of any object name, and only direct children count, so one nested
            // deeper does not prevent the creation.
            if (screenWidget->findChild<TfClerk *>(QString(), Qt::FindDirectChildrenOnly))
                return;
            // The pointer is not kept here: screenWidget is passed along as the parent, and that
            // is where the search above finds the form next time. The printer names are asked for
            // at each call of the callback, so it reflects the printers known then.
            new TfClerk(*dm, f.Ini(), f.Store(), f.Ui(), [ports] {
                QStringList printers;
                ports->ListPrinters(printers);
                return printers;
            }, screenWidget);
        });
    };

    // The setup menu's pages: one line each.
    RegisterSetupPage(Modules, QStringLiteral("Printer Codes"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        // The data module is fetched when the page is opened, not when it is registered; if it is
        // closed, opening throws and the registration stays valid.
        return new TfPrinterCodes(dataModule(a.Modules), a.Modules.Foundation().Store(), a.Ui,
                                  TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("General"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        TillModules &m = a.Modules;
        auto *page = new TfStore(m.Foundation(), dataModule(m), TfKavChild::EmbedIn{a.Host});
        // Capturing m by reference refers to the TillModules object itself, not to the Args, so
        // the callbacks stay usable after the maker has returned. Links is a function that may be
        // unset; it is tested before it is called, and the link is null without it.
        page->Options().ShopLink = [&m] { return m.Seams().Links ? m.Seams().Links().shopper : nullptr; };
        page->Options().ResetOfferCounts = [&m] { m.Sale().Shopper().ResetOfferCounts(); };
        return page;
    });
    RegisterSetupPage(Modules, QStringLiteral("Debtors"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfDebtors(debtorParts(a.Modules, dataModule(a.Modules)), TfKavChild::EmbedIn{a.Host});
    });

    // Payment settings, clerks, reasons and clubs.
    RegisterSetupPage(Modules, QStringLiteral("Payment"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        FoundationModules &f = a.Modules.Foundation();
        return new TfS_Payments(dataModule(a.Modules), f.Ini(), f.Store(), a.Ui, TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Clerks"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        FoundationModules &f = a.Modules.Foundation();
        // The printer callback can run long after the maker has returned, so it captures a pointer
        // to the modules rather than the Args reference.
        TillModules *m = &a.Modules;
        return new TfClerk(dataModule(a.Modules), f.Ini(), f.Store(), a.Ui, [m] {
            QStringList printers;
            m->PrintServer().ListPrinters(printers);
            return printers;
        }, TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Messages"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfMsgEditor(dataModule(a.Modules), a.Ui, TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Frequent Shoppers"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfFreqShop(FreqShopParts(a.Modules), TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Clubs"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfClub(dataModule(a.Modules), a.Modules.Foundation().Store(), a.Ui, TfKavChild::EmbedIn{a.Host});
    });
    // Department and group names.
    for (const char *entry : {"Departments", "Groups"}) {
        // The first letter tells the shared form which names to edit: "Departments" gives "D",
        // "Groups" gives "G". It is copied into the maker, since entry changes with the next pass
        // of the loop. A new entry would need a letter that TfDepartment knows.
        const QString letter = QString::fromLatin1(entry).left(1);
        RegisterSetupPage(Modules, QString::fromLatin1(entry), [letter](const TSetupRegistry::Args &a) -> TfKavChild * {
            return new TfDepartment(dataModule(a.Modules), a.Modules.Foundation().Store(), a.Ui, letter,
                                    TfKavChild::EmbedIn{a.Host});
        });
    }
    RegisterSetupPage(Modules, QStringLiteral("Happy Hour"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfHappyHour(dataModule(a.Modules), a.Modules.Foundation().Store(), a.Ui, TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Offers"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        TDM &dm = dataModule(a.Modules);
        FoundationModules &f = a.Modules.Foundation();
        TillModules *m = &a.Modules;
        // The page gets the same notice list as the item editor, but does not attach it here. Its
        // two callbacks act on the running sale: one reloads the offers, the other passes a factor
        // on to the shopper's offer counts.
        return new TfrmOffers(dm, f.Store(), a.Ui,
                              {itemNotices(a.Modules, dm), [m] { m->Sale().Offers().LoadOffers(); },
                               [m](double Factor) { m->Sale().Shopper().AdjustOfferCounts(Factor); }},
                              TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Special Days"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfSurcharge(dataModule(a.Modules), a.Modules.Foundation().Store(), a.Ui, TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Reports"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        FoundationModules &f = a.Modules.Foundation();
        return new TfReports(dataModule(a.Modules), f.Ini(), f.Store(), a.Ui, TfKavChild::EmbedIn{a.Host});
    });

    // The terminal's hardware and the fuel-pump mapping; the scanner's unknown pump opens the latter.
    RegisterSetupPage(Modules, QStringLiteral("Hardware Items"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        TillModules &m = a.Modules;
        // This maker does not call dataModule; the DM of THardware's parts may be null, which
        // means no printer types are offered.
        return new TfHardware(THardware::PartsOf(m.Foundation(), m.PrintServer(), m.Printer(), m.Scales()),
                              TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("Fuel Pump Console"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        // The pump mapping is built from the settings and the store alone, so no data module is
        // asked for.
        FoundationModules &f = a.Modules.Foundation();
        return new TfS_FuelConfig(f.Ini(), f.Store(), a.Ui, TfKavChild::EmbedIn{a.Host});
    });
    seams.EditFuelPumps = [&Modules] {
        FoundationModules &f = Modules.Foundation();
        // Inside the lambda the name means the free function, not the seam of the same name, so
        // this does not call itself.
        EditFuelPumps(f.Ini(), f.Store(), f.Ui());
    };

    // Reports and Supplies of the start screen.
    seams.ReportsMenu = [&Modules](const QString &Code) {
        // Without a shell there is no start screen to show the menu on, so the request is ignored.
        if (TillShell *shell = BackOfficeOf(Modules).Shell)
            TfStartMenus::Of(*shell, Modules).CM_ReportsClick(Code);
    };
    seams.SuppliesForm = [&Modules] {
        if (TillShell *shell = BackOfficeOf(Modules).Shell)
            TfStartMenus::Of(*shell, Modules).CM_SuppliesClick();
    };
}

void InstallStartScreenBackOffice(TillModules &Modules, TillShell &Shell)
{
    InstallBackOffice(Modules);
    // Setting the shell after the installation is enough, because the seams read it only when they
    // are called. Until this line they behave as if there were no start screen.
    BackOfficeOf(Modules).Shell = &Shell;
    TfWelcome *welcome = &Shell.Screen();
    // Setup / Options of the start screen opens the setup menu over it, for the modules it has then.
    welcome->SetSetupHost([&Modules, welcome] {
        // Modules and task-bar height are taken at each click, not at installation. The setup menu
        // is a local object, so ShowSetup has to run until the menu is closed.
        TfSetup setup(Modules, *welcome, welcome->TaskBarPixels(), welcome);
        setup.ShowSetup();
    });
    // Utilities of the start screen.
    TillShell *shell = &Shell;
    // The shell is captured directly, so no null test is needed here as in the Reports and
    // Supplies seams. The start screen keeps this lambda, and the shell outlives the modules, so
    // it must not be triggered once Modules is gone.
    welcome->SetUtilitiesMenu([shell, &Modules] { TfStartMenus::Of(*shell, Modules).CM_UtilitiesClick(); });
}

} // namespace norvik
