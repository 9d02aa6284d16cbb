/*
 * Builds the item editor's controls in code and keeps them in step with the current record of the
 * editor's cursor. A field control is registered under its field name in m_controls, sends its
 * changes through guarded() into m_edit, and is filled again by showRecord(), which also runs
 * after a refusal and on whole-row changes of the cursor. While m_showing is set, the controls are
 * being filled and their signals must not count as input. The constructor's order matters: open
 * the table, build the controls, fill the lists, show the record.
 */
#include "PLUEdit.h"

#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/foundation/base/CliConfig.h"
#include "schema/FieldValues.h"
#include "till/screen/prompts/DateEdit.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

namespace norvik {

namespace {

// "PLU Status" choices: stored value and caption.
const QList<QPair<QString, QString>> &statuses()
{
    // An entry's position is also its radio button's id in m_status, so a clicked id leads
    // straight back to the stored value. showRecord falls back to position 0, which is why the
    // blank "Normal" entry has to stay first.
    static const QList<QPair<QString, QString>> s = {
        {QString(), "Normal"}, {"!", "Recipe"}, {"N", "Voucher"}, {"S", "Set Menu"}};
    return s;
}

// Selects the entry whose name (before "=") is Name; none when missing.
void selectByName(QComboBox *Box, const QString &Name)
{
    // Index -1 leaves the box with no selection, so a stored value the list lacks shows as empty
    // and not as some other entry.
    int found = -1;
    for (int i = 0; i < Box->count(); ++i)
        if (Box->itemData(i).toString() == Name) {
            found = i;
            break;
        }
    Box->setCurrentIndex(found);
}

// Date fields sit on plain push buttons just as the money fields do, so showRecord can tell them
// apart only by name.
bool isDateField(const QString &Field)
{
    return Field == QLatin1String("STARTDATE") || Field == QLatin1String("ENDDATE");
}

// A stored date ("YYYYMMDD", blank when none) as its button shows it.
QString dateText(const QString &Stored)
{
    const QDate d = fields::dateOfText(Stored);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

} // namespace

// m_ui is declared before m_edit, so Parts.Ui is read before Parts is moved into the editor.
// Swapping the two members would read from a moved-from object.
TfPLUEdit::TfPLUEdit(TPLUEdit::Parts Parts, const QString &Number, int TaskBarPixels, QWidget *Parent)
    : QDialog(Parent, Qt::FramelessWindowHint), m_ui(Parts.Ui), m_edit(std::move(Parts)),
      m_taskBarPixels(TaskBarPixels)
{
    setWindowTitle(QStringLiteral("Orbit 7 POS PLU Editor"));
    setObjectName(QStringLiteral("TfPLUEdit"));
    // Without a primary screen the size falls back to 800 by 600; a task bar of 40 pixels would
    // then give a window of 800 by 560.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 800, 600);
    setGeometry(0, 0, screen.width(), screen.height() - m_taskBarPixels);
    // The table is opened before build(), which attaches the data listener as its last step. No
    // change notice can therefore reach showRecord while the control pointers are still null.
    m_edit.Open(Number);
    build();
    fillLists();
    showRecord();
}

TfPLUEdit::~TfPLUEdit()
{
    // The grid's model listens to the editor's cursor, which goes before the child widgets.
    DBGrid1->setModel(nullptr);
    // The dialog is the model's parent, but child objects are deleted only after the members,
    // m_edit among them. Deleting the model here also takes it off the dialog's child list, so it
    // is not deleted twice.
    delete m_model;
}

// Runs call and sorts failures into two kinds: std::invalid_argument is caught inside and stays
// silent, everything else reaches RunGuarded, which then returns false.
template <class Call> void TfPLUEdit::guarded(Call call)
{
    bool refused = false;
    // Anything else the table refuses is shown and logged; the record stays as it was.
    const bool done = RunGuarded("TfPLUEdit", [&] {
        try {
            call();
        } catch (const std::invalid_argument &) {
            refused = true;
        }
    }, &m_ui);
    // After a success nothing is redrawn here, so typing in a line edit is not disturbed by a
    // fresh setText. Callers whose action changes what a control shows call showRecord themselves.
    if (refused || !done)
        showRecord();
}

// Makes the box empty and notes its list kind in m_lists; fillLists adds the entries later. The
// activated signal comes from a user's choice, not from setCurrentIndex, and the entry's data, not
// its caption, is stored.
QComboBox *TfPLUEdit::combo(const QString &Field, TPLUEdit::ListKind Kind)
{
    auto *box = new QComboBox;
    box->setObjectName(Field);
    box->setAccessibleName(Field);
    m_controls.insert(Field, box);
    m_lists.insert(Field, Kind);
    connect(box, &QComboBox::activated, this, [this, box, Field](int Index) {
        if (m_showing || Index < 0)
            return;
        write(Field, box->itemData(Index).toString());
    });
    return box;
}

// The toggled signal also fires when showRecord calls setChecked, so without the m_showing test
// merely showing an item would write its flags back.
QCheckBox *TfPLUEdit::check(const QString &Field, const QString &Caption)
{
    auto *box = new QCheckBox(Caption);
    box->setObjectName(Field);
    m_controls.insert(Field, box);
    connect(box, &QCheckBox::toggled, this, [this, Field](bool On) {
        if (!m_showing)
            write(Field, On ? QStringLiteral("T") : QStringLiteral("F"));
    });
    return box;
}

// The button only displays the amount. A click lets the editor ask for a new one and store it, and
// showRecord then reads the field again, whether or not it changed.
QPushButton *TfPLUEdit::money(const QString &Field)
{
    auto *b = new QPushButton;
    b->setObjectName(Field);
    b->setAccessibleName(Field);
    m_controls.insert(Field, b);
    connect(b, &QPushButton::clicked, this, [this, Field] {
        guarded([&] { m_edit.AskMoney(Field); });
        showRecord();
    });
    return b;
}

QLineEdit *TfPLUEdit::line(const QString &Field, int Width)
{
    auto *e = new QLineEdit;
    e->setObjectName(Field);
    e->setMaxLength(Width);
    m_controls.insert(Field, e);
    // textEdited fires for typing but not for setText, so no m_showing test is needed. Each
    // keystroke goes into the record's edit at once.
    connect(e, &QLineEdit::textEdited, this, [this, Field](const QString &Text) { write(Field, Text); });
    return e;
}

QPushButton *TfPLUEdit::date(const QString &Field)
{
    auto *b = new QPushButton;
    b->setObjectName(Field);
    b->setAccessibleName(Field == QLatin1String("STARTDATE") ? QStringLiteral("On Special from") : QStringLiteral("to"));
    m_controls.insert(Field, b);
    connect(b, &QPushButton::clicked, this, [this, Field] { EditDateField(Field); });
    return b;
}

void TfPLUEdit::EditDateField(const QString &Field)
{
    // Record number 0 means there is no current record, so there is nothing to edit.
    if (m_edit.Cursor().RecNo() == 0)
        return;
    // A blank or unreadable stored date starts the date editor at today. EditDate changes d in
    // place, and the field is written only when it returns true, so cancelling leaves a blank date
    // blank.
    QDate d = fields::dateOfText(m_edit.Get(Field));
    if (!d.isValid())
        d = QDate::currentDate();
    if (EditDate(d, this))
        write(Field, fields::dateText(d));
    // write() redraws only after a refusal, so the button's new caption has to be set from here.
    showRecord();
}

// The common way in for a control's new value. If the editor refuses it, guarded() puts the stored
// value back on the screen.
void TfPLUEdit::write(const QString &Field, const QString &Value)
{
    guarded([&] { m_edit.Set(Field, Value); });
}

QWidget *TfPLUEdit::buildKitchen()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Priority"), combo(QStringLiteral("PRIORITY"), TPLUEdit::ListKind::Priority));
    auto *show = new QHBoxLayout;
    // The ids are 0 for "All" and 1 for "Named Only"; fillPriorities and showPriority test for 1.
    ShowPriorities = new QButtonGroup(page);
    const char *shows[] = {"All", "Named Only"};
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(QString::fromLatin1(shows[i]));
        r->setObjectName(QStringLiteral("ShowPriorities") + QString::number(i));
        ShowPriorities->addButton(r, i);
        show->addWidget(r);
    }
    ShowPriorities->button(0)->setChecked(true);
    // idClicked reports clicks by the user only. When showPriority checks "All" from code this
    // handler stays quiet, so that method refills the list itself.
    connect(ShowPriorities, &QButtonGroup::idClicked, this, [this](int) { CM_ShowPrioritiesClick(); });
    CM_Priorities = new QPushButton(QStringLiteral("Rename Priority"));
    CM_Priorities->setObjectName(QStringLiteral("CM_Priorities"));
    connect(CM_Priorities, &QPushButton::clicked, this, &TfPLUEdit::CM_PrioritiesClick);
    show->addWidget(CM_Priorities);
    form->addRow(QStringLiteral("Show Priorities"), show);
    form->addRow(QStringLiteral("KP Caption"), line(QStringLiteral("KPCAPTION"), 20));
    for (int i = 1; i <= 5; ++i)
        form->addRow(check(QStringLiteral("KP%1").arg(i), QStringLiteral("Kitchen Print #%1").arg(i)));
    form->addRow(check(QStringLiteral("CONDIMENT"), QStringLiteral("Condiment")));
    form->addRow(check(QStringLiteral("REDPRINT"), QStringLiteral("Red Print")));
    form->addRow(check(QStringLiteral("PREPITEM"), QStringLiteral("Prepare Item")));
    return page;
}

