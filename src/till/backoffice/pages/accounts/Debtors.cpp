/*
 * Runs the debtor page over one table cursor that the grid, the bound edit boxes, the search and
 * the navigator share, so a move in one shows in the others. build() makes the widgets and wires
 * them to the member functions; sorting, finding, Select and Cancel first call UpdateRecord, so
 * that typed text reaches the cursor before the row changes or the page closes. A setup page is
 * driven by ShowChild and CloseChild, the chooser by SelectModal, which shows the dialog again
 * until a debtor loads or the user cancels. loadSettings fills the settings widgets, whose own
 * signals write changes back, and m_loading keeps the filling from counting as a change.
 */
#include "Debtors.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/EditPrompts.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/toolkit/SearchTab.h"
#include "core/base/Exceptions.h"
#include "core/FileResolver.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "till/sale/values/RightGate.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ColourTabBar.h"
#include "widgets/FormLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Auto-default is turned off because a QDialog otherwise lets a focused push button answer Return;
// only a button given setDefault afterwards, as CM_Select is, keeps that role. The object name is
// the handle by which the button can be found from outside.
QPushButton *debtorButton(const QString &Name, const QString &Caption, QWidget *parent)
{
    auto *b = new QPushButton(Caption, parent);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    QPalette p = b->palette();
    p.setColor(QPalette::Button, sysColour(SysColour::BtnFace));
    b->setPalette(p);
    QFont f = b->font();
    f.setPointSize(12);
    b->setFont(f);
    return b;
}

// Each button's id is its position in Items, and those ids are what writeForInvoices stores, so
// reordering the captions would change the meaning of settings already saved. The group is a child
// of the box and goes with it.
QButtonGroup *debtorRadios(const QString &Title, const QStringList &Items, QWidget *parent, QLayout *into)
{
    auto *box = new QGroupBox(Title, parent);
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < Items.size(); ++i) {
        auto *r = new QRadioButton(Items[i], box);
        group->addButton(r, i);
        layout->addWidget(r);
    }
    into->addWidget(box);
    return group;
}

// The row whose ACCOUNTNUM, trimmed and upper-cased, is Account (stored right-aligned).
TTableCursor::Filter accountIs(const QString &Account)
{
    // Normalised once and captured by value, so the filter stays valid after Account is gone. Both
    // sides get the same treatment: a typed "a12 " becomes "A12" and matches a stored "     A12".
    const QString wanted = Account.trimmed().toUpper();
    return [wanted](const TTableCursor::RowReader &Row) {
        return Row(QStringLiteral("ACCOUNTNUM")).trimmed().toUpper() == wanted;
    };
}

} // namespace

// The struct is copied, but except for DataPath its members are references, so the page works on
// the caller's own objects and they must outlive it.
TfDebtors::TfDebtors(const TParts &Parts, QWidget *owner)
    : TSetupPage(Parts.DM, Parts.Store, Parts.Ui, owner), m_parts(Parts)
{
    build();
}

TfDebtors::TfDebtors(const TParts &Parts, EmbedIn embed)
    : TSetupPage(Parts.DM, Parts.Store, Parts.Ui, embed), m_parts(Parts)
{
    build();
}

TfDebtors::~TfDebtors() = default;

