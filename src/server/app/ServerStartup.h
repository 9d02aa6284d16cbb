#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class ServerSettings;

// The server's start-up sequence and data-folder handling without any window: finds, checks and
// applies the data folder, runs the housekeeping, starts the modules in their order, changes the data
// folder at run time and stops the modules at the end. Each step on a module is one call on Modules
// (the server's owner object, or a recorder in tests), in the order written out below. Questions,
// messages, the folder dialog, the logs and the listeners are reached through the hooks, so the
// window, the headless server and the tests each supply their own.
class ServerStartup {
public:
    // What the start-up does to the server's modules.
    class Modules {
    public:
        virtual ~Modules() = default;
        // The data folder: general tables, store and stock registries, item loader.
        virtual void generalSetDataPath(const QString &dataPath) = 0;
        virtual void storesSetDataPath(const QString &dataPath) = 0;
        virtual void stockSetDataPath(const QString &dataPath) = 0;
        virtual void itemLoaderReopen(const QString &dataPath) = 0;
        virtual void checkGeneralTables() = 0;
        virtual void storesReloadAll() = 0;
        virtual void stockReloadAll() = 0;
        // Housekeeping's pre-load list.
        virtual void loadStore(const QString &store) = 0;
        virtual void loadStock(const QString &store) = 0;
        // The item database and its loader.
        virtual void sqlOpen() = 0;
        virtual void sqlReconnect() = 0;
        virtual void sqlRefreshAll(bool force) = 0;
        virtual void sqlReloadStore(const QString &store) = 0;
        virtual void sqlClose() = 0;
        virtual void itemLoaderCreate() = 0;
        virtual void itemLoaderStop() = 0;
        // Print spooler and business-intelligence sender.
        virtual void spoolerCreate() = 0;
        virtual void senderStart() = 0;
        virtual void senderStop() = 0;
        // Reindex of all data: the first error text, empty on success.
        virtual QString reindexAll() = 0;
        // The active stores, sorted, and "STORE¦<store>¦UPDATE" run for one without a socket.
        virtual QStringList storeList() = 0;
        virtual void updateStore(const QString &store) = 0;
    };

    struct Prompts {
        std::function<bool(const QString &text, const QString &caption)> yesNo; // true: Yes
        std::function<void(const QString &text, const QString &caption)> message;
        // The folder dialog: a chosen file, or empty when cancelled (headless: always empty).
        std::function<QString(const QString &startFolder)> chooseDataFile;
    };
    struct Hooks {
        std::function<void(const QString &)> statusLog;
        // A valid data folder is now the one in use (the status log follows it).
        std::function<void(const QString &)> dataPathChanged;
        std::function<void(const QString &)> progress; // splash while it exists, else the lower log
        std::function<void()> clearLowerLog;
        std::function<void(const QString &)> showPath; // ID_Path
        // Runs the body under the server's main lock.
        std::function<void(const std::function<void()> &)> underMainLock;
        // The window's parts of the sequence: its zip backup of the data folder (offered before a
        // change of folder) and the archive window, made hidden at start-up.
        std::function<void()> backupData;
        std::function<void()> createArchiveWindow;
    };
    struct Network {
        std::function<int()> activeConnections;
        std::function<void()> goOnline;  // "Server: ONLINE"; listener base, then base + 1
        std::function<void()> goOffline; // "Server: OFFLINE"; listener base + 1, then base
    };
    using Clock = std::function<QDateTime()>;

    // modules: null for a start-up that only handles the data folder (its module steps are
    // skipped). The settings follow the data folder once it is valid.
    ServerStartup(QString configDir, ServerSettings &settings, Modules *modules);

    void setPrompts(Prompts p) { m_prompts = std::move(p); }
    const Prompts &prompts() const { return m_prompts; }
    void setHooks(Hooks h) { m_hooks = std::move(h); }
    const Hooks &hooks() const { return m_hooks; }
    void setNetwork(Network n) { m_network = std::move(n); }
    void setClock(Clock c) { m_clock = std::move(c); }

    const QString &configDir() const { return m_configDir; }
    QString dataPath() const { return m_dataPath; }
    QString shownPath() const { return m_shownPath; }
    // The data folder is known and valid (has been applied).
    bool dataPathReady() const { return m_ready; }
    // Why the last apply of the data folder could not open or check the general tables; empty
    // when it could. The server does not go online while it is set.
    const QString &failure() const { return m_failure; }

    // Reads the data folder from Halcyon.cfg; the status log and settings follow it only when it is
    // valid, so nothing is ever made in a folder that fails the check.
    void ReadDataPath();
    bool CheckDataPath();
    bool ChooseDataPath();
    void ApplyDataPath();
    void MakeFolders();
    void Housekeeping();

    // Program start, steps of the data folder: check, else choose; false ends the program.
    bool findDataPath();
    // "Server Started : V..." and the crash-report folder, once the data folder is valid.
    void announceStarted();
    // Program start: the item database, the item loader, the second apply, spooler and sender.
    void startModules();
    // One second after the window is first shown: the item database checks its folder, then
    // online. Returns whether the window should hide to the tray ([UI] Autohide).
    bool goOnline();

    // Button CM_Path.
    void changeDataPath();
    // Menu actions.
    void reindexMenu();
    void updateStockAndPlus();
    void refreshStoreData(const QString &caption);
    bool canUpdateStockAndPlus() const { return m_modules != nullptr; }
    bool canRefreshStoreData() const { return m_modules != nullptr; }
    QStringList activeStores() const;

    // The end: stops the sender, the item loader and the item database.
    void stopModules();

    static QString noDataPathText();

private:
    void log(const QString &text) const;
    void progress(const QString &text) const;
    void message(const QString &text, const QString &caption) const;
    bool yesNo(const QString &text, const QString &caption) const;
    void setShownPath(const QString &path);
    void followDataPath();
    void applyBody();

    QString m_configDir;
    ServerSettings &m_settings;
    Modules *m_modules;
    Prompts m_prompts;
    Hooks m_hooks;
    Network m_network;
    Clock m_clock;
    QString m_dataPath;
    QString m_shownPath;
    bool m_ready = false;
    bool m_changing = false;
    bool m_sqlOpen = false;
    QString m_failure;
};

} // namespace norvik
