/*
 * Shows the table plan, a grid of tables above a row of commands, and lets the operator pick a
 * table. The rules lie in TTablePlan: TTableBox passes mouse positions to it and paints its slots
 * from cached pictures, while TfSuspend supplies tabs, buttons, timer and pages. The plan answers
 * through its Seams, callbacks that repaint, switch pages, run the timer or close the dialog.
 * SelectTable opens the plan, runs the dialog and returns what Finish gives. Register ties a form
 * made at start-up to the sales form.
 */
#include "Suspend.h"

#include "core/base/Exceptions.h"
#include "Main.h"
#include "till/screen/prompts/SeatPrompter.h"
#include "StartUpForms.h"
#include "StartScreen.h"
#include "till/print/printer/KavPrint.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/menus/MenuActions.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/tables/TableTransfer.h"

#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

using TMode = TTablePlan::TMode;

const QString PlanFont = QStringLiteral("Liberation Sans Narrow");

// Slots run row by row on a grid of 112 by 60 pixels. QRect takes both corners as included, so
// slot 0 spans (1, 1) to (111, 59), which is 111 by 59 and leaves a one-pixel gap to its
// neighbours.
QRect slotRect(int Index)
{
    const int i = Index % TTablePlan::Columns;
    const int j = Index / TTablePlan::Columns;
    return QRect(QPoint(i * 112 + 1, j * 60 + 1), QPoint(i * 112 + 111, j * 60 + 59));
}

// Commands stand side by side every 98 pixels, in plan coordinates: command 2 spans x 197 to 293
// and y 421 to 469, so 97 by 49 pixels.
QRect commandRect(int Command)
{
    return QRect(QPoint(Command * 98 + 1, 421), QPoint(Command * 98 + 97, 469));
}

// A 1-pixel frame: raised (white top-left, black bottom-right) or sunken; filled, not stroked, as
// the plan repaints every poll.
void frame(QPainter &p, const QRect &r, bool raised)
{
    const QColor topLeft = raised ? Qt::white : Qt::black;
    const QColor bottomRight = raised ? Qt::black : Qt::white;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

// A space is a status too, that of an available table. A slot with a status outside this set is
// neither painted nor offered to assistive tools.
bool drawnStatus(QChar Stat)
{
    return QStringLiteral(" BUCRPK").contains(Stat);
}

// The distance from the button's inner left edge to its caption, which leaves room for the
// picture. Command 6 changes its caption in Paste mode and so needs a second value.
int captionOffset(int Command, TMode Mode)
{
    static const int offsets[TTablePlan::CommandCount] = {40, 32, 40, 40, 34, 34, 34, 28};
    if (Command == 6 && Mode == TMode::Paste)
        return 32;
    return offsets[Command];
}

// The spoken name of a table: a slot named "12 " gives "12 available" with a blank status and "12
// B" with status B.
QString slotName(const TTablePlan::TSlot &Slot)
{
    return Slot.Name.trimmed() + u' ' + (Slot.Stat == u' ' ? QStringLiteral("available") : QString(Slot.Stat));
}

} // namespace

// ---- the paint box

TTableBox::TTableBox(TTablePlan &Plan, QWidget *parent) : QWidget(parent), m_plan(Plan)
{
    setObjectName(QStringLiteral("Box"));
    setFixedSize(PlanWidth, PlanHeight);
    QFont f(PlanFont);
    f.setBold(true);
    setFont(f);
    // The pictures are drawn once here, so that later painting merely copies them.
    for (QChar stat : QStringLiteral(" BUCRPK"))
        m_statusPictures.insert(stat, StatusPicture(stat));
    // Of the commands, number 6 alone looks different in another mode, so one extra picture for
    // Paste is enough.
    for (int n = 0; n < TTablePlan::CommandCount; ++n)
        m_commandPictures[size_t(n)] = CommandPicture(n, TMode::None);
    m_pastePicture = CommandPicture(6, TMode::Paste);
    m_nameFont = QFont(PlanFont, 12);
    m_nameFont.setBold(true);
    m_captionFont = QFont(PlanFont, 10, QFont::Bold);

    // The plan is one painted surface, so empty child widgets stand over the slots to give
    // assistive tools something to name. They let mouse events through to the box, which handles
    // all presses itself.
    for (int n = 0; n < TTablePlan::SlotCount; ++n) {
        auto *cell = new QWidget(this);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->setGeometry(slotRect(n));
        cell->hide();
        m_slotCells[size_t(n)] = cell;
    }
    for (int n = 0; n < TTablePlan::CommandCount; ++n) {
        auto *cell = new QWidget(this);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->setGeometry(commandRect(n));
        m_commandCells[size_t(n)] = cell;
    }
    SyncCells();
}