QWidget *TfPLUEdit::buildPrices()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    for (int i = 1; i <= 6; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("Price %1").arg(i)), i - 1, 0);
        grid->addWidget(money(QStringLiteral("PRICE%1").arg(i)), i - 1, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Cost")), 6, 0);
    grid->addWidget(money(QStringLiteral("COST")), 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tax Rate")), 7, 0);
    grid->addWidget(combo(QStringLiteral("TAX"), TPLUEdit::ListKind::Tax), 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default Tax Rate")), 7, 2);
    // This box is left out of m_controls and m_lists because it holds a setting for new items and
    // no field of the record. fillLists fills it separately, and its index, not the entry's data,
    // is what gets stored.
    ID_DefaultTax = new QComboBox;
    ID_DefaultTax->setObjectName(QStringLiteral("ID_DefaultTax"));
    ID_DefaultTax->setAccessibleName(QStringLiteral("Default Tax Rate"));
    connect(ID_DefaultTax, &QComboBox::activated, this, [this](int Index) {
        if (Index >= 0)
            guarded([&] { m_edit.SetDefaultTax(Index); });
    });
    grid->addWidget(ID_DefaultTax, 7, 3);
    const bool breaks = Config().PriceBreakEnabled;
    // The breaks share rows 0 to 4 with the first five prices, in columns 2 and 3.
    for (int i = 1; i <= 5; ++i) {
        auto *label = new QLabel(QStringLiteral("Break %1").arg(i));
        QLineEdit *edit = line(QStringLiteral("PB%1").arg(i), 10);
        grid->addWidget(label, i - 1, 2);
        grid->addWidget(edit, i - 1, 3);
        // Both widgets are in the grid already and so have the page as parent. Calling
        // setVisible(true) on a widget without a parent would open it as a window of its own.
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(edit)}) {
            w->setVisible(breaks);
            m_breaks << w;
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("On Special from")), 8, 0);
    grid->addWidget(date(QStringLiteral("STARTDATE")), 8, 1);
    grid->addWidget(new QLabel(QStringLiteral("to")), 8, 2);
    grid->addWidget(date(QStringLiteral("ENDDATE")), 8, 3);
    grid->addWidget(new QLabel(QStringLiteral("Special Price")), 9, 0);
    grid->addWidget(money(QStringLiteral("SPECIAL1")), 9, 1);
    return page;
}

