/*
 * Builds the objects a sale works with, links them to each other and takes the links apart again
 * in a fixed order. The finalisation of sales is made later, at its first use, because it needs
 * the data module, which opens after these objects exist. Sales left pending are taken up again
 * when the store opens, when the server returns and on a timer; these paths share one finaliser
 * and one retry timer. Each path shows its report in a message box and, while sales remain
 * pending, sees to it that the timer runs. The remaining methods pass the shared state and the
 * engine's own objects to the sale operations.
 */
#include "SaleModules.h"

#include "till/sale/journal/KavCalcs.h"
#include "till/sale/customers/ChargeBookings.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/items/KavOffers.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/values/SaleDataSource.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/values/SaleOperations.h"
#include "till/sale/journal/SaleValue.h"
#include "core/base/Exceptions.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillUi.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace norvik {

namespace {
// What a sale reads, the same for the current sale and the kitchen-cancel sale.
void wireSale(TSell &sale, FoundationModules &foundation, const SaleServices &services, TPosClerk &clerk)
{
    sale.Clerk = &clerk;
    sale.Ini = &foundation.Ini();
    sale.Store = &foundation.Store();
    sale.Services = &services;
    sale.Data = SaleDataSource(foundation.Data());
}
} // namespace

// The state is made before the services, which hold a reference to it; the member order in the
// class keeps it so. The body then makes each object after those its constructor takes, and sets
// the pointers that run the other way once both ends exist.
SaleModules::SaleModules(FoundationModules &foundation, bool withMenus)
    : m_foundation(foundation), m_state(std::make_unique<SaleState>()),
      m_services(std::make_unique<SaleServices>(foundation.Services(), *m_state)),
      m_gate(std::make_unique<TRightGate>())
{
    const SaleServices &services = *m_services;
    TIni &ini = foundation.Ini();
    TStore &store = foundation.Store();
    // The data module opens later: the objects read it from the data modules at each use.
    const SaleDataSource data(foundation.Data());
    m_calc = std::make_unique<TCalc>(data, ini);
    m_calc->Services = &services;
    m_calc->Store = &store;
    // A callback instead of a reference, since there is no finaliser yet; the bookkeeping gets it
    // made when it first asks.
    m_calc->Finaliser = [this]() -> SaleFinaliser & { return Finaliser(); };
    m_sale = std::make_unique<TSell>();
    m_calc->Sell = m_sale.get();
    m_kitchenCancel = std::make_unique<TSell>();
    m_offers = std::make_unique<TPosOffer>(data, *m_state, foundation.Clock(), store, *m_sale);
    // The callbacks below capture plain pointers that own nothing. The destructor therefore
    // empties each callback before it frees the object behind it.
    TPosOffer *offers = m_offers.get();
    m_calc->OfferName = [offers](const QString &id) { return offers->GetOfferName(id); };
    m_sale->Offers = offers;
    m_kitchenCancel->Offers = offers;
    m_clerk = std::make_unique<TPosClerk>(data, ini, store);
    m_clerk->ShortNumber = QStringLiteral("01");
    m_calc->Clerk = m_clerk.get();
    // Both sales share one clerk object, so a sign-on that changes it is seen by the two sales and
    // the bookkeeping alike.
    wireSale(*m_sale, foundation, services, *m_clerk);
    wireSale(*m_kitchenCancel, foundation, services, *m_clerk);
    if (withMenus) {
        m_menus = std::make_unique<TPosMenu>(true, services, ini, store, data);
    }
    m_debtors = std::make_unique<TPosDebtors>(data);
    TPosDebtors *debtors = m_debtors.get();
    m_sale->Pricing.CustomerPrice = [debtors]() -> std::optional<TCustomerPrice> {
        return debtors->CustomerPrice();
    };
    m_calc->DebtorAccount = [debtors] { return debtors->ACCOUNTNUM; };
    // Laybys take the shopper's account and name from its card.
    m_shopper = std::make_unique<TPosShopper>();
    TPosShopper *shopper = m_shopper.get();
    shopper->Services = &services;
    shopper->Sell = m_sale.get();
    shopper->Offers = offers;
    shopper->Data = data;
    shopper->Local = [&ini] { return ini.GetShopLocal(); };
    shopper->StoreId = [&store] { return store.GetStoreID(); };
    // Laybys book on the shopper's card, charge sales on the charge customer.
    m_bookings = std::make_unique<TChargeBookings>(*m_calc, *debtors, *shopper);
    m_offers->Shopper = shopper;
    // With no shopper selected the answer is empty rather than a level, so pricing can tell no
    // shopper from a shopper on some level.
    m_sale->Pricing.ShopperLevel = [shopper]() -> std::optional<int> {
        if (!shopper->Selected())
            return std::nullopt;
        return shopper->PRICELEVEL;
    };
    m_money = std::make_unique<TPosMoney>(ini);
    // The tender totals of the bookkeeping, the shopper, the store and the current sale (its part
    // payments take and give back tenders).
    TPosMoney *money = m_money.get();
    // These are shared pointers to one set of totals, not copies: what a part payment adds in the
    // sale is what the bookkeeping and the store see.
    m_calc->Money = money;
    shopper->Money = money;
    store.TenderTotals = money;
    m_sale->Tenders = money;
}