// A letter's place in the string picks its colour: U is at index 2 and gets QColor(32, 96, 200).
// The two lists must stay in step, and a new status also has to go into drawnStatus and the
// constructor's loop. An unknown letter gives a null pixmap.
QPixmap TTableBox::StatusPicture(QChar Stat)
{

    static const QString letters = QStringLiteral(" BUCRPK");
    static const QColor colours[] = {QColor(64, 160, 64),  QColor(128, 128, 128), QColor(32, 96, 200),
                                     QColor(150, 100, 50), QColor(230, 140, 20),  QColor(140, 60, 170),
                                     QColor(200, 40, 40)};
    const qsizetype index = letters.indexOf(Stat);
    if (index < 0)
        return QPixmap();
    QPixmap pm(34, 34);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colours[index]);
    // A round table with its chairs.
    p.drawEllipse(QRectF(7, 7, 20, 20));
    p.setBrush(colours[index].darker(130));
    for (const QRectF &chair : {QRectF(13, 1, 8, 5), QRectF(13, 28, 8, 5), QRectF(1, 13, 5, 8), QRectF(28, 13, 5, 8)})
        p.drawRect(chair);
    // An available table shows its colour without a letter.
    if (Stat != u' ') {
        QFont f(PlanFont, 9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(7, 7, 20, 20), Qt::AlignCenter, QString(Stat));
    }
    return pm;
}

QPixmap TTableBox::CommandPicture(int Command, TMode Mode)
{
    // The check guards the colour table below, which the command number indexes directly.
    if (Command < 0 || Command >= TTablePlan::CommandCount)
        return QPixmap();

    static const QColor colours[] = {QColor(40, 150, 40), QColor(200, 120, 30), QColor(60, 90, 190),
                                     QColor(30, 140, 120), QColor(150, 60, 160), QColor(90, 90, 90),
                                     QColor(40, 110, 170), QColor(170, 80, 60)};
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colours[Command].darker(150), 2));
    p.setBrush(colours[Command]);
    switch (Command) {
    case 0: // OK: a tick
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colours[Command], 4));
        p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(13, 25), QPointF(27, 7)}));
        break;
    case 5: // Times: a clock
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.drawLine(QPointF(16, 16), QPointF(16, 8));
        p.drawLine(QPointF(16, 16), QPointF(22, 16));
        break;
    case 6: // Copy and Paste: two sheets
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 4, 16, 20));
        p.setBrush(Mode == TMode::Paste ? colours[Command] : QColor(Qt::white));
        p.drawRect(QRectF(12, 9, 16, 20));
        break;
    default: // a sheet with lines
        p.drawRoundedRect(QRectF(5, 3, 22, 26), 3, 3);
        p.setPen(QPen(Qt::white, 2));
        // Three lines, at y 10, 16 and 22.
        for (int y = 10; y <= 22; y += 6)
            p.drawLine(QPointF(9, y), QPointF(23, y));
        break;
    }
    return pm;
}

// Makes a text fit into 110 pixels by changing both arguments in place. The font shrinks a point
// at a time down to size 7, and when that isn't enough, characters are cut from the end. A font
// sized in pixels has a point size of -1 and goes straight to the cutting.
void TTableBox::FitText(QFont &Font, QString &Text)
{
    QFontMetrics m(Font);
    while (m.horizontalAdvance(Text) > 110 && Font.pointSize() > 7) {
        Font.setPointSize(Font.pointSize() - 1);
        m = QFontMetrics(Font);
    }
    while (!Text.isEmpty() && m.horizontalAdvance(Text) > 110)
        Text.chop(1);
}

