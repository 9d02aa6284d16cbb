/*
 * Connects the back office to the till's modules: the report runner, the setup menu's pages and
 * the start screen's way into that menu. Pages are registered as makers that get their modules,
 * user side and host window when they are run, so installing builds no page. What a page needs
 * from the data module is looked up at that moment too.
 */
#include "InstallBackOffice.h"

#include "PrinterCodes.h"
#include "PrinterReportHost.h"
#include "Setup.h"
#include "SetupRegistry.h"
#include "Store.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/PosChat.h"
#include "till/sale/KavShopper.h"
#include "till/sale/SaleModules.h"
#include "till/screen/BackOfficeSeams.h"
#include "till/screen/TfWelcome.h"

#include <stdexcept>

namespace norvik {

namespace {

// Called from the page makers, so a data module that is not open stops the opening of a page, not
// the installation.
TDM &dataModule(TillModules &Modules)
{
    TDM *dm = Modules.Foundation().Data().DataModule();
    if (!dm)
        throw std::runtime_error("The setup pages need the data module, which is not open");
    return *dm;
}

} // namespace

void RegisterSetupPage(TillModules &Modules, const QString &ItemText, TSetupRegistry::PageMaker Make)
{
    Modules.Attach<TSetupRegistry>().AddPage(ItemText, std::move(Make));
}

void InstallBackOffice(TillModules &Modules)
{
    BackOfficeSeams &seams = Modules.Attach<BackOfficeSeams>();
    seams.ReportRunner = RunPrinterReport;

    // The setup menu's pages: one line each.
    RegisterSetupPage(Modules, QStringLiteral("Printer Codes"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        return new TfPrinterCodes(dataModule(a.Modules), a.Modules.Foundation().Store(), a.Ui,
                                  TfKavChild::EmbedIn{a.Host});
    });
    RegisterSetupPage(Modules, QStringLiteral("General"), [](const TSetupRegistry::Args &a) -> TfKavChild * {
        TillModules &m = a.Modules;
        auto *page = new TfStore(m.Foundation(), dataModule(m), TfKavChild::EmbedIn{a.Host});
        // Both options capture the modules by reference, so the modules must outlive the page; the
        // link is asked for at each call.
        page->Options().ShopLink = [&m] { return m.Seams().Links ? m.Seams().Links().shopper : nullptr; };
        page->Options().ResetOfferCounts = [&m] { m.Sale().Shopper().ResetOfferCounts(); };
        return page;
    });

    // Setup / Options of the start screen opens the setup menu over it, for the modules it has then.
    if (auto *welcome = dynamic_cast<TfWelcome *>(Modules.Seams().Ui)) {
        // Only a TfWelcome has this entry; with another user side the cast gives null and the step
        // is skipped.
        welcome->SetSetupHost([welcome] {
            // Asks the screen for its modules at each opening and does nothing while it has none.
            TillModules *modules = welcome->Modules();
            if (!modules)
                return;
            TfSetup setup(*modules, *welcome, welcome->TaskBarPixels(), welcome);
            setup.ShowSetup();
        });
    }
}

} // namespace norvik
