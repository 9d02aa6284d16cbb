/*
 * Builds and runs the report editor, a page with two tabs. The Reports tab edits the records of a
 * definition table through a cursor and a binder, while the Settings tab holds plain widgets that
 * ShowChild fills and saveAndPost writes back. The cursor's handlers call sReportsDataChange,
 * which changes the face for the date-to-date record. CloseChild and closeEvent both go through
 * saveAndPost, which posts the record before it writes settings and throws to keep the page open.
 * Two flags tie this together: m_settingsLoaded says the widgets hold loaded values, m_leaving
 * says a save on leaving is under way.
 */
#include "Reports.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/EditPrompts.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/StoredText.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ColourTabBar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace norvik {

namespace {

// A radio group of Items (Columns across) whose button i stores Values[i], bound to Field.
QGroupBox *radioGroup(QWidget *Parent, const QString &Name, const QString &Title, const QStringList &Items,
                      int Columns, QButtonGroup *&Group)
{
    // Group is an output: the button group is created here and owned by the box. Button ids are
    // positions in Items, so the value list given to BindRadio must follow the same order.
    auto *box = new QGroupBox(Title, Parent);
    box->setObjectName(Name);
    box->setAccessibleName(Title);
    auto *grid = new QGridLayout(box);
    Group = new QButtonGroup(box);
    for (int i = 0; i < Items.size(); ++i) {
        auto *button = new QRadioButton(Items[i], box);
        button->setObjectName(Name + QLatin1Char('_') + QString::number(i));
        button->setAccessibleName(Items[i]);
        Group->addButton(button, i);
        // Fills row by row: with two columns, item 3 ("Year" in the period group) lands in row 3 /
        // 2 = 1, column 3 % 2 = 1.
        grid->addWidget(button, i / Columns, i % Columns);
    }
    return box;
}

} // namespace

namespace {

// The fields of a row stand in the order of flagColumns, and nullptr means the section has no such
// flag. The names are also the binder's field names and, after "DB_", the object names of the
// boxes.
constexpr std::array<TfReports::FlagRow, 9> flagRows{{
    {"Deparment Sales :", {"DPTSALES", "DPT_0", "DPT_R", "DPT_C", nullptr}},
    {"Group Sales :", {"GROUPS", "GROUP_0", "GROUP_R", "GROUP_C", nullptr}},
    {"Sales by Offer :", {"OFFERS", "OFFER_0", "OFFER_R", "OFFER_C", nullptr}},
    {"Sales Summary :", {"SALES_SUM", "SALES_0", "SALES_R", "SALES_C", nullptr}},
    {"Transaction Summary :", {"TRANS_SUM", "TRANS_0", "TRANS_R", "TRANS_C", nullptr}},
    {"Sales by Time :", {"TIMESALES", "TIME_0", "TIME_R", "TIME_C", nullptr}},
    {"Sales by Clerk :", {"CLERKSALES", "CLERK_0", "CLERK_R", "CLERK_C", nullptr}},
    {"Debtor Sales :", {"DEBTSALES", "DEBT_0", "DEBT_R", "DEBT_C", nullptr}},
    {"PLU Sales :", {"PLUSALES", "PLU_0", "PLU_R", "PLU_C", "PLU_N"}},
}};

// The position here picks the entry in FlagRow::Fields. Moving a title means moving that entry in
// each row, and AlwaysClearColumn must keep pointing at "Always Clear".
constexpr std::array<const char *, TfReports::FlagColumnCount> flagColumns{
    "Include In Reports", "Skip Zero Amounts", "Ratio of Sales", "Always Clear", "Print PLU Numbers"};

} // namespace

const std::array<TfReports::FlagRow, 9> &TfReports::FlagRows()
{
    return flagRows;
}

const std::array<const char *, TfReports::FlagColumnCount> &TfReports::FlagColumns()
{
    return flagColumns;
}