// Brings the invisible cells into line with the plan. It runs from the constructor, from the
// form's Sync and whenever the plan asks for a repaint; without it the picture would change while
// assistive tools still read out the old tables.
void TTableBox::SyncCells()
{
    for (int n = 0; n < TTablePlan::SlotCount; ++n) {
        const TTablePlan::TSlot &slot = m_plan.Slot(n);
        QWidget *cell = m_slotCells[size_t(n)];
        const bool table = drawnStatus(slot.Stat) && !slot.Name.trimmed().isEmpty();
        // Only what changed: every change is announced to assistive tools.
        const QString name = table ? slotName(slot) : QString();
        const QString description = table ? slot.Text : QString();
        if (cell->accessibleName() != name)
            cell->setAccessibleName(name);
        if (cell->accessibleDescription() != description)
            cell->setAccessibleDescription(description);
        // isVisibleTo asks whether the cell would show if the box did. Plain isVisible is false
        // for every cell while the dialog is closed, and would make each call set visible tables
        // again.
        if (cell->isVisibleTo(this) != table)
            cell->setVisible(table);
    }
    // Captions are compared each time because they depend on the plan's mode.
    for (int n = 0; n < TTablePlan::CommandCount; ++n) {
        const QString caption = TTablePlan::CommandCaption(n, m_plan.Mode());
        if (m_commandCells[size_t(n)]->accessibleName() != caption)
            m_commandCells[size_t(n)]->setAccessibleName(caption);
    }
}

// Returns the slot's picture and redraws it when the name, status or text differs from what it was
// last drawn with. The null test covers the first call. Anything else that is to influence the
// drawing must join this comparison, or the old picture stays.
QPixmap TTableBox::cellPicture(int Index)
{
    const TTablePlan::TSlot &slot = m_plan.Slot(Index);
    TCellPicture &cell = m_cellPictures[size_t(Index)];
    if (!cell.Picture.isNull() && cell.Name == slot.Name && cell.Stat == slot.Stat && cell.Text == slot.Text)
        return cell.Picture;
    cell.Name = slot.Name;
    cell.Stat = slot.Stat;
    cell.Text = slot.Text;
    // The picture has the slot's size but starts at its own corner, (0, 0); paintEvent puts it in
    // its place on the plan.
    QRect r(QPoint(0, 0), slotRect(Index).size());
    cell.Picture = QPixmap(r.size());
    cell.Picture.fill(palette().color(QPalette::Button));
    QPainter p(&cell.Picture);
    frame(p, r, true);
    p.setPen(Qt::black);
    p.setFont(m_nameFont);
    p.setClipRect(r);
    p.drawText(QPoint(r.left() + 38, r.top() + 13 + QFontMetrics(m_nameFont).ascent()), slot.Name);
    p.setClipping(false);
    // A text of a single dot counts as none and leaves the lower line empty.
    if (!slot.Text.isEmpty() && slot.Text != QStringLiteral(".")) {
        QFont regular(PlanFont, 12);
        regular.setBold(false);
        QString text = slot.Text;
        FitText(regular, text);
        const QFontMetrics m(regular);
        p.setFont(regular);
        // Centres the text: one 50 pixels wide starts at (110 - 50) / 2 - 1, which is 29. The text
        // is at most 110 wide after FitText, so x doesn't fall below -1.
        const int x = r.left() + (110 - m.horizontalAdvance(text)) / 2 - 1;
        const int y = r.top() + 37 + (20 - m.height()) / 2;
        p.drawText(QPoint(x, y + m.ascent()), text);
    }
    r.adjust(1, 1, -1, -1);
    p.drawPixmap(r.left(), r.top() + 2, m_statusPictures.value(slot.Stat));
    return cell.Picture;
}