SaleModules::~SaleModules()
{
    // The finaliser works on these objects.
    m_retry.reset();
    m_finaliser.reset();
    m_calc->Finaliser = nullptr;
    m_sale->Tenders = nullptr;
    // The store belongs to the foundation and lives on after this object, so it must not keep a
    // pointer to the totals.
    m_foundation.Store().TenderTotals = nullptr;
    m_shopper->Money = nullptr;
    m_calc->Money = nullptr;
    m_money.reset();
    m_sale->Pricing.ShopperLevel = nullptr;
    m_offers->Shopper = nullptr;
    m_bookings.reset();
    m_shopper.reset();
    m_calc->DebtorAccount = nullptr;
    m_sale->Pricing.CustomerPrice = nullptr;
    m_debtors.reset();
    m_menus.reset();
    // The clerk is still named by both sales and the bookkeeping, so all three let go of it before
    // it is freed. The offers are handled the same way next, and go before the sale they were
    // built over.
    m_kitchenCancel->Clerk = nullptr;
    m_sale->Clerk = nullptr;
    m_calc->Clerk = nullptr;
    m_clerk.reset();
    m_calc->OfferName = nullptr;
    m_kitchenCancel->Offers = nullptr;
    m_sale->Offers = nullptr;
    m_offers.reset();
    m_kitchenCancel.reset();
    m_calc->Sell = nullptr;
    m_sale.reset();
    // The state, services and gate are not freed here; they go with the members after this body,
    // so they are still there for every step above.
    m_calc.reset();
}

// Makes the finaliser on the first call and returns the same one afterwards. A call before the
// data module is open throws and leaves nothing behind, so a later call can succeed.
SaleFinaliser &SaleModules::Finaliser()
{
    if (m_finaliser)
        return *m_finaliser;
    TDM *dm = m_foundation.Data().DataModule();
    if (!dm)
        throw std::logic_error("The sale engine is not started");
    m_finaliser = std::make_unique<SaleFinaliser>(*m_calc, *dm, *m_services, *m_clerk, *m_money, *m_sale,
                                                  m_foundation.Store(), ProgramFolder());
    TChargeBookings *bookings = m_bookings.get();
    TillClock &clock = m_services->Clock;
    m_finaliser->Clock = [&clock] { return clock.Now(); };
    // Asks for a fresh wait; if a retry is already waiting, retryLater leaves it as it is.
    m_finaliser->PendingLeft = [this] { retryLater(false); };
    m_finaliser->PrepareChargeSale = [bookings] { return bookings->PrepareChargeSale(); };
    m_finaliser->ProcessChargeSale = [bookings] { bookings->ProcessChargeSale(); };
    m_finaliser->EndChargeSale = [bookings] { bookings->EndChargeSale(); };
    m_finaliser->ProcessLaybySale = [bookings] { bookings->ProcessLaybySale(); };
    ConnectShopper(*m_finaliser, *m_shopper);
    // A sale resumed apart from the one on screen is the shopper's while it is booked.
    m_finaliser->BookingSale = [this](const SaleView &Sale) {
        // The live sale is known by its address. All three pointers are set on each booking, so a
        // live sale booked after a resumed one turns the shopper back to the live objects.
        const bool live = &Sale.Sell == m_sale.get();
        m_shopper->Services = live ? m_services.get() : &Sale.Services;
        m_shopper->Money = &Sale.Money;
        m_shopper->Sell = &Sale.Sell;
    };
    // The member is already set here, so a hook that calls Finaliser gets this object instead of
    // making another.
    if (FinaliserMade)
        FinaliserMade(*m_finaliser);
    return *m_finaliser;
}

