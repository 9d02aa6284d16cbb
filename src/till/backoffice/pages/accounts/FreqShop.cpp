/*
 * Puts a window around TShopperChooser, which holds the real state: the page and tab shown, the
 * result, the history and the shopper being picked. Handlers hand typed text to the cursor, call
 * the chooser and then Sync, which redraws the widgets from the chooser's answers; finishIfDone
 * also closes the dialog once there is a result. SelectShopper brackets a modal run with Begin and
 * End, while ShowChild and CloseChild bracket use as a setup page with BeginPage and EndPage. The
 * functions at the end gather the parts, pick the local or remote form and register both for the
 * start screen.
 */
#include "FreqShop.h"

#include "FreqRemote.h"
#include "till/backoffice/toolkit/BackOfficeModule.h"
#include "till/app/TillModules.h"
#include "till/backoffice/data/ShopperContexts.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavIni.h"
#include "till/sale/modules/SaleModules.h"
#include "till/screen/sales/StartUpForms.h"
#include "till/screen/start/TfWelcome.h"
#include "till/screen/start/TillShell.h"

#include "till/backoffice/toolkit/DbNavigator.h"
#include "till/backoffice/toolkit/EditPrompts.h"
#include "till/backoffice/toolkit/RecordBinder.h"
#include "till/backoffice/toolkit/SearchTab.h"
#include "repFSHistory.h"
#include "core/base/Exceptions.h"
#include "till/foundation/KavData.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/customers/KavShopper.h"
#include "till/screen/prompts/DateEdit.h"
#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/ColourTabBar.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

using Tab = TShopperChooser::Tab;
using Page = TShopperChooser::Page;
using Result = TShopperChooser::Result;

// Positions in Book, which hold only while build() adds the Advanced page before the Basic one.
constexpr int AdvancedIndex = 0;
constexpr int BasicIndex = 1;

QPushButton *shopButton(const QString &Name, const QString &Caption, QWidget *parent)
{
    auto *b = new QPushButton(Caption, parent);
    b->setObjectName(Name);
    // The ampersand marks the shortcut letter and is taken out of the accessible name, so "Sort by
    // &Name" is announced as "Sort by Name".
    b->setAccessibleName(QString(Caption).remove(u'&'));
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    return b;
}

} // namespace

TfFreqShop::TfFreqShop(const TParts &Parts, QWidget *owner)
    : TSetupPage(Parts.Chooser.DM, Parts.Chooser.Store, Parts.Chooser.Ui, owner), m_parts(Parts)
{
    build(false);
}

TfFreqShop::TfFreqShop(const TParts &Parts, EmbedIn embed)
    : TSetupPage(Parts.Chooser.DM, Parts.Chooser.Store, Parts.Chooser.Ui, embed), m_parts(Parts)
{
    build(false);
}

TfFreqShop::TfFreqShop(const TParts &Parts, RemoteLayout, QWidget *owner)
    : TSetupPage(Parts.Chooser.DM, Parts.Chooser.Store, Parts.Chooser.Ui, owner), m_parts(Parts)
{
    build(true);
}

TfFreqShop::~TfFreqShop() = default;

