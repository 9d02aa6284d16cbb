/*
 * Shows a touch-screen popup as a grid of buttons over one entry list, which holds either a loaded
 * sub-menu or the rows of an item search. ShowSubMenu and SearchItems fill the list and ShowPage
 * turns a slice of it into cells; a tap comes back through the grid's cellClicked signal to
 * MGridClick, which either selects the button or sells the found item. Menu items are borrowed
 * from TPosMenu and cells hold bare pointers to them, so the grid has to be emptied before items
 * are handed back. Entry 0 is a header in both modes, so paging starts at 1.
 */
#include "PopupMenu.h"

#include "MenuPainter.h"
#include "till/foundation/KavDataSQL.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/menus/MenuItem.h"
#include "widgets/FormLook.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Rows in a full column. Cell height is a tenth of the grid's height even when fewer rows are
// shown, so buttons keep their size on short menus.
constexpr int PageRows = 10;

// A pooled item with every menu field set.
TMyMenuItem *newItem(TPosMenu &Menus, const QString &MenuNo, const QString &Title, bool Plu,
                     const QString &PluNum, int Min, int Max)
{
    // NewItem may hand out an item that was used before, so a blank one is assigned over it first,
    // and ExtraText is cleared separately. Without this, a search button could show the notes of
    // an earlier one.
    TMyMenuItem *item = Menus.NewItem();
    TMyMenuItem blank;
    item->Assign(blank);
    item->ExtraText.clear();
    item->MENU_NO = MenuNo;
    item->ITEM_NO = Plu ? QStringLiteral("001") : QStringLiteral("000");
    item->TITLE = Title;
    item->CAPTION = Title;
    item->L_PLU = Plu;
    item->PLU_NUM = PluNum;
    item->MIN = Min;
    item->MAX = Max;
    item->Picks = 0;
    // The colours of a new button.
    item->FG_COLOUR = 0;
    item->BG_COLOUR = 7;
    return item;
}

} // namespace

// ---- the grid

