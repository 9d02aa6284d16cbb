/*
 * Runs a full-screen dialog for arranging the buttons of the sales menus. TButtonEdit (m_edit)
 * holds the menu, the chosen button and the settings; the dialog turns clicks, typing and drags
 * into calls on it and redraws when a call reports a change. Small changes only repaint the button
 * area, while changes to the menu itself go through showMenu(), which takes the list again and
 * ends in FormResize(). FormResize() clears the selection, so code that wants to keep a button
 * chosen notes its index first and calls buttonSelected() afterwards. EditMenus() and EditMenu()
 * are the entry points.
 */
#include "MenuEdit.h"

#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "till/sale/values/SaleOperations.h"
#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/menus/ColourGr.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/start/ImageBrowser.h"

#include <QApplication>
#include <cstdio>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QDropEvent>
#include <QAction>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Marks a drag as one started by this dialog. Drags without this format are not accepted over the
// button area, so files or text from elsewhere are not taken for a button.
const char *const dragMime = "application/x-norvik-menu-button";
// Pixels, measured as sideways plus up-or-down movement: 3 across and 2 down makes 5 and starts a
// drag, 2 and 2 is still a click.
constexpr int dragDistance = 5;

// The place in this list fixes a button's tag: the caption at index i has tag i + 1, and
// SB_1Click() switches on that tag. "Open Sub-Menu" is tag 2 and "Done" tag 12, so a caption moved
// here would run another action.
const char *const speedCaptions[12] = {"Main Menu", "Open Sub-Menu", "Delete Item", "Edit PLU Details",
                                       "Add Picture", "Remove Picture", "Discount", "VIP",
                                       "Refund", "Exit", "OK", "Done"};

// Makes an empty table that is chosen by whole rows and cannot be edited in place. The caller
// gives it a parent by adding it to a layout.
QTableWidget *menuEditTable(const QString &name, int cols)
{
    auto *g = new QTableWidget(0, cols);
    g->setObjectName(name);
    g->setAccessibleName(name);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    return g;
}

// The menu list's painting: the heading as push buttons, the current row white on the highlight,
// "#" right-aligned 16 pixels from the cell's right edge, "Main?" of "64" as a tick 16 pixels wide.
class MenuGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole cell itself without calling the base class, so fonts, alignments or colours
    // set on an item have no effect on what is seen unless they are handled here.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool current = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, current ? option.palette.highlight() : QBrush(Qt::white));
        p->setPen(current ? Qt::white : Qt::black);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect.adjusted(3, 0, 0, 0);
        if (index.column() == 0) {
            p->drawText(option.rect.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        } else if (index.column() == 4 && index.data(Qt::UserRole).toString() == QLatin1String("64")) {
            // The value "64" is in the cell's user role, since fillMenuGrid() leaves its text
            // empty. With the cell's centre at (100, 20) the tick's box starts at (92, 14), and
            // the line runs from (94, 19) down to (98, 24) and up to (106, 15).
            const QRect tick(option.rect.center().x() - 8, option.rect.center().y() - 6, 16, 12);
            QPen pen(p->pen());
            pen.setWidth(2);
            p->setPen(pen);
            p->drawPolyline(QPolygon({QPoint(tick.left() + 2, tick.center().y()),
                                      QPoint(tick.left() + 6, tick.bottom() - 1),
                                      QPoint(tick.right() - 1, tick.top() + 1)}));
        } else if (index.column() >= 2) {
            // Also reached by the last column when its value is not "64", so such a value is shown
            // as text.
            p->drawText(option.rect, Qt::AlignCenter, text);
        } else {
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
};

// The sales-grid sample: row 0 and column 0 on the fixed colour with a 1-pixel 3D frame (white top
// and left, black bottom and right), row 1 the resumed-line colour, row 2 white; black text 1 pixel
// in and 2 down.
class SellSampleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changed from outside by showSellArea() and the shading box, which must then repaint the
    // table, as the delegate does not do so itself.
    QColor Resumed = QColor(229, 229, 229);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const bool fixed = index.row() == 0 || index.column() == 0;
        // Row 0 and column 0 are tested first, so the first cell of row 1 keeps the fixed colour
        // and only the rest of that row takes the resumed one.
        p->fillRect(r, fixed ? option.palette.button() : QBrush(index.row() == 1 ? Resumed : QColor(Qt::white)));
        if (fixed) {
            p->setPen(Qt::white);
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
            // Black comes after white, so the two corners where the lines meet, top right and
            // bottom left, end up black.
            p->setPen(Qt::black);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomRight());
        }
        p->setPen(Qt::black);
        p->drawText(r.adjusted(1, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    }
};

// The caption is also the object name, so several buttons called "Add" share one name. A button
// that is looked up by name needs its own, set afterwards as for CM_Prev.
QPushButton *menuEditButton(const QString &caption, QWidget *parent = nullptr)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(caption);
    b->setAccessibleName(caption);
    return b;
}

QSpinBox *menuEditSpin(int lo, int hi, const QString &name)
{
    auto *s = new QSpinBox;
    s->setRange(lo, hi);
    s->setAccessibleName(name);
    s->setObjectName(name);
    return s;
}

// The table owns the item and deletes the one it replaces, together with its data roles and
// alignment. Those must therefore be set again after each call, as fillMenuGrid() does.
void menuEditCell(QTableWidget *g, int row, int col, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    g->setItem(row, col, item);
}

} // namespace

// Builds the dialog but loads no menu; Start() has to be called before it is run.
TfButtonEdit::TfButtonEdit(const TButtonEdit::Parts &Parts, int TaskBarPixels,
                           std::function<void(const QString &)> EditItem, QWidget *Parent)
    : QDialog(Parent, Qt::FramelessWindowHint), m_edit(Parts), m_taskBarPixels(TaskBarPixels),
      m_editItem(std::move(EditItem))
{
    setWindowTitle(QStringLiteral("Tillex"));
    setObjectName(QStringLiteral("TfButtonEdit"));
    // Falls back to 1024 by 768 when the system reports no primary screen.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    build();
    m_mainMenu = new QMenu(this);
    m_bigMenu = new TfBigMenu(m_edit.Ui(), [this] { return m_edit.Store().GetTouchScreen(); }, this);
    // The task bar keeps its strip at the bottom: a 1024 by 768 screen with 40 pixels for the bar
    // gives a dialog 728 high. build() must have run by now, because a resize leads to
    // FormResize(), which uses the widgets.
    setGeometry(0, 0, screen.width(), screen.height() - m_taskBarPixels);
}

TfButtonEdit::~TfButtonEdit()
{
    // m_edit is a member and is destroyed before the base class deletes the child widgets.
    // Detaching the list here keeps the grid from holding on to buttons that are already gone.
    Menu1MGrid->SetItems(nullptr);
}