void SaleModules::StoreOpened()
{
    // Journals checked, pending sales resumed, what is to be reported shown once. Without the data
    // module there are no sales to resume.
    TDM *dm = m_foundation.Data().DataModule();
    if (!dm)
        return;
    QStringList report;
    // Journals are checked before sales are resumed. If resuming throws, the lines of the check
    // are kept and the failure is added behind them, which is why the last line is the one logged.
    try {
        SaleFinaliser &f = Finaliser();
        report = f.CheckJournals(f.Clock());
        report << f.ResumePending();
    } catch (const std::exception &e) {
        // The till goes on; the sales stay pending for the next try.
        report << QStringLiteral("Pending sales were not resumed: ") + QString::fromLocal8Bit(e.what());
        dm->Log(QStringLiteral("TCalc.FinaliseSale - ") + report.last());
    }
    if (!report.isEmpty())
        m_services->Ui.MessageOk(report.join(QStringLiteral("\n")), QStringLiteral("Sale Finalised"));
    // The finaliser is tested again because making it may have been what failed above.
    if (m_finaliser && !m_finaliser->Journal().Pending().isEmpty())
        retryLater(false);
}

void SaleModules::SetRetryBase(std::chrono::milliseconds Base)
{
    // A base of zero would make every wait zero and the timer fire without pause, so the least is
    // 1 ms.
    m_retryBase = std::max(Base, std::chrono::milliseconds(1));
}

void SaleModules::retryLater(bool Again)
{
    // Factors of the base. At 1000 ms the first wait is 2 s; rounds that leave sales pending then
    // wait 4, 8, 16 and 30 s, and stay at 30 s.
    static constexpr int Bases[] = {2, 4, 8, 16, 30};
    // Without an event loop (a program that books and ends) nothing would ever run it.
    if (!QCoreApplication::instance())
        return;
    // A new request does not cut short or restart a wait that is running; a request to wait longer
    // passes and restarts the timer.
    if (!Again && m_retry && m_retry->isActive())
        return;
    m_retryRound = Again ? std::min(m_retryRound + 1, int(std::size(Bases)) - 1) : 0;
    if (!m_retry) {
        m_retry = std::make_unique<QTimer>();
        // Fires once per start, so retryPending has to ask for the next round itself; when nothing
        // is pending the retries simply end.
        m_retry->setSingleShot(true);
        QObject::connect(m_retry.get(), &QTimer::timeout, [this] { retryPending(); });
    }
    m_retry->start(int(m_retryBase.count() * Bases[m_retryRound]));
}

