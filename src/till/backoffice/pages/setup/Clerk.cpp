/*
 * Lets the user pick, add, delete and edit clerks in a two-page book: page 0 is the list, page 1
 * the edit form. m_clerks holds the clerk being worked on, and the widgets are only a view of it.
 * New and Edit load m_clerks and showClerk copies it into the fields; OK copies the fields back
 * and saves, and Cancel just returns to the list. Rights travel between the check lists and
 * m_clerks as strings of 0 and 1, one character per row. ShowChild must run before use, since it
 * fills the clerk and drawer lists.
 */
#include "Clerk.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvik {

// Differs from the embedding constructor only in how the base is set up; both leave the widgets to
// build().
TfClerk::TfClerk(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, std::function<QStringList()> Printers,
                 QWidget *owner)
    : TfKavChild(owner)
    , m_store(Store)
    , m_ui(Ui)
    , m_clerks(DM, Ini, Store, Ui, std::move(Printers))
{
    build();
}

TfClerk::TfClerk(TDM &DM, TIni &Ini, TStore &Store, TillUi &Ui, std::function<QStringList()> Printers,
                 EmbedIn embed)
    : TfKavChild(embed)
    , m_store(Store)
    , m_ui(Ui)
    , m_clerks(DM, Ini, Store, Ui, std::move(Printers))
{
    build();
}

// Creates the widgets once, at construction, without reading any clerk. The pages must be added in
// this order, because the rest of the class switches between them by index 0 and 1.
void TfClerk::build()
{
    setObjectName(QStringLiteral("fClerk"));
    setWindowTitle(QStringLiteral("Clerk Setup"));
    auto *layout = new QVBoxLayout(this);
    Book = new QStackedWidget(this);
    Book->setObjectName(QStringLiteral("Book"));
    layout->addWidget(Book);
    // The click handler keeps the name as a bare pointer, so callers must pass a string literal or
    // something else that lives as long as the button.
    const auto button = [this](const char *name, const char *caption, QWidget *parent, void (TfClerk::*click)()) {
        auto *b = new QPushButton(QLatin1String(caption), parent);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, name, click] {
            RunGuarded(name, [this, click] { (this->*click)(); }, &m_ui);
        });
        return b;
    };

    auto *select = new QWidget(Book);
    select->setObjectName(QStringLiteral("SelectClerk"));
    auto *selectLayout = new QVBoxLayout(select);
    ID_Clerks = new QListWidget(select);
    ID_Clerks->setObjectName(QStringLiteral("ID_Clerks"));
    ID_Clerks->setAccessibleName(QStringLiteral("Clerks"));
    // A fixed-width font is needed for the padded codes to line up in a column.
    ID_Clerks->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    selectLayout->addWidget(ID_Clerks, 1);
    auto *selectButtons = new QHBoxLayout;
    CM_SelNew = button("CM_SelNew", "&New", select, &TfClerk::CM_SelNewClick);
    CM_SelKill = button("CM_SelKill", "&Delete", select, &TfClerk::CM_SelKillClick);
    CM_SelEdit = button("CM_SelEdit", "&Edit", select, &TfClerk::CM_SelEditClick);
    selectButtons->addWidget(CM_SelNew);
    selectButtons->addWidget(CM_SelKill);
    selectButtons->addWidget(CM_SelEdit);
    selectLayout->addLayout(selectButtons);
    Book->addWidget(select);
    // A double click does the same as the Edit button.
    connect(ID_Clerks, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded("TfClerk.ID_ClerksDblClick", [this] { CM_SelEditClick(); }, &m_ui); });

    auto *edit = new QWidget(Book);
    edit->setObjectName(QStringLiteral("EditClerk"));
    auto *editLayout = new QVBoxLayout(edit);
    auto *form = new QFormLayout;
    ID_Code = new QLineEdit(edit);
    ID_Code->setObjectName(QStringLiteral("ID_Code"));
    ID_Code->setAccessibleName(QStringLiteral("Code"));
    // Matches the five places to which fillClerkList pads a code.
    ID_Code->setMaxLength(5);
    form->addRow(QStringLiteral("Code"), ID_Code);
    ID_Active = new QCheckBox(QStringLiteral("Clerk Active"), edit);
    ID_Active->setObjectName(QStringLiteral("ID_Active"));
    form->addRow(QString(), ID_Active);
    ID_Clerk = new QLineEdit(edit);
    ID_Clerk->setObjectName(QStringLiteral("ID_Clerk"));
    ID_Clerk->setAccessibleName(QStringLiteral("Name"));
    ID_Clerk->setMaxLength(TClerkSetup::NameLength);
    form->addRow(QStringLiteral("Name"), ID_Clerk);
    ID_Drawer = new QComboBox(edit);
    ID_Drawer->setObjectName(QStringLiteral("ID_Drawer"));
    ID_Drawer->setAccessibleName(QStringLiteral("Drawer"));
    form->addRow(QStringLiteral("Drawer"), ID_Drawer);
    editLayout->addLayout(form);
    auto *lists = new QHBoxLayout;
    // Captures the local layout and page by reference, so it may be used only inside build(). The
    // click handler it connects captures nothing and can outlive it.
    const auto rights = [&](const char *name, const char *heading) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(QLatin1String(heading), edit));
        auto *list = new QListWidget(edit);
        list->setObjectName(QLatin1String(name));
        list->setAccessibleName(QLatin1String(heading));
        column->addWidget(list, 1);
        lists->addLayout(column);
        // A click on an entry toggles its tick.
        connect(list, &QListWidget::itemClicked, this, [](QListWidgetItem *item) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        });
        return list;
    };
    ID_Options = rights("ID_Options", "Clerk Options");
    ID_Reports = rights("ID_Reports", "Clerk Reports");
    editLayout->addLayout(lists, 1);
    auto *editButtons = new QHBoxLayout;
    editButtons->addStretch();
    CM_ChngOK = button("CM_ChngOK", "&OK", edit, &TfClerk::CM_ChngOKClick);
    CM_ChngCancel = button("CM_ChngCancel", "&Cancel", edit, &TfClerk::CM_ChngCancelClick);
    editButtons->addWidget(CM_ChngOK);
    editButtons->addWidget(CM_ChngCancel);
    editLayout->addLayout(editButtons);
    Book->addWidget(edit);

    // Row order fixes the meaning of each character in the tick strings: row 0 is the first
    // character. Later code may change a row's text, but adding or moving rows would shift the
    // rights.
    for (const QString &o : TClerkSetup::OptionNames())
        (new QListWidgetItem(o, ID_Options))->setCheckState(Qt::Unchecked);
    for (const QString &r : TClerkSetup::ReportNames())
        (new QListWidgetItem(r, ID_Reports))->setCheckState(Qt::Unchecked);

    ID_Code->installEventFilter(this);
    ID_Clerk->installEventFilter(this);
    // The field is filled again from m_clerks, so that if SetCode alters the code, the user sees
    // the form that will be kept.
    connect(ID_Code, &QLineEdit::editingFinished, this, [this] {
        m_clerks.SetCode(ID_Code->text());
        ID_Code->setText(m_clerks.Code());
    });
    resize(640, 560);
}