void TfButtonEdit::build()
{
    auto *whole = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    whole->addLayout(top, 1);
    auto *leftPanel = new QWidget;
    leftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto *left = new QVBoxLayout(leftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    MenuName = new QLabel(QStringLiteral("Main Menu"));
    MenuName->setObjectName(QStringLiteral("MenuName"));
    MenuName->setStyleSheet(QStringLiteral("background: black; color: white;"));
    left->addWidget(MenuName);
    Menu1MGrid = new TMenuFrame(3, &m_edit.Menus(), m_edit.Store(), m_edit.Ui());
    left->addWidget(Menu1MGrid, 1);
    auto *pages = new QHBoxLayout;
    QPushButton *prev = menuEditButton(QStringLiteral("Prev"));
    // FormResize() finds this button and CM_Next by object name to show or hide them, so the names
    // must stay the same in both places.
    prev->setObjectName(QStringLiteral("CM_Prev"));
    QPushButton *next = menuEditButton(QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("CM_Next"));
    pages->addWidget(prev);
    pages->addWidget(next);
    left->addLayout(pages);
    top->addWidget(leftPanel);

    auto *right = new QVBoxLayout;
    auto *fields = new QHBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("Button Text")));
    ID_ButtonText = new QLineEdit;
    ID_ButtonText->setObjectName(QStringLiteral("ID_ButtonText"));
    ID_ButtonText->setAccessibleName(QStringLiteral("Button Text"));
    ID_ButtonText->setMaxLength(20);
    // Stays disabled until buttonSelected() has a button for the text to go to.
    ID_ButtonText->setEnabled(false);
    fields->addWidget(ID_ButtonText);
    fields->addWidget(new QLabel(QStringLiteral("PLU / Menu #")));
    PluMenuNo = new QLineEdit;
    PluMenuNo->setAccessibleName(QStringLiteral("PLU / Menu #"));
    PluMenuNo->setReadOnly(true);
    fields->addWidget(PluMenuNo);
    right->addLayout(fields);
    PG_Main = new QTabWidget;
    PG_Main->setObjectName(QStringLiteral("PG_Main"));
    // The pages take what the button area leaves.
    PG_Main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // "PLU Filter" must stay at index 0 and "Menus" at index 1, since buttonSelected() switches
    // between them by number. "Sell Area" is recognised by its caption instead.
    PG_Main->addTab(buildFilterPage(), QStringLiteral("PLU Filter"));
    PG_Main->addTab(buildMenusPage(), QStringLiteral("Menus"));
    PG_Main->addTab(buildColourPage(), QStringLiteral("Colour"));
    PG_Main->addTab(buildStylePage(), QStringLiteral("Style"));
    PG_Main->addTab(buildSizePage(), QStringLiteral("Size / Font"));
    PG_Main->addTab(buildSellPage(), QStringLiteral("Sell Area"));
    right->addWidget(PG_Main, 1);
    auto *speed = new QWidget;
    speed->setObjectName(QStringLiteral("SpeedPanel"));
    speed->setMinimumHeight(50);
    for (int i = 0; i < 12; ++i) {
        QPushButton *b = menuEditButton(QString::fromLatin1(speedCaptions[i]), speed);
        const int tag = i + 1;
        // Only "Main Menu", "Edit PLU Details" and "Done" work without a chosen button. Tags 3, 5
        // and 6 appear in buttonSelected(), as does tag 2 for a button that links to a menu.
        b->setVisible(tag == 1 || tag == 4 || tag == 12);
        connect(b, &QPushButton::clicked, this, [this, tag] { SB_1Click(tag); });
        SpeedButtons << b;
    }
    top->addLayout(right, 1);
    whole->addWidget(speed);
    auto *status = new QStatusBar;
    status->addWidget(new QLabel(QStringLiteral("Tillex")));
    status->addWidget(new QLabel(QStringLiteral("Menu Button Editor")), 1);
    whole->addWidget(status);

    connect(prev, &QPushButton::clicked, this, [this] {
        // A page is as many buttons as the grid has cells: with 4 columns and 6 rows it moves by
        // 24.
        m_edit.PagePrev(Menu1MGrid->ColCount() * Menu1MGrid->RowCount());
        showMenu();
    });
    connect(next, &QPushButton::clicked, this, [this] {
        m_edit.PageNext(Menu1MGrid->ColCount() * Menu1MGrid->RowCount());
        showMenu();
    });
    connect(Menu1MGrid, &TMenuFrame::itemClicked, this, [this](int Index) { buttonSelected(Index); });
    // textEdited comes only from typing, so the setText in buttonSelected() does not write the
    // shown title back to the button. Without a touch screen each key changes the button at once.
    connect(ID_ButtonText, &QLineEdit::textEdited, this, [this](const QString &Text) {
        if (!m_edit.Store().GetTouchScreen() && m_edit.ButtonText(Text))
            Menu1MGrid->update();
    });
    // Takes the text when Enter is pressed or the box loses focus, whichever way it was entered.
    connect(ID_ButtonText, &QLineEdit::editingFinished, this, [this] {
        if (m_edit.ButtonText(ID_ButtonText->text()))
            Menu1MGrid->update();
    });
    ID_ButtonText->installEventFilter(this);
    Menu1MGrid->EditMode = true;
    Menu1MGrid->Grid()->setAcceptDrops(true);
    // The button area gets its drags, drops and double clicks through eventFilter(), not through
    // signals.
    Menu1MGrid->Grid()->installEventFilter(this);
}