// Called once from either constructor, after m_parts is set, because the settings tab takes
// addresses inside m_parts.Ini while it is being built. The cursor is made here but stays closed
// until openTable, or the lookup's Execute, opens it.
void TfDebtors::build()
{
    setObjectName(QStringLiteral("fDebtors"));
    setWindowTitle(QStringLiteral("Debtors"));
    m_cursor = &AddCursor();
    // The binder is tied to the cursor just added, so the cursor has to come first; the grid and
    // the navigator below are given the same one.
    m_binder = &AddBinder(*m_cursor);
    auto *layout = new QVBoxLayout(this);
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    layout->addWidget(PC);

    // Browse.
    auto *browse = new QWidget(PC);
    auto *bl = new QVBoxLayout(browse);
    Grid = AddGrid(*m_cursor, {QStringLiteral("SHRTNAME=Short Name"), QStringLiteral("TNAME=Trade Name")}, browse);
    Grid->setObjectName(QStringLiteral("Grid"));
    bl->addWidget(Grid);
    auto *sorts = new QHBoxLayout;
    btnSortShortName = debtorButton(QStringLiteral("btnSortShortName"), QStringLiteral("Sorting: &Short Name"), browse);
    btnSortTradeName = debtorButton(QStringLiteral("btnSortTradeName"), QStringLiteral("Sorting: &Trade Name"), browse);
    sorts->addWidget(btnSortShortName);
    sorts->addWidget(btnSortTradeName);
    bl->addLayout(sorts);
    connect(btnSortShortName, &QPushButton::clicked, this,
            [this] { RunGuarded("TfDebtors.btnSortShortNameClick", [this] { btnSortClick(1); }, &Ui()); });
    connect(btnSortTradeName, &QPushButton::clicked, this,
            [this] { RunGuarded("TfDebtors.btnSortShortNameClick", [this] { btnSortClick(2); }, &Ui()); });
    // The tabs must be added in the order of TTab (Browse 0, Edit 1, Search 2, Settings 3), since
    // the rest of the class addresses them by those numbers.
    PC->addTab(browse, QStringLiteral("Browse"));

    // Edit.
    auto *edit = new QWidget(PC);
    edit->setObjectName(QStringLiteral("EditTab"));
    auto *form = new QFormLayout(edit);
    const std::pair<const char *, const char *> fields[] = {
        {"ACCOUNTNUM", "Account Number"}, {"SHRTNAME", "Short Name"}, {"CNAME", "Title / First Name"},
        {"TNAME", "Other Name"},          {"CONTACT", "Contact"},     {"ADDR1", "Address"},
        {"ADDR2", ""},                    {"CITY", "City"},           {"PCODE", "Post Code"},
        {"PHONE", "Phone"},               {"COMMENT", "Comment"},     {"LST_PU_DTE", "Last Purchase"},
        {"PRICELVL", "Price Level"},      {"LIMIT", "Credit Limit"},  {"DISC", "Discount (- for surcharge)"},
        {"CURRENTBAL", "Current Balance"}};
    // The field name does three jobs: it binds the box to its column, forms the object name (CITY
    // gives ID_CITY) and is the key under which Box() finds the widget. A new column therefore
    // needs only a new entry in the table above.
    for (const auto &[field, caption] : fields) {
        auto *box = new QLineEdit(edit);
        const QString name = QLatin1String(field);
        box->setObjectName(QStringLiteral("ID_") + name);
        box->setAccessibleName(QLatin1String(caption));
        m_binder->BindEdit(box, name);
        if (name == u"ACCOUNTNUM")
            box->setAlignment(Qt::AlignRight);
        // These two are displayed from the record but cannot be typed over here.
        if (name == u"LST_PU_DTE" || name == u"CURRENTBAL")
            box->setReadOnly(true);
        m_boxes.insert(name, box);
        form->addRow(QLatin1String(caption), box);
    }
    ID_StopCredit = new QCheckBox(QStringLiteral("Stop Credit"), edit);
    ID_StopCredit->setObjectName(QStringLiteral("ID_STOPCREDIT"));
    m_binder->BindCheck(ID_StopCredit, QStringLiteral("STOPCREDIT"));
    form->addRow(QString(), ID_StopCredit);
    PC->addTab(edit, QStringLiteral("Edit"));

    // Search.
    TSearchTab searchTab(PC, Prompts());
    QWidget *search = searchTab.Page();
    ID_FShortName = searchTab.AddBox(QStringLiteral("ID_FShortName"), QStringLiteral("Short Name"));
    ID_FContact = searchTab.AddBox(QStringLiteral("ID_FContact"), QStringLiteral("Contact"));
    ID_FTradeName = searchTab.AddBox(QStringLiteral("ID_FTradeName"), QStringLiteral("Trade Name"));
    ID_FPhone = searchTab.AddBox(QStringLiteral("ID_FPhone"), QStringLiteral("Phone"));
    CM_Find = debtorButton(QStringLiteral("CM_Find"), QStringLiteral("&Find Now"), search);
    CM_Clear = debtorButton(QStringLiteral("CM_Clear"), QStringLiteral("C&lear Fields"), search);
    searchTab.AddButtons(CM_Find, CM_Clear);
    connect(CM_Find, &QPushButton::clicked, this,
            [this] { RunGuarded("TfDebtors.CM_FindClick", [this] { CM_FindClick(); }, &Ui()); });
    connect(CM_Clear, &QPushButton::clicked, this, [this] { CM_ClearClick(); });
    PC->addTab(search, QStringLiteral("Search"));

    PC->addTab(buildSettings(), QStringLiteral("Settings"));
    ColourPageTabs(PC);

    Navigator = AddNavigator(*m_cursor, this);
    using A = TDbNavigator::Action;
    // Post and cancel are not among the buttons shown, so a pending edit is posted by the Select
    // and Cancel handlers instead.
    Navigator->SetVisibleButtons({A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Find});
    // The handler refuses an action by throwing SilentAbort; returning normally lets the navigator
    // carry on with it.
    Navigator->BeforeAction = [this](A Action) { beforeAction(int(Action)); };
    Navigator->OnFind = [this] { PC->setCurrentIndex(tabSearch); };
    layout->addWidget(Navigator);

    ClosePanel = new QWidget(this);
    ClosePanel->setObjectName(QStringLiteral("ClosePanel"));
    auto *cl = new QHBoxLayout(ClosePanel);
    cl->addStretch();
    CM_Select = debtorButton(QStringLiteral("CM_Select"), QStringLiteral("&Select"), ClosePanel);
    // The one default button of the page, so Return in the dialog stands for Select. SelectModal
    // has to cope with that when Return is pressed on the Search tab.
    CM_Select->setDefault(true);
    CM_Done = debtorButton(QStringLiteral("CM_Done"), QStringLiteral("&Cancel"), ClosePanel);
    cl->addWidget(CM_Select);
    cl->addWidget(CM_Done);
    layout->addWidget(ClosePanel);
    connect(CM_Select, &QPushButton::clicked, this,
            [this] { RunGuarded("TfDebtors.CM_SelectClick", [this] { CM_SelectClick(); }, &Ui()); });
    connect(CM_Done, &QPushButton::clicked, this,
            [this] { RunGuarded("TfDebtors.CM_DoneClick", [this] { CM_DoneClick(); }, &Ui()); });
    // The page's general cancel route gets the same call as the Cancel button, so both post a
    // pending edit before closing.
    SetCancelAction([this] { RunGuarded("TfDebtors.CM_DoneClick", [this] { CM_DoneClick(); }, &Ui()); });
    connect(PC, &QTabWidget::currentChanged, this, [this](int Tab) {
        if (Tab == tabSearch)
            ID_FShortName->setFocus();
    });
    resize(640, 600);
}

