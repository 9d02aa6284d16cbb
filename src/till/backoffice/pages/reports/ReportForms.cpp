/*
 * Builds the back office's report dialogs and the supplies order form, and turns what the operator
 * picks into printed lines. A show method sets a form up and runs it modally; a print handler then
 * copies the widgets into a choice, has a report unit make the lines and hands them to the shared
 * print(). Printing leaves the dialog open, and the close button accepts it. Radio ids, combo
 * indexes and page numbers depend on the order in which the constructors add the entries. The
 * supplies form differs: its grid edits go straight to a table, and the order is built without
 * consulting the grid.
 */
#include "ReportForms.h"

#include "core/base/Cp1252.h"
#include "core/FileResolver.h"
#include "dbf/DbfTable.h"
#include "till/backoffice/reports/BestWorstReport.h"
#include "till/backoffice/reports/ClerkReport.h"
#include "till/backoffice/reports/ItemListReport.h"
#include "till/backoffice/reports/MailSender.h"
#include "till/backoffice/reports/PayoutReport.h"
#include "till/backoffice/reports/PrintJournalReport.h"
#include "till/backoffice/reports/SupplyOrder.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillPaths.h"
#include "till/foundation/base/TillUi.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/prompts/KeyBoard.h"
#include "till/screen/prompts/RunGuarded.h"
#include "till/screen/prompts/WorkProgress.h"

#include "widgets/FormLook.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

QDateEdit *dateEdit(QWidget *owner, const QString &Name)
{
    auto *e = new QDateEdit(owner);
    e->setObjectName(Name);
    // A date picker, high enough for a finger.
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    e->setMinimumHeight(FingerHeight);
    return e;
}

// Puts one radio button per caption in a titled box and adds the box to the given layout. A
// button's id is its position in Captions, so with Week, Month, Year a checkedId() of 1 means
// Month. The handlers cast or compare these ids, so reordering captions changes what a choice
// means.
QButtonGroup *radios(QWidget *owner, QBoxLayout *into, const QString &Title, const QString &Name,
                     const QStringList &Captions)
{
    // The box is parented here because the layout passed in may not belong to a widget yet, as
    // with the print journal's type row.
    auto *box = new QGroupBox(Title, owner);
    box->setObjectName(Name);
    auto *row = new QHBoxLayout(box);
    auto *group = new QButtonGroup(box);
    group->setObjectName(Name);
    for (qsizetype n = 0; n < Captions.size(); ++n) {
        auto *b = new QRadioButton(Captions[n], box);
        row->addWidget(b);
        group->addButton(b, int(n));
    }
    // One button is checked from the start, so checkedId() does not return -1 to the handlers.
    // This needs at least one caption: with an empty list button(0) would be null.
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

// The clerk list draws only the name of its "number=name" entries; the accessible text is the name.
class NameOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return value.toString().section(u'=', 1);
    }
};

} // namespace

// ---- frame

TReportForm::TReportForm(const TReportFormParts &Parts, const QString &Caption, QWidget *owner)
    : QDialog(owner), m_parts(Parts)
{
    setWindowTitle(Caption);
}

// A RunModal hook, when set, receives the form and supplies the result in place of exec(). The
// show methods fill in dates and lists before calling this, so a hook gets a form that is ready to
// use.
int TReportForm::runModal()
{
    return RunModal ? RunModal(*this) : exec();
}

void TReportForm::print(const QList<QByteArray> &Lines)
{
    // Kept before the printer is called, so the lines can still be read if PrintLines throws.
    LastPrinted = Lines;
    m_parts.Printer.PrintLines(Lines);
}

// The button belongs to the form at first; adding it to a page's layout later moves it onto that
// page, so it shows and hides with the page.
QPushButton *TReportForm::button(const QString &Caption, const QString &Name)
{
    auto *b = new QPushButton(Caption, this);
    b->setObjectName(Name);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    return b;
}

// ---- paid-outs

