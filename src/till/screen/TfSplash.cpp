/*
 * Shows the loading window and drives the till's start-up from it. RunStartUp hands TillStartUp a
 * set of hooks that lead back to this class for making forms, installing the key router, starting
 * the printers and writing media files. Form groups go through the StartUpForms registry, which is
 * filled just before each group is made. The window hides itself once the data is open.
 */
#include "TfSplash.h"

#include "CliConfig.h"
#include "HubSettings.h"
#include "KeyBoard.h"
#include "KeyRouter.h"
#include "Main.h"
#include "StartUpForms.h"
#include "TfMedia.h"
#include "TfProgress.h"
#include "KavData.h"
#include "KavGlobals.h"
#include "KavInvoice.h"
#include "KavKitchen.h"
#include "KavPrint.h"
#include "KavShopper.h"
#include "KavStore.h"
#include "Cp1252.h"
#include "Printer.h"
#include "PosChat.h"
#include "TfPrinterPort.h"
#include "ReadyWhen.h"
#include "TfWelcome.h"
#include "FoundationModules.h"
#include "TillModules.h"
#include "TillStartUp.h"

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

    // Centred by hand, as the window has a fixed size and no frame. Without a primary screen it
    // stays where the system puts it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TfSplash::Step(int steps)
{
    // Stops at the gauge's maximum of 30, so 28 plus 5 shows 30 and surplus steps do no harm.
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

void TfSplash::RunStartUp()
{
    // Set before OpenData so that the data module has a way to ask for the database files. The
    // filter string is passed twice: as the last entry of the list and as the one selected at
    // first.
    TDM::OpenDialog = [] {
        QString filter = QStringLiteral("Database Setup (PosSetup.dbf)");
        return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Locate database files"),
                                            QStringLiteral("PosSetup.dbf"),
                                            QStringLiteral("Database Files (*.dbf);;") + filter, &filter);
    };
    TillStartUp::Hooks hooks;
    // The hooks capture this object, so the splash window must stay alive while OpenData runs.
    hooks.createFormGroup = [this](int group) { CreateFormGroup(group); };
    hooks.installKeyRouter = [this] { InstallKeyRouter(); };
    hooks.startPrinters = [this] { StartPrinters(); };
    hooks.writeMediaFiles = [this] { WriteMediaFiles(); };
    if (m_modules) {
        hooks.storeOpened = [modules = m_modules] { modules->StoreOpened(); };
        TillStartUp::OpenData(hooks, m_modules->Foundation().Data());
    } else {
        // Without modules handed in, the data modules are made here and kept in a member, so they
        // outlive this call. The storeOpened hook stays unset in this case.
        m_ownData = std::make_unique<TillDataModules>(nullptr, PosStore);
        TillStartUp::OpenData(hooks, *m_ownData);
    }
    // The dynamic cast gives null when the hub has no welcome form as its parent, and the setting
    // is then left alone.
    if (auto *welcome = dynamic_cast<TfWelcome *>(PosGlobals->parent()))
        welcome->SetTaskBarPixels(HubSettings::current().readInteger(
            HubSettings::Terminal, QStringLiteral("General"), QStringLiteral("TaskBarPixels"), 0));
    hide();
}

TfSplash::~TfSplash() = default;

namespace {

// The forms of this library; the sales screen's own forms register themselves.
void registerScreenForms()
{
    // Each form is registered only if its name is still free. That keeps a maker set elsewhere and
    // makes it harmless to call this again for every group.
    if (!StartUpForms::IsRegistered(QStringLiteral("TfPrinter")))
        StartUpForms::Register(QStringLiteral("TfPrinter"), [](TfWelcome *welcome) {
            // The print preview form owns the print-job component.
            if (welcome && !welcome->PosPrinter()) {
                fPrinter = new TfPrinter(welcome, PosGlobals);
                welcome->SetPrinterForm(fPrinter);
            }
            // The frequent shopper's bonus receipt prints through the form.
            if (PosShopper)
                PosShopper->PrintBonusReceipt = [](const QStringList &Lines) {
                    // Tested at printing time, because this function is kept long after the maker
                    // has returned.
                    if (!fPrinter)
                        return;
                    QList<QByteArray> bytes;
                    for (const QString &line : Lines)
                        bytes << Cp1252::fromUnicode(line);
                    fPrinter->PrintLines(bytes);
                };
            // The sale documents the print-job component builds.
            TInvoicePrinter::Install();
            TfP_Kitchen::Install();
            InstallReadyWhenPrompt(welcome);
        });
    if (!StartUpForms::IsRegistered(QStringLiteral("TfKeyBoard")))
        StartUpForms::Register(QStringLiteral("TfKeyBoard"), [](TfWelcome *welcome) {
            // The shared pointer is tested so that running the maker twice does not create a
            // second keyboard.
            if (!fKeyBoard)
                fKeyBoard = new TfKeyBoard(welcome);
        });
    if (!StartUpForms::IsRegistered(QStringLiteral("TfPrinterPort")))
        StartUpForms::Register(QStringLiteral("TfPrinterPort"), [](TfWelcome *welcome) {
            if (welcome)
                welcome->PrinterPort();
        });
    if (!StartUpForms::IsRegistered(QStringLiteral("TfProgress")))
        StartUpForms::Register(QStringLiteral("TfProgress"), [](TfWelcome *welcome) {
            if (!fProgress)
                fProgress = new TfProgress(welcome);
        });
}

} // namespace

void TfSplash::CreateFormGroup(int group)
{
    // Must come before MakeGroup, which skips names that have no maker.
    registerScreenForms();
    // The sales form is made over this start-up's modules; without them there is none.
    if (m_modules)
        TfMain::Register(*m_modules);
    else
        StartUpForms::Register(QStringLiteral("TfMain"), nullptr);
    // Names are added group by group, so the list grows over the whole start-up.
    m_madeForms << StartUpForms::MakeGroup(group, dynamic_cast<TfWelcome *>(PosGlobals->parent()));
}

void TfSplash::InstallKeyRouter()
{
    TKeyRouter::Install();
}

void TfSplash::StartPrinters()
{
    // The terminal print server; its threads send through the main link's request path.
    auto *welcome = dynamic_cast<TfWelcome *>(PosGlobals->parent());
    // Starting printer threads makes no sense once the application is closing, and the port
    // belongs to the welcome form.
    if (!welcome || ApplicationTerminating())
        return;
    TfChat *chat = welcome->Chat();
    // Without a chat form an empty send function is passed, and the printers are started all the
    // same.
    welcome->PrinterPort()->StartPrinters(*PosGlobals, chat ? chat->PosChat->RequestPath() : TSendQueryEvent());
}

void TfSplash::WriteMediaFiles()
{
    // The button style files into the program folder's Media when missing.
    TfMedia media;
    // Only absent files are written, so style files already in the folder are kept.
    media.WriteMissing(ProgramFolder());
}

} // namespace norvik