// Draws all the commands into one strip and keeps it until the mode changes, as captions, pictures
// and pressed look depend on nothing else here.
QPixmap TTableBox::commandRow()
{
    const TMode mode = m_plan.Mode();
    if (!m_commandRow.isNull() && m_commandRowMode == mode)
        return m_commandRow;
    m_commandRowMode = mode;
    m_commandRow = QPixmap(PlanWidth, PlanHeight - TTablePlan::CommandTop);
    m_commandRow.fill(palette().color(QPalette::Button));
    QPainter p(&m_commandRow);
    // commandRect gives plan coordinates, while the strip begins at CommandTop; the shift lets the
    // same rectangles serve here.
    p.translate(0, -TTablePlan::CommandTop);
    p.setFont(m_captionFont);
    const QFontMetrics m(m_captionFont);
    for (int n = 0; n < TTablePlan::CommandCount; ++n) {
        QRect r = commandRect(n);
        frame(p, r, true);
        const TMode own = TTablePlan::CommandMode(n);
        // The command of the current mode looks pressed, with a sunken frame inside the raised
        // one. Command 6 stands for both Copy and Paste, so comparing its own mode isn't enough.
        if (own == mode || (n == 6 && (mode == TMode::Copy || mode == TMode::Paste)))
            frame(p, r.adjusted(1, 1, -1, -1), false);
        r.adjust(2, 2, -2, -2);
        p.setPen(Qt::black);
        const bool paste = n == 6 && mode == TMode::Paste;
        p.drawText(QPoint(r.left() + captionOffset(n, mode), r.top() + 13 + m.ascent()),
                   TTablePlan::CommandCaption(n, mode));
        p.drawPixmap(r.left() - (n <= 1 ? 2 : 0), r.top() + 2, paste ? m_pastePicture : m_commandPictures[size_t(n)]);
    }
    return m_commandRow;
}

void TTableBox::paintEvent(QPaintEvent *)
{
    // Each cell is drawn into its own picture when it changes, the plan composed from them when one
    // did; a poll that changes nothing paints one picture.
    bool changed = m_whole.isNull() || m_commandRow.isNull() || m_commandRowMode != m_plan.Mode();
    // The search stops at the first slot that differs, since one change is enough to compose the
    // plan again.
    for (int n = 0; n < TTablePlan::SlotCount && !changed; ++n) {
        const TTablePlan::TSlot &slot = m_plan.Slot(n);
        const TCellPicture &cell = m_cellPictures[size_t(n)];
        // For a status that isn't drawn, name and text are left out of the comparison: they don't
        // show, and their cached values aren't refreshed, so comparing them could call for a new
        // plan at each paint.
        changed = cell.Stat != slot.Stat || (drawnStatus(slot.Stat) && (cell.Name != slot.Name || cell.Text != slot.Text));
    }
    if (changed) {
        // Starting from a blank plan removes tables that are no longer drawn.
        m_whole = QPixmap(size());
        m_whole.fill(palette().color(QPalette::Button));
        QPainter whole(&m_whole);
        for (int n = 0; n < TTablePlan::SlotCount; ++n) {
            const TTablePlan::TSlot &slot = m_plan.Slot(n);
            // An undrawn slot still records its status. Otherwise the check above would find the
            // same difference at every paint, and a table returning with its old status might go
            // unnoticed.
            if (drawnStatus(slot.Stat))
                whole.drawPixmap(slotRect(n).topLeft(), cellPicture(n));
            else
                m_cellPictures[size_t(n)].Stat = slot.Stat;
        }
        whole.drawPixmap(0, TTablePlan::CommandTop, commandRow());
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_whole);
}

void TTableBox::showCursor(TTablePlan::TCursor Cursor)
{
    switch (Cursor) {
    case TTablePlan::TCursor::Drag:
        setCursor(Qt::DragMoveCursor);
        break;
    case TTablePlan::TCursor::No:
        setCursor(Qt::ForbiddenCursor);
        break;
    case TTablePlan::TCursor::Normal:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

// Widget positions are handed on unchanged, since the plan uses the same coordinates as slotRect
// and commandRect. The cursor is read after Press, which may have altered it.
void TTableBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    m_plan.Press(at.x(), at.y());
    showCursor(m_plan.Cursor());
    update();
}

// Move itself returns the cursor for the spot under the pointer, so a drag shows where a drop is
// allowed; no repaint is asked for here.
void TTableBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    showCursor(m_plan.Move(at.x(), at.y()));
}

void TTableBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The plan decides what the release means; cursor and picture are then taken from its new
    // state.
    m_plan.Release(at.x(), at.y());
    showCursor(m_plan.Cursor());
    update();
}