TfPayoutR::TfPayoutR(const TReportFormParts &Parts, QWidget *owner)
    : TReportForm(Parts, QStringLiteral("Payout Report"), owner)
{
    auto *form = new QFormLayout(this);
    ID_DateFrom = dateEdit(this, QStringLiteral("ID_DateFrom"));
    ID_DateTo = dateEdit(this, QStringLiteral("ID_DateTo"));
    CClerks = new QComboBox(this);
    CClerks->setObjectName(QStringLiteral("CClerks"));
    CClerks->setItemDelegate(new NameOnlyDelegate(CClerks));
    form->addRow(QStringLiteral("Date From"), ID_DateFrom);
    form->addRow(QStringLiteral("Date To"), ID_DateTo);
    form->addRow(QStringLiteral("Clerk"), CClerks);
    CM_PrnPJ = button(QStringLiteral("&Print"), QStringLiteral("CM_PrnPJ"));
    CM_DonePJ = button(QStringLiteral("&Close"), QStringLiteral("CM_DonePJ"));
    form->addRow(CM_PrnPJ, CM_DonePJ);
    connect(CM_PrnPJ, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(CM_DonePJ, &QPushButton::clicked, this, &QDialog::accept);
}

int TfPayoutR::ShowForm()
{
    // The entries are read anew on each showing and kept, because the report takes the whole list
    // along with the chosen entry.
    m_entries = PayoutReport::Clerks(m_parts.DM);
    CClerks->clear();
    for (const QString &e : m_entries) {
        // The drawn text is the name; the entry travels as the item's data.
        CClerks->addItem(e.section(u'=', 1), e);
        CClerks->setItemData(CClerks->count() - 1, e.section(u'=', 1), Qt::AccessibleTextRole);
    }
    CClerks->setCurrentIndex(0);
    const QDate today = m_parts.Foundation.Clock().Now().date();
    ID_DateFrom->setDate(today);
    ID_DateTo->setDate(today);
    return runModal();
}

// Works from the entry stored as the item's data, since the item's text has lost the number. With
// nothing selected the data is empty, and "All=All" stands in, in the same number=name shape as
// the other entries.
void TfPayoutR::Button1Click()
{
    const QString entry = CClerks->currentData().toString();
    print(PayoutReport::Lines(m_parts.DM, m_entries, entry.isEmpty() ? QStringLiteral("All=All") : entry,
                              ID_DateFrom->date(), ID_DateTo->date()));
}

// ---- item list

TfR_PLU::TfR_PLU(const TReportFormParts &Parts, QWidget *owner)
    : TReportForm(Parts, QStringLiteral("PLU Report"), owner)
{
    auto *column = new QVBoxLayout(this);
    ID_GroupBy = radios(this, column, QStringLiteral("Group Items By"), QStringLiteral("ID_GroupBy"),
                        {QStringLiteral("No Grouping"), QStringLiteral("Departments"), QStringLiteral("PLU Groups")});
    auto *row = new QHBoxLayout;
    CM_Print = button(QStringLiteral("&Print"), QStringLiteral("CM_Print"));
    CM_Done = button(QStringLiteral("&Close"), QStringLiteral("CM_Done"));
    row->addWidget(CM_Print);
    row->addWidget(CM_Done);
    column->addLayout(row);
    connect(CM_Print, &QPushButton::clicked, this, [this] { CM_PrintClick(); });
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
}

int TfR_PLU::ShowForm()
{
    // The form object can be shown again, so a grouping left from the last showing is reset to No
    // Grouping.
    ID_GroupBy->button(0)->setChecked(true);
    return runModal();
}

// The radio id is cast straight to ItemListReport::Order, so the captions in the constructor must
// stay in the order of that enum.
void TfR_PLU::CM_PrintClick()
{
    FoundationModules &f = m_parts.Foundation;
    QList<QByteArray> lines;
    {
        // The inner scope ends the progress display before printing starts. The step record has to
        // be copied out inside it, while the object still exists.
        TWorkProgress work(this);
        lines = ItemListReport::Lines(m_parts.DM, f.LIni().GetStoreNumber(), f.Clock().Now(),
                                      ItemListReport::Order(ID_GroupBy->checkedId()), work.Event());
        LastWorkSteps = work.Steps();
    }
    print(lines);
}

// ---- clerk report

TfP_ClerkReport::TfP_ClerkReport(const TReportFormParts &Parts, QWidget *owner)
    : TReportForm(Parts, QStringLiteral("Clerk Report"), owner)
{
    auto *column = new QVBoxLayout(this);
    auto *dates = new QFormLayout;
    ID_StartDate = dateEdit(this, QStringLiteral("ID_StartDate"));
    ID_EndDate = dateEdit(this, QStringLiteral("ID_EndDate"));
    dates->addRow(QStringLiteral("Start Date"), ID_StartDate);
    dates->addRow(QStringLiteral("End Date"), ID_EndDate);
    column->addLayout(dates);
    // The order differs from the item list's radios: here id 0 is Department and No Grouping is 2.
    // CM_PrnRPTClick casts the id to ClerkReport::Grouping, so the captions must follow that enum.
    ID_GroupBy = radios(this, column, QStringLiteral("Group PLU Items by"), QStringLiteral("ID_GroupBy"),
                        {QStringLiteral("Department"), QStringLiteral("Group"), QStringLiteral("No Grouping")});
    ID_ShowItems = new QCheckBox(QStringLiteral("Show all PLU Items (Always True for \"No Grouping\")"), this);
    ID_ShowItems->setObjectName(QStringLiteral("ID_ShowItems"));
    ID_ShowAverages = new QCheckBox(QStringLiteral("Show Averages"), this);
    ID_ShowAverages->setObjectName(QStringLiteral("ID_ShowAverages"));
    ID_DoAll = new QCheckBox(QStringLiteral("Do all the Clerks"), this);
    ID_DoAll->setObjectName(QStringLiteral("ID_DoAll"));
    ID_Clerk = new QComboBox(this);
    ID_Clerk->setObjectName(QStringLiteral("ID_Clerk"));
    auto *clerkLabel = new QLabel(QStringLiteral("Clerk"), this);
    for (QWidget *w : std::initializer_list<QWidget *>{ID_ShowItems, ID_ShowAverages, ID_DoAll, clerkLabel, ID_Clerk})
        column->addWidget(w);
    // With all clerks chosen the single choice has no use, so the list and its label are greyed
    // out together. Disabling keeps the combo's index, and clearing the box brings the earlier
    // choice back.
    connect(ID_DoAll, &QCheckBox::toggled, this, [this, clerkLabel](bool On) {
        clerkLabel->setEnabled(!On);
        ID_Clerk->setEnabled(!On);
    });
    auto *row = new QHBoxLayout;
    CM_PrnRPT = button(QStringLiteral("&Print"), QStringLiteral("CM_PrnRPT"));
    CM_DoneBW = button(QStringLiteral("&Close"), QStringLiteral("CM_DoneBW"));
    row->addWidget(CM_PrnRPT);
    row->addWidget(CM_DoneBW);
    column->addLayout(row);
    connect(CM_PrnRPT, &QPushButton::clicked, this, [this] { CM_PrnRPTClick(); });
    connect(CM_DoneBW, &QPushButton::clicked, this, &QDialog::accept);
}

// Loads the clerks and sets both dates to today before running the form. If the clerks cannot be
// read, or there are none, it shows a message and returns Rejected without opening the dialog. The
// grouping and the check boxes are not reset, so they keep their state between showings of the
// same object.
int TfP_ClerkReport::ShowModal()
{
    FoundationModules &f = m_parts.Foundation;
    const QDate today = f.Clock().Now().date();
    ID_StartDate->setDate(today);
    ID_EndDate->setDate(today);
    ID_Clerk->clear();
    if (!ClerkReport::Clerks(f.Server(), f.LIni().GetStoreNumber(), m_numbers, m_names) || m_numbers.isEmpty()) {
        f.Ui().MessageOk(QLatin1String(ClerkReport::NoClerks), QStringLiteral("Sorry!"));
        return QDialog::Rejected;
    }
    // The combo is filled from m_names in order, so its row number is also the position in that
    // list. Sorting the combo or adding a heading row would make the report pick another clerk.
    ID_Clerk->addItems(m_names);
    ID_Clerk->setCurrentIndex(0);
    return runModal();
}

void TfP_ClerkReport::CM_PrnRPTClick()
{
    ClerkReport::Choice c;
    c.Start = ID_StartDate->date();
    c.End = ID_EndDate->date();
    c.By = ClerkReport::Grouping(ID_GroupBy->checkedId());
    c.ShowItems = ID_ShowItems->isChecked();
    c.ShowAverages = ID_ShowAverages->isChecked();
    c.DoAll = ID_DoAll->isChecked();
    // This is a position in the lists passed to Lines below, not a clerk number: the third clerk
    // in the combo gives 2. It is filled in even when DoAll is set.
    c.Selected = ID_Clerk->currentIndex();
    print(ClerkReport::Lines(m_parts.DM, c, m_numbers, m_names));
}

// ---- best and worst, print journal

TfBestWorst::TfBestWorst(const TReportFormParts &Parts, QWidget *owner)
    : TReportForm(Parts, QStringLiteral("Best Worst Report"), owner)
{
    auto *outer = new QVBoxLayout(this);
    // Page order matters: ShowBestWorst selects page 0 and ShowPrintJournal page 1 by number. The
    // processing notice comes last and is selected by pointer.
    Pages = new QStackedWidget(this);
    outer->addWidget(Pages);

    auto *bw = new QWidget(Pages);
    bw->setObjectName(QStringLiteral("BestWorst"));
    auto *bwColumn = new QVBoxLayout(bw);
    ID_BWType = radios(bw, bwColumn, QStringLiteral("Type of Report"), QStringLiteral("ID_BWType"),
                       {QStringLiteral("Best"), QStringLiteral("Worst")});
    ID_BWQTY = radios(bw, bwColumn, QStringLiteral("Best / Worst Determined by"), QStringLiteral("ID_BWQTY"),
                      {QStringLiteral("Quantity"), QStringLiteral("Dollar")});
    // The tab in front is itself a choice: CM_PrnBWClick reads index 1 as a date range and index 0
    // as the running totals, so the tabs must be added in this order.
    PCBW = new QTabWidget(bw);
    PCBW->setObjectName(QStringLiteral("PCBW"));
    auto *totals = new QWidget(PCBW);
    auto *totalsColumn = new QVBoxLayout(totals);
    PeriodTotals = radios(totals, totalsColumn, QString(), QStringLiteral("PeriodTotals"),
                          {QStringLiteral("Week"), QStringLiteral("Month"), QStringLiteral("Year")});
    PCBW->addTab(totals, QStringLiteral("PLU File Running Totals"));
    auto *range = new QWidget(PCBW);
    auto *rangeForm = new QFormLayout(range);
    ID_BWStart = dateEdit(range, QStringLiteral("ID_BWStart"));
    ID_BWEnd = dateEdit(range, QStringLiteral("ID_BWEnd"));
    auto *sameDay = new QPushButton(QStringLiteral("="), range);
    // A shortcut for a one-day report: the end date takes whatever the start date holds at the
    // press.
    connect(sameDay, &QPushButton::clicked, this, [this] { ID_BWEnd->setDate(ID_BWStart->date()); });
    rangeForm->addRow(QStringLiteral("Start Date"), ID_BWStart);
    rangeForm->addRow(QStringLiteral("End Date"), ID_BWEnd);
    rangeForm->addRow(QString(), sameDay);
    PCBW->addTab(range, QStringLiteral("Date to Date Range"));
    bwColumn->addWidget(PCBW);
    ID_PrepItems = new QCheckBox(QStringLiteral("Exclude Condiments / Prep Items"), bw);
    ID_PrepItems->setObjectName(QStringLiteral("ID_PrepItems"));
    bwColumn->addWidget(ID_PrepItems);
    auto *count = new QFormLayout;
    // The number listed last, remembered by the terminal.
    ENumberItems = new QLineEdit(QString::number(m_parts.Foundation.LIni().ReadInteger(Setting::BestWorstCount)), bw);
    ENumberItems->setObjectName(QStringLiteral("ENumberItems"));
    // A line edit has no clicked signal, so the form watches its events to notice a press and
    // offer the number keypad.
    ENumberItems->installEventFilter(this);
    count->addRow(QStringLiteral("Number of items to list"), ENumberItems);
    bwColumn->addLayout(count);
    auto *bwButtons = new QHBoxLayout;
    CM_PrnBW = button(QStringLiteral("&Print"), QStringLiteral("CM_PrnBW"));
    CM_DoneBW = button(QStringLiteral("&Close"), QStringLiteral("CM_DoneBW"));
    bwButtons->addWidget(CM_PrnBW);
    bwButtons->addWidget(CM_DoneBW);
    // Attaching the row to the page's layout also moves both buttons from the form to the page;
    // without that they would not hide when another page is shown.
    bwColumn->addLayout(bwButtons);
    Pages->addWidget(bw);

    auto *pj = new QWidget(Pages);
    pj->setObjectName(QStringLiteral("PrintJournal"));
    auto *pjForm = new QFormLayout(pj);
    ID_StartDate = dateEdit(pj, QStringLiteral("ID_StartDate"));
    ID_EndDate = dateEdit(pj, QStringLiteral("ID_EndDate"));
    auto *pjSameDay = new QPushButton(QStringLiteral("="), pj);
    connect(pjSameDay, &QPushButton::clicked, this, [this] { ID_EndDate->setDate(ID_StartDate->date()); });
    ID_StartTime = new QComboBox(pj);
    ID_StartTime->setObjectName(QStringLiteral("ID_StartTime"));
    ID_EndTime = new QComboBox(pj);
    ID_EndTime->setObjectName(QStringLiteral("ID_EndTime"));
    // Hours 0 to 24 inclusive make 25 rows, so a row's index is its hour. ShowPrintJournal relies
    // on this when it selects index 24 as the end of the day, and CM_PrnPJClick passes the indexes
    // on as hours.
    for (int h = 0; h <= 24; ++h) {
        ID_StartTime->addItem(PrintJournalReport::HourText(h));
        ID_EndTime->addItem(PrintJournalReport::HourText(h));
    }
    pjForm->addRow(QStringLiteral("Start Date"), ID_StartDate);
    pjForm->addRow(QStringLiteral("End Date"), ID_EndDate);
    pjForm->addRow(QString(), pjSameDay);
    pjForm->addRow(QStringLiteral("Start Time"), ID_StartTime);
    pjForm->addRow(QStringLiteral("End Time"), ID_EndTime);
    auto *pjTypeHost = new QVBoxLayout;
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    ID_PJType = radios(pj, pjTypeHost, QString(), QStringLiteral("ID_PJType"),
                       {QStringLiteral("Date Only"), QStringLiteral("Date && Time")});
    pjForm->addRow(pjTypeHost);
    ID_PJItems = new QCheckBox(QStringLiteral("Include Items"), pj);
    ID_PJItems->setObjectName(QStringLiteral("ID_PJItems"));
    pjForm->addRow(ID_PJItems);
    CM_PrnPJ = button(QStringLiteral("Print"), QStringLiteral("CM_PrnPJ"));
    CM_DonePJ = button(QStringLiteral("Close"), QStringLiteral("CM_DonePJ"));
    pjForm->addRow(CM_PrnPJ, CM_DonePJ);
    Pages->addWidget(pj);

    Processing = new QLabel(QStringLiteral("Processing Data. Please Wait . . ."), Pages);
    Processing->setObjectName(QStringLiteral("Processing"));
    Processing->setAccessibleName(Processing->text());
    Processing->setAlignment(Qt::AlignCenter);
    Processing->setAutoFillBackground(true);
    Processing->setStyleSheet(QStringLiteral("background: black; color: yellow; font-size: 16pt"));
    Pages->addWidget(Processing);

    connect(CM_PrnBW, &QPushButton::clicked, this, [this] { CM_PrnBWClick(); });
    connect(CM_DoneBW, &QPushButton::clicked, this, &QDialog::accept);
    connect(CM_PrnPJ, &QPushButton::clicked, this, [this] { CM_PrnPJClick(); });
    connect(CM_DonePJ, &QPushButton::clicked, this, &QDialog::accept);
}

// Only the page, the title and the two dates are set here. The report type, the measure, the tab,
// the period and the item count stay as they were left on this form object.
int TfBestWorst::ShowBestWorst()
{
    Pages->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Best Worst Report"));
    const QDate today = m_parts.Foundation.Clock().Now().date();
    ID_BWStart->setDate(today);
    ID_BWEnd->setDate(today);
    return runModal();
}

// Opens on today from hour 0 to hour 24 with Date Only chosen, so the times take effect only after
// the operator switches to Date & Time. The Include Items box is left as it was.
int TfBestWorst::ShowPrintJournal()
{
    Pages->setCurrentIndex(1);
    setWindowTitle(QStringLiteral("Print Journal"));
    const QDate today = m_parts.Foundation.Clock().Now().date();
    ID_StartDate->setDate(today);
    ID_EndDate->setDate(today);
    ID_StartTime->setCurrentIndex(0);
    ID_EndTime->setCurrentIndex(24);
    ID_PJType->button(0)->setChecked(true);
    return runModal();
}

// The press is passed on to the base class after the keypad closes, so the edit box still gets its
// normal focus and cursor handling.
bool TfBestWorst::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ENumberItems && event->type() == QEvent::MouseButtonPress)
        ENumberItemsClick();
    return TReportForm::eventFilter(watched, event);
}