TfReports::TfReports(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, QWidget *owner)
    : TSetupPage(DM, Store, Ui, owner), m_ini(Ini), m_rwStore(Store)
{
    build();
}

// Differs from the other constructor only in how the base is set up; ShowChild later hides the
// close panel when the page is embedded.
TfReports::TfReports(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, EmbedIn embed)
    : TSetupPage(DM, Store, Ui, embed), m_ini(Ini), m_rwStore(Store)
{
    build();
}

TfReports::~TfReports()
{
    // The base closes the cursor after this part is gone: nothing of it may answer then.
    for (int id : m_handlers)
        m_cursor->Disconnect(id);
}

// The order matters: the cursor and binder come first because buildReports binds to them, PC comes
// before the pages it parents, and the cursor handlers come last because they touch widgets from
// both steps.
void TfReports::build()
{
    setObjectName(QStringLiteral("fReports"));
    setWindowTitle(QStringLiteral("Report Editor"));
    m_cursor = &AddCursor();
    m_binder = &AddBinder(*m_cursor);

    auto *layout = new QVBoxLayout(this);
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    TS_Reports = buildReports();
    TS_Settings = buildSettings();
    PC->addTab(TS_Reports, QStringLiteral("Reports"));
    PC->addTab(TS_Settings, QStringLiteral("Settings"));
    ColourPageTabs(PC);
    PC->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { min-width: 140px; max-width: 140px; min-height: 40px; max-height: 40px; "
        "padding: 0px; }"));
    layout->addWidget(PC, 1);

    ClosePanel = new QWidget(this);
    ClosePanel->setObjectName(QStringLiteral("ClosePanel"));
    auto *close = new QHBoxLayout(ClosePanel);
    close->addStretch();
    CM_Close = new QPushButton(QStringLiteral("&Close"), ClosePanel);
    CM_Close->setObjectName(QStringLiteral("CM_Close"));
    close->addWidget(CM_Close);
    layout->addWidget(ClosePanel);
    // CloseChild rethrows when a save is refused, and an exception must not pass through Qt's
    // signal delivery, so the click runs guarded.
    connect(CM_Close, &QPushButton::clicked, this,
            [this] { RunGuarded("TfReports.CM_CloseClick", [this] { CM_CloseClick(); }, &Ui()); });

    // The face follows the record: moves, reads again, the list rebuilt.
    m_handlers[0] = m_cursor->OnDataChange([this](TTableCursor &, const QString &Field) {
        // An empty name stands for the record as a whole. A change to one named field is skipped,
        // since the face depends only on the row and on whether the table is open.
        if (Field.isEmpty())
            sReportsDataChange();
    });
    m_handlers[1] = m_cursor->OnListChange([this](TTableCursor &) { sReportsDataChange(); });
    resize(680, 640);
}