// Builds the widgets without values; loadSettings fills them each time the tab is shown. Handlers
// on signals that also fire for changes made by code test m_loading, or merely showing the tab
// would write every setting back.
QWidget *TfDebtors::buildSettings()
{
    auto *page = new QWidget(PC);
    page->setObjectName(QStringLiteral("SettingsTab"));
    auto *l = new QVBoxLayout(page);
    ID_CrystalWarning =
        new QLabel(QStringLiteral("Crystal reports not operational -> Check that it is installed correctly"), page);
    ID_CrystalWarning->setObjectName(QStringLiteral("ID_CrystalWarning"));
    l->addWidget(ID_CrystalWarning);
    auto *radios = new QHBoxLayout;
    ID_DeliveryDocket = debtorRadios(QStringLiteral("Delivery Docket printing"),
                                   {QStringLiteral("No Docket printing"), QStringLiteral("Ask at time of print"),
                                    QStringLiteral("Always print Docket")},
                                   page, radios);
    ID_InvDest = debtorRadios(QStringLiteral("Debtors Invoice Destination"),
                            {QStringLiteral("Print debtors invoice to POS printer"),
                             QStringLiteral("Print debtors invoice to A4 printer"),
                             QStringLiteral("Ask at time of print")},
                            page, radios);
    l->addLayout(radios);
    // Both groups go through one function because their two choices share a single stored number,
    // and writing one means writing the other as well.
    for (QButtonGroup *g : {ID_DeliveryDocket, ID_InvDest})
        connect(g, &QButtonGroup::idClicked, this, [this] { writeForInvoices(); });
    chA4ToScreen = new QCheckBox(QStringLiteral("Send A4 Report to Screen Instead of Printer"), page);
    l->addWidget(chA4ToScreen);
    connect(chA4ToScreen, &QCheckBox::toggled, this, [this](bool On) {
        if (!m_loading)
            m_parts.LIni.WriteBool(Setting::InvoiceToScreen, 0, On);
    });
    auto *tl = new QHBoxLayout;
    tl->addWidget(new QLabel(QStringLiteral("Report template file"), page));
    ID_TemplateFile = new QLineEdit(page);
    ID_TemplateFile->setObjectName(QStringLiteral("ID_TemplateFile"));
    ID_TemplateFile->setReadOnly(true);
    tl->addWidget(ID_TemplateFile);
    ID_FAcc = debtorButton(QStringLiteral("ID_FAcc"), QStringLiteral("..."), page);
    tl->addWidget(ID_FAcc);
    l->addLayout(tl);
    connect(ID_FAcc, &QPushButton::clicked, this,
            [this] { RunGuarded("TfDebtors.ID_FAccClick", [this] { ID_FAccClick(); }, &Ui()); });
    auto *nl = new QHBoxLayout;
    nl->addWidget(new QLabel(QStringLiteral("Number of invoices to print"), page));
    ID_InvCount = new QSpinBox(page);
    ID_InvCount->setObjectName(QStringLiteral("ID_InvCount"));
    // A stored count outside 0 to 9 is clamped for display only: a stored 12 shows as 9, and stays
    // 12 until the user changes the box, because loading does not write.
    ID_InvCount->setRange(0, 9);
    nl->addWidget(ID_InvCount);
    l->addLayout(nl);
    connect(ID_InvCount, &QSpinBox::valueChanged, this, [this](int N) {
        if (!m_loading)
            m_parts.Ini.NumRcpt(5).SetValue(N);
    });
    ID_OptPrtBal = new QCheckBox(QStringLiteral("Print Outstanding Balance to POS Printer"), page);
    chAllocateOldestInvoices = new QCheckBox(QStringLiteral("&Automatically Allocate against Oldest Invoices"), page);
    // The list pairs each box with the address of its setting. The lambda copies that pointer into
    // its own capture, since the loop variable is gone by the time the box is toggled.
    for (auto [box, key] : {std::pair{ID_OptPrtBal, &Setting::PrtBal},
                            std::pair{chAllocateOldestInvoices, &Setting::AllocateOldestInvoices}}) {
        l->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, setting = key](bool On) {
            if (!m_loading)
                m_parts.Ini.WriteBool(*setting, 0, On);
        });
    }
    auto *charge = new QGroupBox(QStringLiteral("Debtor Charge"), page);
    auto *cf = new QFormLayout(charge);
    ID_optDebtChqName = new QLineEdit(charge);
    ID_optDebtChqName->setObjectName(QStringLiteral("ID_optDebtChqName"));
    ID_OptDebtChqRec = new QLineEdit(charge);
    ID_OptDebtChqRec->setObjectName(QStringLiteral("ID_OptDebtChqRec"));
    // The captured pointers lead to members of the Ini object itself, not of the copied parts, so
    // they stay good as long as that object does. Every change of text is written, character by
    // character, without a save step.
    for (auto [box, key, caption] : {std::tuple{ID_optDebtChqName, &m_parts.Ini.DebtChgName, "Entry Caption"},
                                     std::tuple{ID_OptDebtChqRec, &m_parts.Ini.DebtChgRec, "Receipt Label"}}) {
        // Qt cuts text set by code to this length too, so a longer stored value is shown
        // shortened; the stored one changes only when the user edits the box.
        box->setMaxLength(25);
        Prompts().Attach(box, TEditPrompts::Kind::Text);
        cf->addRow(QLatin1String(caption), box);
        connect(box, &QLineEdit::textChanged, this, [this, setting = key](const QString &Text) {
            if (!m_loading)
                setting->SetValue(Text);
        });
    }
    l->addWidget(charge);
    l->addStretch();
    return page;
}

