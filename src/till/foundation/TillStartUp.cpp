#include "TillStartUp.h"

#include "CliConfig.h"
#include "Cp1252.h"
#include "CrashReport.h"
#include "DMR.h"
#include "Folders.h"
#include "HubSettings.h"
#include "InstanceLock.h"
#include "KavData.h"
#include "KavDataRemote.h"
#include "KavDataSQL.h"
#include "KavGlobals.h"
#include "KavMiscFuncs.h"
#include "KavSQL_PLU.h"
#include "KavStore.h"
#include "MiscFuncs.h"
#include "PosChat.h"
#include "StartPaths.h"
#include "TillLog.h"

#include <QCoreApplication>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace norvik {

TillStartUp::TillStartUp() = default;

TillStartUp::~TillStartUp()
{
    if (m_shopperData) {
        if (DMR == m_shopperData.get())
            DMR = nullptr;
        m_shopperData.reset();
    }
    if (m_itemCache) {
        if (DMS == m_itemCache.get())
            DMS = nullptr;
        m_itemCache.reset();
    }
    if (m_dataModule) {
        if (PosStore)
            PosStore->OnOpenStore = nullptr;
        if (DM == m_dataModule.get())
            DM = nullptr;
        m_dataModule.reset();
    }
}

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

void TillStartUp::CreateGlobals(TPosGlobals &hub, const QString &dataPath)
{
    hub.SetDataPath(dataPath);
    hub.CreateGlobals(false);
    hub.VersionText = QStringLiteral("Client Software Version ") +
        QString::fromLatin1(MiscFuncs::FileVersionText(QCoreApplication::applicationFilePath(), false));
    std::srand(unsigned(std::time(nullptr)) ^ unsigned(::getpid()));
}

TillLinks TillStartUp::MakeLinks(QObject *owner, TPosGlobals *hub)
{
    TillLinks links;
    links.main = new TPosChat(owner, hub);
    links.main->SetClientPort(Folders::portBase());
    links.main->ServerName = StartPathFiles::serverAddress(hub ? hub->GetExePath() : ProgramFolder());
    links.shopper = new TPosChat(owner, hub);
    links.shopper->SetClientPort(Folders::shopperPortBase());
    // A lost main link asks the user; the shopper link tries again by itself.
    links.main->SetReconnect(TPosChat::TReconnect::Ask);
    links.shopper->SetReconnect(TPosChat::TReconnect::Retry);

    // Item notices name the store they are for.
    links.main->OnGetStoreNumber = [] { return PosStore ? PosStore->GetStoreNumber() : QString(); };
    links.main->OnUpdateAllFromServer = [] {
        if (DMS && DMS->SQL_PLU())
            DMS->SQL_PLU()->UpdateAllFromServer(false);
    };
    links.main->OnUpdatePLUFromServer = [](const QString &item) {
        if (DMS && DMS->SQL_PLU())
            DMS->SQL_PLU()->UpdatePLUFromServer(item);
    };
    return links;
}

void TillStartUp::AssignHubEvents(TPosGlobals &hub, std::function<TillLinks()> links)
{
    // The take-away number comes from the server through the data module; none until it exists.
    hub.OnGetPizzaNo = [] { return DM ? DM->GetPizzaNumber() : QString(); };
    hub.OnTerminate = [] {
        SetApplicationTerminating();
        QCoreApplication::exit(0);
    };
    hub.OnBugTrack = [](const QString &text) { TillLog(text); };
    // Before the links exist: not connected, no link.
    hub.OnSendQuery = [links](TRxTx &rx, int timeOut) {
        TPosChat *link = links().main;
        return link && link->SendQuery(rx, timeOut);
    };
    hub.OnTx = [links](const QString &query, int timeOut, bool bugTrack) {
        TPosChat *link = links().main;
        return link && link->Tx(query, timeOut, bugTrack);
    };
    hub.OnGetPosServer = [links] { return static_cast<QObject *>(links().main); };
    hub.OnGetPosShopper = [links] { return static_cast<QObject *>(links().shopper); };
    // The print form and the sales form answer these once they exist.
    hub.OnGetPosPrinter = [] { return static_cast<QObject *>(nullptr); };
    hub.OnGetPosMain = [] { return static_cast<QObject *>(nullptr); };
    // The terminal print server and the print-job component take these once they exist.
    hub.OnPrintJob = [](const QString &) {};
    hub.OnPrintInvoice = [](const QString &, bool, bool, int, bool) {};
}

