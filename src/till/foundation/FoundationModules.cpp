/*
 * Builds the till's shared objects in order of dependency and takes them down in reverse:
 * settings, ini files and store first, then the data modules, which are opened by two later calls.
 * Much of the wiring is callbacks that capture references or raw pointers, so teardown clears them
 * before the objects they point to are destroyed. The order of statements in constructors and
 * destructors is therefore part of the design.
 */
#include "FoundationModules.h"

#include "till/foundation/base/CliConfig.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "core/base/LockSection.h"
#include "till/foundation/base/DMR.h"
#include "till/foundation/base/HubSettings.h"
#include "KavData.h"
#include "KavDataSQL.h"
#include "KavIni.h"
#include "KavSQL_PLU.h"
#include "KavStore.h"
#include "PosChat.h"
#include "TillServer.h"
#include "till/foundation/base/TillUi.h"
#include "VardoBI.h"

namespace norvik {

// Cash rounding follows the shared option "Options"/"Cash Payment Rounding" while the store lives.
struct FoundationModules::CashRounding {
    explicit CashRounding(TIni &ini)
    {
        // The setting is read whenever the provider is called, not copied here, so a changed
        // option needs no new registration.
        KavMiscFuncs::SetCashRoundingProvider([&ini] { return ini.CashPaymentRounding.GetValue(); });
    }
    ~CashRounding() { KavMiscFuncs::SetCashRoundingProvider(nullptr); }
    // A copy's destructor would remove the provider while the original still lives.
    CashRounding(const CashRounding &) = delete;
    CashRounding &operator=(const CashRounding &) = delete;
};

// While the modules live: a folder that cannot be made is reported to the user, the lock sections'
// steps are trace lines.
struct FoundationModules::Hooks {
    Hooks(TillTrace &trace, TillUi &ui)
    {
        // Lock sections give their text as Windows-1252 bytes, the trace takes Unicode. Any kind
        // other than Start ends a trace step.
        TLockSection::SetTraceHook([&trace](TLockSection::TraceKind kind, const QByteArray &text) {
            if (kind == TLockSection::TraceKind::Start)
                trace.TraceStart(Cp1252::toUnicode(text));
            else
                trace.TraceStop(Cp1252::toUnicode(text));
        });
        m_previousFailureReporter = KavMiscFuncs::SetFailureReporter(
            [&ui](const QString &text, const QString &caption) { ui.MessageOk(text, caption); });
    }
    ~Hooks()
    {
        TLockSection::SetTraceHook(nullptr);
        // Puts back the reporter that was set before these hooks; the trace hook has no saved
        // predecessor and is just cleared.
        KavMiscFuncs::SetFailureReporter(std::move(m_previousFailureReporter));
    }
    Hooks(const Hooks &) = delete;
    Hooks &operator=(const Hooks &) = delete;

private:
    MiscFuncs::FailureReporter m_previousFailureReporter;
};

FoundationModules::FoundationModules(const QString &dataPath, TillServer &server, TillUi &ui)
    : m_server(server), m_ui(ui)
{
    if (dataPath.isEmpty())
        throw AssertionFailure("FoundationModules", "the data folder is not set");
    m_settings = std::make_unique<DbfHubSettings>();
    // Installed before the paths are set, so a folder that cannot be made from here on is already
    // reported to the user.
    m_hooks = std::make_unique<Hooks>(m_trace, m_ui);
    m_paths.SetDataPath(dataPath);
    const TillServices services = Services();
    m_lini = std::make_unique<TLIni>(services);
    m_lini->SetFileName(m_paths.GetExePath() + QStringLiteral("TillexL.INI"));
    m_ini = std::make_unique<TIni>(services);
    // Needs SetDataPath to have run. Folder and file name are joined with nothing between them, so
    // DataPath has to end in a separator.
    m_ini->SetFileName(m_paths.DataPath + QStringLiteral("Tillex.INI"));
    m_store = std::make_unique<TStore>(*m_ini, *m_lini, services);
    m_settings->Open(*m_ini, *m_lini);
    m_cashRounding = std::make_unique<CashRounding>(*m_ini);
    // Captures raw pointers and builds a fresh context on each call, so the source has to be
    // cleared before the store or either ini object goes.
    VardoBI::SetContextSource([ini = m_ini.get(), lini = m_lini.get(), store = m_store.get(), paths = &m_paths] {
        return VardoBI::TillContext(*ini, *lini, *store, *paths);
    });
    m_data = std::make_unique<TillDataModules>(services, m_store.get(), m_ini.get());
}

FoundationModules::~FoundationModules()
{
    // The data modules hold plain pointers to the store and the ini object, so they go first.
    m_data.reset();
    VardoBI::SetContextSource({});
    m_cashRounding.reset();
    // Closed while the two ini objects it was opened on still exist.
    m_settings->Close();
    m_store.reset();
    m_ini.reset();
    m_lini.reset();
    m_hooks.reset();
    m_settings.reset();
}

// There is no null check: the reference holds from the constructor until the destructor's last
// step.
HubSettings &FoundationModules::Settings() const
{
    return *m_settings;
}

TillDataModules::TillDataModules(const TillServices &services, TStore *store, TIni *ini)
    : m_services(services), m_store(store), m_ini(ini)
{
}

TillDataModules::~TillDataModules()
{
    // Notices are hooked up only by OpenItemCache, so without a cache there is nothing to undo.
    // They and OnDataFolderSet point at the cache and are cleared before it is destroyed.
    if (m_itemCache)
        answerItemNotices(false);
    if (m_dataModule)
        m_dataModule->OnDataFolderSet = nullptr;
    m_itemCache.reset();
    m_shopperData.reset();
    // The store outlives the data module, and its callback would be left with a dangling pointer.
    if (m_dataModule && m_store)
        m_store->OnOpenStore = nullptr;
    m_dataModule.reset();
}

void TillDataModules::OpenDataModules(TGetStringEvent openDialog)
{
    // A second call changes nothing, and its openDialog is dropped.
    if (m_dataModule)
        return;
    m_dataModule = std::make_unique<TDM>(m_services, m_store, m_ini, std::move(openDialog));
    m_dataModule->DeleteOldTisFiles();
    TDM *dataModule = m_dataModule.get();
    if (m_store)
        m_store->OnOpenStore = [dataModule](const QString &store) { dataModule->OpenStore(store); };
    m_shopperData = std::make_unique<TDMR>(ProgramFolder());
}

void TillDataModules::OpenItemCache()
{
    if (m_itemCache)
        return;
    m_itemCache = std::make_unique<TDMS>(m_services, m_store);
    TDMS *itemCache = m_itemCache.get();
    TillUi &ui = m_services.Ui;
    itemCache->OnUpdateProgress = [&ui](const QString &text) { ui.SplashMessage(text); };
    // Hooked up only if OpenDataModules has already run; called the other way round, a later
    // change of data folder would not reload the cache.
    if (m_dataModule)
        m_dataModule->OnDataFolderSet = [itemCache] { itemCache->Init(false); };
    itemCache->Init(false);
    // Comes last, so that notices from the server meet a cache that has been initialised.
    answerItemNotices(true);
}

void TillDataModules::answerItemNotices(bool answer)
{
    // Item notices name the store they are for.
    TPosChat *link = m_services.Server.MainLink();
    if (!link)
        return;
    if (!answer) {
        link->OnGetStoreNumber = nullptr;
        link->OnUpdateAllFromServer = nullptr;
        link->OnUpdatePLUFromServer = nullptr;
        return;
    }
    TStore *store = m_store;
    TDMS *itemCache = m_itemCache.get();
    link->OnGetStoreNumber = [store] { return store ? store->GetStoreNumber() : QString(); };
    // SQL_PLU() can be null, so it is asked for at each notice, and a notice that finds none is
    // ignored.
    link->OnUpdateAllFromServer = [itemCache] {
        if (itemCache->SQL_PLU())
            itemCache->SQL_PLU()->UpdateAllFromServer(false);
    };
    link->OnUpdatePLUFromServer = [itemCache](const QString &item) {
        if (itemCache->SQL_PLU())
            itemCache->SQL_PLU()->UpdatePLUFromServer(item);
    };
}

} // namespace norvik