// Offers a keypad on touch-screen tills; elsewhere the operator types in the box. An AskNumber
// hook, when set, answers in place of the keypad. The box's present value is handed over as the
// starting number.
void TfBestWorst::ENumberItemsClick()
{
    if (!m_parts.Foundation.Store().GetTouchScreen())
        return;
    const Currency start = Currency::parse(ENumberItems->text().trimmed().toStdString());
    Currency answer;
    if (AskNumber) {
        answer = AskNumber(QStringLiteral("Enter Number"), start);
    } else {
        TfKeyBoard keyboard(this);
        answer = keyboard.GetFloat(false, QStringLiteral("Enter Number"), start);
    }
    // The raw amount carries a scale of 10000, so it is divided back to a plain count: a raw value
    // of 250000 shows as 25. CM_PrnBWClick accepts whole numbers only.
    ENumberItems->setText(QString::number(answer.raw() / 10000));
}

void TfBestWorst::CM_PrnBWClick()
{
    FoundationModules &f = m_parts.Foundation;
    BestWorstReport::Choice c;
    bool ok = false;
    c.Count = ENumberItems->text().trimmed().toInt(&ok);
    // Empty text, letters and fractions such as 2.5 fail the conversion, and a negative count is
    // refused as well. Zero passes. The check comes before the save, so a rejected count is not
    // remembered.
    if (!ok || c.Count < 0) {
        f.Ui().MessageOk(QStringLiteral("Enter a whole number of items."), QStringLiteral("Sorry"));
        return;
    }
    // Only remembered: a settings file that cannot take the count is told and the report goes on.
    RunGuarded("TfBestWorst.CM_PrnBWClick",
               [&f, &c] { f.LIni().WriteInteger(Setting::BestWorstCount, 0, c.Count); }, &f.Ui());
    // Ids follow the caption order: Best is 0 and Worst is 1, and below, Quantity is 0 and Dollar
    // is 1. The choice carries both the period and the dates, with DateRange telling which tab was
    // in front.
    c.Worst = ID_BWType->checkedId() == 1;
    c.ByDollars = ID_BWQTY->checkedId() == 1;
    c.DateRange = PCBW->currentIndex() == 1;
    c.Totals = BestWorstReport::Period(PeriodTotals->checkedId());
    c.Start = ID_BWStart->date();
    c.End = ID_BWEnd->date();
    c.ExcludePrep = ID_PrepItems->isChecked();
    QList<QByteArray> lines;
    {
        f.Ui().MessageWait(QStringLiteral("Searching for the PLU items that match your search criteria."),
                           QStringLiteral("Processing Date"));
        // The guard takes the waiting message down even if building the report throws. Being
        // declared before the progress object, it runs after that object has gone.
        const auto hide = qScopeGuard([&f] { f.Ui().MessageHide(); });
        TWorkProgress work(nullptr, nullptr, this);
        work.Step(-1, -1, -1);
        lines = BestWorstReport::Lines(m_parts.DM, f.LIni().GetStoreNumber(), c, work.Event());
        LastWorkSteps = work.Steps();
    }
    // Checked after the scope above has closed, so the waiting message is already hidden when this
    // one appears.
    if (lines.isEmpty()) {
        f.Ui().MessageOk(QLatin1String(BestWorstReport::NoItems), QStringLiteral("Sorry"));
        return;
    }
    print(lines);
}