QWidget *TfReports::buildReports()
{
    auto *page = new QWidget(PC);
    page->setObjectName(QStringLiteral("TS_Reports"));
    auto *layout = new QVBoxLayout(page);

    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("Report Name :"), page);
    DB_RName = new QLineEdit(page);
    DB_RName->setObjectName(QStringLiteral("DB_RName"));
    DB_RName->setAccessibleName(QStringLiteral("Report Name :"));
    nameLabel->setBuddy(DB_RName);
    m_binder->BindEdit(DB_RName, QStringLiteral("RNAME"));
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(DB_RName, 1);
    layout->addLayout(nameRow);

    // X/Z and the period; on the date-to-date record the group behind X/Z shows instead.
    auto *kinds = new QGridLayout;
    DB_XorZ = radioGroup(page, QStringLiteral("DB_XorZ"), QStringLiteral("Report Type"),
                         {QStringLiteral("X"), QStringLiteral("Z")}, 2, XorZButtons);
    m_binder->BindRadio(XorZButtons, QStringLiteral("XORZ"), {QStringLiteral("X"), QStringLiteral("Z")});
    ID_D2D = new QGroupBox(QStringLiteral("Report Type"), page);
    ID_D2D->setObjectName(QStringLiteral("ID_D2D"));
    ID_D2D->setAccessibleName(QStringLiteral("Date to Date Report"));
    (new QVBoxLayout(ID_D2D))->addWidget(new QLabel(QStringLiteral("Date to Date Report"), ID_D2D));
    ID_D2D->hide();
    DB_Period = radioGroup(page, QStringLiteral("DB_Period"), QStringLiteral("Report Period"),
                           {QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month"),
                            QStringLiteral("Year")},
                           2, PeriodButtons);
    // The button id selects the stored value: "Month" is button 2, so checking it stores "M".
    m_binder->BindRadio(PeriodButtons, QStringLiteral("RTYPE"),
                        {QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("M"), QStringLiteral("Y")});
    // Both groups share one grid cell, so they must not be visible together; sReportsDataChange
    // switches them as a pair.
    kinds->addWidget(ID_D2D, 0, 0);
    kinds->addWidget(DB_XorZ, 0, 0);
    kinds->addWidget(DB_Period, 0, 1);
    kinds->setColumnStretch(1, 1);
    layout->addLayout(kinds);

    // The sections' flags: a row per section, a column per flag.
    FlagGrid = new QWidget(page);
    FlagGrid->setObjectName(QStringLiteral("FlagGrid"));
    auto *grid = new QGridLayout(FlagGrid);
    // Row 0 holds the titles and column 0 the section captions, so flag c of section r sits at r +
    // 1, c + 1.
    for (int c = 0; c < FlagColumnCount; ++c) {
        auto *title = new QLabel(QLatin1String(FlagColumns()[std::size_t(c)]), FlagGrid);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        grid->addWidget(title, 0, c + 1);
    }
    for (int r = 0; r < int(FlagRows().size()); ++r) {
        const FlagRow &row = FlagRows()[std::size_t(r)];
        grid->addWidget(new QLabel(QLatin1String(row.Caption), FlagGrid), r + 1, 0);
        for (int c = 0; c < FlagColumnCount; ++c) {
            const char *field = row.Fields[std::size_t(c)];
            // Only "PLU Sales" has a fifth field, so the nine rows give 9 x 4 + 1 = 37 boxes and
            // the other cells of the last column stay empty.
            if (!field)
                continue;
            auto *box = new QCheckBox(FlagGrid);
            box->setObjectName(QStringLiteral("DB_") + QLatin1String(field));
            box->setAccessibleName(QLatin1String(row.Caption) + QLatin1Char(' ')
                                   + QLatin1String(FlagColumns()[std::size_t(c)]));
            m_binder->BindCheck(box, QLatin1String(field));
            grid->addWidget(box, r + 1, c + 1, Qt::AlignCenter);
            m_flags[std::size_t(r)][std::size_t(c)] = box;
        }
    }
    // A blank panel over the whole "Always Clear" column, raised over its boxes.
    D2DPanel = new QWidget(FlagGrid);
    D2DPanel->setObjectName(QStringLiteral("D2DPanel"));
    D2DPanel->setAutoFillBackground(true);
    D2DPanel->setBackgroundRole(QPalette::Base);
    // Spans the title row and the nine sections, ten rows in all. The covered boxes stay bound to
    // their fields; they are only hidden from view.
    grid->addWidget(D2DPanel, 0, AlwaysClearColumn + 1, int(FlagRows().size()) + 1, 1);
    D2DPanel->raise();
    D2DPanel->hide();
    layout->addWidget(FlagGrid);

    DB_OrderBy = radioGroup(page, QStringLiteral("DB_OrderBy"), QStringLiteral("Order PLU Items by"),
                            {QStringLiteral("PLU Number"), QStringLiteral("Department"), QStringLiteral("Group")},
                            3, OrderButtons);
    m_binder->BindRadio(OrderButtons, QStringLiteral("ORDERBY"),
                        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    layout->addWidget(DB_OrderBy);
    layout->addStretch(1);

    Navigator = AddNavigator(*m_cursor, page);
    using A = TDbNavigator::Action;
    Navigator->SetVisibleButtons({A::First, A::Prior, A::Next, A::Last, A::Edit, A::Post, A::Cancel});
    Navigator->SetHint(A::First, QStringLiteral("First Report"));
    Navigator->SetHint(A::Prior, QStringLiteral("Previous Report"));
    Navigator->SetHint(A::Next, QStringLiteral("Next Report"));
    Navigator->SetHint(A::Last, QStringLiteral("Last Report"));
    Navigator->SetHint(A::Edit, QStringLiteral("Edit the Report"));
    Navigator->SetHint(A::Post, QStringLiteral("Save Changes to Report"));
    Navigator->SetHint(A::Cancel, QStringLiteral("Undo Changes to Report"));
    // Keys of the page reach hidden buttons too: no rows are added or removed here.
    Navigator->BeforeAction = [](A Action) {
        // Throwing before the action stops it. The row count and positions must stay fixed,
        // because DateToDateShown recognises its record by row number alone.
        if (Action == A::Insert || Action == A::Copy || Action == A::Delete)
            throw SilentAbort();
    };
    layout->addWidget(Navigator);
    return page;
}

