/*
 * Takes the server from an unchecked data folder to running modules, and moves it to another
 * folder at run time. A folder is read, checked or chosen, then applied: its subfolders are made,
 * the settings follow it, the modules are pointed at it and reloaded, and housekeeping runs. The
 * apply happens at least twice at program start, before and after the item database is opened, and
 * m_sqlOpen tells housekeeping which of the two it is in. ReadDataPath has to come before
 * findDataPath, which works on the path it stored. Module errors during an apply end up in
 * m_failure instead of leaving it as exceptions.
 */
#include "server/app/ServerStartup.h"

#include "core/CrashReport.h"
#include "core/base/Prompter.h"
#include "core/Version.h"
#include "server/protocol/ServerSettings.h"
#include "server/tables/DataPath.h"
#include "server/tables/HouseKeeper.h"

#include <QFileInfo>
#include <exception>

namespace norvik {

// The settings are held by reference and the modules by plain pointer, so both must outlive this
// object; neither is deleted here. setPrompts replaces the whole set, including these two
// defaults.
ServerStartup::ServerStartup(QString configDir, ServerSettings &settings, Modules *modules)
    : m_configDir(std::move(configDir)), m_settings(settings), m_modules(modules)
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
    // With no message prompt set the text is dropped.
    if (m_prompts.message)
        m_prompts.message(text, caption);
}

bool ServerStartup::yesNo(const QString &text, const QString &caption) const
{
    // A missing prompt counts as No, which ends the retry loop of ChooseDataPath and skips the
    // backup in changeDataPath.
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
    // Readiness is withdrawn until applyBody has run for the path just read, even when that path
    // is valid.
    m_ready = false;
    if (DataPath::isValid(m_dataPath))
        followDataPath();
}

// The status log, the settings object and the crash reports go with a valid data folder only.
void ServerStartup::followDataPath()
{
    m_settings.setConfigDir(m_configDir);
    m_settings.setDataPath(m_dataPath);
    if (m_hooks.dataPathChanged)
        m_hooks.dataPathChanged(m_dataPath);
}

bool ServerStartup::CheckDataPath()
{
    // Shown even when it is invalid, so that the folder dialog starts from the path that failed.
    setShownPath(m_dataPath);
    if (!DataPath::isValid(m_dataPath))
        return false;
    ApplyDataPath();
    MakeFolders();
    return true;
}

// Asks for a file until its folder is valid, the dialog is cancelled or the user answers No. True
// means that the new folder has been applied. Without a dialog hook the file is empty, so a
// headless run leaves at once.
bool ServerStartup::ChooseDataPath()
{
    for (;;) {
        const QString file = m_prompts.chooseDataFile ? m_prompts.chooseDataFile(m_shownPath) : QString();
        if (file.isEmpty())
            return false;
        const QString folder = DataPath::normalise(QFileInfo(file).absolutePath());
        // Picking a file in the folder already shown changes nothing and counts as a cancel.
        if (folder == m_shownPath)
            return false;
        // The connections are counted again here, since the dialog may have been open for a long
        // time after the check in changeDataPath.
        if (DataPath::isValid(folder)) {
            // A run-time change goes ahead only while no terminal is connected.
            if (m_changing && m_network.activeConnections && m_network.activeConnections() > 0) {
                message(QStringLiteral("You cannot change the data path while clients are connected."),
                        QStringLiteral("Sorry"));
                return false;
            }
            // A failed write only warns: the folder is used for this run, but the configuration
            // does not name it for the next one.
            if (!DataPath::writeDataPath(m_configDir, folder))
                message(QStringLiteral("Could not write the data folder into ")
                            + Halcyon::file(m_configDir),
                        QStringLiteral("Warning"));
            m_dataPath = folder;
            if (CheckDataPath()) {
                MakeFolders();
                return true;
            }
        }
        if (!yesNo(noDataPathText() + u'\n' + DataPath::problem(m_configDir)
                       + QStringLiteral("\n\nPress YES to try again.\n"
                                        "Press NO to abort the server startup."),
                   QStringLiteral("Cannot find data path")))
            return false;
    }
}

void ServerStartup::MakeFolders()
{
    // The callback reports a folder that could not be made and returns, so the apply goes on
    // without it.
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
    // The hook has to run the body before it returns, because callers go straight on to reindex or
    // start modules that rely on the new folder.
    if (m_hooks.underMainLock)
        m_hooks.underMainLock([this] { applyBody(); });
    else
        applyBody();
}

void ServerStartup::applyBody()
{
    progress(QStringLiteral("Set Data Path : ") + m_dataPath);
    MakeFolders();
    // Set before the modules are touched, so dataPathReady() stays true when one of them fails;
    // failure() tells the two cases apart.
    m_ready = true;
    followDataPath();
    CrashReport::setFolder(DataPath::subFolder(m_dataPath, QStringLiteral("Debug")));
    m_failure.clear();
    try {
        if (m_modules) {
            // The three owners of tables get the new path before the checks and reloads, which
            // would otherwise still work on the old folder. An exception skips the remaining
            // module steps, but not the housekeeping below.
            m_modules->generalSetDataPath(m_dataPath);
            m_modules->storesSetDataPath(m_dataPath);
            m_modules->stockSetDataPath(m_dataPath);
            m_modules->itemLoaderReopen(m_dataPath);
            m_modules->checkGeneralTables();
            m_modules->storesReloadAll();
            m_modules->stockReloadAll();
            m_modules->sqlReconnect();
        }
    } catch (const std::exception &e) {
        m_failure = QString::fromLocal8Bit(e.what());
        message(m_failure, QStringLiteral("ApplyDataPath"));
    }
    Housekeeping();
}