// Collects the operator's choice and the till's own details separately, so the report unit gets
// the terminal, store, time and names as plain values and needs no access to the form. Building
// the lines happens behind the processing page, and printing starts once the original page is
// back.
void TfBestWorst::CM_PrnPJClick()
{
    FoundationModules &f = m_parts.Foundation;
    PrintJournalReport::Choice c;
    c.Start = ID_StartDate->date();
    c.End = ID_EndDate->date();
    c.DateAndTime = ID_PJType->checkedId() == 1;
    c.StartHour = ID_StartTime->currentIndex();
    c.EndHour = ID_EndTime->currentIndex();
    c.Items = ID_PJItems->isChecked();
    PrintJournalReport::Till till;
    till.Terminal = f.Paths().TermID;
    till.Store = f.LIni().GetStoreNumber();
    till.Now = f.Clock().Now();
    till.TableService = f.Store().IsTableService();
    TPosPrinter *printer = &m_parts.Printer;
    // Clerk names are looked up on demand through the printer's sale, so the report can turn a
    // clerk code into a name without knowing the sale modules.
    till.ClerkName = [printer](const QString &Code) { return printer->Sale().Clerk().GetClerkName(Code); };
    // Cards are numbered from 1 but the list from 0: card 1's name lands at index 0 and card 6's
    // at index 5. Order must be kept, since the names carry no number.
    for (int n = 1; n <= 6; ++n)
        till.CardNames << f.Ini().CardName(n).GetValue();
    QList<QByteArray> lines;
    {
        QWidget *page = Pages->currentWidget();
        Pages->setCurrentWidget(Processing);
        // Returns to the page that was showing, also when the report throws; otherwise the form
        // would stay on the notice, which has no buttons.
        const auto back = qScopeGuard([this, page] { Pages->setCurrentWidget(page); });
        TWorkProgress work(nullptr, nullptr, this);
        work.Step(-1, -1, -1);
        lines = PrintJournalReport::Lines(m_parts.DM, till, c, work.Event());
        LastWorkSteps = work.Steps();
    }
    print(lines);
}

