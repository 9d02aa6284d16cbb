#include "SaleModules.h"

#include "FoundationModules.h"
#include "KavCalcs.h"
#include "KavClerk.h"
#include "KavDebtor.h"
#include "KavGlobals.h"
#include "KavMenu.h"
#include "KavOffers.h"
#include "KavSellItem.h"
#include "KavShopper.h"
#include "KavStore.h"
#include "PosMoney.h"
#include "SaleFinalise.h"

namespace norvik {

namespace {
template <class T, class G> void clearIfSame(G *&global, const std::unique_ptr<T> &object)
{
    if (object && global == object.get())
        global = nullptr;
}
} // namespace

SaleModules::SaleModules(FoundationModules &foundation, bool withMenus) : m_foundation(foundation)
{
    TPosGlobals &hub = foundation.Hub();
    // The data module opens later: these read it through DM until they are handed it.
    m_calc = std::make_unique<TCalc>(nullptr, &foundation.Ini());
    PosCalc = m_calc.get();
    m_sale = std::make_unique<TSell>();
    PosSell = m_sale.get();
    m_kitchenCancel = std::make_unique<TSell>();
    PosKitchenCancel = m_kitchenCancel.get();
    m_offers = std::make_unique<TPosOffer>(nullptr, &hub, &foundation.Store(), m_sale.get());
    PosOffer = m_offers.get();
    TPosOffer *offers = m_offers.get();
    m_calc->OfferName = [offers](const QString &id) { return offers->GetOfferName(id); };
    m_clerk = std::make_unique<TPosClerk>(nullptr, &foundation.Ini(), &foundation.Store());
    PosClerk = m_clerk.get();
    m_clerk->ShortNumber = QStringLiteral("01");
    TPosClerk *clerk = m_clerk.get();
    hub.TableClerkName = [clerk](const QString &name) { return clerk->GetClerkName(name); };
    if (withMenus) {
        m_menus = std::make_unique<TPosMenu>(true, &hub, &foundation.Ini(), &foundation.Store());
        PosMenu = m_menus.get();
    }
    m_debtors = std::make_unique<TPosDebtors>();
    PosDebtors = m_debtors.get();
    // Read through the process's pointers while forms and tests still put their own in.
    m_sale->Pricing.CustomerPrice = []() -> std::optional<TCustomerPrice> {
        return PosDebtors ? PosDebtors->CustomerPrice() : std::nullopt;
    };
    m_calc->DebtorAccount = [] { return PosDebtors ? PosDebtors->ACCOUNTNUM : QString(); };
    // Laybys take the shopper's account and name from its card.
    m_shopper = std::make_unique<TPosShopper>();
    PosShopper = m_shopper.get();
    PosShopperCard = m_shopper.get();
    m_offers->Shopper = m_shopper.get();
    m_sale->Pricing.ShopperLevel = []() -> std::optional<int> {
        if (!PosShopper || !PosShopper->Selected())
            return std::nullopt;
        return PosShopper->PRICELEVEL;
    };
    m_money = std::make_unique<TPosMoney>(foundation.Ini());
    PosMoney = m_money.get();
    // The store's tender totals, the current sale's (its part payments take and give back tenders)
    // and the hub's payment reset.
    TPosMoney *money = m_money.get();
    foundation.Store().TenderTotals = money;
    m_sale->Tenders = money;
    hub.TenderTotalsReset = [money] { money->Reset(); };
}

SaleModules::~SaleModules()
{
    TPosGlobals &hub = m_foundation.Hub();
    // The program's finaliser works on these objects.
    FreeProgramFinaliser();
    hub.TenderTotalsReset = nullptr;
    m_sale->Tenders = nullptr;
    m_foundation.Store().TenderTotals = nullptr;
    clearIfSame(PosMoney, m_money);
    m_money.reset();
    m_sale->Pricing.ShopperLevel = nullptr;
    m_offers->Shopper = nullptr;
    if (PosShopperCard == m_shopper.get())
        PosShopperCard = nullptr;
    clearIfSame(PosShopper, m_shopper);
    m_shopper.reset();
    m_calc->DebtorAccount = nullptr;
    m_sale->Pricing.CustomerPrice = nullptr;
    clearIfSame(PosDebtors, m_debtors);
    m_debtors.reset();
    clearIfSame(PosMenu, m_menus);
    m_menus.reset();
    hub.TableClerkName = nullptr;
    clearIfSame(PosClerk, m_clerk);
    m_clerk.reset();
    m_calc->OfferName = nullptr;
    clearIfSame(PosOffer, m_offers);
    m_offers.reset();
    clearIfSame(PosKitchenCancel, m_kitchenCancel);
    m_kitchenCancel.reset();
    clearIfSame(PosSell, m_sale);
    m_sale.reset();
    clearIfSame(PosCalc, m_calc);
    m_calc.reset();
}

void SaleModules::StoreOpened()
{
    ResumePendingSales();
}

SaleState &SaleModules::State() const
{
    // The hub holds the sale's values while code still reaches them through it.
    return m_foundation.Hub();
}

// The hub still carries these while code reaches them through it.
void SaleModules::SetTableName(const QString &Name) const { m_foundation.Hub().SetTableName(Name); }
QString SaleModules::GetOrderNo() const { return m_foundation.Hub().GetOrderNo(); }
void SaleModules::ResetSale() const { m_foundation.Hub().ResetSale(); }
void SaleModules::ResetPayments() const { m_foundation.Hub().ResetPayments(); }
QString SaleModules::GetMainMenu() const { return m_foundation.Hub().GetMainMenu(); }
void SaleModules::SetMainMenu(const QString &Text) const { m_foundation.Hub().SetMainMenu(Text); }

} // namespace norvik