// Writes one character per row, ticked or not, so the length equals the row count. Three rows with
// the first and last ticked give "101".
QString TfClerk::ticks(const QListWidget *List)
{
    QString out;
    for (int i = 0; i < List->count(); ++i)
        out += List->item(i)->checkState() == Qt::Checked ? u'1' : u'0';
    return out;
}

// The reverse of ticks(). Rows beyond the end of the string are cleared and surplus characters are
// ignored: "10" on three rows ticks only the first. Every row is set, so nothing remains from the
// clerk shown before.
void TfClerk::setTicks(QListWidget *List, const QString &Ticks)
{
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState((i < Ticks.size() && Ticks[i] == u'1') ? Qt::Checked : Qt::Unchecked);
}

// The visible text is padded for alignment, so the plain code is kept separately in UserRole, and
// selectedCode reads it from there. Code "7" shows as four blanks and 7, then a tab and the name.
void TfClerk::fillClerkList()
{
    ID_Clerks->clear();
    for (const TClerkSetup::Clerk &c : m_clerks.List()) {
        auto *item = new QListWidgetItem(c.Code.rightJustified(5) + u'\t' + c.Name, ID_Clerks);
        item->setData(Qt::UserRole, c.Code);
    }
}

// Returns to the list page and reloads everything that may have changed since the last showing.
// The base class runs last, when the contents are ready.
void TfClerk::ShowChild()
{
    Book->setCurrentIndex(0);
    fillClerkList();
    // Cleared first, or each showing would add the drawers again.
    ID_Drawer->clear();
    ID_Drawer->addItems(m_clerks.DrawerList());
    const QStringList reports = m_clerks.ReportEntries();
    // Replaces only the captions, up to the shorter of the two lists; the number and order of rows
    // stay as build() made them, so the tick strings still fit.
    for (int i = 0; i < ID_Reports->count() && i < reports.size(); ++i)
        ID_Reports->item(i)->setText(reports[i]);
    TfKavChild::ShowChild();
}