// ---- the form

TfSuspend::TfSuspend(SaleModules &Sale, TTableActions &Tables, TMenuActions &Menus, QWidget *parent)
    : QDialog(parent)
{
    FoundationModules &foundation = Sale.Foundation();
    TDM &dm = Wired(foundation.Data().DataModule(), "TfSuspend", "The table plan", "the data module");
    // The plan has to exist before the box is made: the box keeps a reference to it and reads its
    // slots in its own constructor.
    m_plan = std::make_unique<TTablePlan>(Sale.Services(), foundation.Store(), Tables, Menus, Sale.Sale(),
                                          Sale.Money(), Sale.Clerk(), dm);
    setObjectName(QStringLiteral("TfSuspend"));
    setWindowTitle(QStringLiteral("Suspend"));

    Book = new QStackedWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Book);

    TableArrayPanel = new QWidget;
    TableArrayPanel->setObjectName(QStringLiteral("TableArrayPanel"));
    TableArrayPanel->setAccessibleName(QStringLiteral("TableArray"));
    // The extra 52 pixels hold the strip with the cash button and the area tabs; the box is moved
    // down by as much below.
    TableArrayPanel->setFixedSize(TTableBox::PlanWidth, TTableBox::PlanHeight + 52);
    TabPanel = new QWidget(TableArrayPanel);
    TabPanel->setGeometry(0, 0, TTableBox::PlanWidth, 52);
    CM_Cash = new QPushButton(TabPanel);
    CM_Cash->setObjectName(QStringLiteral("CM_Cash"));
    CM_Cash->setGeometry(2, 3, 98, 46);
    ID_Tab = new QTabBar(TabPanel);
    ID_Tab->setObjectName(QStringLiteral("ID_Tab"));
    ID_Tab->setDrawBase(false);
    ID_Tab->setExpanding(false);
    ID_Tab->setGeometry(102, 0, TTableBox::PlanWidth - 102, 51);
    // The tabs start without text, and Sync fills in the area names. They are added before
    // currentChanged is connected, so building them doesn't reach the plan.
    for (int n = 0; n < TTablePlan::AreaCount; ++n)
        ID_Tab->addTab(QString());
    ID_Tab->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; height: 45px; }")
                              .arg((ID_Tab->width() - 54) / TTablePlan::AreaCount));
    Box = new TTableBox(*m_plan, TableArrayPanel);
    Box->move(0, 52);

    StatusPanel = new QFrame(TableArrayPanel);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFrameShape(QFrame::Panel);
    StatusPanel->setFrameShadow(QFrame::Raised);
    StatusPanel->setAutoFillBackground(true);
    auto *panelLayout = new QVBoxLayout(StatusPanel);
    auto *panelCaption = new QLabel(QStringLiteral("Change Table Status"), StatusPanel);
    panelCaption->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(panelCaption);
    // Makes a button of the status panel from a pointer to one of the plan's methods. A click
    // calls that method on m_plan and then repaints the box, as the table's status may be a
    // different one.
    const auto button = [this, panelLayout](const char *name, const char *caption, void (TTablePlan::*click)()) {
        auto *b = new QPushButton(QString::fromLatin1(caption), StatusPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(200, 48);
        panelLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, click] {
            (m_plan.get()->*click)();
            Box->update();
        });
        return b;
    };
    CM_Empty = button("CM_Empty", "Table Available", &TTablePlan::EmptyClick);
    CM_Remove = button("CM_Remove", "Remove Table", &TTablePlan::RemoveClick);
    CM_Cleaning = button("CM_Cleaning", "Needs Cleaning", &TTablePlan::CleaningClick);
    CM_Reserve = button("CM_Reserve", "Reserve Table", &TTablePlan::ReserveClick);
    // The panel takes its final size first, because centring it depends on that size.
    StatusPanel->adjustSize();
    StatusPanel->move((TableArrayPanel->width() - StatusPanel->width()) / 2,
                      (TableArrayPanel->height() - StatusPanel->height()) / 2);
    StatusPanel->hide();
    Book->addWidget(TableArrayPanel);

    TimeOfSalePanel = new QWidget;
    TimeOfSalePanel->setObjectName(QStringLiteral("TimeOfSalePanel"));
    TimeOfSalePanel->setAccessibleName(QStringLiteral("TimeOfSale"));
    auto *tos = new QVBoxLayout(TimeOfSalePanel);
    ID_TosCap = new QLabel(TimeOfSalePanel);
    ID_TosCap->setObjectName(QStringLiteral("ID_TosCap"));
    QFont capFont = ID_TosCap->font();
    capFont.setPointSize(14);
    capFont.setBold(true);
    ID_TosCap->setFont(capFont);
    tos->addWidget(ID_TosCap);
    ID_Tos = new QTreeWidget(TimeOfSalePanel);
    ID_Tos->setObjectName(QStringLiteral("ID_Tos"));
    ID_Tos->setRootIsDecorated(false);
    ID_Tos->setColumnCount(3);
    ID_Tos->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Waiting For"), QStringLiteral("Sold By")});
    ID_Tos->setColumnWidth(0, 190);
    ID_Tos->setColumnWidth(1, 110);
    ID_Tos->setMinimumSize(480, 320);
    tos->addWidget(ID_Tos);
    CM_CloseTimeOfSale = new QPushButton(QStringLiteral("&OK"), TimeOfSalePanel);
    CM_CloseTimeOfSale->setObjectName(QStringLiteral("CM_CloseTimeOfSale"));
    CM_CloseTimeOfSale->setMinimumHeight(44);
    tos->addWidget(CM_CloseTimeOfSale);
    Book->addWidget(TimeOfSalePanel);

    StatusTimer = new QTimer(this);
    StatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    // The interval is in milliseconds, so the plan is polled every three seconds while the timer
    // runs.
    StatusTimer->setInterval(3000);
    connect(StatusTimer, &QTimer::timeout, this, [this] { StatusTimerTimer(); });

    connect(CM_Cash, &QPushButton::clicked, this, [this] { m_plan->CashClick(); });
    connect(ID_Tab, &QTabBar::currentChanged, this, [this](int index) {
        // Sync sets the tab from the plan, which fires this signal too; the flag keeps such a
        // change from going back to the plan as if the operator had chosen an area.
        if (!m_syncingTabs)
            m_plan->SetArea(index);
    });
    connect(CM_CloseTimeOfSale, &QPushButton::clicked, this, [this] { m_plan->CloseTimeOfSale(); });

    // From here on the plan can act on the form. The callbacks capture this form, which owns the
    // plan, so they don't outlast what they use; the store is held by reference and must outlive
    // both.
    TTablePlan::TPlanSeams &seams = m_plan->Seams;
    seams.AskCovers = [&store = foundation.Store()](int number) { return AskCovers(number, store.GetTouchScreen()); };
    seams.Repaint = [this] {
        Box->SyncCells();
        Box->update();
    };
    // The plan may close while it is still being opened, before exec shows the dialog. The timer
    // stops in either case, but done is called just for a visible dialog; SelectTable checks
    // Closed for the rest.
    seams.CloseDialog = [this] {
        StatusTimer->stop();
        if (isVisible())
            done(QDialog::Accepted);
    };
    seams.ShowStatusPanel = [this](bool shown) {
        StatusPanel->setVisible(shown);
        if (shown)
            StatusPanel->raise();
    };
    seams.ShowPage = [this](TTablePlan::TPage page) { showPage(page); };
    seams.SetTimer = [this](bool running) {
        if (running)
            StatusTimer->start();
        else
            StatusTimer->stop();
    };
    buildPages(Sale, Tables);
    Sync();
}

