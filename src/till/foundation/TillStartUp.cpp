#include "TillStartUp.h"

#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "core/base/Cp1252.h"
#include "core/base/Exceptions.h"
#include "core/CrashReport.h"
#include "core/Folders.h"
#include "core/IniFile.h"
#include "core/FileResolver.h"
#include "core/InstanceLock.h"
#include "core/base/KavMiscFuncs.h"
#include "core/base/MiscFuncs.h"
#include "FoundationModules.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/base/SettingKeys.h"
#include "KavData.h"
#include "KavDataRemote.h"
#include "KavDataSQL.h"
#include "KavSQL_PLU.h"
#include "KavStore.h"
#include "PosChat.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/StartPaths.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillPaths.h"
#include "TillServer.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <unistd.h>

namespace norvik {

QString TillStartUp::LockStateFolder(const QString &fromCommandLine, InstanceLock &lock,
                                     const QString &programName, QString *why)
{
    const QString stateDir = Folders::tillStateDir(fromCommandLine);
    QString reason;
    switch (lock.acquire(stateDir, LockRetry::Instance, &reason)) {
    case InstanceLock::Acquired:
        return stateDir;
    case InstanceLock::Busy:
        reason = programName + QStringLiteral(" is already running for ") + stateDir;
        break;
    case InstanceLock::Failed:
        reason = programName + QStringLiteral(": ") + reason;
        break;
    }
    if (why)
        *why = reason;
    return QString();
}

bool TillStartUp::ResolveDataPath(const QString &programFolder, const Hooks &hooks, QString &dataPath)
{
    const StartPaths stored = StartPathFiles::read(programFolder);
    if (!StartPathFiles::needDialog(stored)) {
        dataPath = stored.dataPath;
        return true;
    }
    return hooks.askPaths && hooks.askPaths(dataPath);
}

void TillStartUp::StampVersion(TillPaths &paths)
{
    paths.VersionText = QStringLiteral("Client Software Version ") +
        QString::fromLatin1(MiscFuncs::FileVersionText(QCoreApplication::applicationFilePath(), false));
    std::srand(unsigned(std::time(nullptr)) ^ unsigned(::getpid()));
}

TillLinks TillStartUp::MakeLinks(QObject *owner, const TillServices &services)
{
    TillLinks links;
    links.main = new TPosChat(owner, services);
    links.main->SetClientPort(Folders::portBase());
    links.main->ServerName = StartPathFiles::serverAddress(services.Paths.GetExePath());
    links.shopper = new TPosChat(owner, services);
    links.shopper->SetClientPort(Folders::shopperPortBase());
    // A lost main link asks the user; the shopper link tries again by itself.
    links.main->SetReconnect(TPosChat::TReconnect::Ask);
    links.shopper->SetReconnect(TPosChat::TReconnect::Retry);
    return links;
}

bool TillStartUp::ConnectMain(TPosChat &link)
{
    CrashReport::setFolder(link.Services().Paths.DataPath + QStringLiteral("Debug"));
    return link.ConnectToServer() || link.ConnectInteractive();
}

void TillStartUp::ShowProgressText(TillUi &ui, const QString &text)
{
    ui.SplashMessage(text);
    ui.YieldFor(0);
}

namespace {

// Whether the program was asked to end meanwhile (the rest of the start-up is left out). Ended by
// the server's version check (its box told the user), the start-up is abandoned with its reason.
bool startUpEnded(TillDataModules &data)
{
    if (!ApplicationTerminating())
        return false;
    if (const TDM *dm = data.DataModule(); dm && !dm->EndedBy().isEmpty())
        throw SilentAbort(dm->EndedBy().toStdString());
    return true;
}

// A terminal store without a terminal number whose TillexL.INI names one was made by an import
// cut short (before imports were put in place whole): the till cannot know which terminal it is.
// It says so and does not sell as terminal "000".
void checkTerminalKnown(const TillServices &services)
{
    HubSettings &settings = services.Settings;
    const SettingKey &termId = Setting::TermID;
    // What is stored, not the default.
    if (!settings.readString(HubSettings::Terminal, termId.SectionText(), termId.IdentOf(), QString())
             .trimmed()
             .isEmpty())
        return;
    const QString folder = services.Paths.GetExePath(), ini = QStringLiteral("TillexL.INI");
    if (!FileResolver::exists(folder, ini))
        return;
    const QString named =
        IniFile(FileResolver::resolve(folder, ini)).readString(termId.SectionText(), termId.IdentOf()).trimmed();
    if (named.isEmpty())
        return;
    const QString text = QStringLiteral("TillexL.DBF holds no terminal number, though TillexL.INI names terminal %1: "
                                        "its import was cut short. Remove TillexL.DBF to import TillexL.INI again.")
                             .arg(named);
    services.Ui.MessageOk(text, QStringLiteral("Terminal Unknown"));
    throw SilentAbort(text.toStdString());
}

} // namespace

void TillStartUp::OpenData(const Hooks &hooks, TillDataModules &data, SaleState &sale)
{
    MiscFuncs::TokenSeparator = FieldSep;
    KavMiscFuncs::TokenSeparator = FieldSep;

    const TillServices &services = data.Services();
    TillUi &ui = services.Ui;
    ShowProgressText(ui, QStringLiteral("Open Database . . ."));
    data.OpenDataModules(hooks.locateDataFile);
    if (startUpEnded(data))
        return;

    ShowProgressText(ui, QStringLiteral("Open Local Database . . ."));
    data.OpenItemCache();

    ShowProgressText(ui, QStringLiteral("Open Forms . . ."));
    for (int group = 1; group <= 6; ++group) {
        if (hooks.createFormGroup)
            hooks.createFormGroup(group);
        if (group <= 5)
            ui.SplashProgress();
    }
    if (hooks.installKeyRouter)
        hooks.installKeyRouter();

    ShowProgressText(ui, QStringLiteral("Get Store Defaults . . ."));
    HubSettings &settings = services.Settings;
    // Writes the number to the terminal store and opens the store's tables.
    if (TStore *store = data.Store())
        store->SetStoreNumber(settings.readString(Setting::StoreNumber).left(3));
    // The store's open asks the server first: gone, the start-up goes no further.
    if (startUpEnded(data))
        return;
    checkTerminalKnown(services);
    services.Paths.SetTermID(settings.readString(Setting::TermID));
    sale.SetSaleType(QStringLiteral("PUR"));
    if (hooks.storeOpened)
        hooks.storeOpened();
    // The clerk starts as "01" with an empty name: the sale engine's globals set it.

    ShowProgressText(ui, QStringLiteral("Start Printers . . ."));
    if (!ApplicationTerminating() && hooks.startPrinters)
        hooks.startPrinters();

    if (!settings.readBool(Setting::ShopLocal)) {
        ShowProgressText(ui, QStringLiteral("Connect to Frequent Shopper Server . . ."));
        ConnectShopperServer(services);
    }

    if (startUpEnded(data))
        return;
    if (hooks.writeMediaFiles)
        hooks.writeMediaFiles();
    TillLog(QStringLiteral("Client Started"));
}

void TillStartUp::ConnectShopperServer(const TillServices &services)
{
    TPosChat *link = services.Server.ShopperLink();
    if (!link)
        return;
    link->ServerName = services.Settings.readString(Setting::ShopServer);
    bool connected = link->ConnectToServer();
    if (!connected && link->OnGetServerName) {
        link->ServerName = link->OnGetServerName();
        connected = link->ConnectToServer();
    }
    if (connected)
        CheckShopperServerVersion(services);
}

} // namespace norvik