// ---- supplies

TfSupplies::TfSupplies(const TReportFormParts &Parts, QWidget *owner)
    : TReportForm(Parts, QStringLiteral("Order Supplies"), owner)
{
    auto *column = new QVBoxLayout(this);
    auto *grid = new QTableWidget(0, 2, this);
    grid->setObjectName(QStringLiteral("Grid1"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Qty"), QStringLiteral("Order Item")});
    grid->setColumnWidth(0, 64);
    grid->setColumnWidth(1, 402);
    column->addWidget(grid);
    column->addWidget(new QLabel(
        QStringLiteral("Enter the quantity of each item you require and email/fax to your supplier,\n"
                       "Your supplier will phone you back to confirm the order and prices."),
        this));
    auto *row = new QHBoxLayout;
    CM_Email = button(QStringLiteral("E&mail"), QStringLiteral("CM_Email"));
    CM_Print = button(QStringLiteral("&Print"), QStringLiteral("CM_Print"));
    CM_Cancel = button(QStringLiteral("&Done"), QStringLiteral("CM_Cancel"));
    row->addWidget(CM_Email);
    row->addWidget(CM_Print);
    row->addWidget(CM_Cancel);
    column->addLayout(row);
    connect(CM_Email, &QPushButton::clicked, this, [this] { CM_EmailClick(); });
    connect(CM_Print, &QPushButton::clicked, this, [this] { CM_PrintClick(); });
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::accept);
    // A quantity typed is written to its BUYLIST.DBF row at once (the next order starts from it).
    connect(grid, &QTableWidget::cellChanged, this, [this, grid](int Row, int Column) {
        if (Column != 0 || grid->signalsBlocked())
            return;
        // The quantity cell carries the number of the table record it was loaded from, so the edit
        // reaches the right record without relying on the grid's row position.
        QTableWidgetItem *cell = grid->item(Row, 0);
        const auto recNo = cell->data(Qt::UserRole).toUInt();
        const QString text = cell->text().trimmed();
        dbf::DbfTable t;
        t.open(FileResolver::nativePath(SupplyOrder::TablePath(m_parts.Foundation)));
        t.goTo(recNo);
        t.edit();
        // A value the field will not take ends in the handler below: the edit is cancelled,
        // leaving the stored quantity as it was, and the operator is told. A cleared cell is not
        // an error and is written as 0.
        try {
            t.setText("QTY", (text.isEmpty() ? QStringLiteral("0") : text).toStdString());
            t.post();
        } catch (...) {
            t.cancel();
            m_parts.Foundation.Ui().MessageOk(QStringLiteral("Enter a number for the quantity."),
                                              QStringLiteral("Order Supplies"));
        }
    });
}

// Fills the grid from the supplies table and runs the form. A non-empty reason from Unavailable is
// shown to the operator instead, and the result is then Rejected. Rows are rebuilt on each
// showing, so the quantities are the ones now in the table.
int TfSupplies::ShowForm()
{
    if (const QString why = SupplyOrder::Unavailable(m_parts.Foundation); !why.isEmpty()) {
        m_parts.Foundation.Ui().MessageOk(why, QStringLiteral("Order Supplies"));
        return QDialog::Rejected;
    }
    auto *grid = findChild<QTableWidget *>(QStringLiteral("Grid1"));
    // Placing items in the grid raises cellChanged, whose handler writes to the table. Without the
    // block, loading would write each quantity back while the same table is being read.
    grid->blockSignals(true);
    grid->setRowCount(0);
    {
        dbf::DbfTable t;
        t.open(FileResolver::nativePath(SupplyOrder::TablePath(m_parts.Foundation)), dbf::DbfTable::OpenMode::ReadOnly);
        for (t.goTop(); !t.eof(); t.skip()) {
            const int row = grid->rowCount();
            grid->insertRow(row);
            auto *qty = new QTableWidgetItem(SupplyOrder::QuantityText(QByteArray::fromStdString(t.text("QTY"))));
            // The record number must be on the item before it goes into the grid, as the
            // cellChanged handler looks it up there to find the record to write.
            qty->setData(Qt::UserRole, t.recNo());
            grid->setItem(row, 0, qty);
            auto *item = new QTableWidgetItem(Cp1252::toUnicode(QByteArray::fromStdString(t.text("ITEM"))).trimmed());
            // Only quantities may be typed. The edit handler ignores this column, so a changed
            // item name would show in the grid without being stored.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(row, 1, item);
        }
    }
    grid->blockSignals(false);
    return runModal();
}

// Lines gets no grid, so the order reflects quantities already stored by the edit handler, not
// text still being typed in a cell. With no lines nothing is printed. Otherwise each text line is
// converted to the bytes that print() takes.
void TfSupplies::CM_PrintClick()
{
    const QStringList lines = SupplyOrder::Lines(m_parts.Foundation);
    if (lines.isEmpty())
        return;
    QList<QByteArray> bytes;
    for (const QString &l : lines)
        bytes << PrintMarkup::plain(l);
    print(bytes);
}

// Uses the same lines as the printed order and sends them as the mail body to the supplies address
// from the settings. An empty order ends quietly. A SendMail hook, when set, gets the address and
// body, and no mail account is then looked up.
void TfSupplies::CM_EmailClick()
{
    const QStringList lines = SupplyOrder::Lines(m_parts.Foundation);
    if (lines.isEmpty())
        return;
    FoundationModules &f = m_parts.Foundation;
    const QString to = f.Ini().Supplies.GetValue();
    if (SendMail) {
        SendMail(to, SupplyOrder::Body(lines));
        return;
    }
    // The sender's callbacks capture these pointers rather than the form, so messages and log
    // lines go directly to the till's own message and data modules.
    TDM *dm = &m_parts.DM;
    TillUi *ui = &f.Ui();
    MailSender sender(
        MailSender::TerminalAccount(f.Paths().GetExePath()),
        [ui](const QString &Text, const QString &Caption) { ui->MessageOk(Text, Caption); },
        [dm](const QString &Line) { dm->Log(Line); });
    sender.SendMail(to, QString(), SupplyOrder::Body(lines));
}

} // namespace norvik