void SaleModules::retryPending()
{
    TDM *dm = m_foundation.Data().DataModule();
    // The flag keeps a second round from starting inside the first, should events be handled while
    // RetryPending runs.
    if (!dm || !m_finaliser || m_retrying)
        return;
    SaleFinaliser &f = *m_finaliser;
    // A finalisation under way resumes the others itself; asked again shortly.
    if (f.Busy()) {
        // The single-shot timer has just run out, so this starts it again at the shortest wait, 2
        // bases.
        retryLater(false);
        return;
    }
    m_retrying = true;
    QStringList report;
    try {
        report = f.RetryPending();
    } catch (const std::exception &e) {
        dm->Log(QStringLiteral("TCalc.FinaliseSale - pending sales were not resumed: ") +
                QString::fromLocal8Bit(e.what()));
    }
    // Reached after a failure too, as the exception was caught above; left set, the flag would
    // stop all later retries.
    m_retrying = false;
    // A sale still pending is logged and tried again; only what is final is shown.
    const QList<int> pending = f.Journal().Pending();
    QStringList shown;
    // The third word of such a line is the sale's number: a line beginning "Pending sale 17" is
    // held back while 17 is in the pending list and shown once it is not. Lines with another
    // beginning are shown.
    for (const QString &line : report)
        if (!line.startsWith(QLatin1String("Pending sale ")) || !pending.contains(line.section(u' ', 2, 2).toInt()))
            shown << line;
    if (!shown.isEmpty())
        m_services->Ui.MessageOk(shown.join(QStringLiteral("\n")), QStringLiteral("Sale Finalised"));
    if (!pending.isEmpty())
        retryLater(true);
}

void SaleModules::ServerBack()
{
    TDM *dm = m_foundation.Data().DataModule();
    if (!dm)
        return;
    QStringList report;
    try {
        // Unlike the timer's round this makes the finaliser if there is none yet, and unlike
        // StoreOpened it does not check the journals.
        report = Finaliser().ServerBack();
    } catch (const std::exception &e) {
        report << QStringLiteral("Pending sales were not resumed: ") + QString::fromLocal8Bit(e.what());
        dm->Log(QStringLiteral("TCalc.FinaliseSale - ") + report.last());
    }
    if (!report.isEmpty())
        m_services->Ui.MessageOk(report.join(QStringLiteral("\n")), QStringLiteral("Sale Finalised"));
    if (m_finaliser && !m_finaliser->Journal().Pending().isEmpty())
        retryLater(false);
}

SaleState &SaleModules::State() const { return *m_state; }

// Refers to the engine's own objects and copies no sale; BookingSale recognises the live sale by
// the address handed out here.
SaleView SaleModules::View() const { return {*m_services, *m_clerk, *m_money, *m_sale}; }

void SaleModules::SetTableName(const QString &Name) const
{
    // The label is held through a QPointer, so this passes null once the controller is gone, not a
    // stale address.
    SaleOperations::SetTableName(*m_state, &m_foundation.Store(), m_clerk.get(), m_tableLabel.data(), Name);
}

QString SaleModules::GetOrderNo() const { return SaleOperations::GetOrderNo(*m_state, m_services->Ui, m_services->Settings); }

void SaleModules::ResetSale() const
{
    // Starting a new sale needs the data module, looked up at this moment and passed through Wired
    // with the names of the caller, the task and the missing part. ResetPayments works on the
    // state and totals alone.
    SaleOperations::ResetSale(State(), m_money.get(),
                              Wired(m_foundation.Data().DataModule(), "SaleModules", "A new sale", "the data module"));
}

void SaleModules::ResetPayments() const { SaleOperations::ResetPayments(State(), m_money.get()); }
QString SaleModules::GetMainMenu() const { return SaleOperations::GetMainMenu(m_services->Settings); }
void SaleModules::SetMainMenu(const QString &Text) const { SaleOperations::SetMainMenu(m_services->Settings, Text); }

TPosMain::TParts SaleModules::MainParts() const
{
    // Designated initialisers must follow the order in which TParts declares its members, so a
    // member moved there has to be moved here too.
    TPosMain::TParts parts{.Services = Services(),
                           .Sell = Sale(),
                           .Money = Money(),
                           .Ini = m_foundation.Ini(),
                           .Store = m_foundation.Store(),
                           .Gate = Gate(),
                           .Clerk = Clerk(),
                           .Calc = Calc(),
                           .KitchenCancel = KitchenCancel()};
    parts.Data = SaleDataSource(m_foundation.Data());
    return parts;
}

} // namespace norvik
