#pragma once

#include "server/app/ServerPlugins.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace norvik {

// The server's start-up sequence and data-folder handling without any window: finds, checks and
// applies the data folder, runs the housekeeping, starts the plugged modules in their order, changes
// the data folder at run time and stops the modules at the end. Questions, messages, the folder
// dialog, the logs and the listeners are reached through the hooks below, so the window, the
// headless server and the tests each supply their own.
class ServerStartup {
public:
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
    };
    struct Network {
        std::function<int()> activeConnections;
        std::function<void()> goOnline;  // "Server: ONLINE"; listener base, then base + 1
        std::function<void()> goOffline; // "Server: OFFLINE"; listener base + 1, then base
    };
    using Clock = std::function<QDateTime()>;

    ServerStartup(QString configDir, TServerPlugins &plugins);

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
    bool canUpdateStockAndPlus() const { return bool(m_plugins.storeList) && bool(m_plugins.updateStore); }
    bool canRefreshStoreData() const { return bool(m_plugins.storeList) && bool(m_plugins.sqlRefreshAll); }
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
    TServerPlugins &m_plugins;
    Prompts m_prompts;
    Hooks m_hooks;
    Network m_network;
    Clock m_clock;
    QString m_dataPath;
    QString m_shownPath;
    bool m_ready = false;
    bool m_changing = false;
};

} // namespace norvik
