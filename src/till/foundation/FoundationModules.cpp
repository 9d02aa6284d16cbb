#include "FoundationModules.h"

#include "CliConfig.h"
#include "DMR.h"
#include "Exceptions.h"
#include "HubSettings.h"
#include "KavData.h"
#include "KavDataSQL.h"
#include "KavGlobals.h"
#include "KavIni.h"
#include "KavMiscFuncs.h"
#include "KavStore.h"

namespace norvik {

// Cash rounding follows the shared option "Options"/"Cash Payment Rounding" while the store lives.
struct FoundationModules::CashRounding {
    explicit CashRounding(TIni &ini)
    {
        KavMiscFuncs::SetCashRoundingProvider([&ini] { return ini.CashPaymentRounding.GetValue(); });
    }
    ~CashRounding() { KavMiscFuncs::SetCashRoundingProvider(nullptr); }
    CashRounding(const CashRounding &) = delete;
    CashRounding &operator=(const CashRounding &) = delete;
};

namespace {
template <class T> void clearIfSame(T *&global, const std::unique_ptr<T> &object)
{
    if (object && global == object.get())
        global = nullptr;
}
} // namespace

FoundationModules::FoundationModules(TPosGlobals &hub) : m_hub(hub)
{
    if (hub.DataPath.isEmpty())
        throw AssertionFailure(TPosGlobals::Module);
    m_lini = std::make_unique<TLIni>(&hub);
    m_lini->SetFileName(hub.GetExePath() + QStringLiteral("TillexL.INI"));
    PosLIni = m_lini.get();
    m_ini = std::make_unique<TIni>(&hub);
    m_ini->SetFileName(hub.DataPath + QStringLiteral("Tillex.INI"));
    PosIni = m_ini.get();
    m_store = std::make_unique<TStore>(*m_ini, *m_lini, &hub);
    PosStore = m_store.get();
    m_settings = std::make_unique<DbfHubSettings>(*m_ini, *m_lini);
    HubSettings::install(m_settings.get());
    m_cashRounding = std::make_unique<CashRounding>(*m_ini);
    m_data = std::make_unique<TillDataModules>(&hub, m_store.get());
}

FoundationModules::~FoundationModules()
{
    m_data.reset();
    m_cashRounding.reset();
    m_settings.reset();
    clearIfSame(PosStore, m_store);
    m_store.reset();
    clearIfSame(PosIni, m_ini);
    m_ini.reset();
    clearIfSame(PosLIni, m_lini);
    m_lini.reset();
}

TillDataModules::TillDataModules(TPosGlobals *hub, TStore *store) : m_hub(hub), m_store(store) {}

TillDataModules::~TillDataModules()
{
    clearIfSame(DMS, m_itemCache);
    m_itemCache.reset();
    clearIfSame(DMR, m_shopperData);
    m_shopperData.reset();
    if (m_dataModule && m_store)
        m_store->OnOpenStore = nullptr;
    clearIfSame(DM, m_dataModule);
    m_dataModule.reset();
}

void TillDataModules::OpenDataModules()
{
    if (m_dataModule)
        return;
    m_dataModule = std::make_unique<TDM>(m_hub, m_store);
    DM = m_dataModule.get();
    DM->DeleteOldTisFiles();
    TDM *dataModule = m_dataModule.get();
    if (m_store)
        m_store->OnOpenStore = [dataModule](const QString &store) { dataModule->OpenStore(store); };
    m_shopperData = std::make_unique<TDMR>(ProgramFolder());
    DMR = m_shopperData.get();
}

void TillDataModules::OpenItemCache()
{
    if (m_itemCache)
        return;
    m_itemCache = std::make_unique<TDMS>(m_hub, m_store);
    DMS = m_itemCache.get();
    DMS->Init(false);
}

TillPaths &FoundationModules::Paths() const { return m_hub; }
TillClock &FoundationModules::Clock() const { return m_hub; }
TillTrace &FoundationModules::Trace() const { return m_hub; }
TillServer &FoundationModules::Server() const { return m_hub; }

TillUi &FoundationModules::Ui() const
{
    TillUi *ui = m_hub.Ui();
    if (!ui)
        throw AssertionFailure("FoundationModules", "the user side is not set");
    return *ui;
}

} // namespace norvik