// Makes the page where items are collected for dragging onto buttons: one tab lists the collected
// rows, the other adds to them or removes from them. Each action changes the list in m_edit, after
// which the table is filled again from it.
QWidget *TfButtonEdit::buildFilterPage()
{
    PG_Filter = new QTabWidget;
    auto *itemsPage = new QWidget;
    auto *il = new QVBoxLayout(itemsPage);
    auto *sorts = new QHBoxLayout;
    QPushButton *byNumber = menuEditButton(QStringLiteral("Sort by PLU Number"));
    QPushButton *byCaption = menuEditButton(QStringLiteral("Sort by Caption"));
    sorts->addWidget(byNumber);
    sorts->addWidget(byCaption);
    il->addLayout(sorts);
    PLUGrid = menuEditTable(QStringLiteral("PLUGrid"), 2);
    PLUGrid->horizontalHeader()->hide();
    PLUGrid->viewport()->installEventFilter(this);
    il->addWidget(PLUGrid);
    PG_Filter->addTab(itemsPage, QStringLiteral("Filtered Items"));

    auto *filterPage = new QWidget;
    auto *fl = new QVBoxLayout(filterPage);
    auto *all = new QGroupBox(QStringLiteral("All PLU Items"));
    auto *al = new QHBoxLayout(all);
    QPushButton *allAdd = menuEditButton(QStringLiteral("Add"));
    QPushButton *allRem = menuEditButton(QStringLiteral("Remove"));
    al->addWidget(allAdd);
    al->addWidget(allRem);
    fl->addWidget(all);
    auto *dept = new QGroupBox(QStringLiteral("Deparment Filter"));
    auto *dl = new QHBoxLayout(dept);
    ID_Dept = new QComboBox;
    ID_Dept->setAccessibleName(QStringLiteral("Department"));
    QStringList names;
    QStringList numbers;
    m_edit.DM().AddDepartments(names, &numbers);
    // The number goes along as item data, so "Add" works with the number and not the name. A name
    // without a matching number gets an empty one.
    for (int i = 0; i < names.size(); ++i)
        ID_Dept->addItem(names[i], numbers.value(i));
    // Starts without a department, and "Add" does nothing until one is picked.
    ID_Dept->setCurrentIndex(-1);
    QPushButton *depAdd = menuEditButton(QStringLiteral("Add"));
    dl->addWidget(ID_Dept);
    dl->addWidget(depAdd);
    fl->addWidget(dept);
    auto *filter = new QGroupBox(QStringLiteral("Item Filter"));
    auto *ffl = new QGridLayout(filter);
    ID_Field = new QComboBox;
    // ParseField() gets these captions as text, and ParseCondition() those of the next box, so a
    // changed wording here needs a matching change there.
    ID_Field->addItems({QStringLiteral("Plu_Num"), QStringLiteral("Caption"), QStringLiteral("MixMatch")});
    ID_Field->setAccessibleName(QStringLiteral("Field"));
    ID_Condition = new QComboBox;
    ID_Condition->addItems({QStringLiteral("Starts With"), QStringLiteral("Contains"), QStringLiteral("Ends With")});
    ID_Condition->setAccessibleName(QStringLiteral("Condition"));
    ID_Text = new QLineEdit;
    ID_Text->setAccessibleName(QStringLiteral("Filter Text"));
    ID_Text->installEventFilter(this);
    QPushButton *pluAdd = menuEditButton(QStringLiteral("Add"));
    QPushButton *pluRem = menuEditButton(QStringLiteral("Remove"));
    ffl->addWidget(ID_Field, 0, 0);
    ffl->addWidget(ID_Condition, 0, 1);
    ffl->addWidget(ID_Text, 1, 0, 1, 2);
    ffl->addWidget(pluAdd, 2, 0);
    ffl->addWidget(pluRem, 2, 1);
    fl->addWidget(filter);
    Processing = new QLabel(QStringLiteral("Processing . . ."));
    Processing->setObjectName(QStringLiteral("Processing"));
    Processing->setVisible(false);
    fl->addWidget(Processing);
    AutoChange = new QCheckBox(QStringLiteral("Auto Change to Items Page"));
    AutoChange->setChecked(true);
    fl->addWidget(AutoChange);
    fl->addStretch();
    PG_Filter->addTab(filterPage, QStringLiteral("Filter"));

    connect(byNumber, &QPushButton::clicked, this, [this] { m_edit.SortItems(0); fillItemGrid(); });
    connect(byCaption, &QPushButton::clicked, this, [this] { m_edit.SortItems(1); fillItemGrid(); });
    connect(allAdd, &QPushButton::clicked, this, [this] {
        // Shown before the walk, which can take long; the label gets painted because OnWalkStep
        // lets events through. afterWalk() hides it again.
        Processing->setVisible(true);
        m_edit.AllAdd();
        afterWalk();
    });
    connect(allRem, &QPushButton::clicked, this, [this] { m_edit.AllRem(); fillItemGrid(); });
    connect(depAdd, &QPushButton::clicked, this, [this] {
        if (ID_Dept->currentIndex() < 0)
            return;
        Processing->setVisible(true);
        m_edit.DepAdd(ID_Dept->currentData().toInt());
        afterWalk();
    });
    connect(pluAdd, &QPushButton::clicked, this, [this] {
        Processing->setVisible(true);
        m_edit.PLUAdd(TButtonEdit::ParseField(ID_Field->currentText()),
                      TButtonEdit::ParseCondition(ID_Condition->currentText()), ID_Text->text());
        afterWalk();
    });
    connect(pluRem, &QPushButton::clicked, this, [this] {
        // The table is filled again and the tab changed only if the call reports true.
        if (m_edit.PLURem(TButtonEdit::ParseField(ID_Field->currentText()),
                          TButtonEdit::ParseCondition(ID_Condition->currentText()), ID_Text->text()))
            afterWalk();
    });
    // The button stays chosen with its new text and number shown, so it can be renamed at once.
    connect(PLUGrid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) {
        // The index must be read before showMenu(), which ends by clearing the selection.
        const int chosen = m_edit.Selected();
        if (m_edit.UseItemRow(Row)) {
            showMenu();
            buttonSelected(chosen);
        }
    });
    // Lets the window repaint during a long walk. Clicks and keys are held back until later, so a
    // second "Add" cannot start while the first is still walking the items.
    m_edit.OnWalkStep = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    fillItemGrid();
    return PG_Filter;
}