void TfDebtors::loadSettings()
{
    // From here until the flag is cleared, the toggled, valueChanged and textChanged signals
    // caused by the calls below are ignored by their handlers. A widget filled outside this
    // stretch would write its value straight back.
    m_loading = true;
    ID_CrystalWarning->setVisible(!m_parts.Store.CrystalInstalled());
    // One number carries both choices: the tens digit is the docket button and the units digit the
    // invoice destination. 21 gives 21 / 10 % 10 = 2, "Always print Docket", and 21 % 10 = 1, the
    // A4 printer.
    const int forInvoices = m_parts.LIni.ReadInteger(Setting::CrystalForInvoices);
    // A digit with no button, such as 7, yields a null pointer, and the group then keeps whatever
    // was checked before.
    if (QAbstractButton *b = ID_DeliveryDocket->button(forInvoices / 10 % 10))
        b->setChecked(true);
    if (QAbstractButton *b = ID_InvDest->button(forInvoices % 10))
        b->setChecked(true);
    chA4ToScreen->setChecked(m_parts.LIni.ReadBool(Setting::InvoiceToScreen));
    ID_TemplateFile->setText(m_parts.LIni.ReadString(Setting::CrystalInvoiceFile));
    ID_InvCount->setValue(m_parts.Ini.NumRcpt(5).GetValue());
    ID_OptPrtBal->setChecked(m_parts.Ini.ReadBool(Setting::PrtBal));
    chAllocateOldestInvoices->setChecked(
        m_parts.Ini.ReadBool(Setting::AllocateOldestInvoices));
    ID_optDebtChqName->setText(m_parts.Ini.DebtChgName.GetValue());
    ID_OptDebtChqRec->setText(m_parts.Ini.DebtChgRec.GetValue());
    m_loading = false;
}

