#include "server/app/ServerStartup.h"

#include "server/app/CrashReport.h"
#include "server/tables/DataPath.h"
#include "server/tables/HouseKeeper.h"
#include "server/protocol/ServerSettings.h"
#include "Version.h"
#include "Prompter.h"

#include <QFileInfo>
#include <exception>

namespace norvik {

ServerStartup::ServerStartup(QString configDir, TServerPlugins &plugins)
    : m_configDir(std::move(configDir)), m_plugins(plugins)
{
    // Questions and boxes go through the message routines' prompt layer unless replaced.
    m_prompts.yesNo = [](const QString &text, const QString &caption) {
        return MiscFuncs::MessageYesNo(text, caption);
    };
    m_prompts.message = [](const QString &text, const QString &caption) {
        MiscFuncs::MessageOk(text, caption);
    };
}

QString ServerStartup::noDataPathText()
{
    return QStringLiteral("A valid data path has not been found.");
}

void ServerStartup::log(const QString &text) const
{
    if (m_hooks.statusLog)
        m_hooks.statusLog(text);
}

void ServerStartup::progress(const QString &text) const
{
    if (m_hooks.progress)
        m_hooks.progress(text);
}

void ServerStartup::message(const QString &text, const QString &caption) const
{
    if (m_prompts.message)
        m_prompts.message(text, caption);
}

bool ServerStartup::yesNo(const QString &text, const QString &caption) const
{
    return m_prompts.yesNo && m_prompts.yesNo(text, caption);
}

void ServerStartup::setShownPath(const QString &path)
{
    m_shownPath = path;
    if (m_hooks.showPath)
        m_hooks.showPath(path);
}

void ServerStartup::ReadDataPath()
{
    m_dataPath = DataPath::readDataPath(m_configDir);
    m_ready = false;
    if (DataPath::isValid(m_dataPath))
        followDataPath();
}

// The status log, the settings object and the crash reports go with a valid data folder only.
void ServerStartup::followDataPath()
{
    ServerSettings::instance().setConfigDir(m_configDir);
    ServerSettings::instance().setDataPath(m_dataPath);
    if (m_hooks.dataPathChanged)
        m_hooks.dataPathChanged(m_dataPath);
}

bool ServerStartup::CheckDataPath()
{
    setShownPath(m_dataPath);
    if (!DataPath::isValid(m_dataPath))
        return false;
    ApplyDataPath();
    MakeFolders();
    return true;
}

bool ServerStartup::ChooseDataPath()
{
    for (;;) {
        const QString file = m_prompts.chooseDataFile ? m_prompts.chooseDataFile(m_shownPath) : QString();
        if (file.isEmpty())
            return false;
        const QString folder = DataPath::normalise(QFileInfo(file).absolutePath());
        if (folder == m_shownPath)
            return false;
        if (DataPath::isValid(folder)) {
            // A run-time change goes ahead only while no terminal is connected.
            if (m_changing && m_network.activeConnections && m_network.activeConnections() > 0) {
                message(QStringLiteral("You cannot change the data path while clients are connected."),
                        QStringLiteral("Sorry"));
                return false;
            }
            if (!DataPath::writeDataPath(m_configDir, folder))
                message(QStringLiteral("Could not write the data folder into ")
                            + DataPath::halcyonFile(m_configDir),
                        QStringLiteral("Warning"));
            m_dataPath = folder;
            if (CheckDataPath()) {
                MakeFolders();
                return true;
            }
        }
        if (!yesNo(noDataPathText()
                       + QStringLiteral("\n\nPress YES to try again.\n"
                                        "Press NO to abort the server startup."),
                   QStringLiteral("Cannot find data path")))
            return false;
    }
}

void ServerStartup::MakeFolders()
{
    DataPath::makeFolders(m_dataPath, [this](const QString &folder) {
        QString shown = folder;
        if (shown.endsWith(u'/'))
            shown.chop(1);
        message(QStringLiteral("Could not make directory : ") + shown
                    + QStringLiteral("\r\nCheck permissions and read-only status of the path."),
                QStringLiteral("Program Failure"));
    });
}

void ServerStartup::ApplyDataPath()
{
    if (!DataPath::isValid(m_dataPath))
        return;
    if (m_hooks.underMainLock)
        m_hooks.underMainLock([this] { applyBody(); });
    else
        applyBody();
}

void ServerStartup::applyBody()
{
    progress(QStringLiteral("Set Data Path : ") + m_dataPath);
    MakeFolders();
    m_ready = true;
    followDataPath();
    CrashReport::setFolder(DataPath::subFolder(m_dataPath, QStringLiteral("Debug")));
    try {
        if (m_plugins.generalSetDataPath)
            m_plugins.generalSetDataPath(m_dataPath);
        if (m_plugins.storesSetDataPath)
            m_plugins.storesSetDataPath(m_dataPath);
        if (m_plugins.stockSetDataPath)
            m_plugins.stockSetDataPath(m_dataPath);
        if (m_plugins.itemLoaderReopen)
            m_plugins.itemLoaderReopen(m_dataPath);
        if (m_plugins.checkGeneralTables)
            m_plugins.checkGeneralTables();
        if (m_plugins.storesReloadAll)
            m_plugins.storesReloadAll();
        if (m_plugins.stockReloadAll)
            m_plugins.stockReloadAll();
        if (m_plugins.sqlReconnect)
            m_plugins.sqlReconnect();
    } catch (const std::exception &e) {
        message(QString::fromLocal8Bit(e.what()), QStringLiteral("ApplyDataPath"));
    }
    Housekeeping();
}

void ServerStartup::Housekeeping()
{
    HouseKeeper keeper(m_dataPath, m_hooks.statusLog, m_clock);
    for (const QString &store : keeper.preloadStores()) {
        try {
            if (m_plugins.loadStore)
                m_plugins.loadStore(store);
            if (m_plugins.loadStock)
                m_plugins.loadStock(store);
        } catch (const std::exception &e) {
            message(QString::fromLocal8Bit(e.what()), QStringLiteral("Housekeeping"));
        }
    }
    keeper.deleteOldSuspendFiles();
    keeper.deleteOldPrintFiles();
    keeper.deleteOldPrintLogs();
    if (m_plugins.sqlRefreshAll && ServerSettings::instance().sqlRefresh())
        m_plugins.sqlRefreshAll(true);
}

bool ServerStartup::findDataPath()
{
    return CheckDataPath() || ChooseDataPath();
}

void ServerStartup::announceStarted()
{
    CrashReport::setFolder(DataPath::subFolder(m_dataPath, QStringLiteral("Debug")));
    log(QStringLiteral("Server Started : V") + QString::fromStdString(versionText()));
}

void ServerStartup::startModules()
{
    if (m_plugins.sqlOpen)
        m_plugins.sqlOpen();
    if (m_plugins.itemLoaderCreate)
        m_plugins.itemLoaderCreate();
    if (m_plugins.stockToSqlCreate)
        m_plugins.stockToSqlCreate();
    ApplyDataPath();
    if (m_plugins.createArchiveWindow)
        m_plugins.createArchiveWindow();
    if (m_plugins.spoolerCreate)
        m_plugins.spoolerCreate();
    if (m_plugins.senderStart)
        m_plugins.senderStart();
}

bool ServerStartup::goOnline()
{
    if (m_plugins.sqlRefreshAll)
        m_plugins.sqlRefreshAll(false);
    if (m_network.goOnline)
        m_network.goOnline();
    return ServerSettings::instance().autohide();
}

void ServerStartup::changeDataPath()
{
    if (m_network.activeConnections && m_network.activeConnections() > 0) {
        message(QStringLiteral("You cannot change the data path while clients are connected."),
                QStringLiteral("Sorry"));
        return;
    }
    if (yesNo(QStringLiteral("It is recommended to make backup before changing the data path. "
                             "Will you backup your data now?"),
              QStringLiteral("Warning"))
        && m_plugins.backupData)
        m_plugins.backupData();

    // Offline before the dialog: no request may use the stores while they are reloaded.
    if (m_network.goOffline)
        m_network.goOffline();
    m_changing = true;
    const bool chosen = ChooseDataPath();
    m_changing = false;
    if (chosen) {
        ApplyDataPath();
        const QString error = m_plugins.reindexAll ? m_plugins.reindexAll() : QString();
        if (!error.isEmpty()) {
            message(error, QStringLiteral("Reindex Failed"));
            return;
        }
        if (m_plugins.sqlRefreshAll)
            m_plugins.sqlRefreshAll(false);
        progress(QStringLiteral(" "));
        progress(QStringLiteral("* * * All Done * * *"));
        message(QStringLiteral("Please restart POS Server to avoid possible problems"),
                QStringLiteral("Configuration"));
    }
    if (m_network.goOnline)
        m_network.goOnline();
}

void ServerStartup::reindexMenu()
{
    if (!m_plugins.reindexAll)
        return;
    if (m_hooks.clearLowerLog)
        m_hooks.clearLowerLog();
    const QString error = m_plugins.reindexAll();
    if (!error.isEmpty())
        message(error, QStringLiteral("Reindex Failed"));
    else
        message(QStringLiteral("Reindex successful !"), QStringLiteral("Reindex"));
}

QStringList ServerStartup::activeStores() const
{
    return m_plugins.storeList ? m_plugins.storeList() : QStringList();
}

void ServerStartup::updateStockAndPlus()
{
    if (!canUpdateStockAndPlus())
        return;
    if (m_hooks.clearLowerLog)
        m_hooks.clearLowerLog();
    progress(QStringLiteral("Start Update"));
    for (const QString &store : activeStores()) {
        try {
            m_plugins.updateStore(store);
        } catch (const std::exception &e) {
            progress(QString::fromLocal8Bit(e.what()));
        }
    }
    progress(QStringLiteral("Finished Update"));
}

void ServerStartup::refreshStoreData(const QString &caption)
{
    QString store = caption;
    store.remove(u'&');
    if (store.size() == 3) {
        if (m_plugins.sqlReloadStore)
            m_plugins.sqlReloadStore(store);
    } else if (m_plugins.sqlRefreshAll) {
        m_plugins.sqlRefreshAll(true);
    }
}

void ServerStartup::stopModules()
{
    if (m_plugins.senderStop)
        m_plugins.senderStop();
    if (m_plugins.itemLoaderStop)
        m_plugins.itemLoaderStop();
    if (m_plugins.sqlClose)
        m_plugins.sqlClose();
}

} // namespace norvik