// Makes the page that lists the menus. The rows come from m_edit and are filled again after a
// change; actions find their menu by its stored number, not by row, because sorting moves the
// rows.
QWidget *TfButtonEdit::buildMenusPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *sort = new QHBoxLayout;
    sort->addWidget(new QLabel(QStringLiteral("Sort By")));
    auto *byNo = new QRadioButton(QStringLiteral("Menu #"));
    auto *byName = new QRadioButton(QStringLiteral("Menu Name"));
    byNo->setChecked(true);
    sort->addWidget(byNo);
    sort->addWidget(byName);
    l->addLayout(sort);
    MenuGrid = menuEditTable(QStringLiteral("MenuGrid"), 5);
    MenuGrid->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Menu"), QStringLiteral("Min"),
                                         QStringLiteral("Max"), QStringLiteral("Main?")});
    MenuGrid->viewport()->installEventFilter(this);
    MenuGrid->setItemDelegate(new MenuGridDelegate(MenuGrid));
    l->addWidget(MenuGrid, 1);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = menuEditButton(QStringLiteral("Add New"));
    QPushButton *del = menuEditButton(QStringLiteral("Delete"));
    QPushButton *ren = menuEditButton(QStringLiteral("Rename"));
    QPushButton *ed = menuEditButton(QStringLiteral("Edit"));
    for (QPushButton *b : {add, del, ren, ed})
        buttons->addWidget(b);
    l->addLayout(buttons);

    // Returns the full number kept in the first cell's user role, not the shortened one on screen,
    // or an empty string when no row is current.
    auto current = [this] {
        const int r = MenuGrid->currentRow();
        return r >= 0 && MenuGrid->item(r, 0) ? MenuGrid->item(r, 0)->data(Qt::UserRole).toString() : QString();
    };
    // One connection is enough for both choices: the two radio buttons exclude each other, so
    // picking "Menu Name" switches this one off and arrives here with On false.
    connect(byNo, &QRadioButton::toggled, this, [this](bool On) {
        m_edit.SortMenus(On ? TButtonEdit::MenuSort::Number : TButtonEdit::MenuSort::Name);
        fillMenuGrid();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        m_edit.AddMenu();
        fillMenuGrid();
        FormResize();
    });
    connect(del, &QPushButton::clicked, this, [this, current] {
        if (m_edit.DelMenu(current())) {
            fillMenuGrid();
            showMenu();
        }
    });
    connect(ren, &QPushButton::clicked, this, [this, current] {
        const QString no = current();
        if (!no.isEmpty() && m_edit.RenMenu(no)) {
            fillMenuGrid();
            // With the list sorted by name, a renamed menu can land in another row, so it is
            // looked up again by its number.
            MenuGrid->selectRow(m_edit.MenuRowOf(no));
            showMenu();
        }
    });
    connect(ed, &QPushButton::clicked, this, [this, current] {
        m_edit.EdMenu(current());
        showMenu();
    });
    connect(MenuGrid, &QTableWidget::cellClicked, this, [this, current](int, int Col) {
        const QString no = current();
        bool changed = false;
        // Column 2 is "Min", 3 is "Max" and 4 is "Main?". A click on the number or the name
        // changes nothing here.
        if (Col == 2)
            changed = m_edit.SetMin(no);
        else if (Col == 3)
            changed = m_edit.SetMax(no);
        else if (Col == 4)
            changed = m_edit.ToggleMain(no);
        if (changed) {
            // Changing one of these values keeps the same row number chosen through the refill,
            // which makes new items for all cells.
            const int r = MenuGrid->currentRow();
            fillMenuGrid();
            MenuGrid->selectRow(r);
        }
    });
    connect(MenuGrid, &QTableWidget::cellDoubleClicked, this, [this, current](int, int) {
        // Kept from before the change, because showMenu() clears the selection; the same button is
        // then chosen again with its new link.
        const int chosen = m_edit.Selected();
        if (m_edit.UseMenu(current())) {
            showMenu();
            buttonSelected(chosen);
        }
    });
    fillMenuGrid();
    return page;
}

// Makes the two colour grids. They show the chosen button's colours, and a pick in either sends
// both colours to m_edit together.
QWidget *TfButtonEdit::buildColourPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->addWidget(new QLabel(QStringLiteral("Text Colour")));
    ID_ColText = new TColourGrid;
    ID_ColText->setAccessibleName(QStringLiteral("Text Colour"));
    l->addWidget(ID_ColText, 1);
    l->addWidget(new QLabel(QStringLiteral("Background Colour")));
    ID_ColBack = new TColourGrid;
    ID_ColBack->setAccessibleName(QStringLiteral("Background Colour"));
    l->addWidget(ID_ColBack, 1);
    for (TColourGrid *g : {ID_ColText, ID_ColBack}) {
        g->SetGridOrdering(TGridOrdering::go8x5);
        g->SetBackgroundEnabled(false);
        // A click (or F/B) has moved the selection by then, also onto the square already chosen.
        g->OnClick = [this] {
            // Without a chosen button a pick only moves the mark in the grid.
            const TMyMenuItem *item = m_edit.SelectedItem();
            if (item && m_edit.SetColours(ID_ColText->Selection(), ID_ColBack->Selection()))
                Menu1MGrid->update();
        };
    }
    return page;
}

// Makes the choices for picture and shape. The shape names come from m_edit, and the text of a
// radio button is the value handed back to it.
QWidget *TfButtonEdit::buildStylePage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    cbPictureBack = new QCheckBox(QStringLiteral("Use the button picture as the button background"));
    l->addWidget(cbPictureBack);
    auto *shapes = new QGroupBox(QStringLiteral("Button Shape"));
    shapes->setObjectName(QStringLiteral("rgButtonShape"));
    auto *sl = new QGridLayout(shapes);
    const QStringList names = m_edit.ShapeNames();
    for (int i = 0; i < names.size(); ++i) {
        auto *r = new QRadioButton(names[i]);
        r->setAccessibleName(names[i]);
        // Three to a row: the fifth shape, index 4, goes to row 1, column 1.
        sl->addWidget(r, i / 3, i % 3);
        rgButtonShape << r;
        // clicked is used rather than toggled, so that buttonSelected() can tick the shape of
        // another button without changing it.
        connect(r, &QRadioButton::clicked, this, [this, r] {
            if (m_edit.SetShape(r->text()))
                Menu1MGrid->update();
        });
    }
    rgButtonShape.value(0)->setChecked(true);
    l->addWidget(shapes);
    l->addStretch();
    connect(cbPictureBack, &QCheckBox::clicked, this, [this, shapes](bool On) {
        if (m_edit.SetPictureBack(On))
            Menu1MGrid->update();
        // Asked again after the change, as the picture setting can decide whether a shape may be
        // chosen.
        shapes->setEnabled(m_edit.ShapeEnabled());
    });
    return page;
}