// Falls back to the first row when no row is current, so Edit and Delete then act on the first
// clerk. An empty list gives an empty code, which both callers check for.
QString TfClerk::selectedCode() const
{
    if (ID_Clerks->count() == 0)
        return {};
    const QListWidgetItem *item = ID_Clerks->currentItem() ? ID_Clerks->currentItem() : ID_Clerks->item(0);
    return item->data(Qt::UserRole).toString();
}

// Fills the fields from m_clerks and only then turns to the edit page. m_clerks must already hold
// the wanted clerk, through New or a successful Edit.
void TfClerk::showClerk()
{
    ID_Code->setText(m_clerks.Code());
    ID_Clerk->setText(m_clerks.Name());
    ID_Active->setChecked(m_clerks.Active());
    ID_Drawer->setCurrentText(m_clerks.Drawer());
    setTicks(ID_Options, m_clerks.Options());
    setTicks(ID_Reports, m_clerks.Reports());
    Book->setCurrentIndex(1);
}

void TfClerk::CM_SelNewClick()
{
    m_clerks.New();
    showClerk();
}

// If Edit returns false, the list page stays and the fields are not touched.
void TfClerk::CM_SelEditClick()
{
    const QString code = selectedCode();
    if (!code.isEmpty() && m_clerks.Edit(code))
        showClerk();
}

// The list is rebuilt only after a successful delete, which also drops the current row.
void TfClerk::CM_SelKillClick()
{
    const QString code = selectedCode();
    if (!code.isEmpty() && m_clerks.Delete(code))
        fillClerkList();
}

// Hands every field to m_clerks before Save. If Save returns false, the edit page stays open with
// the entries as typed, so they can be corrected and tried again.
void TfClerk::CM_ChngOKClick()
{
    // Repeated here so that the code is taken over even if the field has not yet reported the end
    // of editing.
    m_clerks.SetCode(ID_Code->text());
    ID_Code->setText(m_clerks.Code());
    m_clerks.SetName(ID_Clerk->text().left(TClerkSetup::NameLength));
    m_clerks.SetActive(ID_Active->isChecked());
    // The index is -1 when there is no drawer to choose, and the clerk then keeps the drawer
    // already held in m_clerks.
    if (ID_Drawer->currentIndex() >= 0)
        m_clerks.SetDrawer(ID_Drawer->currentText());
    m_clerks.SetOptions(ticks(ID_Options));
    m_clerks.SetReports(ticks(ID_Reports));
    if (!m_clerks.Save())
        return;
    fillClerkList();
    Book->setCurrentIndex(0);
}

// On a touch till, releasing a press on the code or name field opens a prompt and the event is
// consumed. All other events, and all events on a till without touch, go to the base class.
bool TfClerk::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_store.GetTouchScreen() &&
        (watched == ID_Code || watched == ID_Clerk)) {
        RunGuarded("TfClerk.KeyboardClick", [this, watched] {
            if (watched == ID_Code) {
                // An empty code is offered to the keypad as "0". The answer is put in capitals and
                // passed through SetCode, so the field shows what m_clerks holds.
                const QString shown = ID_Code->text().isEmpty() ? QStringLiteral("0") : ID_Code->text();
                m_clerks.SetCode(m_ui.KeyBoardClerkNumber(shown, false, QStringLiteral("Enter Clerk ID")).toUpper());
                ID_Code->setText(m_clerks.Code());
            } else {
                // The name goes only into the field; m_clerks receives it when OK is pressed.
                ID_Clerk->setText(StoredText::PromptText(m_ui, ID_Clerk->text(), TClerkSetup::NameLength,
                                                         QStringLiteral("Enter Clerk Name"))
                                      .left(TClerkSetup::NameLength));
            }
        }, &m_ui);
        return true;
    }
    return TfKavChild::eventFilter(watched, event);
}

// Saves nothing, but a code already passed to SetCode stays in m_clerks. The edit page must
// therefore be reached only through New or Edit, which set up m_clerks first.
void TfClerk::CM_ChngCancelClick()
{
    Book->setCurrentIndex(0);
}

} // namespace norvik