// Packs the two radio groups into the number that loadSettings takes apart.
void TfDebtors::writeForInvoices()
{
    if (m_loading)
        return;
    // checkedId is -1 while no button is checked. Raising it to 0 stores the first choice and
    // keeps the digits right: with no docket choice and destination 2 the result is 0 * 10 + 2 =
    // 2, where -1 would have given -8.
    const int docket = std::max(0, ID_DeliveryDocket->checkedId());
    const int destination = std::max(0, ID_InvDest->checkedId());
    m_parts.LIni.WriteInteger(Setting::CrystalForInvoices, 0, docket * 10 + destination);
}

// Starts from the present template's folder and file name, or from the data folder and
// Invoice1.rpt when none is set. Cancelling leaves both the box and the setting as they were.
void TfDebtors::ID_FAccClick()
{
    const QString current = ID_TemplateFile->text();
    const QString startIn = current.isEmpty() ? m_parts.DataPath : QFileInfo(current).absolutePath();
    const QString name = current.isEmpty() ? QStringLiteral("Invoice1.rpt") : QFileInfo(current).fileName();
    QString chosen;
    if (ChooseTemplate) {
        chosen = ChooseTemplate(startIn, name);
    } else {
        QFileDialog dialog(this, QStringLiteral("Find template file for Crystal reports invoices"), startIn,
                           QStringLiteral("Invoice Files (Invoice*.rpt)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.selectFile(name);
        // Invoice*.rpt in any letter case.
        dialog.setNameFilter(QStringLiteral("Invoice Files ([Ii][Nn][Vv][Oo][Ii][Cc][Ee]*.[Rr][Pp][Tt])"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // The test also covers what ChooseTemplate returns, so a name that is not an existing file is
    // never stored, whichever way it was chosen.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return;
    ID_TemplateFile->setText(chosen);
    m_parts.LIni.WriteString(Setting::CrystalInvoiceFile, 0, chosen);
}

void TfDebtors::FirstRealRow()
{
    const auto filled = [](const TTableCursor::RowReader &Row) {
        return !Row(QStringLiteral("ACCOUNTNUM")).trimmed().isEmpty();
    };
    // Eof is tested first so that no field is read when the cursor is past the last row. A row
    // with an account number is left alone, which keeps the position of an already usable cursor.
    if (m_cursor->Eof() || m_cursor->Field(QStringLiteral("ACCOUNTNUM")).trimmed().isEmpty())
        m_cursor->Locate(filled);
}

// An already open cursor keeps its row and order, so the page can come back to where it stood. The
// boxes and navigator buttons are refreshed in either case, since the row may have changed
// meanwhile.
void TfDebtors::openTable()
{
    if (!m_cursor->Active()) {
        m_cursor->Open(DM().tDebtors, QStringLiteral("SHRTNME"));
        FirstRealRow();
    }
    m_binder->Refresh();
    Navigator->UpdateButtons();
}

void TfDebtors::setReadOnly(bool ReadOnly)
{
    m_readOnly = ReadOnly;
    // Disables the contents of the page and not its tab, so the clerk can still turn to it and
    // read the debtor.
    PC->widget(tabEdit)->setEnabled(!ReadOnly);
}

// Hiding a tab leaves its index in place, so the TTab numbers hold whether or not the settings are
// shown. The values are read afresh each time the tab appears.
void TfDebtors::ShowSettings(bool Show)
{
    PC->setTabVisible(tabSettings, Show);
    if (Show)
        loadSettings();
}

void TfDebtors::ShowChild()
{
    if (Embedded())
        ClosePanel->hide();
    openTable();
    // openTable leaves the order of an open cursor alone, so the short-name order is set here for
    // each showing.
    btnSortClick(1);
    ShowSettings(true);
    TSetupPage::ShowChild();
    PC->setCurrentIndex(tabSettings);
}

void TfDebtors::CloseChild()
{
    // The sale's debtor follows the row the page is left on. The account is read before the base
    // class closes the page, and a closed cursor or one at the end leaves the debtor as it was.
    if (m_cursor->Active() && !m_cursor->Eof())
        m_parts.Debtors.SetAccount(m_cursor->Field(QStringLiteral("ACCOUNTNUM")));
    TSetupPage::CloseChild();
}

// Tag 1 sorts by short name and 2 by trade name, as the two buttons pass them; any other tag gives
// the account number order.
void TfDebtors::btnSortClick(int Tag)
{
    m_binder->UpdateRecord();
    m_cursor->SetOrder(Tag == 1   ? QStringLiteral("SHRTNME")
                       : Tag == 2 ? QStringLiteral("LONGNAME")
                                  : QStringLiteral("ACCTNUM"));
}

// Each filled box adds one condition and the row must meet them all: "smi" in Short Name with "04"
// in Phone needs both texts in the same record. The sort order is untouched. A failed search
// leaves the user on the Search tab with the boxes as typed.
void TfDebtors::CM_FindClick()
{
    m_binder->UpdateRecord();
    std::vector<TTableCursor::Filter> parts;
    const std::pair<QLineEdit *, const char *> edits[] = {
        {ID_FShortName, "SHRTNAME"}, {ID_FContact, "CONTACT"}, {ID_FTradeName, "TNAME"}, {ID_FPhone, "PHONE"}};
    for (const auto &[box, field] : edits)
        if (!box->text().isEmpty())
            parts.push_back(TTableCursor::FieldContains(QLatin1String(field), box->text()));
    if (!m_cursor->Locate(TTableCursor::And(std::move(parts)))) {
        Ui().MessageESC(QStringLiteral("Nobody found on current search !"), QStringLiteral("Search Failed"));
        return;
    }
    PC->setCurrentIndex(tabEdit);
}

void TfDebtors::CM_ClearClick()
{
    for (QLineEdit *e : {ID_FShortName, ID_FContact, ID_FTradeName, ID_FPhone})
        e->clear();
}

void TfDebtors::CM_SelectClick()
{
    m_binder->UpdateRecord();
    // Outside the Browse state an insert or edit is pending and must be posted before the row can
    // be chosen. When Post returns false the dialog stays open with the data still in it.
    if (m_cursor->CurrentState() != TTableCursor::State::Browse && !m_cursor->Post())
        return;
    done(QDialog::Accepted);
}

// Differs from Select only in the result: a pending change is posted here as well, and a refused
// post keeps the page open. In the chooser the Rejected result makes SelectModal clear the sale's
// debtor.
void TfDebtors::CM_DoneClick()
{
    m_binder->UpdateRecord();
    if (m_cursor->CurrentState() != TTableCursor::State::Browse && !m_cursor->Post())
        return;
    done(QDialog::Rejected);
}

// Runs before the navigator acts: moves and Find pass at once, insert and delete go through the
// rights checks. An insert that passes leaves the new account number in the data module before the
// navigator adds the row.
void TfDebtors::beforeAction(int Action)
{
    using A = TDbNavigator::Action;
    const A action = A(Action);
    if (action != A::Insert && action != A::Delete)
        return;
    if (m_readOnly) {
        // The picker is read-only without "Allow Debtor Functions"; adding or deleting also needs
        // "Allow Create Account": the refusal names the first right the clerk lacks.
        const TClerkRight missing = m_parts.Clerk.Has(TClerkRight::CreateAccount) ? TClerkRight::DebtorFunctions
                                                                       : TClerkRight::CreateAccount;
        Ui().MessageOk(RightRefusalText(ClerkRightCaption(missing),
                                        action == A::Insert ? QStringLiteral("no debtor can be added here.")
                                                            : QStringLiteral("no debtor can be deleted here.")),
                       QStringLiteral("Contact Store Manager"));
        throw SilentAbort();
    }
    // Deleting on the page goes through the data module's rule alone; the chooser asks the gate.
    if (action == A::Delete && !m_choosing)
        return;
    // The back office asks the clerk's own ID each time.
    if (action == A::Delete) {
        if (!TPosDebtors::MayDeleteAccount(m_parts.Gate, m_parts.Clerk, TAsk::HolderEachTime))
            throw SilentAbort();
        return;
    }
    const QString number =
        TPosDebtors::NewAccountNumber(m_parts.Gate, m_parts.Clerk, Ui(), TAsk::HolderEachTime);
    // An empty number means none was obtained, so the insert is dropped before any row exists.
    if (number.isEmpty())
        throw SilentAbort();
    // A number already in the table never makes a second record: the cursor goes to the existing
    // debtor, the Edit tab shows it and the insert is refused.
    if (m_cursor->Locate(accountIs(number))) {
        PC->setCurrentIndex(tabEdit);
        throw SilentAbort();
    }
    // Must be set before this function returns, because the navigator inserts the row straight
    // afterwards.
    DM().NewAccountNumber = number;
    PC->setCurrentIndex(tabEdit);
}

void TfDebtors::SelectModal(bool CloseTable)
{
    // Tells beforeAction that a delete has to ask the rights gate; it is reset once the choice is
    // over.
    m_choosing = true;
    ShowSettings(false);
    openTable();
    setReadOnly(!m_parts.Clerk.Has(TClerkRight::DebtorFunctions));
    const QString current = m_parts.Debtors.Account.trimmed();
    // Begins on the sale's present debtor when the table still has it; with no debtor, or an
    // account no longer found, the user starts at the search.
    if (current.isEmpty() || !m_cursor->Locate(accountIs(current)))
        PC->setCurrentIndex(tabSearch);
    else
        PC->setCurrentIndex(tabEdit);
    // Each pass shows the dialog once. It ends on Cancel, which clears the debtor, or once the
    // chosen account loads; an unsuitable row or a failed load brings the dialog back with the
    // cursor where it was.
    for (;;) {
        const int result = RunModal ? RunModal(*this) : exec();
        if (result != QDialog::Accepted) {
            m_parts.Debtors.Clear();
            break;
        }
        // Accepting from the Search tab chooses nothing, since the current row is not in view
        // there; the user first has to find or browse to a debtor.
        if (PC->currentIndex() == tabSearch)
            continue;
        // A blank row is no customer to choose.
        if (m_cursor->Eof() || m_cursor->Field(QStringLiteral("ACCOUNTNUM")).trimmed().isEmpty())
            continue;
        if (m_parts.Debtors.Load(m_cursor->Field(QStringLiteral("ACCOUNTNUM")), true))
            break;
    }
    if (CloseTable)
        m_cursor->Close();
    m_choosing = false;
}

// The page lives on the stack for this one call; what outlasts it is the debtor held in
// Parts.Debtors.
void SelectDebtor(const TfDebtors::TParts &Parts, bool CloseTable, QWidget *owner)
{
    TfDebtors page(Parts, owner);
    page.SelectModal(CloseTable);
}

} // namespace norvik
