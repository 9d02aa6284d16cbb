// Renders the sales-screen dialogs to PNG files for review: the keyboard's pages, a big menu, the
// print preview, the start screen, the splash, the progress window, the payment form and the sales form
// with a sale.
// Usage: norvik_screen_shots OUT_FOLDER
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/TillServer.h"
#include "till/foundation/base/UnattendedUi.h"
#include "ShotSite.h"
#include "till/print/forms/Printer.h"
#include "till/print/printer/KavPrint.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/TfProgress.h"
#include "till/screen/start/TfSplash.h"
#include "till/screen/start/StartScreenActions.h"
#include "till/screen/start/TfWelcome.h"
#include "widgets/GradBtn.h"
#include "core/Folders.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace norvik;

// PaymentShots.cpp
void shootPayment(const std::function<void(const QPixmap &, const QString &)> &save);
// SalesFormShots.cpp
void shootSalesForm(const std::function<void(const QPixmap &, const QString &)> &save);
// SetupToolkitShots.cpp
void shootSetupToolkit(const std::function<void(const QPixmap &, const QString &)> &save);
// DialogShots.cpp
void shootDialogs(const std::function<void(const QPixmap &, const QString &)> &save);
// PrinterShots.cpp
void shootPrinters(const std::function<void(const QPixmap &, const QString &)> &save);
// ReportShots.cpp
void shootReports(const std::function<void(const QPixmap &, const QString &)> &save);
// BackReportShots.cpp
void shootBackReports(const std::function<void(const QPixmap &, const QString &)> &save);
// StartMenuShots.cpp
void shootStartMenus(const std::function<void(const QPixmap &, const QString &)> &save);
// DeviceShots.cpp
void shootDevices(const std::function<void(const QPixmap &, const QString &)> &save);
// EftPosShots.cpp
void shootEftPos(const std::function<void(const QPixmap &, const QString &)> &save);
// PaymentCheckShots.cpp
void shootPaymentChecks(const std::function<void(const QPixmap &, const QString &)> &save);
// TablePlanShots.cpp
void shootTablePlan(const std::function<void(const QPixmap &, const QString &)> &save);
// SplitBillShots.cpp
void shootSplitBill(const std::function<void(const QPixmap &, const QString &)> &save);
// PayoutShots.cpp
void shootPayouts(const std::function<void(const QPixmap &, const QString &)> &save);
// DebtorPaymentShots.cpp
void shootDebtorPayments(const std::function<void(const QPixmap &, const QString &)> &save);
// SalesMenuShots.cpp
void shootSalesMenus(const std::function<void(const QPixmap &, const QString &)> &save);
// PopupShots.cpp
void shootPopupMenu(const std::function<void(const QPixmap &, const QString &)> &save);
// SetupShots.cpp
void shootSetup(const std::function<void(const QPixmap &, const QString &)> &save);
// ItemEditorShots.cpp
void shootItemEditor(const std::function<void(const QPixmap &, const QString &)> &save);
// MenuEditorShots.cpp
void shootMenuEditor(const std::function<void(const QPixmap &, const QString &)> &save);
// ShopperShots.cpp
void shootShoppers(const std::function<void(const QPixmap &, const QString &)> &save);
// LineEditShots.cpp
void shootLineEdits(const std::function<void(const QPixmap &, const QString &)> &save);
void shootSetupPages(const std::function<void(const QPixmap &, const QString &)> &save);
// HardwareShots.cpp
void shootHardware(const std::function<void(const QPixmap &, const QString &)> &save);
// ReportEditorShots.cpp
void shootReportEditor(const std::function<void(const QPixmap &, const QString &)> &save);
// DebtorLookupShots.cpp
void shootDebtorLookup(const std::function<void(const QPixmap &, const QString &)> &save);
// JournalShots.cpp
void shootJournal(const std::function<void(const QPixmap &, const QString &)> &save);
// OfferShots.cpp
void shootOffers(const std::function<void(const QPixmap &, const QString &)> &save);

namespace {

using Save = std::function<void(const QPixmap &, const QString &)>;

// Grabs the keyboard while its prompt waits, after prepare, then accepts it.
void shootKeyboard(const Save &save, const QString &name, const std::function<void(TfKeyBoard &)> &prepare,
                   const std::function<void(TfKeyBoard &)> &ask)
{
    TfKeyBoard kb;
    // An empty handler keeps the run silent.
    kb.OnBeep = [](bool) {};
    // A zero timer fires only when an event loop runs, here the one in which the prompt waits, so
    // it has to be queued before ask is called. The references to kb and save hold because ask
    // returns before this function does, and with kb as context the timer cannot fire after the
    // keyboard is gone.
    QTimer::singleShot(0, &kb, [&kb, &save, name, prepare] {
        // Some callers pass nullptr, and calling an empty std::function would throw.
        if (prepare)
            prepare(kb);
        save(kb.grab(), name);
        // Ends the prompt's wait after the picture is taken. Without it ask would not return and
        // the run would stand still, as nobody is at the keyboard.
        kb.Accept();
    });
    ask(kb);
}

} // namespace

