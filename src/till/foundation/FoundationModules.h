#pragma once

#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/TillServices.h"
#include "till/foundation/base/TillTrace.h"

#include <memory>

namespace norvik {

class DbfHubSettings;
class TDM;
class TDMR;
class TDMS;
class TIni;
class TLIni;
struct SaleState;
class TStore;
class TillServer;
class TillUi;

// The data module (its old table files removed, the store's opening routed to it), the shopper data
// and the item cache, opened in this order by the start-up once the main link is up and freed in
// reverse. While the item cache lives the main link's item notices reach it. Main thread.
class TillDataModules {
public:
    // The modules reach the services; store and ini are the settings (null only in a start-up
    // without them: then the data module opens no store). store opens its tables through the data
    // module while both live.
    TillDataModules(const TillServices &services, TStore *store, TIni *ini);
    ~TillDataModules();
    TillDataModules(const TillDataModules &) = delete;
    TillDataModules &operator=(const TillDataModules &) = delete;

    // Each once; again does nothing. openDialog: the data-folder dialog (TDM).
    void OpenDataModules(TGetStringEvent openDialog = {});
    void OpenItemCache();

    const TillServices &Services() const { return m_services; }
    // Null only in a start-up without settings.
    TStore *Store() const { return m_store; }

    // Null until opened.
    TDM *DataModule() const { return m_dataModule.get(); }
    TDMR *ShopperData() const { return m_shopperData.get(); }
    TDMS *ItemCache() const { return m_itemCache.get(); }

private:
    void answerItemNotices(bool answer);

    TillServices m_services;
    TStore *m_store;
    TIni *m_ini;
    std::unique_ptr<TDM> m_dataModule;
    std::unique_ptr<TDMR> m_shopperData;
    std::unique_ptr<TDMS> m_itemCache;
};

// The till's foundation, built in this order and freed in reverse: the till's folders (the data
// folder's working folders made), clocks and trace lines, the terminal store (the program folder's
// TillexL.INI), the shared store (the data folder's Tillex.INI), the store, the settings reader
// over both (HubSettings) and the cash rounding setting. The data module, the shopper data and the
// item cache follow when the start-up opens them, once the main link is up.
// A blank data folder is an assertion failure. server answers the till's server requests (the
// program's links; a test's own), ui is the user's side; both outlive the modules. While the
// objects live a folder that cannot be made is reported through ui's MessageOk, the lock sections'
// trace lines go to the till's trace and the business-intelligence export reads the till's
// settings. Main thread.
class FoundationModules {
public:
    FoundationModules(const QString &dataPath, TillServer &server, TillUi &ui);
    ~FoundationModules();
    FoundationModules(const FoundationModules &) = delete;
    FoundationModules &operator=(const FoundationModules &) = delete;

    // The services, handed to the objects by reference.
    TillPaths &Paths() const { return m_paths; }
    TillClock &Clock() const { return m_clock; }
    TillTrace &Trace() const { return m_trace; }
    TillServer &Server() const { return m_server; }
    TillUi &Ui() const { return m_ui; }
    // The services as the foundation's objects take them.
    TillServices Services() const { return {m_paths, m_clock, m_trace, m_server, m_ui, Settings()}; }

    TLIni &LIni() const { return *m_lini; }
    TIni &Ini() const { return *m_ini; }
    TStore &Store() const { return *m_store; }
    // The settings reader over both stores (made first, reading the stores once they are made).
    HubSettings &Settings() const;
    // The data modules, opened by the start-up.
    TillDataModules &Data() const { return *m_data; }

private:
    struct CashRounding;

    struct Hooks;
    mutable TillPaths m_paths;
    mutable TillClock m_clock;
    mutable TillTrace m_trace{m_clock};
    TillServer &m_server;
    TillUi &m_ui;
    std::unique_ptr<Hooks> m_hooks;
    std::unique_ptr<TLIni> m_lini;
    std::unique_ptr<TIni> m_ini;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<DbfHubSettings> m_settings;
    std::unique_ptr<CashRounding> m_cashRounding;
    std::unique_ptr<TillDataModules> m_data;
};

} // namespace norvik