QWidget *TfPLUEdit::buildExtras()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    const QList<QPair<QString, QString>> flags = {
        {"DISC", "Discountable"},   {"ASKDESC", "Ask for Description"}, {"ASKAMT", "Ask for Quantity"},
        {"ASKPRICE", "Ask for Price"}, {"ZEROPRICE", "Zero Price"},     {"WEIGHITEM", "Weigh Item"},
        {"CALCQTY", "Calc Qty"},     {"NEGITEM", "Negative Item"},       {"COUNTDOWN", "Countdown Stock Item"}};
    int row = 0;
    for (const auto &f : flags)
        grid->addWidget(check(f.first, f.second), row++, 0);
    for (int i = 1; i <= 4; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("Menu %1").arg(i)), i - 1, 1);
        grid->addWidget(combo(QStringLiteral("MENU%1").arg(i), TPLUEdit::ListKind::Menu), i - 1, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("Qty on Hand")), 4, 1);
    // The quantity is asked for with AskMoney like an amount, but showRecord shows its stored text
    // and does not pass it through MoneyText.
    auto *qty = new QPushButton;
    qty->setObjectName(QStringLiteral("PQTYONHAND"));
    qty->setAccessibleName(QStringLiteral("Qty on Hand"));
    m_controls.insert(QStringLiteral("PQTYONHAND"), qty);
    connect(qty, &QPushButton::clicked, this, [this] {
        guarded([&] { m_edit.AskMoney(QStringLiteral("PQTYONHAND")); });
        showRecord();
    });
    grid->addWidget(qty, 4, 2);
    return page;
}