// Returns 2 for a wrong argument count, 1 when a folder cannot be made or any picture could not be
// written, and otherwise 0. The set-up steps depend on their order: scratch folder, application,
// output folder, TMPDIR, and only then the shots.
int main(int argc, char **argv)
{
    // Counted before QApplication takes its own options out of argv, so "-platform offscreen OUT"
    // is refused with four arguments. Choose the platform through QT_QPA_PLATFORM instead.
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_screen_shots OUT_FOLDER\n");
        return 2;
    }
    // Every scratch folder of the shots lies in one of the run's own, removed as the run ends,
    // whatever a shot left behind (a settings file saved to its folder after it went), and also
    // when the run is killed or crashes.
    QTemporaryDir scratchRoot(QDir::tempPath() + QStringLiteral("/norvik_screen_shots-XXXXXX"));
    if (!scratchRoot.isValid()) {
        std::fprintf(stderr, "norvik_screen_shots: no temporary folder\n");
        return 1;
    }
    // The destructor of scratchRoot covers a normal return; this registration is for the endings
    // in which no destructor runs.
    norvik::Folders::removeWhenThisProcessEnds(scratchRoot.path());
    QApplication app(argc, argv);
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    // An existing folder is fine: mkpath then succeeds too, and pictures of the same name are
    // replaced.
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "norvik_screen_shots: cannot make %s\n", argv[1]);
        return 1;
    }
    // QDir::tempPath reads TMPDIR on Unix, so temporary folders made from here on fall inside
    // scratchRoot. This must stand after scratchRoot is created, as its own place comes from the
    // former value, and before the first ShotSite.
    qputenv("TMPDIR", QFile::encodeName(scratchRoot.path()));
    // Its destructor calls FreeConfig when main returns. Being declared after scratchRoot and app,
    // it runs before either is destroyed, so the scratch folder still exists at that moment.
    struct LastSettings {
        ~LastSettings() { FreeConfig(); }
    } lastSettings;
    int failures = 0;
    // Shared by all shots. A picture that fails is reported and counted but does not stop the run,
    // so one bad dialog still leaves the others to look at. The captured outDir and failures are
    // locals of main and outlive every call.
    const Save save = [&outDir, &failures](const QPixmap &pm, const QString &name) {
        const QString path = QDir(outDir).filePath(name);
        // A null pixmap counts as a failure as well, since a grab of an empty widget gives one.
        if (pm.isNull() || !pm.save(path, "PNG")) {
            std::fprintf(stderr, "norvik_screen_shots: cannot write %s\n", qPrintable(path));
            ++failures;
            return;
        }
        // Written paths go to stdout, one per line, and complaints to stderr, so a script can read
        // the list of pictures directly.
        std::printf("%s\n", qPrintable(path));
    };

    // Each entry is a caption, an equals sign and an amount, as in "$5=5.00". "Exact" has nothing
    // after its sign.
    const QStringList quick{"Exact=", "$5=5.00", "$10=10.00", "$20=20.00", "$50=50.00", "$100=100.00",
                            "Voucher=25.00", "Gift Card of the House=30.00"};
    shootKeyboard(save, QStringLiteral("keyboard_money_quick.png"), nullptr, [&](TfKeyBoard &kb) {
        kb.GetMoney(QStringLiteral("Amount Tendered"), quick, 0, Currency::parse("12.35"));
    });
    // The digits are typed in the prepare step, because the prompt has to be open before it can
    // take them.
    shootKeyboard(
        save, QStringLiteral("keyboard_clerk_masked.png"), [](TfKeyBoard &kb) { kb.TypeText(QStringLiteral("1234")); },
        [](TfKeyBoard &kb) { kb.GetClerkNumber(QString(), true, QStringLiteral("Enter Clerk ID")); });
    // A manager's ID asked by the gate can be given up (Cancel); the idle lock's cannot.
    shootKeyboard(save, QStringLiteral("keyboard_manager_id.png"), nullptr, [](TfKeyBoard &kb) {
        kb.GetClerkNumber(QString(), true, QStringLiteral("Enter Manager ID"), true);
    });
    // The title comes from the start screen's own constant, so the picture follows any change to
    // it.
    shootKeyboard(save, QStringLiteral("keyboard_till_locked.png"), nullptr, [](TfKeyBoard &kb) {
        kb.GetClerkNumber(QString(), true, QLatin1String(TfWelcome::LockedTitle));
    });
    shootKeyboard(
        save, QStringLiteral("keyboard_alpha.png"), [](TfKeyBoard &kb) { kb.TypeText(QStringLiteral("Table 9")); },
        [](TfKeyBoard &kb) { kb.GetTextWithMult(QString(), 30, true, QStringLiteral("Enter Description")); });

    {
        QWidget host;
        host.resize(600, 400);
        host.show();
        // The menu and the big menu below are stack objects with host as parent. Declared after
        // host, they are destroyed first and take themselves off its child list; the other way
        // round host would try to delete them.
        QMenu menu(&host);
        menu.addAction(QStringLiteral("Void Sale"));
        menu.addAction(QStringLiteral("Table Plan"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Exit"));
        UnattendedUi quiet;
        TfBigMenu big(quiet, [] { return true; }, &host);
        big.Popup(&host, 20, &menu, true, 20);
        save(big.grab(), QStringLiteral("big_menu.png"));
    }

    {
        // The preview form over a print-job component of its own, on settings of a scratch folder.
        ShotSite site(ShotSite::Tables::None);
        ShotFoundation shot(site);
        FoundationModules &foundation = shot.Foundation;
        SaleModules sale(foundation, false);
        TPosPrinter printer(foundation, sale);
        TfPrinter form(printer);
        // Raw print lines, in which the byte A6 sets off the control fields. Literals are split
        // where the next character is a hex digit, such as B or C, since the escape would take it
        // in; T and L need no split.
        const QList<QByteArray> lines{"\xA6L",
                                      "\xA6T1\xA6" "B1  Table 12\xA6" "B0\xA6T0",
                                      "2: 1 x Soup of the Day",
                                      "1: 2 x Steak Medium",
                                      "Open 9:00am-5pm",
                                      TPosPrinter::MoneyLine("Total", Currency::parse("42.50")),
                                      "\xA6" "C"};
        // The same lines are played twice through the printer's own handlers, first with escapes
        // hidden and then shown, so the two pictures differ only in that setting.
        for (bool escapes : {false, true}) {
            form.PosPrinter->OnShowPreview();
            for (const QByteArray &line : lines)
                form.PosPrinter->OnAddToMemo(line);
            // Queued first, because the picture and the click on Close have to happen during the
            // OnHidePreview call that follows. The flag is captured by value and the box is set on
            // both passes, so neither relies on the state the other left.
            QTimer::singleShot(0, &form, [&form, &save, escapes] {
                form.chShowEscapes->setChecked(escapes);
                save(form.grab(), escapes ? QStringLiteral("preview_escapes_on.png")
                                          : QStringLiteral("preview_escapes_off.png"));
                form.CM_Close->click();
            });
            form.PosPrinter->OnHidePreview();
        }
    }
    {
        TillClock clock;
        TfWelcome welcome(clock);
        // The screen as the till shows it: its buttons work on the modules.
        ShotSite site;
        // Constructed after welcome, so site, till and actions are all destroyed before it.
        ShotTill till(site);
        TStartScreenActions actions(welcome, till.Modules);
        welcome.SetActions(&actions);
        welcome.ID_Version->setText(QStringLiteral("Client Software Version 07.19.09"));
        welcome.resize(1024, 768);
        // The screen is grabbed without being shown, so it is laid out by hand, after the resize
        // whose size it has to fit.
        welcome.LayOut();
        welcome.CM_Main->setFocus();
        save(welcome.grab(), QStringLiteral("start_screen_1024x768.png"));
        // The actions object goes before welcome does, so the pointer is taken back here and the
        // screen does not keep a dangling one.
        welcome.SetActions(nullptr);
        TfSplash splash;
        splash.SetTitle(QStringLiteral("Open Local Database . . ."));
        splash.Step(12);
        save(splash.grab(), QStringLiteral("splash.png"));
        TfProgress progress;
        progress.P->setValue(40);
        save(progress.grab(), QStringLiteral("progress.png"));
    }
    // The shots run one after another and save into one folder. Picture names must differ across
    // all of them, as a later picture would silently replace an earlier one of the same name.
    shootPayment(save);
    shootSalesForm(save);
    shootSetupToolkit(save);
    shootDialogs(save);
    shootPrinters(save);
    shootReports(save);
    shootBackReports(save);
    shootStartMenus(save);
    shootDevices(save);
    shootEftPos(save);
    shootPaymentChecks(save);
    shootTablePlan(save);
    shootSplitBill(save);
    shootPayouts(save);
    shootDebtorPayments(save);
    shootSalesMenus(save);
    shootPopupMenu(save);
    shootSetup(save);
    shootItemEditor(save);
    shootShoppers(save);
    shootSetupPages(save);
    shootHardware(save);
    shootReportEditor(save);
    shootDebtorLookup(save);
    shootLineEdits(save);
    shootMenuEditor(save);
    shootJournal(save);
    shootOffers(save);
    // The number of failures is reduced to 1, because a raw count could wrap to 0 in an exit
    // status: 256 would look like success.
    return failures ? 1 : 0;
}
