/*
 * Draws the borderless loading window and drives the later part of the till's start-up. SetStartUp
 * must come first, since it supplies the modules, the shell and the form table. RunStartUp then
 * wraps the private steps in hooks and passes them to TillStartUp::OpenData, which decides when
 * each one runs. The form makers go into the table when the first form group is asked for, and the
 * names of the made forms collect in m_madeForms. The window hides itself once everything has
 * returned.
 */
#include "TfSplash.h"

#include "till/screen/sales/CountDown.h"
#include "ImageBrowser.h"
#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/sales/Main.h"
#include "till/screen/sales/PLUItem.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/sales/Suspend.h"
#include "TfMedia.h"
#include "TfPrinterPort.h"
#include "till/screen/sales/BackOfficeSeams.h"
#include "TfWelcome.h"
#include "TillShell.h"
#include "till/app/TillModules.h"
#include "till/foundation/base/AppTerminating.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/HubSettings.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/PosChat.h"
#include "till/foundation/TillStartUp.h"
#include "till/print/forms/Printer.h"
#include "till/print/forms/TfRearDisplay.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/modules/SaleModules.h"

#include <stdexcept>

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
    // The decimal is hex 0BB1FF with blue first, so red is FF, green B1 and blue 0B.
    gp.setColor(QPalette::Highlight, QColor(0xFF, 0xB1, 0x0B)); // 766463 as $BBGGRR
    Gauge->setPalette(gp);
    layout->addWidget(Title);
    layout->addWidget(Gauge);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Subtracting the window's own centre turns the screen's centre into a top left corner. On a
    // 1920 x 1080 screen at the origin, 959,539 less 223,55 gives 736,484. Without a screen the
    // window stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TfSplash::Step(int steps)
{
    // QProgressBar ignores a value above its maximum, so the sum is capped here: at 29, a step of
    // 3 fills the bar to 30 instead of leaving it at 29.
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
    // The check comes before any data is opened, so a run that was not set up fails without having
    // changed anything.
    if (!m_modules || !m_shell || !m_forms)
        throw std::logic_error("TfSplash: the start-up runs on the till's modules and start screen");
    TillStartUp::Hooks hooks;
    hooks.locateDataFile = [] {
        // The same string is an entry of the filter list and the preselected filter, and the two
        // must match for the dialog to start on it. A cancelled dialog returns an empty string.
        QString filter = QStringLiteral("Database Setup (PosSetup.dbf)");
        return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Locate database files"),
                                            QStringLiteral("PosSetup.dbf"),
                                            QStringLiteral("Database Files (*.dbf);;") + filter, &filter);
    };
    hooks.createFormGroup = [this](int group) { CreateFormGroup(group); };
    hooks.installKeyRouter = [this] { InstallKeyRouter(); };
    hooks.startPrinters = [this] { StartPrinters(); };
    hooks.writeMediaFiles = [this] { WriteMediaFiles(); };
    hooks.storeOpened = [modules = m_modules] { modules->StoreOpened(); };
    // Cleared for each run, so the makers are registered again with the modules and the form table
    // this run was given.
    m_formsRegistered = false;
    TillStartUp::OpenData(hooks, m_modules->Foundation().Data(), m_modules->Sale().State());
    // Read after OpenData has returned, when the settings behind it have been opened. The start
    // screen subtracts this number from its height.
    m_shell->Screen().SetTaskBarPixels(m_modules->Foundation().Settings().readInteger(Setting::TaskBarPixels));
    // Reached only when no step threw; after an exception the splash is not hidden here.
    hide();
}

void TfSplash::SetStartUp(TillModules &modules, TillShell &shell, StartUpForms &forms)
{
    // Only the addresses are kept, so the splash never frees these objects and they must still
    // exist when RunStartUp uses them.
    m_modules = &modules;
    m_shell = &shell;
    m_forms = &forms;
}

TfSplash::~TfSplash() = default;

namespace {

// The forms of this library over the start-up's modules; the sales form registers its satellites.
void registerScreenForms(StartUpForms &forms, TillModules &modules)
{
    TfMain::Register(forms, modules);
    TfImageBrowser::Register(forms);
    // The print preview form hosts the preview of the modules' print-job component and runs the back
    // office's end-of-period reports.
    forms.RegisterOwn(QStringLiteral("TfPrinter"), [&modules](TStartScreen &screen) {
        QWidget *screenWidget = screen.ScreenWidget();
        // A form is made only when the screen has a print component and no TfPrinter sits below
        // its widget yet, so running this maker again does not add a second one.
        if (screen.PosPrinter() && !screenWidget->findChild<TfPrinter *>()) {
            auto *form = new TfPrinter(*screen.PosPrinter(), screenWidget);
            // Without the back office there are no seams, and the form keeps the ReportRunner it
            // was constructed with.
            if (const BackOfficeSeams *seams = OfficeSeamsOf(modules))
                form->ReportRunner = seams->ReportRunner;
            screen.SetPrinterForm(form);
        }
    });
    forms.RegisterOwn(QStringLiteral("TfKeyBoard"), [](TStartScreen &) {
        // The shell made the till's keyboard with itself.
    });
    forms.RegisterOwn(QStringLiteral("TfPrinterPort"), [](TStartScreen &screen) { screen.PrinterPort(); });
    // The customer display's mirror, holding the display for the run.
    forms.RegisterOwn(QStringLiteral("TfRearDisplay"), [&modules](TStartScreen &screen) {
        // An existing mirror is looked for first, so a repeated call leaves the one that already
        // holds the display in place.
        QWidget *screenWidget = screen.ScreenWidget();
        if (!TfRearDisplay::Of(screenWidget))
            new TfRearDisplay(modules.Foundation().Store(), screenWidget);
    });
    forms.RegisterOwn(QStringLiteral("TfProgress"), [](TStartScreen &screen) { screen.Progress(); });
}

} // namespace

void TfSplash::CreateFormGroup(int group)
{
    // The makers capture this start-up's parts: registered once, when the data is open.
    if (!m_formsRegistered) {
        // The start screen's own makers go into the table before the back office's. The flag is
        // set only after both, so a registration that throws is tried again at the next group.
        registerScreenForms(*m_forms, *m_modules);
        // The back office's forms, when it is installed on the modules.
        if (const BackOfficeSeams *seams = OfficeSeamsOf(*m_modules); seams && seams->RegisterStartUpForms)
            seams->RegisterStartUpForms(*m_forms);
        m_formsRegistered = true;
    }
    // Names are appended group by group, so MadeForms gives them in the order in which the groups
    // were requested.
    m_madeForms << m_forms->MakeGroup(group, *m_shell);
}

void TfSplash::InstallKeyRouter()
{
    TKeyRouter::Install();
}

void TfSplash::StartPrinters()
{
    // The terminal print server; its threads send through the main link's request path.
    if (ApplicationTerminating())
        return;
    // The status window may not exist. The printers are then started with an empty request path
    // instead of the link's.
    TfChat *chat = m_shell->Screen().Chat();
    FoundationModules &foundation = m_modules->Foundation();
    if (TfPrinterPort *port = m_shell->PrinterPort())
        port->StartPrinters(foundation.Paths(), foundation.Store().GetStoreNumber(),
                            chat ? chat->PosChat->RequestPath() : TSendQueryEvent());
}

void TfSplash::WriteMediaFiles()
{
    // The button style files into the program folder's Media when missing.
    TfMedia media;
    // The writer is needed for this one call only, so it lives on the stack and is gone when the
    // step ends.
    media.WriteMissing(ProgramFolder());
}

} // namespace norvik