void TfPLUEdit::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    outer->addLayout(top, 1);

    auto *left = new QVBoxLayout;
    auto *orders = new QHBoxLayout;
    BPLUOrder = new QPushButton(QStringLiteral("PLU"));
    BDescOrder = new QPushButton(QStringLiteral("Description"));
    orders->addWidget(BPLUOrder);
    orders->addWidget(BDescOrder);
    left->addLayout(orders);
    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    m_model = new TDbfTableModel(m_edit.Cursor(), {QStringLiteral("PLU_NUM=PLU"), QStringLiteral("CAPTION=Description")},
                                 this);
    DBGrid1->setModel(m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(DBGrid1, 1);
    top->addLayout(left, 2);

    auto *right = new QVBoxLayout;
    auto *head = new QFormLayout;
    // Number and caption are buttons kept out of m_controls: they are changed through ChangeNumber
    // and ChangeCaption, not through write(), and showRecord sets their text directly.
    DBEdit2 = new QPushButton;
    DBEdit2->setObjectName(QStringLiteral("PLU_NUM"));
    DBEdit2->setAccessibleName(QStringLiteral("PLU Number"));
    DBEdit1 = new QPushButton;
    DBEdit1->setObjectName(QStringLiteral("CAPTION"));
    DBEdit1->setAccessibleName(QStringLiteral("Caption"));
    head->addRow(QStringLiteral("PLU Number"), DBEdit2);
    head->addRow(QStringLiteral("Caption"), DBEdit1);
    head->addRow(QStringLiteral("Dept"), combo(QStringLiteral("DEPT"), TPLUEdit::ListKind::Dept));
    head->addRow(QStringLiteral("Group"), combo(QStringLiteral("GROUP"), TPLUEdit::ListKind::Group));
    head->addRow(QStringLiteral("Offer"), combo(QStringLiteral("MIXMATCH"), TPLUEdit::ListKind::Offer));
    auto *statusRow = new QHBoxLayout;
    m_status = new QButtonGroup(this);
    for (int i = 0; i < statuses().size(); ++i) {
        auto *r = new QRadioButton(statuses()[i].second);
        m_status->addButton(r, i);
        statusRow->addWidget(r);
    }
    head->addRow(QStringLiteral("PLU Status"), statusRow);
    right->addLayout(head);

    // Page 0 of the stack is the tabs and page 1 the caption list. The click handlers and NavClick
    // switch by these numbers, so the order of the two addWidget calls must stay.
    Notebook = new QStackedWidget;
    PageControl = new QTabWidget;
    PageControl->addTab(buildKitchen(), QStringLiteral("Kitchen"));
    PageControl->addTab(buildPrices(), QStringLiteral("Prices"));
    PageControl->addTab(buildExtras(), QStringLiteral("Item Extras"));
    // The notes are not in m_controls either, since their line ends need converting in both
    // directions.
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("NOTES"));
    PageControl->addTab(m_notes, QStringLiteral("Notes"));
    Notebook->addWidget(PageControl);
    auto *captionPage = new QWidget;
    auto *captionLayout = new QVBoxLayout(captionPage);
    captionLayout->addWidget(new QLabel(QStringLiteral("Select PLU Caption to Edit the PLU Item ")));
    ID_SrchCaption = new QListWidget;
    ID_SrchCaption->setObjectName(QStringLiteral("ID_SrchCaption"));
    ID_SrchCaption->setAccessibleName(QStringLiteral("PLU Captions"));
    captionLayout->addWidget(ID_SrchCaption, 1);
    Notebook->addWidget(captionPage);
    right->addWidget(Notebook, 1);
    top->addLayout(right, 3);

    auto *bottom = new QHBoxLayout;
    CM_Done = new QPushButton(QStringLiteral("Done"));
    QFont f = CM_Done->font();
    f.setPointSize(12);
    CM_Done->setFont(f);
    bottom->addWidget(CM_Done);
    // The names double as the commands NavClick compares, so both places must change together. The
    // lambda keeps only the pointer, which stays valid because string literals live as long as the
    // program.
    for (const char *name : {"First", "Prior", "Next", "Last", "Insert", "Delete", "Post", "Find"}) {
        auto *b = new QPushButton(QString::fromLatin1(name));
        b->setObjectName(QStringLiteral("Nav") + QString::fromLatin1(name));
        b->setAccessibleName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, name] { NavClick(QString::fromLatin1(name)); });
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);

    connect(BPLUOrder, &QPushButton::clicked, this, [this] {
        // Only the part of the order's name that tells the two sorts apart is swapped; the rest is
        // kept. If the grid is in the wanted order already, the replace finds nothing and the same
        // order is set again.
        guarded([&] { m_edit.Cursor().SetOrder(m_edit.Cursor().Order().replace(QStringLiteral("CAPTN"), QStringLiteral("PLNUL"))); });
    });
    connect(BDescOrder, &QPushButton::clicked, this, [this] {
        guarded([&] { m_edit.Cursor().SetOrder(m_edit.Cursor().Order().replace(QStringLiteral("PLNUL"), QStringLiteral("CAPTN"))); });
    });
    // A click in the grid also leaves the caption list. The row is a position in the grid, so the
    // model turns it into a record number before GoTo.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &Index) {
        Notebook->setCurrentIndex(0);
        guarded([&] { m_edit.Cursor().GoTo(m_model->RecNoAt(Index.row())); });
    });
    connect(DBEdit2, &QPushButton::clicked, this, [this] { guarded([&] { m_edit.ChangeNumber(); }); showRecord(); });
    connect(DBEdit1, &QPushButton::clicked, this, [this] { guarded([&] { m_edit.ChangeCaption(); }); showRecord(); });
    connect(m_status, &QButtonGroup::idClicked, this, [this](int Id) {
        if (!m_showing)
            write(QStringLiteral("PSTATUS"), statuses().value(Id).first);
    });
    // textChanged fires for setPlainText too, so the m_showing test keeps a mere display from
    // becoming an edit. Line ends are stored as CR LF: two lines "a" and "b" are saved as
    // "a\r\nb".
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            write(QStringLiteral("NOTES"), m_notes->toPlainText().replace(u'\n', QStringLiteral("\r\n")));
    });
    // The row is handed over as the index into the editor's caption list. This holds because
    // NavClick adds the captions in that list's order and leaves none out.
    connect(ID_SrchCaption, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        Notebook->setCurrentIndex(0);
        guarded([&] { m_edit.PickCaption(ID_SrchCaption->row(Item)); });
    });
    connect(CM_Done, &QPushButton::clicked, this, &TfPLUEdit::CM_DoneClick);
    // An empty field name stands for a whole-row change. Changes to a single field are passed
    // over, as the control that made them shows the value already.
    m_edit.Cursor().OnDataChange([this](TTableCursor &, const QString &Field) {
        if (Field.isEmpty())
            showRecord();
    });
}