bool TillStartUp::ConnectMain(TPosChat &link)
{
    CrashReport::setFolder(PosGlobals->DataPath + QStringLiteral("Debug"));
    return link.ConnectToServer() || link.ConnectInteractive();
}

void TillStartUp::ShowProgressText(const QString &text)
{
    PosGlobals->SplashMessage(text);
    PosGlobals->YieldFor(0);
}

namespace {
std::function<void()> &storeOpenedHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void TillStartUp::SetStoreOpenedHook(std::function<void()> Hook)
{
    storeOpenedHook() = std::move(Hook);
}

void TillStartUp::OpenData(const Hooks &hooks)
{
    MiscFuncs::TokenSeparator = FieldSep;
    KavMiscFuncs::TokenSeparator = FieldSep;

    ShowProgressText(QStringLiteral("Open Database . . ."));
    OpenDataModules();

    ShowProgressText(QStringLiteral("Open Local Database . . ."));
    OpenItemCache();

    ShowProgressText(QStringLiteral("Open Forms . . ."));
    for (int group = 1; group <= 6; ++group) {
        if (hooks.createFormGroup)
            hooks.createFormGroup(group);
        if (group <= 5)
            PosGlobals->SplashProgress();
    }
    if (hooks.installKeyRouter)
        hooks.installKeyRouter();

    ShowProgressText(QStringLiteral("Get Store Defaults . . ."));
    HubSettings &settings = HubSettings::current();
    // Writes the number to the terminal store and opens the store's tables.
    if (PosStore)
        PosStore->SetStoreNumber(settings
                                     .readString(HubSettings::Terminal, QStringLiteral("Store"),
                                                 QStringLiteral("Number"), QStringLiteral("100"))
                                     .left(3));
    PosGlobals->SetTermID(settings.readString(HubSettings::Terminal, QStringLiteral("Store"),
                                              QStringLiteral("TermID"), QStringLiteral("000")));
    PosGlobals->SaleType = QStringLiteral("PUR");
    if (storeOpenedHook())
        storeOpenedHook()();
    // The clerk starts as "01" with an empty name: the sale engine's globals set it.

    ShowProgressText(QStringLiteral("Start Printers . . ."));
    if (!ApplicationTerminating() && hooks.startPrinters)
        hooks.startPrinters();

    if (!settings.readBool(HubSettings::Shared, QStringLiteral("Store"), QStringLiteral("ShopLocal"),
                           true)) {
        ShowProgressText(QStringLiteral("Connect to Frequent Shopper Server . . ."));
        ConnectShopperServer();
    }

    if (hooks.writeMediaFiles)
        hooks.writeMediaFiles();
    TillLog(QStringLiteral("Client Started"));
}

void TillStartUp::OpenDataModules()
{
    m_dataModule = std::make_unique<TDM>();
    DM = m_dataModule.get();
    DM->DeleteOldTisFiles();
    if (PosStore)
        PosStore->OnOpenStore = [](const QString &store) {
            if (DM)
                DM->OpenStore(store);
        };
    m_shopperData = std::make_unique<TDMR>(ProgramFolder());
    DMR = m_shopperData.get();
}

void TillStartUp::OpenItemCache()
{
    m_itemCache = std::make_unique<TDMS>();
    DMS = m_itemCache.get();
    DMS->Init(false);
}

void TillStartUp::ConnectShopperServer()
{
    auto *link = qobject_cast<TPosChat *>(PosGlobals->GetPosShopper());
    if (!link)
        return;
    link->ServerName = HubSettings::current().readString(HubSettings::Shared, QStringLiteral("Store"),
                                                         QStringLiteral("ShopServer"),
                                                         QStringLiteral("localhost"));
    bool connected = link->ConnectToServer();
    if (!connected && link->OnGetServerName) {
        link->ServerName = link->OnGetServerName();
        connected = link->ConnectToServer();
    }
    if (connected)
        CheckShopperServerVersion();
}

} // namespace norvik
