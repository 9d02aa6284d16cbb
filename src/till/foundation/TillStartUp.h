#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace norvik {

class InstanceLock;
class TDM;
class TDMR;
class TDMS;
class TPosChat;
class TPosGlobals;

// The till's two server links: the main one and the frequent-shopper one.
struct TillLinks {
    TPosChat *main = nullptr;
    TPosChat *shopper = nullptr;
};

// The till's start-up without windows. The till program and the headless sale driver both run it;
// the screens only add what they show (dialogs, splash, status window, forms).
class TillStartUp {
public:
    // What the program answers; each may be left empty.
    struct Hooks {
        // Asked when the data folder or the server address is missing; false ends the start-up.
        std::function<bool(QString &dataPath)> askPaths;
        // The long-lived working forms, groups 1 to 6, and the key router after them.
        std::function<void(int group)> createFormGroup;
        std::function<void()> installKeyRouter;
        std::function<void()> startPrinters;
        std::function<void()> writeMediaFiles;
    };

    TillStartUp();
    // Frees the data module and the item cache it made.
    ~TillStartUp();
    TillStartUp(const TillStartUp &) = delete;
    TillStartUp &operator=(const TillStartUp &) = delete;

    // The state folder (--state-dir, else $NORVIK_HOME, else the default) locked for this process
    // alone. Empty with why set when another program holds it or it cannot be used.
    static QString LockStateFolder(const QString &fromCommandLine, InstanceLock &lock,
                                   const QString &programName, QString *why);

    // The data folder from Halcyon.cfg, or from askPaths when it or Server.INI's address is
    // missing (or the folder holds no PosSetup.DBF). False when askPaths is empty or said no.
    static bool ResolveDataPath(const QString &programFolder, const Hooks &hooks, QString &dataPath);

    // Keeps the data folder in the hub and makes the hub's singletons (settings stores, store and
    // the sale engine's objects when installed); sets the version text and seeds rand().
    static void CreateGlobals(TPosGlobals &hub, const QString &dataPath);

    // Both links, children of owner, on the ports of this run: the main one at Server.INI's
    // address, both answering the item notices and the store number through the data modules.
    static TillLinks MakeLinks(QObject *owner, TPosGlobals *hub);

    // The hub's answers that need no window: the take-away number, terminate, bug track, the links'
    // requests and components, and the print notices (ignored until a print server exists).
    static void AssignHubEvents(TPosGlobals &hub, std::function<TillLinks()> links);

    // Connects the main link, asking through the hub while no server answers; false when the user
    // quit there.
    static bool ConnectMain(TPosChat &link);

    // The rest of the start-up, with progress texts through the hub: data module and item cache,
    // forms, store defaults with the store open and the terminal id, printers and the shopper
    // link. An exception ends it where it happened.
    void OpenData(const Hooks &hooks);

    // Run by OpenData right after the store opened (the sale engine resumes its pending sales there);
    // an empty hook does nothing.
    static void SetStoreOpenedHook(std::function<void()> Hook);

    TDM *DataModule() const { return m_dataModule.get(); }
    TDMS *ItemCache() const { return m_itemCache.get(); }

private:
    static void ShowProgressText(const QString &text);
    void OpenDataModules();
    void OpenItemCache();
    static void ConnectShopperServer();

    std::unique_ptr<TDM> m_dataModule;
    std::unique_ptr<TDMS> m_itemCache;
    std::unique_ptr<TDMR> m_shopperData;
};

} // namespace norvik