// Makes the same widgets for both layouts and then hides or leaves unbound what the remote one
// does not use, so member functions can touch any widget without a null check.
void TfFreqShop::build(bool Remote)
{
    m_remoteLayout = Remote;
    setObjectName(QStringLiteral("fFreqShop"));
    setWindowTitle(QStringLiteral("Frequent Shoppers"));
    TTableCursor &cursor = AddCursor();
    // The chooser, the binder, both shopper grids and the navigator share this one cursor, so a
    // row found by the chooser is at once the row shown everywhere.
    m_chooser = std::make_unique<TShopperChooser>(m_parts.Chooser, cursor);
    m_binder = &AddBinder(cursor);
    auto *layout = new QVBoxLayout(this);
    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));
    layout->addWidget(Book);

    // Advanced.
    AdvancedPage = new QWidget(Book);
    AdvancedPage->setObjectName(QStringLiteral("Advanced"));
    auto *al = new QVBoxLayout(AdvancedPage);
    PC = new QTabWidget(AdvancedPage);
    PC->setObjectName(QStringLiteral("PC"));
    al->addWidget(PC);

    auto *browse = new QWidget(PC);
    auto *bl = new QVBoxLayout(browse);
    BrowseGrid = AddGrid(cursor,
                         {QStringLiteral("ACCOUNTNUM=A/C Number"), QStringLiteral("FIRSTNAME=Name"),
                          QStringLiteral("SURNAME=Surname"), QStringLiteral("PHONE=Phone")},
                         browse);
    BrowseGrid->setObjectName(QStringLiteral("BrowseGrid"));
    bl->addWidget(BrowseGrid);
    auto *sorts = new QHBoxLayout;
    const char *const sortCaptions[] = {"Sort by &A/C Number", "Sort by &Name", "Sort by &Surname", "Sort by &Phone"};
    // The tag picks the caption (tag - 1, so tag 2 is "Sort by &Name") and later the order in
    // btnSortClick; the two lists have to stay in step.
    for (int tag = 1; tag <= 4; ++tag) {
        QPushButton *b = shopButton(QStringLiteral("btnSort%1").arg(tag), QLatin1String(sortCaptions[tag - 1]), browse);
        sorts->addWidget(b);
        connect(b, &QPushButton::clicked, this,
                [this, tag] { RunGuarded("TfFreqShop.btnSortClick", [this, tag] { btnSortClick(tag); }, &Ui()); });
    }
    bl->addLayout(sorts);

    auto *edit = new QWidget(PC);
    edit->setObjectName(QStringLiteral("EditTab"));
    auto *form = new QFormLayout(edit);
    // The third value marks boxes that show a column without letting the user type in it.
    const std::tuple<const char *, const char *, bool> fields[] = {
        {"ACCOUNTNUM", "A/C Number", true}, {"TITLE", "Title", false},
        {"SURNAME", "Surname", false},      {"FIRSTNAME", "First Name", false},
        {"ADDR1", "Address", false},        {"ADDR2", "", false},
        {"CITY", "City / Code", false},     {"PCODE", "", false},
        {"DELIVERY", "Del Instruct", false}, {"PHONE", "Phone", false},
        {"EMAIL", "E-Mail", false},         {"CLUB", "Club", false},
        {"MESSAGE", "Message", false},      {"BIRTHDAY", "Birthday", false},
        {"EXP_DATE", "Membership Expiry", false}, {"LST_PU_DTE", "Last Purchase", true},
        {"TTL_PU_AMT", "Current Points", true}, {"DOLLAVAIL", "Available $", true},
        {"SINCE", "Customer Since", true}};
    for (const auto &[field, caption, readOnly] : fields) {
        auto *box = new QLineEdit(edit);
        const QString name = QLatin1String(field);
        box->setObjectName(QStringLiteral("ID_") + name);
        box->setAccessibleName(QLatin1String(caption));
        box->setReadOnly(readOnly);
        const bool date = name == u"BIRTHDAY" || name == u"EXP_DATE";
        if (date) {
            // Set through the date editor only.
            box->setReadOnly(true);
            // eventFilter watches the box for a click, and the map tells it which date column the
            // box stands for.
            box->installEventFilter(this);
            m_dateBoxes.insert(box, name);
        }
        // In the remote layout the boxes stay unbound, as the Edit tab is hidden there. Date boxes
        // get no typing prompt because a click opens the date editor instead.
        if (!Remote)
            m_binder->BindEdit(box, name, 0, date ? TRecordBinder::Prompt::None : TRecordBinder::Prompt::Auto);
        form->addRow(QLatin1String(caption), box);
    }
    // The clubs of CLUB.DBF by name; choosing one stores its code.
    ID_ClubList = new QComboBox(edit);
    ID_ClubList->setObjectName(QStringLiteral("ID_ClubList"));
    ID_ClubList->setAccessibleName(QStringLiteral("Club"));
    form->addRow(QString(), ID_ClubList);
    // activated fires only for a choice made by the user, so filling the list or resetting its
    // index in Sync does not change the shopper's club.
    connect(ID_ClubList, &QComboBox::activated, this, [this](int Index) {
        const QString code = ID_ClubList->itemData(Index).toString();
        RunGuarded("TfFreqShop.ID_ClubListChange", [this, code] { m_chooser->SetClub(code); }, &Ui());
    });
    // The club editor stays out of the chooser (it would pass by the setup menu's manager check).
    CM_ClubEdit = shopButton(QStringLiteral("CM_ClubEdit"), QStringLiteral("&Edit"), edit);
    form->addRow(QString(), CM_ClubEdit);

    TSearchTab searchTab(PC, Prompts());
    QWidget *search = searchTab.Page();
    ID_FAcc = searchTab.AddBox(QStringLiteral("ID_FAcc"), QStringLiteral("A/C Number"));
    ID_FSurname = searchTab.AddBox(QStringLiteral("ID_FSurname"), QStringLiteral("Surname"));
    ID_FFirstName = searchTab.AddBox(QStringLiteral("ID_FFirstName"), QStringLiteral("First Name"));
    ID_FPhone = searchTab.AddBox(QStringLiteral("ID_FPhone"), QStringLiteral("Phone"));
    CM_Find = shopButton(QStringLiteral("CM_Find"), QStringLiteral("&Find Now"), search);
    CM_Clear = shopButton(QStringLiteral("CM_Clear"), QStringLiteral("&Clear Fields"), search);
    searchTab.AddButtons(CM_Find, CM_Clear);
    connect(CM_Find, &QPushButton::clicked, this,
            [this] { RunGuarded("TfFreqShop.CM_FindClick", [this] { CM_FindClick(); }, &Ui()); });
    connect(CM_Clear, &QPushButton::clicked, this, [this] { CM_ClearClick(); });

    auto *filter = new QWidget(PC);
    auto *fl = new QVBoxLayout(filter);
    // A second view of the same cursor with address columns; moving in one grid moves the other.
    FilterGrid = AddGrid(cursor,
                         {QStringLiteral("ACCOUNTNUM=A/C Number"), QStringLiteral("FIRSTNAME=Name"),
                          QStringLiteral("SURNAME=Surname"), QStringLiteral("ADDR1=Street"),
                          QStringLiteral("ADDR2=Suburb"), QStringLiteral("PCODE=P/Code")},
                         filter);
    FilterGrid->setObjectName(QStringLiteral("FilterGrid"));
    fl->addWidget(FilterGrid);

    auto *history = new QWidget(PC);
    auto *hl = new QVBoxLayout(history);
    if (Remote)
        hl->addWidget(new QLabel(QStringLiteral("Frequent Shopper history is only for sales made at this store"), history));
    // Both history tables start without rows and are filled by fillHistory from the chooser's own
    // header and line cursors.
    HistoryHeads = new QTableWidget(0, 4, history);
    HistoryHeads->setObjectName(QStringLiteral("HistoryHeads"));
    HistoryHeads->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"),
                                             QStringLiteral("Transaction"), QStringLiteral("Total")});
    HistoryLines = new QTableWidget(0, 4, history);
    HistoryLines->setObjectName(QStringLiteral("HistoryLines"));
    HistoryLines->setHorizontalHeaderLabels(
        {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("QTY"), QStringLiteral("Price")});
    for (QTableWidget *t : {HistoryHeads, HistoryLines}) {
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->horizontalHeader()->setStretchLastSection(true);
        hl->addWidget(t);
    }
    auto *moves = new QHBoxLayout;
    CM_Back = shopButton(QStringLiteral("CM_Back"), QStringLiteral("<"), history);
    CM_Forward = shopButton(QStringLiteral("CM_Forward"), QStringLiteral(">"), history);
    CM_AddItems = shopButton(QStringLiteral("CM_AddItems"), QStringLiteral("Add Items to Current Sale"), history);
    moves->addWidget(CM_Back);
    moves->addWidget(CM_Forward);
    moves->addStretch();
    moves->addWidget(CM_AddItems);
    hl->addLayout(moves);
    // The chooser moves to the neighbouring sale and only the history tables are redrawn; page,
    // tab and focus stay as they are, so a full Sync is not needed.
    connect(CM_Back, &QPushButton::clicked, this, [this] {
        RunGuarded("TfFreqShop.CM_BackClick", [this] { m_chooser->PriorHeader(); fillHistory(); }, &Ui());
    });
    connect(CM_Forward, &QPushButton::clicked, this, [this] {
        RunGuarded("TfFreqShop.CM_ForwardClick", [this] { m_chooser->NextHeader(); fillHistory(); }, &Ui());
    });
    connect(CM_AddItems, &QPushButton::clicked, this, [this] {
        RunGuarded("TfFreqShop.CM_AddItemsClick", [this] { m_chooser->AddItemsToSale(); }, &Ui());
    });

    // The order has to follow the values of TShopperChooser::Tab, because Sync and tabChanged cast
    // between that type and the tab index.
    PC->addTab(browse, QStringLiteral("Browse"));
    PC->addTab(edit, QStringLiteral("Edit"));
    PC->addTab(search, QStringLiteral("Search"));
    PC->addTab(filter, QStringLiteral("Filter"));
    PC->addTab(history, QStringLiteral("History"));
    if (Remote) {
        // Hidden and not removed, so the remaining tabs keep their indexes and the casts still
        // hold.
        PC->setTabVisible(int(Tab::Browse), false);
        PC->setTabVisible(int(Tab::Edit), false);
    }
    ColourPageTabs(PC);
    connect(PC, &QTabWidget::currentChanged, this, [this](int Index) {
        RunGuarded("TfFreqShop.PCChange", [this, Index] { tabChanged(Index); }, &Ui());
    });

    H_Navi = AddNavigator(cursor, AdvancedPage);
    H_Navi->setObjectName(QStringLiteral("H_Navi"));
    using A = TDbNavigator::Action;
    H_Navi->SetVisibleButtons({A::First, A::Prior, A::Next, A::Last, A::Insert, A::Delete, A::Find});
    // Insert and delete are decided by the chooser in beforeAction, which refuses the navigator's
    // own action by throwing SilentAbort.
    H_Navi->BeforeAction = [this](A Action) { beforeAction(int(Action)); };
    H_Navi->OnFind = [this] { PC->setCurrentIndex(int(Tab::Search)); };
    al->addWidget(H_Navi);
    H_Navi->setVisible(!Remote);
    Book->addWidget(AdvancedPage);

    // Basic.
    BasicPage = new QWidget(Book);
    BasicPage->setObjectName(QStringLiteral("Basic"));
    auto *basic = new QVBoxLayout(BasicPage);
    basic->addWidget(new QLabel(QStringLiteral("Account Number"), BasicPage));
    ID_ScanAccount = new QLineEdit(BasicPage);
    ID_ScanAccount->setObjectName(QStringLiteral("ID_ScanAccount"));
    Prompts().Attach(ID_ScanAccount, TEditPrompts::Kind::Text);
    basic->addWidget(ID_ScanAccount);
    ID_NotFound = new QLabel(QStringLiteral("Account Not Found"), BasicPage);
    ID_NotFound->setObjectName(QStringLiteral("ID_NotFound"));
    ID_NotFound->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    ID_NotFound->hide();
    basic->addWidget(ID_NotFound);
    ID_Current = new QLabel(QStringLiteral("Current :"), BasicPage);
    ID_Current->setObjectName(QStringLiteral("ID_Current"));
    ID_Current->setStyleSheet(QStringLiteral("color: blue"));
    ID_Current->hide();
    basic->addWidget(ID_Current);
    auto *bb = new QHBoxLayout;
    CM_Advanced = shopButton(QStringLiteral("CM_Advanced"), QStringLiteral("Advanced"), BasicPage);
    CM_ScanCancel = shopButton(Remote ? QStringLiteral("CM_ScanCacel") : QStringLiteral("CM_ScanCancel"),
                               QStringLiteral("Cancel"), BasicPage);
    CM_ScanSelect = shopButton(QStringLiteral("CM_ScanSelect"), QStringLiteral("Select"), BasicPage);
    for (QPushButton *b : {CM_Advanced, CM_ScanCancel, CM_ScanSelect})
        bb->addWidget(b);
    basic->addLayout(bb);
    basic->addStretch();
    Book->addWidget(BasicPage);
    connect(CM_Advanced, &QPushButton::clicked, this, [this] {
        m_chooser->ShowAdvanced();
        Sync();
    });
    connect(CM_ScanCancel, &QPushButton::clicked, this,
            [this] { RunGuarded("TfFreqShop.CM_CancelClick", [this] { CM_CancelClick(); }, &Ui()); });
    connect(CM_ScanSelect, &QPushButton::clicked, this,
            [this] { RunGuarded("TfFreqShop.CM_ScanSelectClick", [this] { CM_ScanSelectClick(); }, &Ui()); });
    // Return in the account box takes the same path as the Select button, through
    // CM_ScanSelectClick.
    connect(ID_ScanAccount, &QLineEdit::returnPressed, CM_ScanSelect, &QPushButton::click);

    ClosePanel = new QWidget(this);
    ClosePanel->setObjectName(QStringLiteral("ClosePanel"));
    auto *cl = new QHBoxLayout(ClosePanel);
    cl->addStretch();
    CM_History = shopButton(QStringLiteral("CM_History"), QStringLiteral("History"), ClosePanel);
    CM_Select = shopButton(QStringLiteral("CM_Select"), QStringLiteral("Select"), ClosePanel);
    CM_Cancel = shopButton(QStringLiteral("CM_Cancel"), QStringLiteral("Cancel"), ClosePanel);
    for (QPushButton *b : {CM_History, CM_Select, CM_Cancel})
        cl->addWidget(b);
    // Adding the panel to this layout makes it a child of the Advanced page, so it disappears
    // together with that page; the Basic page has its own Cancel and Select.
    al->addWidget(ClosePanel);
    connect(CM_History, &QPushButton::clicked, this,
            [this] { RunGuarded("TfFreqShop.CM_HistoryClick", [this] { CM_HistoryClick(); }, &Ui()); });
    connect(CM_Select, &QPushButton::clicked, this,
            [this] { RunGuarded("TfFreqShop.CM_SelectClick", [this] { CM_SelectClick(); }, &Ui()); });
    connect(CM_Cancel, &QPushButton::clicked, this,
            [this] { RunGuarded("TfFreqShop.CM_CancelClick", [this] { CM_CancelClick(); }, &Ui()); });
    SetCancelAction([this] { RunGuarded("TfFreqShop.CM_CancelClick", [this] { CM_CancelClick(); }, &Ui()); });

    // F1 to F12 reach the chooser as 1 to 12: for F3 the key code less that of F1 is 2, plus 1
    // gives 3. Other keys return false and are left to the usual handling.
    TKeyRouter::SetWindowTarget(this, [this](QKeyEvent &Key) {
        if (Key.key() < Qt::Key_F1 || Key.key() > Qt::Key_F12)
            return false;
        // Stays false unless FunctionKeyPress returns and assigns it, so a call that breaks off
        // does not report the key as used.
        bool taken = false;
        RunGuarded("TfFreqShop.FunctionKeyPress",
                   [this, &Key, &taken] { taken = FunctionKeyPress(Key.key() - Qt::Key_F1 + 1); }, &Ui());
        return taken;
    });
    resize(700, 620);
}

