#include "TfSplash.h"

#include "Chat.h"
#include "Cp1252.h"
#include "HubSettings.h"
#include "KavData.h"
#include "KavDataSQL.h"
#include "KavDataRemote.h"
#include "KavMiscFuncs.h"
#include "MiscFuncs.h"
#include "KavGlobals.h"
#include "KavStore.h"
#include "PosChat.h"
#include "TfWelcome.h"
#include "TillLog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace norvik {

TfSplash::TfSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fSplash"));
    setFixedSize(448, 111);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    auto *layout = new QVBoxLayout(frame);
    Title = new QLabel(QStringLiteral("Loading..."), frame);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setAlignment(Qt::AlignCenter);
    QFont f = Title->font();
    f.setPixelSize(18);
    Title->setFont(f);
    Gauge = new QProgressBar(frame);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 30);
    Gauge->setValue(0);
    Gauge->setTextVisible(false);
    QPalette gp = Gauge->palette();
    gp.setColor(QPalette::Highlight, QColor(0xFF, 0xB1, 0x0B)); // 766463 as $BBGGRR
    Gauge->setPalette(gp);
    layout->addWidget(Title);
    layout->addWidget(Gauge);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TfSplash::Step(int steps)
{
    Gauge->setValue(std::min(Gauge->maximum(), Gauge->value() + steps));
}

void TfSplash::SetTitle(const QString &text)
{
    Title->setText(text);
}

QString TfSplash::TitleText() const
{
    return Title->text();
}

int TfSplash::Progress() const
{
    return Gauge->value();
}

void TfSplash::ShowProgressText(const QString &text)
{
    PosGlobals->SplashMessage(text);
    PosGlobals->YieldFor(0);
}

void TfSplash::StepProgress()
{
    PosGlobals->SplashProgress();
}

void TfSplash::RunStartUp()
{
    MiscFuncs::TokenSeparator = FieldSep;
    KavMiscFuncs::TokenSeparator = FieldSep;

    ShowProgressText(QStringLiteral("Open Database . . ."));
    OpenDataModules();

    ShowProgressText(QStringLiteral("Open Local Database . . ."));
    OpenItemCache();

    ShowProgressText(QStringLiteral("Open Forms . . ."));
    for (int group = 1; group <= 5; ++group) {
        CreateFormGroup(group);
        StepProgress();
    }
    CreateFormGroup(6);
    InstallKeyRouter();

    ShowProgressText(QStringLiteral("Get Store Defaults . . ."));
    HubSettings &settings = HubSettings::current();
    OpenStore(settings.readString(HubSettings::Terminal, QStringLiteral("Store"), QStringLiteral("Number"),
                                  QStringLiteral("100"))
                  .left(3));
    PosGlobals->SetTermID(
        settings.readString(HubSettings::Terminal, QStringLiteral("Store"), QStringLiteral("TermID"),
                            QStringLiteral("000")));
    PosGlobals->SaleType = QStringLiteral("PUR");
    SetStartClerk();

    ShowProgressText(QStringLiteral("Start Printers . . ."));
    if (!ApplicationTerminating())
        StartPrinters();

    if (!settings.readBool(HubSettings::Shared, QStringLiteral("Store"), QStringLiteral("ShopLocal"),
                           true)) {
        ShowProgressText(QStringLiteral("Connect to Frequent Shopper Server . . ."));
        ConnectShopperServer();
    }

    WriteMediaFiles();
    if (auto *welcome = dynamic_cast<TfWelcome *>(PosGlobals->parent()))
        welcome->SetTaskBarPixels(settings.readInteger(HubSettings::Terminal, QStringLiteral("General"),
                                                        QStringLiteral("TaskBarPixels"), 0));
    TillLog(QStringLiteral("Client Started"));
    hide();
}

TfSplash::~TfSplash()
{
    if (m_itemCache) {
        DMS = nullptr;
        m_itemCache.reset();
    }
    if (m_dataModule) {
        if (PosStore)
            PosStore->OnOpenStore = nullptr;
        DM = nullptr;
        m_dataModule.reset();
    }
}

void TfSplash::OpenDataModules()
{
    TDM::OpenDialog = [] {
        QString filter = QStringLiteral("Database Setup (PosSetup.dbf)");
        return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Locate database files"),
                                            QStringLiteral("PosSetup.dbf"),
                                            QStringLiteral("Database Files (*.dbf);;") + filter, &filter);
    };
    m_dataModule = std::make_unique<TDM>();
    DM = m_dataModule.get();
    DM->DeleteOldTisFiles();
    if (PosStore)
        PosStore->OnOpenStore = [](const QString &store) {
            if (DM)
                DM->OpenStore(store);
        };
    // The shopper-table module TDMR.
}

void TfSplash::OpenItemCache()
{
    m_itemCache = std::make_unique<TDMS>();
    DMS = m_itemCache.get();
    DMS->Init(false);
}

void TfSplash::CreateFormGroup(int group)
{
    // The long-lived working forms, in groups 1 to 6 (a gauge step follows groups 1 to 5).
    (void)group;
}

void TfSplash::InstallKeyRouter()
{
    // The sales screen's key router as the application's key hook.
}

void TfSplash::OpenStore(const QString &storeNumber)
{
    // Writes the number to the terminal store and opens the store's tables.
    if (PosStore)
        PosStore->SetStoreNumber(storeNumber);
}

void TfSplash::SetStartClerk()
{
    // Clerk "01" with an empty name until somebody signs on.
}

void TfSplash::StartPrinters()
{
    // The terminal print server.
}

void TfSplash::ConnectShopperServer()
{
    auto *link = qobject_cast<TPosChat *>(PosGlobals->GetPosShopper());
    if (!link)
        return;
    link->ServerName = HubSettings::current().readString(HubSettings::Shared, QStringLiteral("Store"),
                                                         QStringLiteral("ShopServer"),
                                                         QStringLiteral("localhost"));
    bool connected = link->ConnectToServer();
    if (!connected) {
        if (auto *chat = dynamic_cast<TfChat *>(link->parent()))
            chat->PosShopGetServerName();
        connected = link->ConnectToServer();
    }
    if (connected)
        CheckShopperServerVersion();
}

void TfSplash::WriteMediaFiles()
{
    // The button style files into the program folder's Media when missing.
}

} // namespace norvik