void TfPLUEdit::fillLists()
{
    for (auto it = m_lists.cbegin(); it != m_lists.cend(); ++it) {
        // The priority list depends on the "All" or "Named Only" choice, so fillPriorities handles
        // it at the end.
        if (it.value() == TPLUEdit::ListKind::Priority)
            continue;
        // The cast holds because combo() alone adds to m_lists, and it puts the same box into
        // m_controls.
        auto *box = static_cast<QComboBox *>(m_controls.value(it.key()));
        box->clear();
        // An entry "3=Drinks" becomes the caption "Drinks" with the data "3". The split is at the
        // first "=" only, so "3=A=B" keeps the caption "A=B".
        for (const QString &entry : m_edit.List(it.value()))
            box->addItem(entry.section(u'=', 1), entry.section(u'=', 0, 0));
    }
    ID_DefaultTax->clear();
    for (const QString &entry : m_edit.List(TPLUEdit::ListKind::Tax))
        ID_DefaultTax->addItem(entry.section(u'=', 1), entry.section(u'=', 0, 0));
    ID_DefaultTax->setCurrentIndex(m_edit.DefaultTax());
    fillPriorities();
}

void TfPLUEdit::fillPriorities()
{
    auto *box = static_cast<QComboBox *>(m_controls.value(QStringLiteral("PRIORITY")));
    // The level is read before clear() removes it, so that it can be selected again in the new
    // list.
    const QString level = box->currentData().toString();
    const bool named = ShowPriorities->checkedId() == 1;
    // The old flag is saved because showRecord can reach this method through showPriority. Setting
    // it plainly to false at the end would let the rest of that refresh write to the record.
    const bool was = m_showing;
    m_showing = true;
    box->clear();
    for (const QString &entry :
         m_edit.List(named ? TPLUEdit::ListKind::PriorityNamed : TPLUEdit::ListKind::Priority))
        box->addItem(entry.section(u'=', 1), entry.section(u'=', 0, 0));
    // If the new list lacks the level, the box is left without a selection and the record keeps
    // its value.
    selectByName(box, level);
    m_showing = was;
}