// Redraws the window from the chooser's state and is called after whatever may have changed it. It
// only shows state, apart from loading the club list, so calling it again does no harm.
void TfFreqShop::Sync()
{
    // Setting the tab below fires currentChanged; with this flag up tabChanged returns at once and
    // does not feed the chooser its own tab or call Sync again.
    m_syncing = true;
    const bool basic = m_chooser->CurrentPage() == Page::Basic;
    Book->setCurrentIndex(basic ? BasicIndex : AdvancedIndex);
    // The window follows the panel of the page shown: the hidden page claims no room.
    for (QWidget *page : {BasicPage, AdvancedPage}) {
        const QSizePolicy::Policy policy = page == Book->currentWidget() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        page->setSizePolicy(policy, policy);
    }
    // An embedded page takes its size from its surroundings. The layout is activated first so that
    // the new size policies count; a Basic page asking for a height of 180 gives a window of 460
    // by 204.
    if (!Embedded()) {
        layout()->activate();
        resize(basic ? QSize(460, BasicPage->sizeHint().height() + 24) : QSize(700, 620));
    }
    // Select, Cancel and History belong to choosing a shopper: the Basic page does without them,
    // and so does the form while it serves as a setup page.
    ClosePanel->setVisible(!basic && !m_pageUse);
    PC->setCurrentIndex(int(m_chooser->CurrentTab()));
    ID_NotFound->setVisible(m_chooser->NotFoundShown());
    ID_Current->setText(m_chooser->CurrentText());
    ID_Current->setVisible(!m_chooser->CurrentText().isEmpty());
    H_Navi->setVisible(!m_remoteLayout && m_chooser->CurrentTab() != Tab::History);
    CM_AddItems->setVisible(m_chooser->AddItemsOffered() && !m_remoteLayout);
    // Focus goes to the box the user types in next, so another number or search can follow without
    // a click.
    if (basic)
        ID_ScanAccount->setFocus();
    else if (m_chooser->CurrentTab() == Tab::Search)
        ID_FAcc->setFocus();
    fillHistory();
    // Filled once, the first time the cursor is open, since the clubs cannot be expected before
    // that. An entry reads code=name: "03=Gold" shows "Gold" and keeps "03" as its data, and a
    // further equals sign stays in the name.
    if (ID_ClubList->count() == 0 && m_chooser->Cursor().Active() && !m_remoteLayout) {
        for (const QString &entry : m_chooser->ClubEntries())
            ID_ClubList->addItem(entry.section(u'=', 1), entry.section(u'=', 0, 0));
        // No club is preselected, so the list does not suggest one for the shopper shown.
        ID_ClubList->setCurrentIndex(-1);
    }
    m_syncing = false;
}

