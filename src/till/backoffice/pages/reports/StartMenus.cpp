/*
 * Fills two popup menus, reports and utilities, and sends each working item to its handler, which
 * either drives the shell's printer form, runs a modal form built on the stack, or calls a
 * short-lived TStartMenus for the data work. The menus are built once in the constructor, while
 * the report captions and visibility are set again each time the reports menu opens for a clerk.
 * Position in ReportItems ties everything together: the same index picks the caption, the right
 * and the handler, and for 1 to 5 it is also the report number given to the printer form. File
 * choices and modal runs go through Hooks first, so they can be answered without a window.
 */
#include "StartMenus.h"

#include "ReportForms.h"
#include "till/app/TillModules.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/print/forms/Printer.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/payment/Layby.h"
#include "till/screen/payment/PaymentDialog.h"
#include "till/screen/payment/SalesParts.h"
#include "till/screen/sales/Suspend.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/TfProgress.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"
#include "widgets/GradBtn.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <optional>

namespace norvik {

namespace {

// The layby form's payment side, which its outstanding-laybys report never uses.
class NoPayment : public TPaymentDialog {
public:
    // Should the layby form call into its payment side after all, it hears "cancelled" or false,
    // so no payment is reported as made.
    int PaySale(bool) override { return Cancelled; }
    bool PayAmount(int) override { return false; }
    bool PayDebtor(Currency) override { return false; }
    int ReceiptCopies() const override { return 1; }
};

// Hidden items of the utilities menu that have no action here.
const char *const HiddenUtilities[] = {"Edit Special Prices", "Edit Cheques List", "Delete Completed Layby's",
                                       "Delete Old Data"};

} // namespace

// Parents the object to the start screen, which therefore deletes it and is where Of() looks for
// it. The default captions must number at least 14, because items 0 to 13 are indexed below
// without a check.
TfStartMenus::TfStartMenus(TillShell &Shell, TillModules &Modules)
    : QObject(&Shell.Screen()), m_shell(Shell), m_welcome(Shell.Screen()), m_modules(Modules)
{
    setObjectName(QStringLiteral("StartMenus"));
    const TStore *store = &Modules.Foundation().Store();
    // The touch setting is passed as a callback and not as a value, so the menu can ask for the
    // current setting after it has been changed. The lambda holds a pointer to the store, which
    // has to outlive this object.
    BigMenu = new TfBigMenu(m_welcome, [store] { return store->GetTouchScreen(); }, &m_welcome);

    ReportPopup = new QMenu(&m_welcome);
    ReportPopup->setObjectName(QStringLiteral("ReportPopup"));
    const QStringList captions = TStartMenus::DefaultReportCaptions();
    for (const QString &caption : captions)
        ReportItems << ReportPopup->addAction(caption);
    connect(ReportItems[0], &QAction::triggered, this, [this] { CM_EndOfShiftClick(); });
    // The tag is captured by value, so each item keeps its own number. Item 3, for instance, calls
    // CM_EndOfDayClick(3), which reads the caption of ReportItems[3] and runs report 3.
    for (int tag = 1; tag <= 5; ++tag)
        connect(ReportItems[tag], &QAction::triggered, this, [this, tag] { CM_EndOfDayClick(tag); });
    // The numbers are positions in DefaultReportCaptions. Inserting or moving a caption there
    // shifts the items, so this table and the tag loop above must change with it.
    const std::pair<int, void (TfStartMenus::*)()> handlers[] = {
        {6, &TfStartMenus::DatetoDateReport1Click}, {7, &TfStartMenus::CM_BestWorstClick},
        {8, &TfStartMenus::CM_PaidOutClick},        {9, &TfStartMenus::PrintJournal1Click},
        {10, &TfStartMenus::PLUReport1Click},       {11, &TfStartMenus::CM_LaybyClick},
        {12, &TfStartMenus::CM_TimeAttendClick},    {13, &TfStartMenus::CM_ClerkReportClick},
    };
    for (const auto &[item, handler] : handlers)
        connect(ReportItems[item], &QAction::triggered, this, handler);

    UtilityPopup = new QMenu(&m_welcome);
    UtilityPopup->setObjectName(QStringLiteral("UtilityPopup"));
    // Takes only handlers without arguments; the returned action goes into a public member so that
    // it can be reached later.
    const auto add = [this](const char *caption, void (TfStartMenus::*handler)()) {
        QAction *a = UtilityPopup->addAction(QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    UnlockTables1 = add("Unlock Tables", &TfStartMenus::UnlockTables1Click);
    RebuildIndexes1 = add("Rebuild Indexes", &TfStartMenus::RebuildIndexes1Click);
    UtilityPopup->addSeparator();
    CM_UpdateStockPLUs = add("Update Stock/PLUs", &TfStartMenus::CM_UpdateStockPLUsClick);
    UpdateStockPLUsfromPath1 = add("Update Stock/PLUs from Path", &TfStartMenus::UpdateStockPLUsfromPath1Click);
    UtilityPopup->addSeparator();
    Backup1 = add("Backup Data", &TfStartMenus::Backup1Click);
    ReindexData1 = add("Reindex Data", &TfStartMenus::ReindexData1Click);
    // The handler stays connected while the item is hidden, so making it visible is enough to
    // bring it into use.
    ReindexData1->setVisible(false);
    UtilityPopup->addSeparator();
    CM_BugTrackOn = add("Enable Bug Tracker", &TfStartMenus::CM_BugTrackOnClick);
    CM_BugTrackOff = add("Disable Bug Tracker", &TfStartMenus::CM_BugTrackOffClick);
    // Hidden together with the items after it; otherwise the menu would end in a dividing line
    // with nothing below.
    UtilityPopup->addSeparator()->setVisible(false);
    for (const char *caption : HiddenUtilities)
        UtilityPopup->addAction(QString::fromLatin1(caption))->setVisible(false);
}

// The class has no Q_OBJECT, so qobject_cast cannot recognise it and dynamic_cast is used on the
// screen's direct children. Modules matters only on the first call: later calls return the
// existing object with the modules it was made with. The new object is not leaked, since its
// constructor hands it to the screen.
TfStartMenus &TfStartMenus::Of(TillShell &Shell, TillModules &Modules)
{
    for (QObject *child : Shell.Screen().children())
        if (auto *menus = dynamic_cast<TfStartMenus *>(child))
            return *menus;
    return *new TfStartMenus(Shell, Modules);
}

// Built anew for each action, so it starts from the clerk who is current at that moment. Steps
// that depend on each other must share one returned object, as CM_ReportsClick does.
TStartMenus TfStartMenus::menus() const
{
    return TStartMenus(m_modules.Foundation(), m_modules.Sale().Clerk());
}

// Places the list 8 pixels right of the button, level with its top. With the form at x 100 and a
// button at x 20 that is 150 wide, the list starts at 100 + 20 + 150 + 8 = 278. A button's
// geometry is relative to its parent, so the sum is a screen position only for a button whose
// parent starts at the form's own origin.
void TfStartMenus::popup(QMenu *Menu, QWidget *Button)
{
    const QRect form = m_welcome.geometry();
    const QRect button = Button->geometry();
    BigMenu->Popup(&m_welcome, form.left() + button.left() + button.width() + 8, Menu, true,
                   form.top() + button.top());
}

// The forms name their show methods differently, hence the member pointer. The hook must be in
// place before the show method runs; when it is unset, the form keeps its own RunModal.
template <class Form> int TfStartMenus::runForm(Form &form, int (Form::*Show)())
{
    if (Hooks.RunModal)
        form.RunModal = Hooks.RunModal;
    return (form.*Show)();
}

// ReportClerk has to come first, on the same object that is then asked for visibility and
// captions. When it returns false, no menu opens and nothing further is shown from here.
void TfStartMenus::CM_ReportsClick(const QString &Code)
{
    TStartMenus m = menus();
    if (!m.ReportClerk(Code))
        return;
    const QList<bool> visible = m.ReportVisible();
    // With every item hidden the popup would be an empty list, so the clerk gets a message in its
    // place.
    if (!visible.contains(true)) {
        m_welcome.MessageOk(QStringLiteral("The clerk that is logged on does not have a report right: a clerk "
                                           "with the right to a report is needed."),
                            QStringLiteral("Contact Store Manager"));
        return;
    }
    const QStringList captions = m.ReportCaptions();
    // The popup is kept between uses, so every item is set again, including the hidden ones;
    // otherwise the previous clerk's rights would still show. Both lists need an entry for each of
    // ReportItems.
    for (int i = 0; i < ReportItems.size(); ++i) {
        ReportItems[i]->setText(captions[i]);
        ReportItems[i]->setVisible(visible[i]);
    }
    popup(ReportPopup, m_welcome.CM_Reports);
}

void TfStartMenus::CM_UtilitiesClick()
{
    popup(UtilityPopup, m_welcome.CM_utilities);
}

// Without a data module the click does nothing. The form lives on the stack, which is enough
// because runForm returns only when the modal run has ended.
void TfStartMenus::CM_SuppliesClick()
{
    TDM *dm = m_modules.Foundation().Data().DataModule();
    if (!dm)
        return;
    TfSupplies form({m_modules.Foundation(), *dm, m_modules.Printer()}, &m_welcome);
    runForm(form, &TfSupplies::ShowForm);
}

void TfStartMenus::CM_EndOfShiftClick()
{
    if (m_welcome.MessageYesNo(QStringLiteral("Print End of Shift Report ?"), QStringLiteral("Are you Sure ?")))
        if (TfPrinter *printer = m_shell.PrinterForm())
            printer->PrintShiftReport();
}

// Tag must be 1 to 5, as connected in the constructor. The question uses the item's present text,
// so it names the report as the clerk saw it in the menu: an item reading "Weekly" asks "Print
// Weekly Report ?".
void TfStartMenus::CM_EndOfDayClick(int Tag)
{
    const QString caption = ReportItems[Tag]->text();
    if (!m_welcome.MessageYesNo(QStringLiteral("Print ") + caption + QStringLiteral(" Report ?"),
                                QStringLiteral("Are you Sure ?")))
        return;
    if (TfPrinter *printer = m_shell.PrinterForm())
        printer->RunReport(Tag);
}

// Runs report 6, the date-to-date definition, without the yes/no question the other period reports
// ask first.
void TfStartMenus::DatetoDateReport1Click()
{
    if (TfPrinter *printer = m_shell.PrinterForm())
        printer->RunReport(6);
}

namespace {

// Gathers what the report forms are built from. An empty result means there is no data module, and
// the callers then open no form.
std::optional<TReportFormParts> reportParts(TillModules &Modules)
{
    TDM *dm = Modules.Foundation().Data().DataModule();
    if (!dm)
        return std::nullopt;
    return TReportFormParts{Modules.Foundation(), *dm, Modules.Printer()};
}

} // namespace

void TfStartMenus::CM_BestWorstClick()
{
    if (const auto parts = reportParts(m_modules)) {
        TfBestWorst form(*parts, &m_welcome);
        runForm(form, &TfBestWorst::ShowBestWorst);
    }
}

// Uses the same form class as CM_BestWorstClick; the show method passed to runForm decides which
// of its two faces appears.
void TfStartMenus::PrintJournal1Click()
{
    if (const auto parts = reportParts(m_modules)) {
        TfBestWorst form(*parts, &m_welcome);
        runForm(form, &TfBestWorst::ShowPrintJournal);
    }
}

void TfStartMenus::CM_PaidOutClick()
{
    if (const auto parts = reportParts(m_modules)) {
        TfPayoutR form(*parts, &m_welcome);
        runForm(form, &TfPayoutR::ShowForm);
    }
}

void TfStartMenus::PLUReport1Click()
{
    if (const auto parts = reportParts(m_modules)) {
        TfR_PLU form(*parts, &m_welcome);
        runForm(form, &TfR_PLU::ShowForm);
    }
}

void TfStartMenus::CM_ClerkReportClick()
{
    if (const auto parts = reportParts(m_modules)) {
        TfP_ClerkReport form(*parts, &m_welcome);
        runForm(form, &TfP_ClerkReport::ShowModal);
    }
}

// The payment object is declared before the form so that it is destroyed after it. No modal run is
// involved: the report is printed directly under the current clerk's name, through the PrintLines
// hook when one is set.
void TfStartMenus::CM_LaybyClick()
{
    NoPayment payment;
    TfLayby form(SalesPartsOf(m_modules), payment, &m_welcome);
    form.Hooks.PrintLines = Hooks.PrintLines;
    form.PrintOutstanding(m_modules.Sale().Clerk().Name);
}

void TfStartMenus::CM_TimeAttendClick()
{
    if (TfPrinter *printer = m_shell.PrinterForm())
        printer->PrintAttendance();
}

void TfStartMenus::UnlockTables1Click()
{
    if (TfSuspend *tables = TfSuspend::Of(&m_welcome))
        tables->UnlockTables();
}

void TfStartMenus::RebuildIndexes1Click()
{
    menus().RebuildIndexes();
}

void TfStartMenus::CM_UpdateStockPLUsClick()
{
    menus().UpdateStockAndPLU();
}

// One TStartMenus serves the folder, the proposed name and the update itself. A cancelled choice
// leaves the file name empty and ends the action before any data is touched.
void TfStartMenus::UpdateStockPLUsfromPath1Click()
{
    TStartMenus m = menus();
    const QString folder = m.UpdateDialogFolder();
    const QString proposed = m.ProposedUpdateFile();
    QString file;
    if (Hooks.ChooseUpdateFile) {
        file = Hooks.ChooseUpdateFile(folder, proposed);
    } else {
        QFileDialog dialog(&m_welcome, QStringLiteral("Please Locate PLUPDxxx.DBF and STUPDxxx.DBF"), folder,
                           QStringLiteral("Stock/PLU Update Files (*.dbf *.dbt)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().constFirst();
    }
    if (file.isEmpty())
        return;
    // Only std::invalid_argument is turned into a message here, using its own text; other
    // exceptions pass on to the caller.
    try {
        m.UpdateFromFile(file);
    } catch (const std::invalid_argument &e) {
        m_welcome.MessageOk(QString::fromStdString(e.what()), QStringLiteral("Update Stock/PLUs"));
    }
}

// Asks for the target in one of three ways: the hook if set, else the on-screen keyboard on a
// touch till, else the save dialog. The proposed name is placed in the process's current folder.
void TfStartMenus::Backup1Click()
{
    const QString proposed = QDir::current().filePath(TStartMenus::BackupFileName(QDate::currentDate()));
    const QString question = QStringLiteral("Where should the backup file go?");
    QString target;
    if (Hooks.ChooseBackupFile) {
        target = Hooks.ChooseBackupFile(proposed);
    } else if (m_modules.Foundation().Store().GetTouchScreen()) {
        // A touch till has no keys to type a name into the file dialog: the on-screen keyboard asks.
        target = keyboardPrompter().textOrCancel(proposed, 255, question).value_or(QString()).trimmed();
    } else {
        target = QFileDialog::getSaveFileName(&m_welcome, question, proposed, QStringLiteral("Zip Files (*.zip)"));
    }
    // Every way of asking reports cancel as an empty name. For the keyboard, value_or turns a
    // cancelled prompt into an empty string and trimming does the same to a name made only of
    // blanks.
    if (target.isEmpty())
        return;
    TfProgress &progress = m_shell.Progress();
    progress.setWindowTitle(QStringLiteral("Backup POS Data"));
    progress.P->setRange(0, 100);
    progress.P->setValue(0);
    progress.show();
    // The destructor hides the window on every way out, including an exception from the backup, so
    // the progress window cannot stay on screen.
    struct Hide {
        TfProgress &p;
        ~Hide() { p.hide(); }
    } hide{progress};
    // The backup occupies the main thread, so events are pumped at each step to repaint the bar.
    // User input is held back meanwhile; otherwise a tap could start another action in the middle
    // of the backup.
    menus().BackupWithBox(target, [&progress](int percent) {
        progress.P->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// Progress appears on the start screen's own panel, not in the progress window the backup uses,
// and the guard takes the panel away even when reindexing throws.
void TfStartMenus::ReindexData1Click()
{
    m_welcome.ShowProgressPanel(true);
    struct Hide {
        TfWelcome &screen;
        ~Hide() { screen.ShowProgressPanel(false); }
    } hide{m_welcome};
    // Picks up digits directly before a percent sign that ends the line. Static, so the pattern is
    // built once.
    static const QRegularExpression percent(QStringLiteral("(\\d+)%$"));
    TfWelcome *w = &m_welcome;
    menus().ReindexWithBox([w](const QByteArray &line) {
        const QString text = QString::fromLocal8Bit(line);
        const QRegularExpressionMatch match = percent.match(text);
        // A line without a percentage changes only the label, and the gauge keeps its last value.
        if (match.hasMatch())
            w->Gauge1->setValue(match.captured(1).toInt());
        // Drops one leading plus sign and the outer blanks. A line "+ Stock 45%" sets the gauge to
        // 45 and shows "Stock 45%".
        w->Label1->setText((text.startsWith(u'+') ? text.mid(1) : text).trimmed());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// Sets the start screen's check box as well as the setting, so that the two agree.
void TfStartMenus::CM_BugTrackOnClick()
{
    m_welcome.ID_Exceptions->setChecked(true);
    menus().SetBugTracker(true);
}

void TfStartMenus::CM_BugTrackOffClick()
{
    m_welcome.ID_Exceptions->setChecked(false);
    menus().SetBugTracker(false);
}

} // namespace norvik