void ServerStartup::Housekeeping()
{
    HouseKeeper keeper(m_dataPath, m_hooks.statusLog, m_clock);
    for (const QString &store : keeper.preloadStores()) {
        // The try stands inside the loop so that one unreadable store does not keep the others
        // from loading. When loadStore throws, loadStock is skipped for that store too.
        try {
            if (m_modules) {
                m_modules->loadStore(store);
                m_modules->loadStock(store);
            }
        } catch (const std::exception &e) {
            message(QString::fromLocal8Bit(e.what()), QStringLiteral("Housekeeping"));
        }
    }
    keeper.deleteOldSuspendFiles();
    keeper.deleteOldPrintFiles();
    keeper.deleteOldPrintLogs();
    // The first apply at start-up comes before the item database is open: the refresh waits for
    // the second, which follows the opening.
    if (m_modules && m_sqlOpen && m_settings.sqlRefresh())
        m_modules->sqlRefreshAll(true);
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
    if (m_modules) {
        m_modules->sqlOpen();
        // Set before the apply below, whose housekeeping may refresh the item database from now
        // on. If sqlOpen() throws, the flag stays false.
        m_sqlOpen = true;
        m_modules->itemLoaderCreate();
    }
    ApplyDataPath();
    if (m_hooks.createArchiveWindow)
        m_hooks.createArchiveWindow();
    if (m_modules) {
        m_modules->spoolerCreate();
        m_modules->senderStart();
    }
}

bool ServerStartup::goOnline()
{
    // Refreshed before the listeners open, so that the first requests find the item data brought
    // up to date.
    if (m_modules)
        m_modules->sqlRefreshAll(false);
    if (m_network.goOnline)
        m_network.goOnline();
    return m_settings.autohide();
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
        && m_hooks.backupData)
        m_hooks.backupData();

    // Offline before the dialog: no request may use the stores while they are reloaded.
    if (m_network.goOffline)
        m_network.goOffline();
    // Makes ChooseDataPath refuse a valid folder while clients are connected; at program start
    // that check does not apply.
    m_changing = true;
    const bool chosen = ChooseDataPath();
    m_changing = false;
    if (chosen) {
        ApplyDataPath();
        const QString error = m_modules ? m_modules->reindexAll() : QString();
        if (!error.isEmpty()) {
            message(error, QStringLiteral("Reindex Failed"));
            return;
        }
        if (m_modules)
            m_modules->sqlRefreshAll(false);
        progress(QStringLiteral(" "));
        progress(QStringLiteral("* * * All Done * * *"));
        message(QStringLiteral("Please restart POS Server to avoid possible problems"),
                QStringLiteral("Configuration"));
    }
    // Also reached when the choice was cancelled, which brings the server back online with the old
    // folder.
    if (m_network.goOnline)
        m_network.goOnline();
}

void ServerStartup::reindexMenu()
{
    if (!m_modules)
        return;
    if (m_hooks.clearLowerLog)
        m_hooks.clearLowerLog();
    const QString error = m_modules->reindexAll();
    if (!error.isEmpty())
        message(error, QStringLiteral("Reindex Failed"));
    else
        message(QStringLiteral("Reindex successful !"), QStringLiteral("Reindex"));
}

QStringList ServerStartup::activeStores() const
{
    return m_modules ? m_modules->storeList() : QStringList();
}

void ServerStartup::updateStockAndPlus()
{
    if (!canUpdateStockAndPlus())
        return;
    if (m_hooks.clearLowerLog)
        m_hooks.clearLowerLog();
    progress(QStringLiteral("Start Update"));
    for (const QString &store : activeStores()) {
        // An error goes to the progress log and the next store is still updated.
        try {
            m_modules->updateStore(store);
        } catch (const std::exception &e) {
            progress(QString::fromLocal8Bit(e.what()));
        }
    }
    progress(QStringLiteral("Finished Update"));
}

void ServerStartup::refreshStoreData(const QString &caption)
{
    QString store = caption;
    // Menu captions carry an & before their shortcut letter: "&100" becomes "100" and reloads that
    // store. A text of any other length than three refreshes all stores.
    store.remove(u'&');
    if (!m_modules)
        return;
    if (store.size() == 3)
        m_modules->sqlReloadStore(store);
    else
        m_modules->sqlRefreshAll(true);
}

void ServerStartup::stopModules()
{
    if (!m_modules)
        return;
    // The sender and the item loader stop before the item database closes, so neither is still
    // running on a closed database.
    m_modules->senderStop();
    m_modules->itemLoaderStop();
    m_modules->sqlClose();
    m_sqlOpen = false;
}

} // namespace norvik