// Rebuilds both tables from the chooser's cursors. They are emptied first, so when there are no
// headers the rows of an earlier shopper do not remain on screen.
void TfFreqShop::fillHistory()
{
    HistoryHeads->setRowCount(0);
    HistoryLines->setRowCount(0);
    TTableCursor *heads = m_chooser->Headers();
    if (!heads)
        return;
    const auto put = [](QTableWidget *t, int row, const QStringList &values) {
        for (int c = 0; c < values.size(); ++c)
            t->setItem(row, c, new QTableWidgetItem(values[c]));
    };
    const std::vector<std::uint32_t> &recNos = heads->RecNos();
    HistoryHeads->setRowCount(int(recNos.size()));
    // Cells are read by record number through FieldOf, while Row() names the current sale, which
    // is marked below and whose lines fill the second table.
    for (int r = 0; r < int(recNos.size()); ++r)
        put(HistoryHeads, r,
            {heads->FieldOf(recNos[size_t(r)], QStringLiteral("INVDATE")),
             heads->FieldOf(recNos[size_t(r)], QStringLiteral("TRN_TIME")),
             heads->FieldOf(recNos[size_t(r)], QStringLiteral("NUMBER")),
             heads->FieldOf(recNos[size_t(r)], QStringLiteral("INVTOTAL"))});
    HistoryHeads->selectRow(heads->Row());
    if (TTableCursor *lines = m_chooser->HeaderLines()) {
        const std::vector<std::uint32_t> &l = lines->RecNos();
        HistoryLines->setRowCount(int(l.size()));
        for (int r = 0; r < int(l.size()); ++r)
            put(HistoryLines, r,
                {lines->FieldOf(l[size_t(r)], QStringLiteral("CODE")), lines->FieldOf(l[size_t(r)], QStringLiteral("DESC")),
                 lines->FieldOf(l[size_t(r)], QStringLiteral("QTY")), lines->FieldOf(l[size_t(r)], QStringLiteral("PRICE"))});
    }
}