// Nothing on this tab is bound to the cursor, so the navigator's Post and Cancel do not touch it.
// ShowChild loads the values and saveAndPost stores them.
QWidget *TfReports::buildSettings()
{
    auto *page = new QWidget(PC);
    page->setObjectName(QStringLiteral("TS_Settings"));
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("At the end of a Z Report : "), page);
    group->setObjectName(QStringLiteral("ZGroup"));
    auto *grid = new QGridLayout(group);

    grid->addWidget(new QLabel(QStringLiteral("1."), group), 0, 0);
    ID_OptExport = new QCheckBox(QStringLiteral("Create an Export File"), group);
    ID_OptExport->setObjectName(QStringLiteral("ID_OptExport"));
    ID_OptExport->setAccessibleName(QStringLiteral("Create an Export File"));
    grid->addWidget(ID_OptExport, 0, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("2."), group), 1, 0);
    auto *older = new QLabel(QStringLiteral("Delete data that is older than"), group);
    grid->addWidget(older, 1, 1);
    ID_DelDays = new QSpinBox(group);
    ID_DelDays->setObjectName(QStringLiteral("ID_DelDays"));
    ID_DelDays->setAccessibleName(QStringLiteral("Delete data that is older than"));
    // The box clamps what is loaded into it. A stored value of MaxDeleteDays + 50 shows as
    // MaxDeleteDays, and because the snapshot is taken from the box, the stored value stays until
    // the user changes the number.
    ID_DelDays->setRange(0, MaxDeleteDays);
    older->setBuddy(ID_DelDays);
    // A click in the number (not on the arrows) asks on the keypad.
    if (auto *edit = ID_DelDays->findChild<QLineEdit *>())
        edit->installEventFilter(this);
    grid->addWidget(ID_DelDays, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Days (0 to disable)."), group), 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("3."), group), 2, 0);
    auto *mail = new QLabel(QStringLiteral("Email the report to:"), group);
    grid->addWidget(mail, 2, 1);
    ID_SalesEmail = new QLineEdit(group);
    ID_SalesEmail->setObjectName(QStringLiteral("ID_SalesEmail"));
    ID_SalesEmail->setAccessibleName(QStringLiteral("Email the report to:"));
    // The limit also cuts text set from code, so a longer stored address is shown, and remembered
    // in the snapshot, in its shortened form.
    ID_SalesEmail->setMaxLength(TDBFIni::ValueLength);
    mail->setBuddy(ID_SalesEmail);
    Prompts().Attach(ID_SalesEmail, TEditPrompts::Kind::Text);
    // The last text that may be stored (typed, prompted or loaded) is what a refused key goes back to.
    connect(ID_SalesEmail, &QLineEdit::textChanged, this, [this](const QString &Text) {
        if (StoredText::Allowed(Text))
            m_emailShown = Text;
    });
    // textEdited fires for typing but not for setText, so emailEdited can put the old text back
    // without calling itself.
    connect(ID_SalesEmail, &QLineEdit::textEdited, this, [this](const QString &Text) { emailEdited(Text); });
    grid->addWidget(ID_SalesEmail, 2, 2, 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(group);

    chExportToVardo = new QCheckBox(QStringLiteral("Export Orbit-7 sales to Vardo"), page);
    chExportToVardo->setObjectName(QStringLiteral("chExportToVardo"));
    chExportToVardo->setAccessibleName(QStringLiteral("Export Orbit-7 sales to Vardo"));
    layout->addWidget(chExportToVardo);
    layout->addStretch(1);
    return page;
}

// Goes by position, which holds only while the table is in its own order, as openReports sets it.
// With the table closed the answer is false and the ordinary face shows.
bool TfReports::DateToDateShown() const
{
    return m_cursor->Active() && m_cursor->Row() == DateToDateRow;
}

void TfReports::sReportsDataChange()
{
    const bool d2d = DateToDateShown();
    DB_XorZ->setVisible(!d2d);
    DB_Period->setVisible(!d2d);
    ID_D2D->setVisible(d2d);
    D2DPanel->setVisible(d2d);
    if (d2d)
        D2DPanel->raise();
}

// Does nothing when the table is already open, so showing the page again keeps the current record.
// If opening fails, the message is shown and the Settings tab still works, since saveAndPost skips
// the post for an inactive cursor.
void TfReports::openReports()
{
    if (m_cursor->Active())
        return;
    try {
        m_cursor->Open(DM().tReports);
        // The run counts the definitions in the table's own order.
        if (!m_cursor->Order().isEmpty())
            m_cursor->SetOrder(QString());
    } catch (const std::exception &e) {
        Ui().MessageOk(QString::fromStdString(e.what()), windowTitle());
    }
}

void TfReports::ShowChild()
{
    ClosePanel->setVisible(!Embedded());
    ID_DelDays->setValue(m_rwStore.GetDeleteDays());
    ID_OptExport->setChecked(m_rwStore.GetExport());
    openReports();
    ID_SalesEmail->setText(m_rwStore.GetEmail());
    chExportToVardo->setChecked(m_ini.GetOptionBool(ExportToVardoRow));
    // As the boxes show them: a stored value a box cannot hold is written only when changed here.
    m_loaded = {ID_OptExport->isChecked(), ID_DelDays->value(), ID_SalesEmail->text()};
    // Until this is set, saveAndPost returns at once, so widgets that were never loaded cannot
    // overwrite stored settings.
    m_settingsLoaded = true;
    // Needed when the table was already open: openReports then returns early, and the face has to
    // be brought up to date from here.
    m_binder->Refresh();
    Navigator->UpdateButtons();
    sReportsDataChange();
    TSetupPage::ShowChild();
}

void TfReports::emailEdited(const QString &Text)
{
    if (StoredText::Allowed(Text))
        return;
    Ui().BadBeep();
    const int at = ID_SalesEmail->cursorPosition();
    ID_SalesEmail->setText(m_emailShown);
    // The restored text can be shorter than the caret position. With "ab" and a refused key at the
    // end, the caret stands at 3 and is brought back to 2.
    ID_SalesEmail->setCursorPosition(std::min(at, int(m_emailShown.size())));
}

// Shared by both ways of leaving. A normal return means everything is stored or there was nothing
// to store; an exception means the page must stay open.
void TfReports::saveAndPost()
{
    if (!m_settingsLoaded)
        return;
    // Comes before PostIfModified so that what the bound controls hold is in the record when it is
    // posted.
    m_binder->UpdateRecord();
    const QString email = ID_SalesEmail->text();
    // Checked again here because emailEdited sees typed text only, while loaded or prompted text
    // arrives without it. The check precedes the post, so a refusal leaves the record unposted
    // too.
    if (!StoredText::Allowed(email)) {
        Ui().MessageOk(QString::fromUtf8(StoredText::RefusedText), QString::fromLatin1(StoredText::RefusedCaption));
        PC->setCurrentWidget(TS_Settings);
        // The user has already seen the message, so the exception only has to stop the leaving.
        throw SilentAbort("e-mail text refused");
    }
    // The definition first: a refused post («Record in Use») keeps the page, nothing written.
    if (m_cursor->Active())
        m_cursor->PostIfModified();
    // Settings are written only where they differ from the snapshot: 30 days loaded and still 30
    // means no call to SetDeleteDays.
    if (email != m_loaded.Email)
        m_rwStore.SetEmail(email);
    if (ID_OptExport->isChecked() != m_loaded.Export)
        m_rwStore.SetExport(ID_OptExport->isChecked());
    if (ID_DelDays->value() != m_loaded.DeleteDays)
        m_rwStore.SetDeleteDays(ID_DelDays->value());
    // This option has no snapshot and is written on each save.
    m_ini.SetOptionBool(ExportToVardoRow, chExportToVardo->isChecked());
    // Renewed so that a further save without a reload compares with what was just written.
    m_loaded = {ID_OptExport->isChecked(), ID_DelDays->value(), email};
}

// m_leaving blocks a second entry and tells closeEvent that the save is already handled here. It
// is cleared on failure as well, otherwise the page could not be closed on a later try.
void TfReports::CloseChild()
{
    if (m_leaving)
        return;
    m_leaving = true;
    try {
        saveAndPost();
        TSetupPage::CloseChild();
    } catch (...) {
        m_leaving = false;
        throw;
    }
    m_settingsLoaded = false;
    m_leaving = false;
}

// Saves only for a visible page not already leaving through CloseChild. A close that comes from
// the window system while the page is modal goes straight to the base without saving.
void TfReports::closeEvent(QCloseEvent *event)
{
    // A close that does not come through CloseChild saves alike; a refusal keeps the page.
    if (!m_leaving && isVisible() && !(event->spontaneous() && isModal())) {
        m_leaving = true;
        const bool saved = RunGuarded("TfReports.Close", [this] { saveAndPost(); }, &Ui());
        // Cleared before the result is examined, so a refused close can be tried again.
        m_leaving = false;
        if (!saved) {
            event->ignore();
            return;
        }
        m_settingsLoaded = false;
    }
    TSetupPage::closeEvent(event);
}

void TfReports::CM_CloseClick()
{
    CloseChild();
}

// Any fraction is dropped: 7.9 becomes 7. The box then applies its own range, so -3 ends up as 0.
void TfReports::ID_DelDaysClick()
{
    const Currency answer =
        keyboardPrompter()
            .number(Currency::fromInt(ID_DelDays->value()), false, QStringLiteral("Enter Number of Days"))
            .roundTo(Currency::fromInt(1), Rounding::TowardZero);
    const std::int64_t whole = answer.raw() / Currency::Scale;
    // Clamped while still 64 bits wide, because a large answer would not fit the int that setValue
    // takes.
    ID_DelDays->setValue(int(std::clamp<std::int64_t>(whole, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max())));
}

bool TfReports::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && ID_DelDays && watched == ID_DelDays->findChild<QLineEdit *>()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && ID_DelDays->isEnabled()) {
        RunGuarded("TfReports.ID_DelDaysClick", [this] { ID_DelDaysClick(); }, &Ui());
        // The release is consumed and does not reach the line edit; other events go on to the base
        // filter.
        return true;
    }
    return TSetupPage::eventFilter(watched, event);
}

} // namespace norvik