TfSuspend::~TfSuspend()
{
    // The timer is a child object, which QObject deletes after the form's own members are gone, so
    // it is stopped here while m_plan still exists.
    StatusTimer->stop();
}

// Fills the time-of-sale page afresh on each visit. A line holds its columns separated by tabs, so
// "a\tb\tc" becomes one row with three cells. The title follows the plan for both pages.
void TfSuspend::showPage(TTablePlan::TPage Page)
{
    if (Page == TTablePlan::TPage::TimeOfSale) {
        ID_TosCap->setText(m_plan->TimeOfSaleHeading());
        ID_Tos->clear();
        for (const QString &line : m_plan->TimeOfSaleLines())
            ID_Tos->addTopLevelItem(new QTreeWidgetItem(line.split(u'\t')));
        Book->setCurrentWidget(TimeOfSalePanel);
    } else {
        Book->setCurrentWidget(TableArrayPanel);
    }
    setWindowTitle(m_plan->Caption());
    adjustSize();
}

// Copies the plan's state into tabs, cash button, title and box. SelectTable calls it after Open,
// as a reused form would otherwise show the state of its last use.
void TfSuspend::Sync()
{
    m_syncingTabs = true;
    const QStringList names = m_plan->AreaNames();
    // value returns an empty string for a missing name, so a list shorter than AreaCount leaves
    // blank tabs.
    for (int n = 0; n < TTablePlan::AreaCount; ++n)
        ID_Tab->setTabText(n, names.value(n));
    ID_Tab->setCurrentIndex(m_plan->Area());
    m_syncingTabs = false;
    CM_Cash->setText(m_plan->CashCaption());
    CM_Cash->setEnabled(!m_plan->CounterSale());
    // An empty caption leaves the title as it stands.
    if (!m_plan->Caption().isEmpty())
        setWindowTitle(m_plan->Caption());
    Box->SyncCells();
    Box->update();
}