// Handles a tab picked by the user. The boxes are handed over before the chooser changes tab, and
// the closing Sync shows the tab the chooser settled on, even if it is not the one clicked.
void TfFreqShop::tabChanged(int Index)
{
    if (m_syncing)
        return;
    m_binder->UpdateRecord();
    m_chooser->SetTab(Tab(Index));
    Sync();
}

// Ends the dialog when the chooser has a result: OK accepts, any other result rejects, and None
// leaves it open. Sync comes first, so a form that stays open already shows the message or page
// the chooser asked for.
void TfFreqShop::finishIfDone()
{
    Sync();
    if (m_chooser->ModalResult() == Result::None)
        return;
    if (m_chooser->ModalResult() == Result::OK)
        accept();
    else
        reject();
}

// Lets a form that already exists serve a new caller: the callback is replaced before the run
// begins, so codes go to the present sale and not to the one the form was made for.
bool TfFreqShop::SelectShopper(std::function<void(const QString &Code)> SellCode)
{
    m_chooser->SetSellCode(std::move(SellCode));
    return SelectShopper();
}

// When Begin refuses, the window is not shown and the answer is false. Otherwise the boxes of the
// last run are emptied, and the result comes from the chooser's End, not from the dialog's return
// code, so a replaced RunModal need not return one.
bool TfFreqShop::SelectShopper()
{
    if (!m_chooser->Begin())
        return false;
    ID_ScanAccount->clear();
    CM_ClearClick();
    Sync();
    if (RunModal)
        RunModal(*this);
    else
        exec();
    return m_chooser->End();
}