// Makes three rows of width, height and gap, kept in Sizes as one flat list. Row k, field f is
// Sizes[k * 3 + f], so the secondary height (k 1, f 1) is Sizes[4]; the code below and the
// connected handlers rely on this order.
QWidget *TfButtonEdit::buildSizePage()
{
    auto *page = new QWidget;
    auto *l = new QGridLayout(page);
    const QStringList panels{QStringLiteral("Main / Primary"), QStringLiteral("Secondary"), QStringLiteral("Popup")};
    TPosMenu &m = m_edit.Menus();
    const int values[9] = {m.GetButWid(),    m.GetButHgt(),    m.GetButGap(),    m.GetSecButWid(), m.GetSecButHgt(),
                           m.GetSecButGap(), m.GetPopButWid(), m.GetPopButHgt(), m.GetPopButGap()};
    l->addWidget(new QLabel(QStringLiteral("Menu Type")), 0, 0);
    l->addWidget(new QLabel(QStringLiteral("Button Width")), 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Button Height")), 0, 2);
    l->addWidget(new QLabel(QStringLiteral("Gap")), 0, 3);
    QList<QWidget *> lesser;
    for (int k = 0; k < 3; ++k) {
        auto *label = new QLabel(panels[k]);
        l->addWidget(label, k + 1, 0);
        if (k > 0)
            lesser << label;
        for (int f = 0; f < 3; ++f) {
            // Width runs from 10 to 250, height from 10 to 160 and the gap from 0 to 40.
            QSpinBox *s = menuEditSpin(f == 2 ? 0 : 10, f == 0 ? 250 : f == 1 ? 160 : 40,
                               panels[k] + QStringLiteral(" ") + QStringList{"Width", "Height", "Gap"}[f]);
            // Set before the signal is connected, so showing the stored size does not save it
            // again.
            s->setValue(values[k * 3 + f]);
            l->addWidget(s, k + 1, f + 1);
            Sizes << s;
            if (k > 0)
                lesser << s;
            // The popup width and height, Sizes[6] and Sizes[7], are never shown; only the popup
            // gap can be edited.
            if (k == 2 && f < 2)
                s->setVisible(false);
            connect(s, &QSpinBox::valueChanged, this, [this, k] {
                // Changes made before the page is on screen are not stored. Afterwards the whole
                // row is sent, since SetSizes() takes all three values.
                if (isVisible()) {
                    m_edit.SetSizes(k, Sizes[k * 3]->value(), Sizes[k * 3 + 1]->value(), Sizes[k * 3 + 2]->value());
                    FormResize();
                }
            });
        }
    }
    ID_AllMenuSame = new QCheckBox(QStringLiteral("All menus have the same button size"));
    ID_AllMenuSame->setChecked(m.GetAllSame());
    l->addWidget(ID_AllMenuSame, 4, 0, 1, 4);
    l->addWidget(new QLabel(QStringLiteral("Button Font")), 5, 0);
    ButtonFont = new QLabel(QStringLiteral("Button Font"));
    ButtonFont->setObjectName(QStringLiteral("FontLabel"));
    if (m.ButtonFont.Loaded) {
        // A negative height is taken as a size in pixels, so -16 gives a font 16 pixels high. With
        // zero or a positive height the size stays at the font's default.
        QFont f(m.ButtonFont.Name);
        if (m.ButtonFont.Height < 0)
            f.setPixelSize(-m.ButtonFont.Height);
        f.setBold(m.ButtonFont.Bold);
        f.setItalic(m.ButtonFont.Italic);
        ButtonFont->setFont(f);
    }
    l->addWidget(ButtonFont, 5, 1, 1, 2);
    QPushButton *change = menuEditButton(QStringLiteral("Change"));
    l->addWidget(change, 5, 3);
    l->setRowStretch(6, 1);
    // Hides the secondary and popup rows when all menus share one size, then reads back the sizes
    // that now apply.
    auto follow = [this, lesser](bool On) {
        for (QWidget *w : lesser)
            w->setVisible(!On && !(w == Sizes[6] || w == Sizes[7]));
        m_edit.SetAllSame(On);
        TPosMenu &menus = m_edit.Menus();
        const int now[6] = {menus.GetSecButWid(), menus.GetSecButHgt(), menus.GetSecButGap(),
                            menus.GetPopButWid(), menus.GetPopButHgt(), menus.GetPopButGap()};
        for (int i = 0; i < 6; ++i) {
            // Without the blocker each setValue would reach the handler above and store a row made
            // of new and old values.
            QSignalBlocker block(Sizes[3 + i]);
            Sizes[3 + i]->setValue(now[i]);
        }
    };
    connect(ID_AllMenuSame, &QCheckBox::toggled, this, follow);
    // The box was ticked before follow was connected, so the first state of the rows has to be set
    // by hand.
    for (QWidget *w : lesser)
        w->setVisible(!ID_AllMenuSame->isChecked() && !(w == Sizes[6] || w == Sizes[7]));
    connect(change, &QPushButton::clicked, this, [this] { changeFont(); });
    return page;
}

// Makes a three-line sample of the sales grid with the settings that shape it. The settings are
// filled by showSellArea() each time the tab is opened, not here.
QWidget *TfButtonEdit::buildSellPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    ID_Sell = menuEditTable(QStringLiteral("ID_Sell"), 8);
    ID_Sell->setRowCount(3);
    ID_Sell->setItemDelegate(new SellSampleDelegate(ID_Sell));
    ID_Sell->setShowGrid(false);
    ID_Sell->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ID_Sell->horizontalHeader()->hide();
    const QStringList rows[3] = {
        {"#", "@", "PLU", "Description", "Qty", "$", "-%", "Total"},
        {"1", "", "12", "Coffee (Resumed)", "1", "3.20", "", "3.20"},
        {"2", "", "12", "Coffee (New Entry)", "1", "3.20", "", "3.20"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 8; ++c)
            menuEditCell(ID_Sell, r, c, rows[r][c]);
    l->addWidget(ID_Sell);
    auto *settings = new QGridLayout;
    ID_FontSize = menuEditSpin(-1000, 1000, QStringLiteral("Menu Font Size"));
    seRowHeight = menuEditSpin(-1000, 1000, QStringLiteral("Row Height"));
    ID_BkShading = menuEditSpin(0, 100, QStringLiteral("Shading Intensity for Resumed Items"));
    ID_BkShading->setSingleStep(5);
    // Comes before the signal is connected, so this starting value is not stored.
    ID_BkShading->setValue(10);
    settings->addWidget(new QLabel(QStringLiteral("Menu Font Size")), 0, 0);
    settings->addWidget(ID_FontSize, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("Row Height")), 1, 0);
    settings->addWidget(seRowHeight, 1, 1);
    settings->addWidget(new QLabel(QStringLiteral("Shading Intensity for Resumed Items")), 2, 0);
    settings->addWidget(ID_BkShading, 2, 1);
    l->addLayout(settings);
    auto *cols = new QGroupBox(QStringLiteral("Column Widths"));
    auto *cl = new QGridLayout(cols);
    const QStringList names{"Item Line Number", "Seat at Table", "PLU Number", "Description",
                            "Quantity",         "Price",         "Discount",   "Total"};
    for (int i = 0; i < 8; ++i) {
        QSpinBox *s = menuEditSpin(0, 1000, names[i]);
        // Four columns to a block, each with the label above its box: for i = 5 the label is in
        // row 2, column 1 and the box in row 3, column 1.
        cl->addWidget(new QLabel(names[i]), i / 4 * 2, i % 4);
        cl->addWidget(s, i / 4 * 2 + 1, i % 4);
        ColumnEdits << s;
        connect(s, &QSpinBox::valueChanged, this, [this] { columnsChanged(); });
    }
    l->addWidget(cols);
    l->addStretch();
    connect(ID_FontSize, &QSpinBox::valueChanged, this, [this](int v) {
        // showSellArea() sets this flag while it loads the stored values, so that loading them
        // does not store them again.
        if (m_fillingSell)
            return;
        m_edit.SetFontSize(v);
        QFont f = ID_Sell->font();
        // The entered number is stored as it is, but the sample needs a size of at least 1, and
        // the box allows zero and below.
        f.setPointSize(std::max(1, v));
        ID_Sell->setFont(f);
    });
    connect(seRowHeight, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_fillingSell)
            return;
        m_edit.SetRowHeight(v);
        ID_Sell->verticalHeader()->setDefaultSectionSize(std::max(1, v));
    });
    connect(ID_BkShading, &QSpinBox::valueChanged, this, [this](int v) {
        m_edit.SetShading(v);
        // The colour has red in the lowest byte, then green, then blue, the reverse of the usual
        // RRGGBB order: 0x0000FF is pure red.
        const int c = TButtonEdit::ShadingColour(v);
        static_cast<SellSampleDelegate *>(ID_Sell->itemDelegate())->Resumed =
            QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
        ID_Sell->viewport()->update();
    });
    connect(PG_Main, &QTabWidget::currentChanged, this, [this](int Index) {
        if (PG_Main->tabText(Index) == QLatin1String("Sell Area"))
            showSellArea();
    });
    return page;
}