void TfPLUEdit::showPriority(const QString &Level)
{
    auto *box = static_cast<QComboBox *>(m_controls.value(QStringLiteral("PRIORITY")));
    selectByName(box, Level);
    // Done when the level was found, or when the full list is showing already and a refill could
    // not help.
    if (box->currentIndex() >= 0 || ShowPriorities->checkedId() != 1)
        return;
    ShowPriorities->button(0)->setChecked(true);
    fillPriorities();
    // fillPriorities could only restore the empty selection it found, so the level has to be
    // selected once more.
    selectByName(box, Level);
}

void TfPLUEdit::CM_ShowPrioritiesClick()
{
    fillPriorities();
}

void TfPLUEdit::CM_PrioritiesClick()
{
    auto *box = static_cast<QComboBox *>(m_controls.value(QStringLiteral("PRIORITY")));
    const int index = box->currentIndex();
    if (index < 0)
        return;
    // The level comes from the entry's data, since the index differs from it under "Named Only":
    // level 4 may well stand at index 1.
    const int level = box->itemData(index).toInt();
    bool renamed = false;
    guarded([&] { renamed = m_edit.RenamePriority(level); });
    // The full list is indexed by level here, so it must hold level n at position n. Changing only
    // the text keeps the entry's data and the selection.
    if (renamed)
        box->setItemText(index, m_edit.List(TPLUEdit::ListKind::Priority).value(level).section(u'=', 1));
}