void TfFreqShop::ShowChild()
{
    m_chooser->BeginPage();
    // Set before Sync, which would otherwise show the closing buttons again on the Advanced page.
    m_pageUse = true;
    CM_ClearClick();
    ClosePanel->hide();
    CM_ClubEdit->hide();
    Sync();
    TSetupPage::ShowChild();
}

void TfFreqShop::CloseChild()
{
    // The boxes handed over and the row posted while the cursor still shows it: its account then
    // becomes the sale's shopper (a refused post keeps the page open).
    m_binder->UpdateRecord();
    m_chooser->EndPage();
    TSetupPage::CloseChild();
    // Reached only when the steps above succeed; if one throws, the page stays open and still
    // counts as a setup page. Afterwards the buttons hidden by ShowChild are back for use as a
    // chooser.
    m_pageUse = false;
    ClosePanel->show();
    CM_ClubEdit->show();
}

// Returns whether the chooser used the key. The window is redrawn, and perhaps closed, only if it
// did.
bool TfFreqShop::FunctionKeyPress(int Number)
{
    m_binder->UpdateRecord();
    const bool taken = m_chooser->FunctionKey(Number);
    if (taken)
        finishIfDone();
    return taken;
}

void TfFreqShop::CM_SelectClick()
{
    // Typed text must be in the cursor before the chooser looks at the row, or the selection would
    // work from the old values.
    m_binder->UpdateRecord();
    m_chooser->Select();
    finishIfDone();
}

