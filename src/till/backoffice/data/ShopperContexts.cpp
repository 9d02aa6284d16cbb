/*
 * Builds the context records that the shopper chooser and the shopper history work from, out of
 * the till's modules and the current shopper. Both builders need the data module and fail with an
 * AssertionFailure when there is none. Clock, shop-local setting and link go in as callbacks and
 * are asked afresh at each call, while folders, store number and terminal are read once, when the
 * context is built.
 */
#include "ShopperContexts.h"

#include "core/base/Exceptions.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServer.h"
#include "till/sale/customers/KavShopper.h"

namespace norvik {

namespace {

TDM &dataModule(FoundationModules &F)
{
    TDM *dm = F.Data().DataModule();
    if (!dm)
        throw AssertionFailure("Client\\PosBPL\\FreqShop", "the shopper chooser needs the data module");
    return *dm;
}

} // namespace

bool ConnectShopperLink(FoundationModules &F, TPosShopper &Shopper)
{
    // A shopper with its own Link is answered from that link's present state: no connect is tried,
    // and the server's link is not consulted.
    if (Shopper.Link)
        return Shopper.Link->Connected();
    TPosChat *chat = F.Server().ShopperLink();
    if (!chat)
        return false;
    if (!chat->Connected())
        chat->ConnectToServer();
    return chat->Connected();
}

TShopperChooser::Context ShopperChooserContext(FoundationModules &F, TPosShopper &Shopper,
                                               std::function<void(const QString &)> SellCode)
{
    // The callbacks keep these pointers, so the modules and the shopper must outlive whatever
    // holds the context.
    FoundationModules *f = &F;
    TPosShopper *s = &Shopper;
    return {dataModule(F),
            F.Ini(),
            F.Store(),
            F.Ui(),
            Shopper,
            F.Data().ShopperData(),
            [f] { return f->Clock().Now().date(); },
            [f] { return f->Ini().GetShopLocal(); },
            [f, s] { return ConnectShopperLink(*f, *s); },
            std::move(SellCode)};
}

TShopperHistory::Context ShopperHistoryContext(FoundationModules &F, TPosShopper &Shopper)
{
    FoundationModules *f = &F;
    TPosShopper *s = &Shopper;
    return {dataModule(F),
            F.Ini(),
            F.Ui(),
            Shopper,
            F.Paths().DataPath,
            F.Paths().GetExePath(),
            F.Store().GetStoreNumber(),
            F.Paths().TermID,
            [f] { return f->Clock().Now(); },
            [f] { return f->Ini().GetShopLocal(); },
            [f, s] { return ConnectShopperLink(*f, *s); }};
}

} // namespace norvik