// Loads the stored settings into the page when its tab is opened. The sample's width is kept
// between 100 and the tab area less 24 pixels: with 500 there it is at most 476, and in a very
// narrow page both limits become 100, so the lower never passes the upper.
void TfButtonEdit::showSellArea()
{
    m_fillingSell = true;
    // The width the sales screen leaves its grid, within the page.
    ID_Sell->setFixedWidth(std::clamp(m_edit.SellGridWidth(width()), 100, std::max(100, PG_Main->width() - 24)));
    TLIni &lini = m_edit.LIni();
    ID_FontSize->setValue(lini.ReadInteger(Setting::SellFontSize));
    seRowHeight->setValue(lini.ReadInteger(Setting::SellRowHeight));
    const int c = lini.GetBkResumed();
    static_cast<SellSampleDelegate *>(ID_Sell->itemDelegate())->Resumed = QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    const QList<int> values = m_edit.LoadColumns();
    for (int i = 0; i < 8; ++i)
        ColumnEdits[i]->setValue(values.value(i));
    m_fillingSell = false;
    // The eight setValue calls above were ignored because of the flag, so the columns are laid out
    // once here with the complete set.
    columnsChanged();
}

// Reads all eight boxes, resizes the sample's columns and hands the values on.
void TfButtonEdit::columnsChanged()
{
    if (m_fillingSell)
        return;
    QList<int> values;
    for (QSpinBox *s : ColumnEdits)
        values << s->value();
    const QList<int> widths = TButtonEdit::SampleColumns(ID_Sell->width(), values);
    for (int i = 0; i < widths.size(); ++i)
        ID_Sell->setColumnWidth(i, std::max(0, widths[i]));
    // The entered values are stored, not the widths worked out for the sample.
    m_edit.SetColumns(values);
}

void TfButtonEdit::changeFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ButtonFont->font(), this);
    if (!ok)
        return;
    // A font given in pixels reports a point size of -1; 12 is used then.
    const int points = chosen.pointSize() > 0 ? chosen.pointSize() : 12;
    if (m_edit.ChangeFont(chosen.family(), points, chosen.bold(), chosen.italic(), chosen.underline(),
                          chosen.strikeOut())) {
        ButtonFont->setFont(chosen);
        FormResize();
    }
}

// Lets the user pick a picture for the chosen button. Without a button, or when the browser is
// cancelled or returns no file name, nothing changes.
void TfButtonEdit::addPicture()
{
    if (!m_edit.SelectedItem())
        return;
    TfImageBrowser browser(this);
    browser.SetFolder(m_edit.MediaFolder());
    if (browser.exec() != QDialog::Accepted || browser.FileName().isEmpty())
        return;
    if (m_edit.AddPicture(browser.FileName()))
        Menu1MGrid->update();
}

void TfButtonEdit::fillMenuGrid()
{
    const auto &rows = m_edit.MenuRows();
    MenuGrid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const TButtonEdit::MenuRow &m = rows[r];
        // Leading zeros are blanked and trimmed for display only: "00012" shows as "12". The last
        // character is left alone, so "00000" still shows "0".
        QString shown = m.No;
        for (int i = 0; i < shown.size() - 1 && shown[i] == u'0'; ++i)
            shown[i] = u' ';
        menuEditCell(MenuGrid, r, 0, shown.trimmed());
        // The full number stays here for the actions and drags that need it.
        MenuGrid->item(r, 0)->setData(Qt::UserRole, m.No);
        MenuGrid->item(r, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        menuEditCell(MenuGrid, r, 1, m.Name);
        menuEditCell(MenuGrid, r, 2, m.Min);
        menuEditCell(MenuGrid, r, 3, m.Max);
        menuEditCell(MenuGrid, r, 4, m.Main == QLatin1String("64") ? QString() : m.Main);
        MenuGrid->item(r, 4)->setData(Qt::UserRole, m.Main);
        // The tick is only painted, so a screen reader gets the word "Main" instead.
        MenuGrid->item(r, 4)->setData(Qt::AccessibleTextRole,
                                      m.Main == QLatin1String("64") ? QStringLiteral("Main") : m.Main);
        for (int c = 2; c < 5; ++c)
            MenuGrid->item(r, c)->setTextAlignment(Qt::AlignCenter);
    }
}

// Table row r is row r of ItemRows(), and both the double click and the drag pass just the row
// number. The table must therefore be filled again whenever that list changes or is sorted.
void TfButtonEdit::fillItemGrid()
{
    const auto &rows = m_edit.ItemRows();
    PLUGrid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        menuEditCell(PLUGrid, r, 0, rows[r].Number);
        menuEditCell(PLUGrid, r, 1, rows[r].Caption);
    }
}

// Ends an add or remove: hides the notice, shows the new rows and, if ticked, turns to the list of
// items.
void TfButtonEdit::afterWalk()
{
    Processing->setVisible(false);
    fillItemGrid();
    if (AutoChange->isChecked())
        PG_Filter->setCurrentIndex(0);
}

// Opens the menu in m_edit first, because the tables and the button area read what it has loaded.
// Has to run before the dialog is executed.
void TfButtonEdit::Start(const QString &MenuNo)
{
    m_edit.Open(MenuNo);
    fillMenuGrid();
    Menu1MGrid->SetItems(&m_edit.LoadedList());
    showMenu();
}

// Shows whatever menu m_edit now has loaded. The list is handed to the grid again each time, and
// the selection is gone afterwards, since FormResize() clears it.
void TfButtonEdit::showMenu()
{
    MenuName->setText(m_edit.MenuTitle());
    Menu1MGrid->SetItems(&m_edit.LoadedList());
    FormResize();
}