class TPopupCell : public QWidget {
public:
    // One cell of the grid. It holds its item and painter as bare pointers and owns neither; Item
    // is null for a blank cell, which paints only its background and sends no click.
    TPopupCell(TPopupGrid *Grid, TMyMenuItem *Item, int Index, TMenuPainter *Painter, QRect Inner)
        : QWidget(Grid), m_grid(Grid), m_item(Item), m_index(Index), m_painter(Painter), m_inner(Inner)
    {
        setAccessibleName(Item ? Item->TITLE : QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        if (m_item && m_painter)
            m_painter->PaintItem(p, m_inner, *m_item);
        if (m_pressed) {
            // XOR with white inverts the colours already painted, so the pressed look needs no
            // second picture and goes away with the next normal repaint.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(rect(), Qt::white);
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release counts only after a press on this same cell, and it clicks only if the finger
        // is still inside, so sliding off cancels the tap.
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        update();
        const bool inside = rect().contains(event->position().toPoint());
        // The click handler may rebuild the grid and retire this cell. released() goes out first
        // so that focus is settled before the click changes the page, and no member of the cell is
        // touched after cellClicked.
        TPopupGrid *grid = m_grid;
        emit grid->released();
        if (inside && m_item)
            emit grid->cellClicked(m_index);
    }

private:
    TPopupGrid *m_grid;
    TMyMenuItem *m_item;
    int m_index;
    TMenuPainter *m_painter;
    QRect m_inner;
    bool m_pressed = false;
};

TPopupGrid::TPopupGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MGrid"));
    setAutoFillBackground(true);
}

// Replaces the cells with Cols x Rows new ones, created column by column. Entry turns a position
// into a list index and Item turns that index into a button, or null for a blank. With 0 columns
// neither function is called, which is how releasePage empties the grid with empty functions.
void TPopupGrid::SetLayout(int Cols, int Rows, std::function<TMyMenuItem *(int Index)> Item,
                           std::function<int(int Col, int Row)> Entry, TMenuPainter *Painter, int Gap)
{
    // A cell may be the one whose click is being handled.
    for (QWidget *cell : m_cells) {
        // Hidden at once because deleteLater only destroys the cell when control returns to the
        // event loop; until then it would lie among the new cells.
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    m_cols = Cols;
    m_rows = Rows;
    const int w = Cols > 0 ? width() / Cols : 0;
    const int h = height() / PageRows;
    for (int c = 0; c < Cols; ++c)
        for (int r = 0; r < Rows; ++r) {
            const int index = Entry(c, r);
            // The gap at left and top, and at right and bottom in the last column and row.
            QRect inner(Gap, Gap, w - Gap, h - Gap);
            // The gap is normally drawn by the next cell's left or top edge, and the last column
            // and row have no such neighbour. With w = 100 and Gap = 4, a button spans x 4 to 99,
            // but 4 to 95 in the last column.
            if (c == Cols - 1)
                inner.setRight(w - Gap - 1);
            if (r == Rows - 1)
                inner.setBottom(h - Gap - 1);
            auto *cell = new TPopupCell(this, Item(index), index, Painter, inner);
            m_cells << cell;
            cell->setGeometry(c * w, r * h, w, h);
            cell->show();
        }
}

QWidget *TPopupGrid::Cell(int Col, int Row) const
{
    if (Col < 0 || Row < 0 || Col >= m_cols || Row >= m_rows)
        return nullptr;
    // Cells are stored column by column, in the order SetLayout made them: with 10 rows, column 1,
    // row 2 is cell 12.
    return m_cells.value(Col * m_rows + Row);
}

void TPopupGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Moves the existing cells without rebuilding them, using the same division as SetLayout. The two
// must stay in step.
void TPopupGrid::place()
{
    if (m_cols <= 0)
        return;
    const int w = width() / m_cols, h = height() / PageRows;
    for (int c = 0; c < m_cols; ++c)
        for (int r = 0; r < m_rows; ++r)
            if (QWidget *cell = Cell(c, r))
                cell->setGeometry(c * w, r * h, w, h);
}

// ---- the form

TfPopupMenu::TfPopupMenu(const TParts &Parts, QWidget *Owner) : TfKavChild(Owner), m_parts(Parts)
{
    // A tool window of the sales form: input outside the active modal window is blocked otherwise.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    build();
}

TfPopupMenu::TfPopupMenu(const TParts &Parts, EmbedIn Host) : TfKavChild(Host), m_parts(Parts)
{
    build();
}

// Runs while the child widgets and the painter still exist, which releaseItems needs to empty the
// grid before the items go back.
TfPopupMenu::~TfPopupMenu()
{
    releaseItems();
}

void TfPopupMenu::build()
{
    setObjectName(QStringLiteral("fPopupMenu"));
    setWindowTitle(QStringLiteral("fPopupMenu"));
    resize(405, 320);
    m_painter = std::make_unique<TMenuPainter>(m_parts.Menus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(8, 4, 8, 4);
    ID_Name = new QLabel(top);
    ID_Name->setObjectName(QStringLiteral("ID_Name"));
    ID_Repeats = new QLabel(top);
    ID_Repeats->setObjectName(QStringLiteral("ID_Repeats"));
    topLayout->addWidget(ID_Name);
    topLayout->addWidget(ID_Repeats);
    layout->addWidget(top);
    auto *middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("MiddlePanel"));
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    MGrid = new TPopupGrid(middle);
    middleLayout->addWidget(MGrid);
    layout->addWidget(middle, 1);
    // The bottom panel has no layout; placeButtons positions its three buttons by hand, because
    // Prev moves depending on the page.
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    bottom->setFixedHeight(44);
    layout->addWidget(bottom);
    CM_Prev = new QPushButton(QStringLiteral("Prev"), bottom);
    CM_Prev->setObjectName(QStringLiteral("CM_Prev"));
    CM_Next = new QPushButton(QStringLiteral("Next"), bottom);
    CM_Next->setObjectName(QStringLiteral("CM_Next"));
    CM_BtnCancel = new QPushButton(QStringLiteral("&OK"), bottom);
    CM_BtnCancel->setObjectName(QStringLiteral("CM_BtnCancel"));
    CM_BtnCancel->setFont(formFont(QStringLiteral("Arial"), 12));
    for (QPushButton *b : {CM_Prev, CM_Next, CM_BtnCancel})
        b->resize(75, 32);
    connect(CM_Prev, &QPushButton::clicked, this, &TfPopupMenu::CM_PrevClick);
    connect(CM_Next, &QPushButton::clicked, this, &TfPopupMenu::CM_NextClick);
    connect(CM_BtnCancel, &QPushButton::clicked, this, &TfPopupMenu::CM_BtnCancelClick);
    connect(MGrid, &TPopupGrid::cellClicked, this, &TfPopupMenu::MGridClick);
    // After each tap the focus returns to the OK button if it can be used, so the keyboard acts on
    // it.
    connect(MGrid, &TPopupGrid::released, this, [this] {
        if (CM_BtnCancel->isEnabled())
            CM_BtnCancel->setFocus();
        else
            MGrid->update();
    });
    if (Embedded())
        setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    hide();
}

// Hands back both kinds of borrowed items. The page goes first, because in sub-menu mode its cells
// point into m_items. m_loadedMenu is left alone, so a caller that empties the list must set or
// clear it.
void TfPopupMenu::releaseItems()
{
    releasePage();
    m_found.clear();
    if (!m_items.isEmpty())
        m_parts.Menus.ReleaseItems(m_items);
    m_items.clear();
}

void TfPopupMenu::releasePage()
{
    // The grid's cells point at the page's buttons.
    MGrid->SetLayout(0, 0, {}, {}, nullptr, 0);
    if (!m_pageItems.isEmpty())
        m_parts.Menus.ReleaseItems(m_pageItems);
    m_pageItems.clear();
    m_pageIndexes.clear();
}

// The length of the list including the header. A search with 12 rows counts 13; once its items are
// released it counts 0.
int TfPopupMenu::EntryCount() const
{
    return m_search ? int(m_found.size()) + (m_items.isEmpty() ? 0 : 1) : int(m_items.size());
}

// Finds the button for a list index. Sub-menu entries and the header come straight from m_items; a
// search row becomes a button on first request and is remembered in m_pageItems, so asking again
// returns the same one until releasePage. Entry 13 of a search is m_found[12], because the header
// takes index 0.
TMyMenuItem *TfPopupMenu::Entry(int Index)
{
    if (Index < 0 || Index >= EntryCount())
        return nullptr;
    if (!m_search || Index == 0)
        return m_items.value(Index);
    const qsizetype at = m_pageIndexes.indexOf(Index);
    if (at >= 0)
        return m_pageItems[at];
    const TDMS::TFoundItem &row = m_found[Index - 1];
    TMyMenuItem *item = newItem(m_parts.Menus, QStringLiteral("Srch"), row.Caption.left(40), true, row.PLU.left(16), 0, 0);
    if (m_showNotes)
        item->ExtraText = row.Notes;
    m_pageItems << item;
    m_pageIndexes << Index;
    return item;
}

// Shows the sub-menu whose number is the first five characters of the item's PLU_NUM. Being called
// again for the same menu, as with repeated picks, reuses the loaded list.
void TfPopupMenu::ShowSubMenu(TMyMenuItem *MenuItem)
{
    m_search = false;
    const QString menuNo = MenuItem->PLU_NUM.left(5);
    if (menuNo != m_loadedMenu) {
        releaseItems();
        m_parts.Menus.LoadMenu(menuNo, m_items);
        m_loadedMenu = menuNo;
    }
    ID_Name->setText(MenuItem->TITLE);
    // Less the header. A menu without buttons closes itself instead of showing an empty page.
    const int buttons = int(m_items.size()) - 1;
    if (buttons <= 0) {
        m_parts.CloseCurrentPopup();
        return;
    }
    // One button that must be picked exactly once leaves no choice, so it is picked without
    // showing a page.
    if (buttons == 1 && MenuItem->MIN == 1 && MenuItem->MAX == 1) {
        MGridClick(1);
        return;
    }
    // The controller counts the showing as a pick.
    const int current = std::max(0, MenuItem->Picks - 1);
    m_first = 1;
    // OK stays disabled until the minimum is met: with MIN 2, Picks 2 gives current 1 and disables
    // it, Picks 3 gives current 2 and enables it. This is set before ShowPage, which focuses the
    // button only if enabled.
    CM_BtnCancel->setEnabled(MenuItem->MIN < current + 1);
    ShowPage();
    ID_Repeats->setText(QStringLiteral("Repeats:  Min:%1  Max:%2  Current:%3")
                            .arg(MenuItem->MIN)
                            .arg(MenuItem->MAX)
                            .arg(current));
}

void TfPopupMenu::SearchItems(const QString &Text)
{
    const bool notes = Text.startsWith(u'?');
    const QString words = notes ? Text.mid(1) : Text;
    const bool showNotes =
        m_parts.LIni.ReadBool(QStringLiteral("SearchNotes"), QStringLiteral("ShowNotes"), true);
    // Writes the value back, so the setting appears in the file even when the default was used.
    m_parts.LIni.WriteBool(QStringLiteral("SearchNotes"), QStringLiteral("ShowNotes"), showNotes);
    m_search = true;
    // The list is about to lose its sub-menu, so the remembered number must go too; otherwise
    // ShowSubMenu would take the search rows for that menu.
    m_loadedMenu.clear();
    releaseItems();
    const QString quoted = u'"' + words + u'"';
    ID_Name->setText((notes ? QStringLiteral("Searching Notes for: ") : QStringLiteral("Searching for: ")) + quoted);
    ID_Repeats->clear();
    m_items << newItem(m_parts.Menus, QStringLiteral("Srch"), QStringLiteral("Search for ") + quoted, false,
                       QString(), 0, 1);
    m_showNotes = notes && showNotes;
    m_found = m_parts.Cache ? m_parts.Cache->SearchItems(words, notes) : QList<TDMS::TFoundItem>();
    const bool found = !m_found.isEmpty();
    if (!found) {
        // No page is shown for an empty result; the controller moves on to its next popup.
        m_parts.ShowNextPopup();
        return;
    }
    m_first = 1;
    ShowPage();
    CM_BtnCancel->setEnabled(true);
}

void TfPopupMenu::ShowChild()
{
    show();
}

void TfPopupMenu::CloseChild()
{
    hide();
}

// Shows the form if it is hidden and rebuilds the grid from m_first. The previous page's buttons
// are released first, so a long search holds items only for the page on view.
void TfPopupMenu::ShowPage()
{
    if (!isVisible()) {
        if (Embedded()) {
            if (QWidget *host = Host())
                setGeometry(host->rect());
        } else {
            const QScreen *screen = QGuiApplication::primaryScreen();
            const int height = screen ? screen->geometry().height() - 50 : 430;
            setGeometry(20, 20, 500, height);
        }
        ShowChild();
    }
    raise();
    releasePage();
    const int entries = EntryCount();
    int cols = 1, rows = entries;
    if (entries > PageRows) {
        const int popupCols =
            std::max(1, m_parts.Ini.ReadInteger(Setting::PopupCols));
        // With 25 entries, 24 of them buttons, three columns are wanted; if the setting allows
        // two, the first page holds entries 1 to 20 and the second 21 to 24.
        cols = std::min((entries - 1) / PageRows + 1, popupCols);
        rows = PageRows;
    }
    CM_Prev->setVisible(m_first > 1);
    // True while an entry lies beyond this page: with two columns and 25 entries, 20 + 1 < 25
    // shows Next, and 20 + 21 on the second page hides it.
    CM_Next->setVisible(cols * PageRows + m_first < entries);
    const int first = m_first;
    const int gridRows = rows;
    // The header at index 0 is never drawn. Indexes run down each column first, and those past the
    // list come back null and leave blank cells.
    MGrid->SetLayout(
        cols, rows, [this](int i) { return i > 0 ? Entry(i) : nullptr; },
        [first, gridRows](int c, int r) { return c * gridRows + first + r; }, m_painter.get(),
        m_parts.Menus.GetPopButGap());
    placeButtons();
    if (CM_BtnCancel->isEnabled() && CM_BtnCancel->isVisible())
        CM_BtnCancel->setFocus();
}

void TfPopupMenu::placeButtons()
{
    QWidget *bottom = CM_BtnCancel->parentWidget();
    const int w = bottom->width();
    const int y = (bottom->height() - CM_BtnCancel->height()) / 2;
    CM_BtnCancel->move(w - 9 - CM_BtnCancel->width(), y);
    CM_Next->move(CM_BtnCancel->x() - 9 - CM_Next->width(), y);
    const int colWidth = MGrid->Cols() > 0 ? MGrid->width() / MGrid->Cols() : w;
    // A column wider than half the panel means a single column. Prev then takes the place of a
    // hidden Next, so no hole is left beside OK.
    if (w / 2 < colWidth && !CM_Next->isVisible())
        CM_Prev->move(CM_Next->pos());
    else
        CM_Prev->move(CM_Next->x() - 9 - CM_Prev->width(), y);
}

void TfPopupMenu::resizeEvent(QResizeEvent *event)
{
    TfKavChild::resizeEvent(event);
    // ShowPage would show a hidden form, so a resize before showing must not reach it.
    if (isVisible() && EntryCount() > 0)
        ShowPage();
}

void TfPopupMenu::MGridClick(int Index)
{
    TMyMenuItem *item = Index > 0 ? Entry(Index) : nullptr;
    if (!item)
        return;
    if (m_search) {
        // Copied before releaseItems, which returns the item to the cache. The form is hidden and
        // emptied before the sale starts.
        const QString code = item->PLU_NUM;
        CloseChild();
        releaseItems();
        m_parts.SellCode(code);
        return;
    }
    m_parts.Select(item);
}

void TfPopupMenu::CM_NextClick()
{
    m_parts.Ui.GoodBeep();
    // Steps by the page just shown, so with two columns 1 becomes 21. The column count must be
    // read before ShowPage, which resets the grid.
    m_first += MGrid->Cols() * PageRows;
    ShowPage();
    update();
}

void TfPopupMenu::CM_PrevClick()
{
    m_parts.Ui.GoodBeep();
    m_first = std::max(1, m_first - MGrid->Cols() * PageRows);
    ShowPage();
    update();
}

void TfPopupMenu::CM_BtnCancelClick()
{
    // OK ends a search by moving to the next popup, whereas a sub-menu closes the current one.
    if (m_search)
        m_parts.ShowNextPopup();
    else
        m_parts.CloseCurrentPopup();
}

} // namespace norvik