void TfFreqShop::CM_CancelClick()
{
    m_binder->UpdateRecord();
    m_chooser->Cancel();
    finishIfDone();
}

void TfFreqShop::CM_ScanSelectClick()
{
    m_chooser->Scan(ID_ScanAccount->text());
    // No result means the form stays open, so the box is emptied for the next number; Sync then
    // shows any not-found message and puts the cursor back in the box. The text is read by Scan
    // before it is cleared.
    if (m_chooser->ModalResult() == Result::None)
        ID_ScanAccount->clear();
    finishIfDone();
}

void TfFreqShop::CM_FindClick()
{
    m_binder->UpdateRecord();
    m_chooser->Search(ID_FAcc->text(), ID_FSurname->text(), ID_FFirstName->text(), ID_FPhone->text());
    // The chooser decides where a search leads, and Sync turns to that page and tab.
    Sync();
}

// Also run at the start of SelectShopper and ShowChild, so no search text or not-found notice
// carries over. The chooser's own fields are cleared along with the boxes to keep the two in step.
void TfFreqShop::CM_ClearClick()
{
    for (QLineEdit *b : {ID_FAcc, ID_FSurname, ID_FFirstName, ID_FPhone, ID_ScanAccount})
        b->clear();
    m_chooser->ClearFields();
    ID_NotFound->hide();
}

void TfFreqShop::CM_HistoryClick()
{
    m_binder->UpdateRecord();
    // Without an account to report on there is nothing to print or show, and the form stays as it
    // is.
    if (!m_chooser->HistoryAccount())
        return;
    // A set RunHistory takes the place of the report window. With neither it nor a printer, only
    // the redraw below happens.
    if (RunHistory) {
        RunHistory(m_parts.History);
    } else if (m_parts.Printer) {
        TfrepFSHistory report(m_parts.History, *m_parts.Printer, this);
        report.ShowModal();
    }
    Sync();
}

bool TfFreqShop::eventFilter(QObject *Watched, QEvent *Event)
{
    // Reacts to the release of the button and swallows it, so the click opens the date editor and
    // nothing else; all other events go on to the base class. The remote layout is left out
    // because its boxes are not bound to a record.
    if (Event->type() == QEvent::MouseButtonRelease && m_dateBoxes.contains(Watched) && !m_remoteLayout) {
        const QString field = m_dateBoxes.value(Watched);
        RunGuarded("TfFreqShop.DateBoxClick", [this, &field] { DateBoxClick(field); }, &Ui());
        return true;
    }
    return TSetupPage::eventFilter(Watched, Event);
}