void TfPLUEdit::showRecord()
{
    if (!m_edit.Active())
        return;
    // From here to the end of the method, signals raised by setChecked and setPlainText are
    // ignored by their handlers.
    m_showing = true;
    // With no current record every field reads as empty, so the controls are blanked without
    // asking the editor.
    const bool any = m_edit.Cursor().RecNo() != 0;
    auto field = [&](const QString &Name) { return any ? m_edit.Get(Name) : QString(); };
    DBEdit2->setText(field(QStringLiteral("PLU_NUM")).trimmed());
    DBEdit1->setText(field(QStringLiteral("CAPTION")));
    // The name tests come before the type tests, because PRIORITY is also a combo box and the
    // dates are also push buttons. The order in which the hash yields the fields does not matter.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        // Most list fields are compared as numbers, so a stored " 03" selects the entry named "3",
        // and a blank one looks for "0". MENU1 to MENU4 and MIXMATCH are compared as trimmed text.
        const QString value = field(it.key());
        if (it.key() == QLatin1String("PRIORITY"))
            showPriority(QString::number(value.toInt()));
        else if (isDateField(it.key()))
            static_cast<QPushButton *>(it.value())->setText(dateText(value));
        else if (auto *box = qobject_cast<QComboBox *>(it.value()))
            selectByName(box, it.key().startsWith(QLatin1String("MENU")) || it.key() == QLatin1String("MIXMATCH")
                                  ? value.trimmed()
                                  : QString::number(value.toInt()));
        else if (auto *c = qobject_cast<QCheckBox *>(it.value()))
            c->setChecked(value == QLatin1String("T"));
        else if (auto *b = qobject_cast<QPushButton *>(it.value()))
            b->setText(any && it.key() != QLatin1String("PQTYONHAND") ? m_edit.MoneyText(it.key()) : value);
        else if (auto *e = qobject_cast<QLineEdit *>(it.value()))
            e->setText(value);
    }
    int status = 0;
    for (int i = 0; i < statuses().size(); ++i)
        if (statuses()[i].first == field(QStringLiteral("PSTATUS")).trimmed())
            status = i;
    if (QAbstractButton *b = m_status->button(status))
        b->setChecked(true);
    m_notes->setPlainText(field(QStringLiteral("NOTES")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A negative row means there is none to select. selectRow does not raise clicked, so following
    // the cursor here does not send it a new GoTo.
    const int row = m_model->CurrentRow();
    if (row >= 0)
        DBGrid1->selectRow(row);
    m_showing = false;
}

// Turns a button's name into a cursor move or an editor action. A name without a branch changes
// nothing and only shows the record again.
void TfPLUEdit::NavClick(const QString &Button)
{
    TTableCursor &c = m_edit.Cursor();
    guarded([&] {
        if (Button == u"First")
            c.First();
        else if (Button == u"Prior")
            c.Prior();
        else if (Button == u"Next")
            c.Next();
        else if (Button == u"Last")
            c.Last();
        else if (Button == u"Insert")
            m_edit.Insert();
        else if (Button == u"Delete")
            m_edit.Delete();
        else if (Button == u"Post")
            m_edit.Post();
        else if (Button == u"Find") {
            // The caption list opens only when the search succeeded and left captions to choose
            // from; otherwise the stack stays on its current page.
            if (m_edit.Find() && !m_edit.CaptionList().isEmpty()) {
                ID_SrchCaption->clear();
                for (const QString &entry : m_edit.CaptionList())
                    ID_SrchCaption->addItem(entry.section(u'=', 1));
                Notebook->setCurrentIndex(1);
            }
        }
    });
    showRecord();
}

void TfPLUEdit::CM_DoneClick()
{
    // The button is off while Post runs, so a second click cannot start another one if a message
    // box opens meanwhile.
    CM_Done->setEnabled(false);
    bool posted = true;
    guarded([&] { posted = m_edit.Post(); });
    CM_Done->setEnabled(true);
    // Both tests are needed: if Post throws, posted keeps its initial true, and then an edit still
    // marked as modified is what holds the dialog open.
    if (posted && !m_edit.Cursor().Modified())
        accept();
}

namespace {

// exec() returns however the dialog was ended, so the editor is closed on each of those ways,
// while the form still exists.
void run(TPLUEdit::Parts Parts, const QString &Number, int TaskBarPixels, QWidget *Parent)
{
    TfPLUEdit form(std::move(Parts), Number, TaskBarPixels, Parent);
    form.exec();
    form.Editor().Close();
}

} // namespace

void EditItems(TPLUEdit::Parts Parts, int TaskBarPixels, QWidget *Parent)
{
    run(std::move(Parts), QString(), TaskBarPixels, Parent);
}

void EditItem(TPLUEdit::Parts Parts, const QString &Number, int TaskBarPixels, QWidget *Parent)
{
    run(std::move(Parts), Number, TaskBarPixels, Parent);
}

} // namespace norvik