// Makes a button the chosen one and shows its settings on the pages. The widgets set here report
// to m_edit only on clicks or typing by the user, so filling them does not alter the button.
void TfButtonEdit::buttonSelected(int Index)
{
    // The grid's first shown button must be known to m_edit before the index is used, as the menu
    // may have been paged.
    m_edit.PageOffset = Menu1MGrid->Offset;
    if (!m_edit.Select(Index))
        return;
    const TMyMenuItem *item = m_edit.SelectedItem();
    for (int tag : {3, 5, 6})
        SpeedButtons[tag - 1]->setVisible(true);
    // Only a button that links to a menu has a submenu to open.
    SpeedButtons[1]->setVisible(!item->L_PLU);
    ID_ButtonText->setEnabled(true);
    // Changes between the first two pages to suit the kind of button, but leaves a user who is on
    // colour, style or a later page where they are.
    if (PG_Main->currentIndex() < 2)
        PG_Main->setCurrentIndex(item->L_PLU ? 0 : 1);
    ID_ColText->SetSelection(item->FG_COLOUR);
    ID_ColBack->SetSelection(item->BG_COLOUR);
    cbPictureBack->setChecked(item->STYLE == QLatin1String("1"));
    if (auto *shapes = findChild<QGroupBox *>(QStringLiteral("rgButtonShape")))
        shapes->setEnabled(m_edit.ShapeEnabled());
    const QString shape = m_edit.ShapeShown();
    for (QRadioButton *r : rgButtonShape)
        if (r->text() == shape)
            r->setChecked(true);
    ID_ButtonText->setText(item->TITLE);
    PluMenuNo->setText(item->PLU_NUM);
    if (!item->L_PLU)
        MenuGrid->selectRow(m_edit.MenuRowOf(item->PLU_NUM.left(5)));
    ID_ButtonText->setFocus();
}

// Runs the action of one button below the pages; tags without a case only beep.
void TfButtonEdit::SB_1Click(int Tag)
{
    m_edit.Ui().GoodBeep();
    switch (Tag) {
    case 1: {
        // The menu is made anew each time, so menus that were added or renamed since then are
        // included. Clearing it also deletes the old actions with their connections.
        m_mainMenu->clear();
        for (const QString &entry : m_edit.MainMenus()) {
            const QString no = entry.section(u'=', 0, 0);
            connect(m_mainMenu->addAction(entry.section(u'=', 1)), &QAction::triggered, this, [this, no] {
                m_edit.MainMenuPick(no);
                showMenu();
            });
        }
        QWidget *left = findChild<QWidget *>(QStringLiteral("LeftPanel"));
        QWidget *speed = findChild<QWidget *>(QStringLiteral("SpeedPanel"));
        // The button's place is relative to its panel, so the left panel's position is added
        // before the point is turned into screen coordinates.
        const QPoint at = mapToGlobal(QPoint(left->x() + SpeedButtons[0]->x() + 2, speed->y()));
        m_bigMenu->Popup(left, at.x(), m_mainMenu, false, at.y());
        break;
    }
    case 2:
        if (m_edit.OpenSubMenu())
            showMenu();
        break;
    case 3:
        if (m_edit.DeleteItem()) {
            // With the button gone, its actions are hidden and the text box is closed until
            // another button is chosen.
            for (int tag : {3, 5, 6})
                SpeedButtons[tag - 1]->setVisible(false);
            ID_ButtonText->setEnabled(false);
            showMenu();
        }
        break;
    case 4: {
        const TMyMenuItem *item = m_edit.SelectedItem();
        // Empty when no button is chosen or when it links to a menu; m_editItem is called with the
        // empty number in that case too.
        const QString number = item && item->L_PLU ? item->PLU_NUM.trimmed() : QString();
        // Menu and depth are noted before Done(), which can change both, and put back after the
        // item has been edited.
        const QString menu = m_edit.CurrentMenu();
        const int depth = m_edit.Depth;
        m_edit.Done(); // saved first, loaded again afterwards so that new captions show
        if (m_editItem)
            m_editItem(number);
        m_edit.SetCurrentMenu(menu);
        m_edit.Depth = depth;
        showMenu();
        break;
    }
    case 5:
        addPicture();
        break;
    case 6:
        if (m_edit.RemovePicture())
            Menu1MGrid->update();
        break;
    case 12:
        m_edit.Done();
        // The dialog closes only when Done() leaves no current menu. If one is still open, the
        // dialog stays.
        if (m_edit.CurrentMenu().isEmpty()) {
            // Must be set before accept(), as closeEvent() refuses to close without it.
            m_closing = true;
            Menu1MGrid->SetItems(nullptr);
            accept();
        }
        break;
    default:
        break;
    }
}

// Carries out a drop at a point of the button area. What depends on the source: a row of the item
// table, a menu number, or the index of the button being moved.
void TfButtonEdit::DropAt(const QPoint &GridPoint, DragSource Source, const QString &What)
{
    const int pos = Menu1MGrid->DropIndexAt(GridPoint.x(), GridPoint.y());
    bool changed = false;
    if (Source == DragSource::Items)
        changed = m_edit.InsertItemButton(pos, What.toInt());
    else if (Source == DragSource::Menus)
        changed = m_edit.InsertMenuButton(pos, What);
    else
        changed = m_edit.MoveButton(What.toInt(), pos);
    if (changed)
        showMenu();
}

// Lays everything out again for the current size and menu. The selection is dropped at the start,
// so a caller that needs it must choose the button again.
void TfButtonEdit::FormResize()
{
    m_edit.ClearSelection();
    // Paging buttons show only when the depth is above 2.
    for (const char *name : {"CM_Prev", "CM_Next"})
        if (auto *b = findChild<QPushButton *>(QLatin1String(name)))
            b->setVisible(m_edit.Depth > 2);
    PLUGrid->setColumnWidth(0, 140);
    // The caption takes what the number column and 40 spare pixels leave: a table 600 wide gives
    // it 420. It never gets less than 40.
    PLUGrid->setColumnWidth(1, std::max(40, PLUGrid->width() - 140 - 40));
    for (int c : {0, 2, 3, 4})
        MenuGrid->setColumnWidth(c, 60);
    // Four columns of 60 take 240, and 80 more are kept free: a table 600 wide gives the name 280.
    MenuGrid->setColumnWidth(1, std::max(40, MenuGrid->width() - 320));
    // Menu numbers have five characters; with no menu loaded the button area keeps its last
    // layout.
    if (m_edit.CurrentMenu().size() == 5) {
        Menu1MGrid->Offset = m_edit.PageOffset;
        // Must come before FrameWidth(), so that the width taken fits the columns just laid out.
        Menu1MGrid->LayoutGrid();
        Menu1MGrid->setFixedWidth(std::max(40, Menu1MGrid->FrameWidth()));
        if (auto *panel = findChild<QWidget *>(QStringLiteral("LeftPanel")))
            panel->setFixedWidth(Menu1MGrid->width());
        Menu1MGrid->update();
    }
    if (auto *panel = findChild<QWidget *>(QStringLiteral("SpeedPanel"))) {
        // The positions are worked out for all twelve buttons, hidden ones too, so a button that
        // appears later is already in place.
        const auto places = TButtonEdit::SpeedButtons(panel->width());
        for (int i = 0; i < 12; ++i)
            SpeedButtons[i]->setGeometry(places[i].first, 4, std::max(10, places[i].second), 42);
    }
}

// Escape would make QDialog reject and close; it is swallowed so that the editor is left through
// "Done", which saves.
void TfButtonEdit::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(Event);
}

// A close from the window system is refused until "Done" has set m_closing.
void TfButtonEdit::closeEvent(QCloseEvent *Event)
{
    if (!m_closing)
        Event->ignore();
}