void TfFreqShop::DateBoxClick(const QString &Field)
{
    // Edits in other boxes are handed over first, so that opening the date editor and setting the
    // date does not lose them.
    m_binder->UpdateRecord();
    QDate date = Field == u"BIRTHDAY" ? m_chooser->BirthdayStart() : m_chooser->ExpiryStart();
    // The editor changes date in place, but the record is touched only after a confirmation;
    // cancelling drops the new value.
    const bool confirmed = RunDateEditor ? RunDateEditor(date) : EditDate(date, this);
    if (confirmed)
        m_chooser->SetDate(Field, date);
}

// Tags 2, 3 and 4 sort by first name, surname and phone; 1, like any other tag, gives the account
// number order.
void TfFreqShop::btnSortClick(int Tag)
{
    m_binder->UpdateRecord();
    m_chooser->Cursor().SetOrder(Tag == 2   ? QStringLiteral("TRAKFNAM")
                                 : Tag == 3 ? QStringLiteral("TRAKNAME")
                                 : Tag == 4 ? QStringLiteral("TRAKPHON")
                                            : QStringLiteral("TRAKNUM"));
}

void TfFreqShop::beforeAction(int Action)
{
    using A = TDbNavigator::Action;
    const A action = A(Action);
    // Insert ends in SilentAbort even when it succeeds: Create has already placed the cursor on
    // the right row, and letting the navigator go on would add a second one.
    if (action == A::Insert) {
        m_binder->UpdateRecord();
        m_chooser->Create();
        Sync();
        // The chooser inserted the row itself (or went to the existing one).
        throw SilentAbort();
    }
    if (action == A::Delete && !m_chooser->MayDelete())
        throw SilentAbort();
}

// Collects what a form needs from the modules. The contexts and the printer pointer refer to
// objects held by Modules, so the parts must not outlive it.
TfFreqShop::TParts FreqShopParts(TillModules &Modules, std::function<void(const QString &Code)> SellCode)
{
    FoundationModules &f = Modules.Foundation();
    TPosShopper &shopper = Modules.Sale().Shopper();
    return {ShopperChooserContext(f, shopper, std::move(SellCode)), ShopperHistoryContext(f, shopper),
            &Modules.Printer()};
}

bool SelectShopper(TillModules &Modules, std::function<void(const QString &Code)> SellCode)
{
    // The setting chooses the form: shoppers kept locally get the full page, otherwise the remote
    // one.
    const bool remote = !Modules.Foundation().Ini().GetShopLocal();
    if (TillShell *shell = BackOfficeOf(Modules).Shell) {
        const QString name = remote ? QStringLiteral("fFreqRemote") : QStringLiteral("fFreqShop");
        // Prefers a form already placed directly on the shell's screen. The names must equal the
        // object names set by the two constructors; the remote form is found as TfFreqShop because
        // it derives from it.
        if (auto *form = shell->Screen().findChild<TfFreqShop *>(name, Qt::FindDirectChildrenOnly))
            return form->SelectShopper(std::move(SellCode));
    }
    // Without such a form one is made for this call alone, with the callback built into its parts
    // and not set afterwards.
    const TfFreqShop::TParts parts = FreqShopParts(Modules, std::move(SellCode));
    if (remote) {
        TfFreqRemote form(parts);
        return form.SelectRemoteShopper();
    }
    TfFreqShop form(parts);
    return form.SelectShopper();
}

// Registers a maker for each of the two form classes. The makers hold their own copy of Parts,
// since they may run after this function has returned.
void RegisterFreqShopForms(StartUpForms &Forms, const TfFreqShop::TParts &Parts)
{
    for (const bool remote : {false, true}) {
        const QString formClass = remote ? QStringLiteral("TfFreqRemote") : QStringLiteral("TfFreqShop");
        Forms.RegisterOwn(formClass, [remote, Parts](TStartScreen &screen) {
            QWidget *screenWidget = screen.ScreenWidget();
            const QString name = remote ? QStringLiteral("fFreqRemote") : QStringLiteral("fFreqShop");
            // A form already on the screen is kept, so running the maker twice does not give two
            // forms of one name for SelectShopper to find.
            if (screenWidget->findChild<TfFreqShop *>(name, Qt::FindDirectChildrenOnly))
                return;
            // The screen widget becomes the parent and owns the form, which is why the pointer is
            // not kept.
            if (remote)
                new TfFreqRemote(Parts, screenWidget);
            else
                new TfFreqShop(Parts, screenWidget);
        });
    }
}

} // namespace norvik