void TfSuspend::reject()
{
    // The plan hears of the cancel before the dialog closes, so Finish, which SelectTable calls
    // once exec has returned, already finds it cancelled.
    m_plan->Cancel();
    QDialog::reject();
}

void TfSuspend::StatusTimerTimer()
{
    m_plan->StatusTimerTimer();
}

// Opens the plan, runs the dialog modally and returns the result of Finish. On a normal return
// Finish runs twice, first for the result and then in the guard's destructor, so it has to bear a
// second call; the first one's value is what the caller gets.
QString TfSuspend::SelectTable(bool CounterSale)
{
    // The timer stops on every way out, also an exception.
    struct Stop {
        TfSuspend &form;
        ~Stop()
        {
            form.StatusTimer->stop();
            form.m_plan->Finish();
        }
    } stop{*this};
    m_plan->Open(CounterSale);
    Sync();
    // Open may settle the matter without the operator, and the dialog is then not shown at all.
    if (!m_plan->Closed())
        exec();
    return m_plan->Finish();
}

TfSuspend *TfSuspend::Of(QWidget *parent)
{
    return DirectChildForm<TfSuspend>(parent);
}

// Puts a maker into the start-up's table; the form is made later, when MakeGroup runs it.
// SalesForm is called at that point and not here, since TfMain belongs to group 1 and TfSuspend to
// group 3. Sale and Printer are captured by reference and must live as long as the maker and the
// form.
void TfSuspend::Register(StartUpForms &forms, SaleModules &Sale, TPosPrinter &Printer,
                         std::function<TfMain *()> SalesForm)
{
    forms.RegisterOwn(QStringLiteral("TfSuspend"), [&Sale, &Printer, SalesForm](TStartScreen &welcome) {
        TfMain *sales = SalesForm();
        // Without a sales form there is nothing to serve, and a plan already under the screen is
        // kept, so running the maker twice doesn't make two.
        if (!sales || Of(welcome.ScreenWidget()))
            return;
        auto *form = new TfSuspend(Sale, sales->TableActions(), sales->MenuActions(), welcome.ScreenWidget());
        // Either form may be destroyed before the other. The guarded pointers then turn null: Pay
        // does nothing, and SelectTable answers with an empty string, instead of calling into a
        // deleted form.
        const QPointer<TfSuspend> plan(form);
        const QPointer<TfMain> salesForm(sales);
        form->Plan().Seams.Pay = [salesForm] {
            if (salesForm)
                salesForm->PayTableClick();
        };
        // The sales form's table plan from now on.
        sales->TableSeams.SelectTable = [plan](bool counterSale) {
            return plan ? plan->SelectTable(counterSale) : QString();
        };
        form->WireSalesForm(*sales);
        form->Transfer().Seams.PrintTableMoved = [&Printer](const QString &from, const QString &to) {
            Printer.PrintTableMoved(from, to);
        };
    });
}

} // namespace norvik