void TfButtonEdit::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    FormResize();
}

void TfButtonEdit::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The button area lays out only while it shows: Start ran before the editor was shown.
    FormResize();
}

// Holds the dialog at the top left corner. The move made here brings one more event, which finds
// the position right and stops.
void TfButtonEdit::moveEvent(QMoveEvent *Event)
{
    QDialog::moveEvent(Event);
    if (pos() != QPoint(0, 0))
        move(0, 0);
}

// Handles the on-screen keyboard for the text boxes, the double click on a link button, and drag
// and drop from the two tables and within the button area. Returning true keeps the event from the
// widget itself.
bool TfButtonEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (!Menu1MGrid || !PLUGrid || !MenuGrid || !ID_Text) // still being built
        return QDialog::eventFilter(Watched, Event);
    // Touch-screen operation: a press on a text box asks with the on-screen keyboard.
    if (Event->type() == QEvent::MouseButtonPress && (Watched == ID_ButtonText || Watched == ID_Text) &&
        m_edit.Store().GetTouchScreen()) {
        auto *box = static_cast<QLineEdit *>(Watched);
        if (!box->isEnabled())
            return true;
        // The text passes through the box and is read back from it, so the box's own limit of 20
        // characters applies to the button text.
        box->setText(m_edit.Ui().KeyBoardText(box->text(), box == ID_ButtonText ? 40 : 0,
                                               QStringLiteral("Enter String")));
        // setText does not raise textEdited, so the new text has to be handed over here. The
        // filter box needs no such step, as it is read when "Add" or "Remove" is pressed.
        if (box == ID_ButtonText && m_edit.ButtonText(box->text()))
            Menu1MGrid->update();
        return true;
    }
    // A double click on a link button opens its menu.
    if (Event->type() == QEvent::MouseButtonDblClick && Watched == Menu1MGrid->Grid()) {
        auto *e = static_cast<QMouseEvent *>(Event);
        const int index = Menu1MGrid->IndexAtPoint(int(e->position().x()), int(e->position().y()));
        // The order matters: the button must be selected before its kind can be looked at, and
        // OpenSubMenu() works on the selected one.
        if (m_edit.Select(index) && !m_edit.SelectedItem()->L_PLU && m_edit.OpenSubMenu())
            showMenu();
        return true;
    }
    QWidget *area = Menu1MGrid->Grid();
    const bool fromItems = Watched == PLUGrid->viewport();
    const bool fromMenus = Watched == MenuGrid->viewport();
    const bool fromArea = Watched == area;
    if (Event->type() == QEvent::MouseButtonPress && (fromItems || fromMenus || fromArea)) {
        auto *e = static_cast<QMouseEvent *>(Event);
        m_pressAt = e->position().toPoint();
        // Only the left button can start a drag. The press is still passed on below, so rows are
        // chosen and buttons clicked as usual.
        m_pressOn = e->button() == Qt::LeftButton ? Watched : nullptr;
        m_pressIndex = fromArea ? Menu1MGrid->IndexAtPoint(m_pressAt.x(), m_pressAt.y()) : -1;
    } else if (Event->type() == QEvent::MouseMove && m_pressOn == Watched) {
        auto *e = static_cast<QMouseEvent *>(Event);
        if ((e->position().toPoint() - m_pressAt).manhattanLength() < dragDistance)
            return false;
        QString what;
        // The drag carries its source and a value as text: "items:3" is row 3 of the item table,
        // "menus:00012" a menu number and "area:7" the button at index 7.
        if (fromItems) {
            const int row = PLUGrid->rowAt(m_pressAt.y());
            what = row >= 0 ? QStringLiteral("items:%1").arg(row) : QString();
        } else if (fromMenus) {
            const int row = MenuGrid->rowAt(m_pressAt.y());
            const int col = MenuGrid->columnAt(m_pressAt.x());
            // Only the number and name columns can be dragged, as a click on the other three
            // changes a value.
            if (row >= 0 && (col == 0 || col == 1) && MenuGrid->item(row, 0)) {
                MenuGrid->selectRow(row);
                what = QStringLiteral("menus:") + MenuGrid->item(row, 0)->data(Qt::UserRole).toString();
            }
        } else if (m_pressIndex > 0 && m_pressIndex < m_edit.Loaded().size()) {
            // Index 0 cannot be dragged, and neither can a place past the last loaded button.
            what = QStringLiteral("area:%1").arg(m_pressIndex);
        }
        // Cleared before the drag runs, so that later mouse moves do not start a second one from
        // the same press.
        m_pressOn = nullptr;
        if (what.isEmpty())
            return false;
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(dragMime), what.toUtf8());
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction | Qt::CopyAction);
        return true;
    } else if (fromArea && (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove)) {
        auto *e = static_cast<QDropEvent *>(Event);
        if (e->mimeData()->hasFormat(QString::fromLatin1(dragMime))) {
            e->acceptProposedAction();
            return true;
        }
    } else if (fromArea && Event->type() == QEvent::Drop) {
        auto *e = static_cast<QDropEvent *>(Event);
        const QString what = QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(dragMime)));
        // Splits at the first colon: "menus:00012" gives the kind "menus" and the value "00012". A
        // kind other than "items" or "menus" is treated as a move within the area.
        const QString kind = what.section(u':', 0, 0);
        const DragSource source = kind == QLatin1String("items") ? DragSource::Items
                                  : kind == QLatin1String("menus") ? DragSource::Menus
                                                                   : DragSource::Area;
        e->acceptProposedAction();
        DropAt(e->position().toPoint(), source, what.section(u':', 1));
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

namespace {

// Runs the editor and returns when it has closed. The dialog lives on the stack, and its menu is
// loaded before it is shown.
void runButtonEdit(const TButtonEdit::Parts &Parts, const QString &MenuNo, int TaskBarPixels,
         std::function<void(const QString &)> EditItem, QWidget *Parent)
{
    TfButtonEdit form(Parts, TaskBarPixels, std::move(EditItem), Parent);
    form.Start(MenuNo);
    form.exec();
}

} // namespace

// Starts at the store's main menu; only the first five characters of the setting are the menu
// number.
void EditMenus(const TButtonEdit::Parts &Parts, int TaskBarPixels, std::function<void(const QString &)> EditItem,
               QWidget *Parent)
{
    runButtonEdit(Parts, SaleOperations::GetMainMenu(Parts.DM.Services().Settings).left(5), TaskBarPixels, std::move(EditItem), Parent);
}

// Starts at the given menu instead, cut to five characters in the same way.
void EditMenu(const TButtonEdit::Parts &Parts, const QString &MenuNo, int TaskBarPixels,
              std::function<void(const QString &)> EditItem, QWidget *Parent)
{
    runButtonEdit(Parts, MenuNo.left(5), TaskBarPixels, std::move(EditItem), Parent);
}

} // namespace norvik
