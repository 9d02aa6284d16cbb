/*
 * Builds and drives the sales screen: the menu columns, the sale grid, the totals, the speed
 * buttons and the status bar. The constructor sets up the sale controller first, then the widgets,
 * timers and events; FormShow loads the menus, and Timer1 later enables the form and starts the
 * first action. Grid row n shows sale line n below a heading row, and CellLook decides how a cell
 * is drawn from its text and its sale line. The current cell is kept in m_row and m_col, which
 * follow both calls from code and the user's moves. FormResize re-reads the settings that shape
 * the layout.
 */
#include "Main.h"

#include "till/screen/menus/BigPopupMenu.h"
#include "till/screen/menus/PopupMenu.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/items/ScannerInput.h"
#include "till/screen/prompts/ClerkGate.h"
#include "core/base/Currency.h"
#include "core/base/KavMiscFuncs.h"
#include "till/screen/menus/F_Menu.h"
#include "till/screen/prompts/KeyRouter.h"
#include "till/screen/payment/Payment.h"
#include "till/sale/payment/Checkout.h"
#include "till/foundation/base/CliConfig.h"
#include "till/foundation/EntryConversions.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillTrace.h"
#include "till/foundation/base/TillUi.h"
#include "till/sale/values/KavClerk.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/values/PosMoney.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace norvik {

namespace {

// Windows colour values ($BBGGRR) as colours.
QColor winColour(int value)
{
    // The low byte is red and the high one blue: 0xF0CAA6 gives red 166, green 202, blue 240.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

const QColor ButtonFace(240, 240, 240);
const QColor StatusGreen(0, 128, 0);
const QColor SkyBlue = winColour(0xF0CAA6);
const QColor OfferColour = winColour(16777136);
const QString DefaultColumns = Setting::SellColumns.DefaultText();
const QStringList Titles{"#", "@", "Code", "Description", "Qty", "$", "-%", "Total"};

// Rounds halves to even.
int roundEven(double v)
{
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(v));
}

// A whole number of the cell text, a decimal one, or nothing.
bool cellNumber(const QString &text, Currency &value)
{
    return Currency::tryParse(text.trimmed().toStdString(), value);
}

QLabel *label(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// A button's caption with its accessible name (the caption on one line).
void setCaption(QPushButton *b, const QString &text)
{
    b->setText(text);
    b->setAccessibleName(QString(text).replace(u'\n', u' '));
}

QPushButton *button(const QString &text, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    setCaption(b, text);
    return b;
}

} // namespace

// ---- status bar

TSaleStatusBar::TSaleStatusBar(int Panels, QWidget *parent) : QWidget(parent), m_panels(Panels)
{
    setObjectName(QStringLiteral("StatusBar"));
}

void TSaleStatusBar::SetPanelText(int Panel, const QString &Text)
{
    if (Panel < 0 || Panel >= PanelCount() || m_panels[Panel].text == Text)
        return;
    m_panels[Panel].text = Text;
    update();
}

QString TSaleStatusBar::PanelText(int Panel) const
{
    return Panel >= 0 && Panel < PanelCount() ? m_panels[Panel].text : QString();
}

void TSaleStatusBar::SetPanelWidth(int Panel, int Width)
{
    if (Panel < 0 || Panel >= PanelCount())
        return;
    m_panels[Panel].width = std::max(0, Width);
    update();
}

int TSaleStatusBar::PanelWidth(int Panel) const
{
    return Panel >= 0 && Panel < PanelCount() ? m_panels[Panel].width : 0;
}

void TSaleStatusBar::SetPanelAlignment(int Panel, Qt::Alignment Align)
{
    if (Panel >= 0 && Panel < PanelCount())
        m_panels[Panel].align = Align;
}

// Panels stand side by side, and the last one takes the rest of the bar instead of its own width.
// With widths 150, 200, 0, 0 in a bar of 850, panel 1 starts at 150 and panel 3 at 350 with 500
// pixels. The caller must pass a valid panel number.
QRect TSaleStatusBar::PanelRect(int Panel) const
{
    int left = 0;
    for (int i = 0; i < Panel && i < PanelCount(); ++i)
        left += m_panels[i].width;
    const int w = Panel == PanelCount() - 1 ? std::max(0, width() - left) : m_panels[Panel].width;
    return QRect(left, 0, w, height());
}

// Panels of no width are skipped. Panel 0 goes to the DrawPanel0 callback when one is set, so its
// content is worked out afresh at each repaint and not stored as text.
void TSaleStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ButtonFace);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect r = PanelRect(i);
        if (r.width() <= 0)
            continue;
        if (i == 0 && DrawPanel0) {
            DrawPanel0(p, r);
        } else {
            p.setPen(Qt::black);
            p.drawText(r.adjusted(4, 0, -4, 0), int(m_panels[i].align), m_panels[i].text);
        }
        p.setPen(Qt::gray);
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

// ---- grid

TSellGrid::TSellGrid(TfMain *form) : QTableWidget(form), m_form(form)
{
    setObjectName(QStringLiteral("ID_Sell"));
    setColumnCount(8);
    setRowCount(2);
    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on, so the width left for the columns doesn't change as lines are added.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false);
    setWordWrap(false);
}

// Commits text still in an open cell editor through the delegate's setModelData. The editor is
// looked up first by the current cell; failing that, the focused child of the grid is taken to be
// the editor.
void TSellGrid::FinishEdit()
{
    if (!Editing())
        return;
    const QModelIndex index = currentIndex();
    if (QWidget *editor = indexWidget(index); editor)
        commitData(editor);
    else if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        commitData(focused);
        closeEditor(focused, QAbstractItemDelegate::NoHint);
    }
}

// An open cell editor is a child of the grid, so it counts as the grid having the focus.
bool TSellGrid::HasFocusWithin() const
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

void TSellGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
    if (current.isValid())
        m_form->GridCellMoved(current.row(), current.column());
}

void TSellGrid::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    m_form->ApplyGridColumns();
}

// Asks the form before the current cell moves; a refused press is dropped here, so the old cell
// stays current. A press outside the cells goes straight to the base class.
void TSellGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !m_form->SelectCell(index.column(), index.row()))
        return;
    QTableWidget::mousePressEvent(event);
}

TSellCellDelegate::TSellCellDelegate(TfMain *form) : QStyledItemDelegate(form), m_form(form) {}

// Draws the cell entirely from CellLook, without the style's selection or focus marks. CellLook
// may recalculate totals or rewrite a cell's text on the way, so painting can change the grid's
// content. Grey lines go along the bottom and right edges, and right-aligned text keeps 4 pixels
// clear of the edge.
void TSellCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const TfMain::TCellLook look =
        m_form->CellLook(index.column(), index.row(), m_form->IsCurrentCell(index.column(), index.row()));
    painter->save();
    painter->fillRect(option.rect, look.Back);
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->setPen(look.Fore);
    painter->setFont(option.font);
    const QRect text = (look.Align & Qt::AlignRight) ? option.rect.adjusted(0, 0, -4, 0)
                                                     : option.rect.adjusted(2, 0, 0, 0);
    painter->drawText(text, int(look.Align), look.Text);
    painter->restore();
}

// Returning no editor is what makes a cell read-only, whatever started the edit.
QWidget *TSellCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    if (!m_form->CellEditable(index.column(), index.row()))
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TSellCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Codes, and anything typed in the entry row or below, are kept as plain cell text. An edit in
    // another column of a sale line goes to CellEdited and isn't written to the cell here.
    if (index.column() == TfMain::GridLayout.Code || index.row() >= m_form->EntryRow())
        model->setData(index, edit->text());
    else
        m_form->CellEdited(index.column(), index.row(), edit->text());
}

// ---- the form

struct TfMain::TOwnParts {
    TRightGate Gate;
    TSell KitchenCancel;
};

// The order matters: the controller comes first because m_posMain and the two action pointers are
// taken from it, the widgets come before the timers, events and message line that use them, and
// keys are routed to the form only after that.
TfMain::TfMain(const TSalesParts &Parts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_parts(CheckedSalesParts(Parts))
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Tillex"));
    resize(850, 573);
    // The sale controller over the sale engine's objects, else over the form's parts.
    if (m_parts.SaleEngine) {
        m_controller = std::make_unique<TSaleController>(*m_parts.SaleEngine, m_parts.Menus.Get(), *this, *this);
    } else {
        m_own = std::make_unique<TOwnParts>();
        TPosMain::TParts parts{.Services = m_parts.Services,
                               .Sell = m_parts.Sell,
                               .Money = m_parts.Money,
                               .Ini = m_parts.Ini,
                               .Store = m_parts.Store,
                               .Gate = m_own->Gate,
                               .Clerk = m_parts.Clerk,
                               .Calc = m_parts.Calc,
                               .KitchenCancel = m_own->KitchenCancel};
        if (m_parts.Dm)
            parts.Data = SaleDataSource(*m_parts.Dm, m_parts.ItemCache.Get());
        m_controller = std::make_unique<TSaleController>(parts, m_parts.Menus.Get(), m_parts.Debtors.Get(), *this, *this);
    }
    m_posMain = &m_controller->Main;
    m_menuActions = &m_controller->Menus;
    m_tableActions = &m_controller->Tables;
    // The payment side's operations ask the controller's gate, which the log-on prompts answer.
    m_parts.Gate = m_posMain->Gate;
    m_gate = std::make_unique<TClerkGate>(m_parts.Clerk, m_parts.Ini, m_parts.Store, m_parts.Server, m_parts.Ui,
                                          m_parts.Dm.Get());
    m_gate->ShowStatus = [this](TStatMsg stat) { SetStatMsg(stat); };
    ConnectPaySide();
    BuildForm();
    BuildPopups();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    // Runs once per showing: FormShow starts it with the form disabled, and Timer1Timer enables
    // the form again half a second later.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    // The clock shows minutes only, so a repaint every five seconds leaves it at most about five
    // seconds late.
    ClockTimer->setInterval(5000);
    connect(ClockTimer, &QTimer::timeout, this, [this] { ClockTimerTimer(); });
    ClockTimer->start();
    TimerStatus = new QTimer(this);
    TimerStatus->setObjectName(QStringLiteral("TimerStatus"));
    // How long a status message stays, in milliseconds, before the idle text returns;
    // TimerStatusTimer stops the timer itself.
    TimerStatus->setInterval(2000);
    connect(TimerStatus, &QTimer::timeout, this, [this] { TimerStatusTimer(); });

    // Idle refocusing after the pending events of a focus change.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && SpeedPanel->isAncestorOf(now))
            QTimer::singleShot(0, this, [this] { ApplicationEventsIdle(); });
    });

    AssignControllerEvents();
    TKeyRouter::SetWindowTarget(this, [this](QKeyEvent &key) { return HandleKey(key); });
    SetMessageColours(Qt::blue, Qt::yellow);
    ID_Message->setText(QStringLiteral("Hello"));
}

TfMain::~TfMain()
{
    // The routed handler holds this form's pointer, so it is withdrawn before anything else goes.
    TKeyRouter::SetWindowTarget(this, {});
    ClosePopupForm();
    ReleaseMenu(m_menu1Items);
    ReleaseMenu(m_menu2Items);
}

// Creates the widgets and the layouts that hold the big panels. The contents of MenuPanel,
// TrainPanel and SpeedPanel have no layout and get their places from LayoutMenuPanel,
// LayoutTrainPanel and LayoutSpeedButtons, which run from FormResize.
void TfMain::BuildForm()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // The menu columns on the left.
    MenuPanel = new QWidget(this);
    MenuPanel->setObjectName(QStringLiteral("MenuPanel"));
    MenuPanel->setAutoFillBackground(true);
    body->addWidget(MenuPanel);
    MenuNamePanel = new QWidget(MenuPanel);
    MenuNamePanel->setObjectName(QStringLiteral("MenuNamePanel"));
    ID_MenuNameLeft = label(QStringLiteral("Main Menu"), MenuNamePanel, "ID_MenuNameLeft");
    ID_MenuNameRight = label(QString(), MenuNamePanel, "ID_MenuNameRight");
    Menu1 = new TMenuFrame(1, m_parts.Menus.Get(), m_parts.Store, m_parts.Ui, MenuPanel);
    Menu1->setObjectName(QStringLiteral("Menu1"));
    Menu1->SetItems(&m_menu1Items);
    Menu2 = new TMenuFrame(2, m_parts.Menus.Get(), m_parts.Store, m_parts.Ui, MenuPanel);
    Menu2->setObjectName(QStringLiteral("Menu2"));
    Menu2->SetItems(&m_menu2Items);
    Bevel1 = new QFrame(MenuPanel);
    Bevel1->setFrameShape(QFrame::VLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    connect(Menu1, &TMenuFrame::itemClicked, this, [this](int index) { Menu1Click(index); });
    connect(Menu2, &TMenuFrame::itemClicked, this, [this](int index) { Menu2Click(index); });
    // The pressed cell shows inverted while the finger is down.
    for (TMenuFrame *frame : {Menu1, Menu2}) {
        connect(frame, &TMenuFrame::gridPressed, this, [frame] { frame->SetPressed(true); });
        connect(frame, &TMenuFrame::gridReleased, this, [this, frame] {
            frame->SetPressed(false);
            FocusGrid();
        });
    }

    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    body->addWidget(MainPanel, 1);
    auto *main = new QVBoxLayout(MainPanel);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    TrainPanel = new QWidget(MainPanel);
    TrainPanel->setObjectName(QStringLiteral("TrainPanel"));
    TrainPanel->setFixedHeight(56);
    main->addWidget(TrainPanel);
    ID_StoreName = label(QString(), TrainPanel, "ID_StoreName");
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    ID_StoreName->setFont(big);
    ID_TableName = label(QString(), TrainPanel, "ID_TableName");
    ID_TableName->setFont(big);
    ID_TableName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ID_Message = label(QStringLiteral("Hello"), TrainPanel, "ID_Message");
    ID_Message->setAutoFillBackground(true);
    ID_Message->setAlignment(Qt::AlignCenter);
    ID_Message->setFont(big);
    ChangePanel = new QWidget(TrainPanel);
    ChangePanel->setObjectName(QStringLiteral("ChangePanel"));
    ChangePanel->setAutoFillBackground(true);
    ChangeLabel = label(QStringLiteral("Change $0.00"), ChangePanel, "ChangeLabel");
    ChangeLabel->setFont(big);
    auto *changeLayout = new QHBoxLayout(ChangePanel);
    changeLayout->setContentsMargins(4, 0, 4, 0);
    changeLayout->addWidget(ChangeLabel);

    BuildSellPanel();
    main->addWidget(SellPanel, 1);

    BuildSpeedPanel();
    outer->addWidget(SpeedPanel);

    StatusBar = new TSaleStatusBar(4, this);
    StatusBar->setFixedHeight(32);
    QFont barFont(QStringLiteral("Liberation Sans"));
    barFont.setPixelSize(21);
    barFont.setBold(true);
    StatusBar->setFont(barFont);
    // Panel 0 is the clock and panel 1 the clerk. Panel 2 has no width and isn't drawn, while
    // panel 3, being the last, fills the rest of the bar whatever its width says.
    StatusBar->SetPanelWidth(0, 150);
    StatusBar->SetPanelWidth(1, 200);
    StatusBar->SetPanelWidth(2, 0);
    StatusBar->SetPanelWidth(3, 0);
    StatusBar->SetPanelAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // Reads the clock at each repaint, so ClockTimerTimer only has to ask for one.
    StatusBar->DrawPanel0 = [&clock = m_parts.Clock](QPainter &p, const QRect &r) {
        p.fillRect(r, Qt::yellow);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   ClockText(clock.Now()));
    };
    outer->addWidget(StatusBar);

    PopupManager = new QMenu(this);
    PopupManager->setObjectName(QStringLiteral("PopupManager"));
    BigMenu = new TfBigMenu(m_parts.Ui, [&store = m_parts.Store] { return store.GetTouchScreen(); }, this);
    BigMenu->hide();
}

void TfMain::BuildSellPanel()
{
    SellPanel = new QWidget(MainPanel);
    SellPanel->setObjectName(QStringLiteral("SellPanel"));
    auto *sell = new QVBoxLayout(SellPanel);
    sell->setContentsMargins(0, 0, 0, 0);
    sell->setSpacing(2);

    ID_Sell = new TSellGrid(this);
    ID_Sell->setParent(SellPanel);
    ID_Sell->setItemDelegate(new TSellCellDelegate(this));
    QFont gridFont(QStringLiteral("Liberation Sans Narrow"));
    gridFont.setBold(true);
    ID_Sell->setFont(gridFont);
    sell->addWidget(ID_Sell, 1);
    for (int c = 0; c < 8; ++c)
        ID_Sell->setItem(0, c, new QTableWidgetItem(Titles[c]));
    // A child of the viewport, so the rectangles that visualRect gives PlaceKeyboardButton can be
    // used unchanged.
    CM_Keyboard = button(QStringLiteral("..."), ID_Sell->viewport(), "CM_Keyboard");
    CM_Keyboard->hide();
    CM_Keyboard->setFocusPolicy(Qt::NoFocus);
    connect(CM_Keyboard, &QPushButton::clicked, this, [this] { CM_KeyboardClick(); });

    QFont big = font();
    big.setPointSize(16);
    big.setBold(true);

    auto *totalLine = new QHBoxLayout;
    RefundLabel = label(QStringLiteral("REFUND"), SellPanel, "RefundLabel");
    RefundLabel->setFont(big);
    RefundLabel->setStyleSheet(QStringLiteral("color: red"));
    RefundLabel->hide();
    tlTotal = label(QStringLiteral("Total Due"), SellPanel, "tlTotal");
    tlTotal->setFont(big);
    ID_Total = readOnlyEdit(SellPanel, "ID_Total");
    ID_Total->setFont(big);
    ID_Total->setFixedWidth(200);
    ID_Total->setText(QStringLiteral("$0.00"));
    ID_Total->installEventFilter(this);
    totalLine->addStretch(1);
    totalLine->addWidget(RefundLabel);
    totalLine->addWidget(tlTotal);
    totalLine->addWidget(ID_Total);
    sell->addLayout(totalLine);

    PartPayPanel = new QWidget(SellPanel);
    PartPayPanel->setObjectName(QStringLiteral("PartPayPanel"));
    PartPayPanel->setFixedHeight(34);
    CM_PartPay = label(QStringLiteral("Already Paid"), PartPayPanel, "CM_PartPay");
    CM_PartPay->setFont(big);
    ID_PartPay = readOnlyEdit(PartPayPanel, "ID_PartPay");
    ID_PartPay->setFont(big);
    ID_PartPay->installEventFilter(this);
    CM_PartPay->installEventFilter(this);
    PartPayPanel->hide();
    sell->addWidget(PartPayPanel);

    QuickPayPanel = new QWidget(SellPanel);
    QuickPayPanel->setObjectName(QStringLiteral("QuickPayPanel"));
    auto *quick = new QHBoxLayout(QuickPayPanel);
    quick->setContentsMargins(0, 0, 0, 0);
    quick->addWidget(label(QStringLiteral("Paid"), QuickPayPanel, "lblQuickPay"));
    idQuickPay = readOnlyEdit(QuickPayPanel, "idQuickPay");
    idQuickPay->setText(QStringLiteral("$0.00"));
    quick->addWidget(idQuickPay);
    bQuick5 = button(QStringLiteral("$5"), QuickPayPanel, "bQuick5");
    bQuick10 = button(QStringLiteral("$10"), QuickPayPanel, "bQuick10");
    bQuick20 = button(QStringLiteral("$20"), QuickPayPanel, "bQuick20");
    bQuick50 = button(QStringLiteral("$50"), QuickPayPanel, "bQuick50");
    bQuickDue = button(QStringLiteral("Due"), QuickPayPanel, "bQuickDue");
    bBillPrint = button(QStringLiteral("Bill Print"), QuickPayPanel, "bBillPrint");
    // Each button passes its whole dollar amount to QuickCash. The callback is looked up at the
    // press, so it may be set after the form is built, and without one the button does nothing.
    const QList<std::pair<QPushButton *, int>> dollars{
        {bQuick5, 5}, {bQuick10, 10}, {bQuick20, 20}, {bQuick50, 50}};
    for (const auto &d : dollars) {
        quick->addWidget(d.first);
        const int amount = d.second;
        connect(d.first, &QPushButton::clicked, this, [this, amount] {
            if (PaySeams.QuickCash)
                PaySeams.QuickCash(amount);
        });
    }
    quick->addWidget(bQuickDue);
    quick->addWidget(bBillPrint);
    connect(bQuickDue, &QPushButton::clicked, this, [this] {
        if (PaySeams.QuickDue)
            PaySeams.QuickDue();
    });
    connect(bBillPrint, &QPushButton::clicked, this, [this] {
        if (PaySeams.BillPrint)
            PaySeams.BillPrint();
    });
    idQuickPay->installEventFilter(this);
    QuickPayPanel->hide();
    sell->addWidget(QuickPayPanel);

    pnlItemsCount = new QWidget(SellPanel);
    pnlItemsCount->setObjectName(QStringLiteral("pnlItemsCount"));
    auto *count = new QHBoxLayout(pnlItemsCount);
    count->setContentsMargins(0, 0, 0, 0);
    lblItems = label(QStringLiteral("Items"), pnlItemsCount, "lblItems");
    RzBitBtn1 = button(QStringLiteral("+"), pnlItemsCount, "RzBitBtn1");
    RzBitBtn2 = button(QStringLiteral("-"), pnlItemsCount, "RzBitBtn2");
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { QuantityButtonClick(1); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { QuantityButtonClick(-1); });
    ID_Count = readOnlyEdit(pnlItemsCount, "ID_Count");
    ID_Count->setText(QStringLiteral("0"));
    count->addWidget(lblItems);
    count->addWidget(RzBitBtn1);
    count->addWidget(RzBitBtn2);
    count->addWidget(ID_Count);
    count->addStretch(1);
    pnlItemsCount->hide();
    sell->addWidget(pnlItemsCount);
}

void TfMain::BuildSpeedPanel()
{
    SpeedPanel = new QWidget(this);
    SpeedPanel->setObjectName(QStringLiteral("SpeedPanel"));
    SpeedPanel->setFixedHeight(61);
    struct Place {
        QPushButton **button;
        const char *name;
        const char *caption;
        int tag;
    };
    // The order here is the order on screen, as LayoutSpeedButtons places by list position. The
    // tag is what SpeedButtonClick receives and follows neither the order nor the name: SB_7 is
    // eighth and sends 6.
    const Place places[] = {
        {&SB_1, "SB_1", "Manager", 1},          {&SB_13, "SB_13", "Change\nMenu", 13},
        {&SB_2, "SB_2", "Cancel\nSale", 2},     {&SB_3, "SB_3", "Change\nClerk", 3},
        {&CM_PrintLast, "CM_PrintLast", "Reprint", 4}, {&SB_Seat, "SB_Seat", "Item Extras", 5},
        {&SB_PriceLevel, "SB_PriceLevel", "Price\nLevel", 14}, {&SB_7, "SB_7", "Discount", 6},
        {&SB_8, "SB_8", "VIP", 7},              {&SB_9, "SB_9", "Refund", 8},
        {&SB_ItemInfo, "SB_ItemInfo", "Item\nInfo", 9}, {&SB_10, "SB_10", "Shopper", 10},
        {&SB_11, "SB_11", "Suspend /\nResume", 11}, {&SB_12, "SB_12", "Total", 12},
    };
    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);
    for (const Place &p : places) {
        QPushButton *b = button(QString::fromLatin1(p.caption), SpeedPanel, p.name);
        b->setFont(small);
        b->setStyleSheet(QStringLiteral("padding: 0px"));
        b->setProperty("tag", p.tag);
        b->setFocusPolicy(Qt::NoFocus);
        *p.button = b;
        SpeedButtons << b;
        const int tag = p.tag;
        connect(b, &QPushButton::clicked, this, [this, tag] { SpeedButtonClick(tag); });
    }
}

// ---- settings and layout

bool TfMain::ClerkCurrent() const
{
    return !m_parts.Clerk.Number.trimmed().isEmpty();
}

int TfMain::Industry() const
{
    return m_parts.Store.GetIndustry();
}

bool TfMain::TableService() const
{
    const int industry = Industry();
    return industry == 1 || industry == 3;
}

void TfMain::SetSeatCaption(const QString &Seat)
{
    setCaption(SB_Seat, TableService() ? QStringLiteral("Seat = ") + Seat : QStringLiteral("Item Extras"));
}

// Returns the eight relative column widths from the stored comma list. One part that isn't a
// number, or is negative, makes the defaults apply; so does a list still shorter than eight. Parts
// past the eighth are ignored.
QList<int> TfMain::ColumnWeights()
{
    QString text = m_parts.LIni.ReadString(Setting::SellColumns);
    QStringList parts = text.split(u',');
    bool numbers = true;
    for (const QString &part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        numbers = numbers && ok && v >= 0;
    }
    if (!numbers)
        parts = DefaultColumns.split(u',');
    // Older layouts lack the seat column, then the total column: one step per resize.
    if (numbers && parts.size() == 6) {
        // Puts 5 in as the second part: "3,10,20,40,8,12" is stored as "3,5,10,20,40,8,12". That
        // makes seven parts, so this call still falls back to the defaults; the next one appends
        // ",20" and uses the list.
        text = parts.first() + QStringLiteral(",5") + text.mid(text.indexOf(u','));
        m_parts.LIni.WriteString(Setting::SellColumns, 0, text);
        parts = text.split(u',');
    } else if (numbers && parts.size() == 7) {
        text += QStringLiteral(",20");
        m_parts.LIni.WriteString(Setting::SellColumns, 0, text);
        parts = text.split(u',');
    }
    if (parts.size() < 8)
        parts = DefaultColumns.split(u',');
    QList<int> weights;
    for (int c = 0; c < 8; ++c)
        weights << parts[c].trimmed().toInt();
    // A weight of 0 hides the column: discounts show only to a clerk with that right, seats only
    // with table service.
    if (!(ClerkCurrent() && m_parts.Clerk.Has(TClerkRight::Discounts)))
        weights[GridLayout.Disc] = 0;
    if (!TableService())
        weights[GridLayout.Seat] = 0;
    return weights;
}

void TfMain::SetColumnWidths()
{
    m_weights = ColumnWeights();
    ApplyColumnWidths();
}

// Shares the grid width out by weight. 20 pixels are held back from the width, and each column
// gives up 2: in a grid of 520 with weights adding up to 100, a weight of 10 gives 500 * 10 / 100
// - 2 = 48. Until SetColumnWidths has run there are no weights and nothing is changed.
void TfMain::ApplyColumnWidths()
{
    if (m_weights.size() != 8)
        return;
    qint64 sum = 0;
    for (int w : m_weights)
        sum += w;
    const int gridWidth = ID_Sell->width();
    for (int c = 0; c < 8; ++c) {
        const int width = sum > 0 ? int(qint64(gridWidth - 20) * m_weights[c] / sum) - 2 : 0;
        ID_Sell->setColumnWidth(c, std::max(0, width));
        ID_Sell->setColumnHidden(c, width <= 0);
    }
    PlaceKeyboardButton();
}

void TfMain::LayoutSpeedButtons()
{
    // The 60 pixels are 15 gaps of 4 around 14 buttons. A panel of 1180 gives w = 80 and s = 84,
    // so the last button starts at 84 * 13 + 4 = 1096 and ends 4 short of the edge. Positions are
    // computed as doubles, so rounding doesn't add up from button to button.
    const double w = (SpeedPanel->width() - 60) / 14.0;
    const double s = w + 4;
    for (int k = 0; k < SpeedButtons.size(); ++k)
        SpeedButtons[k]->setGeometry(roundEven(s * k + 4), 4, roundEven(w), SpeedPanel->height() - 8);
}

// The frames lay out their grids first, because the widths asked for next come from them. The
// second frame is hidden and takes no width when SecCols is 0. The 4 pixels between the frames
// hold the 2 pixel wide bevel.
void TfMain::LayoutMenuPanel()
{
    Menu1->LayoutGrid();
    Menu2->LayoutGrid();
    const int secCols = m_parts.Ini.SecCols.GetValue();
    const int w1 = Menu1->FrameWidth();
    const int w2 = secCols > 0 ? Menu2->FrameWidth() : 0;
    Menu2->setVisible(secCols > 0);
    MenuPanel->setFixedWidth(w1 + w2 + 4);
    const int nameHeight = 28;
    const int h = MenuPanel->height();
    MenuNamePanel->setGeometry(0, 0, w1 + w2 + 4, nameHeight);
    ID_MenuNameLeft->setGeometry(2, 0, w1, nameHeight);
    ID_MenuNameRight->setGeometry(w1 + 4, 0, w2, nameHeight);
    Menu1->setGeometry(0, nameHeight, w1, h - nameHeight);
    Menu2->setGeometry(w1 + 4, nameHeight, w2, h - nameHeight);
    Bevel1->setGeometry(w1 + 1, 0, 2, h);
}

// Runs on each resize and also from FormShow, and does more than place widgets: it re-reads the
// owner name, the clerk's rights, row height, font size and column weights, so calling it applies
// changed settings.
void TfMain::FormResize()
{
    // The menu width decides how much is left for the main panel, so the layout is activated at
    // once; otherwise LayoutTrainPanel would measure the old width.
    LayoutMenuPanel();
    if (layout())
        layout()->activate();

    QString store = m_parts.Ini.RegOwner.GetValue();
    if (ClerkCurrent() && m_parts.Clerk.Has(TClerkRight::Training))
        store = QStringLiteral("Training Mode");
    ID_StoreName->setText(store);
    StatusBar->SetPanelText(1, QStringLiteral("Clk:") + m_parts.Clerk.Name);

    LayoutTrainPanel();

    LayoutSpeedButtons();
    SB_3->setEnabled(Industry() != 2);
    SB_12->setEnabled(!m_parts.Store.GetNoCashDrawer());
    SB_PriceLevel->setEnabled(ClerkCurrent() && m_parts.Clerk.Has(TClerkRight::PriceLevelChange));

    // Stored as read: its default when unset or not a number.
    auto keptInt = [&lini = m_parts.LIni](const SettingKey &key) {
        const int v = lini.ReadInteger(key);
        if (lini.ReadString(key.SectionText(), key.IdentOf(), QString()) != QString::number(v))
            lini.WriteInteger(key, 0, v);
        return v;
    };
    ID_Sell->verticalHeader()->setDefaultSectionSize(keptInt(Setting::SellRowHeight));
    QFont gridFont = ID_Sell->font();
    gridFont.setPointSize(m_parts.LIni.ReadInteger(Setting::SellFontSize));
    ID_Sell->setFont(gridFont);
    SetColumnWidths();
    for (int c = 0; c < 8; ++c)
        SetCell(c, 0, Titles[c]);
    m_allowOnIdle = keptInt(Setting::SellAllowOnIdle) != 0;
    PlaceKeyboardButton();
    PartPaidChanged(m_parts.Money.PartPaidAmount());
}

void TfMain::LayoutTrainPanel()
{
    // The store name centred left of the table label; the status line and the change below.
    const int tw = TrainPanel->width();
    ID_TableName->adjustSize();
    ID_TableName->move(tw - ID_TableName->width() - 4, 2);
    ID_StoreName->adjustSize();
    // With a panel of 900, a table label of 100 and a store name of 200, the name starts at 350 -
    // 50 = 300, centred in the 800 pixels left of the label.
    ID_StoreName->move((tw - ID_StoreName->width()) / 2 - ID_TableName->width() / 2, 2);
    ID_Message->setGeometry(4, 28, tw * 2 / 3 - 8, 26);
    ChangePanel->setGeometry(tw * 2 / 3, 28, tw / 3 - 4, 26);
}

// Puts the "..." button at the right end of the entry row's code cell, or of the description cell
// when the code column is hidden. It is hidden without a touch screen, without an entry row, or
// when that cell is scrolled out of view, so it has to be called again after a change to rows,
// columns or widths.
void TfMain::PlaceKeyboardButton()
{
    const bool touch = m_parts.Store.GetTouchScreen();
    const int entry = EntryRow();
    const int col = ID_Sell->columnWidth(GridLayout.Code) > 0 ? GridLayout.Code : GridLayout.Descr;
    const QRect cell = ID_Sell->visualRect(ID_Sell->model()->index(entry, col));
    if (!touch || entry < 1 || !cell.isValid() || !ID_Sell->viewport()->rect().intersects(cell)) {
        CM_Keyboard->hide();
        return;
    }
    const int h = ID_Sell->rowHeight(entry) - 2;
    CM_Keyboard->setGeometry(cell.right() - h + 2, cell.top() + 1, h, h);
    CM_Keyboard->show();
}

// Gives for example "5 Mar, 14:07", with the month name in English whatever the system language.
QString TfMain::ClockText(const QDateTime &When)
{
    return QString::number(When.date().day()) + u' ' +
        QString::fromLatin1(KavMiscFuncs::EnglishShortMonthName(When.date().month())) + QStringLiteral(", ") +
        When.toString(QStringLiteral("hh:mm"));
}

// Covers the screen from its top left corner, less the task bar: 1080 pixels high with a bar of 40
// gives 1040. The height is kept at 1 or more, and with no screen known the form stays as it is.
QRect TfMain::PinnedGeometry() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return geometry();
    const int taskBar = ShellSeams.TaskBarPixels ? ShellSeams.TaskBarPixels() : 0;
    return QRect(0, 0, s->size().width(), std::max(1, s->size().height() - taskBar));
}

void TfMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // setGeometry sends move events of its own; the flag keeps moveEvent from pinning again in
    // answer to them.
    if (!m_pinning) {
        m_pinning = true;
        setGeometry(PinnedGeometry());
        m_pinning = false;
    }
    FormShow();
}

void TfMain::hideEvent(QHideEvent *event)
{
    Timer1->stop();
    TimerStatus->stop();
    QDialog::hideEvent(event);
}

void TfMain::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TfMain::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (!m_pinning && isVisible() && pos() != QPoint(0, 0)) {
        m_pinning = true;
        setGeometry(PinnedGeometry());
        m_pinning = false;
    }
}

// Escape reaches a dialog as reject, so it is ignored unless ExitForm is closing the form.
void TfMain::reject()
{
    if (m_exiting)
        QDialog::reject();
}

void TfMain::closeEvent(QCloseEvent *event)
{
    if (!m_exiting)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfMain::ExitForm()
{
    // The flag is up only while done() runs, so reject and closeEvent refuse again at the next
    // showing.
    m_exiting = true;
    done(QDialog::Accepted);
    m_exiting = false;
}

// Prepares the form for each showing. The form is disabled until Timer1 fires, the menus are
// loaded before the layout that measures them, and the change panel starts hidden.
void TfMain::FormShow()
{
    m_posMain->PriceEnquiryMode = false;
    setEnabled(false);
    const int mainCols = m_parts.Ini.MainCols.GetValue();
    MenuPanel->setVisible(mainCols >= 1);
    if (mainCols >= 1) {
        // A showing with no items loaded yet and a menu text of at least five characters opens the
        // menu named by the first five. With items already there, or a shorter text,
        // LoadSavedMenus is used.
        const QString mainMenu = m_parts.MainMenu();
        if (m_menu1Items.isEmpty() && mainMenu.size() >= 5) {
            m_posMain->CurrentMenu = mainMenu.left(5);
            LoadMenus(5);
        } else {
            LoadSavedMenus();
        }
        FormResize();
    }
    SetSeatCaption(m_posMain->CurrentSeat);
    SetRefundOff();
    ChangePanel->hide();
    FocusGrid();
    FormResize();
    Timer1->start();
    pnlItemsCount->setVisible(Config().ShowItemCountPanel);
}

// Ends the disabled phase that FormShow began. Industry 0 goes on with HospitalityDone, others
// with function key 11, and the grid takes the focus again afterwards in case either moved it.
void TfMain::Timer1Timer()
{
    Timer1->stop();
    setEnabled(true);
    // The focus FormShow gave the grid was refused while the form was disabled.
    FocusGrid();
    if (Industry() != 0)
        FunctionKeyPress(11);
    else
        m_tableActions->HospitalityDone(QStringLiteral("TfMain.Timer1Timer"));
    FocusGrid();
}

void TfMain::ClockTimerTimer()
{
    StatusBar->update();
}

// The timer repeats, so it is stopped here; the next message starts it again. Both the line and
// the controller's own status are set back.
void TfMain::TimerStatusTimer()
{
    TimerStatus->stop();
    m_parts.Trace.TracePoint(QStringLiteral("TimerStatusTimer:") + QString::number(int(m_lastStatus)));
    SetStatMsg(TStatMsg::msOK);
    m_posMain->SetStatusMsg(TStatMsg::msOK);
}

// Takes the focus back to the grid when something in the speed panel has it. It does nothing if
// the setting forbids it or another window is active, so a box that is open keeps its focus.
void TfMain::ApplicationEventsIdle()
{
    if (m_parts.Trace.GetTraceName() != QLatin1String("AppEventIdle"))
        m_parts.Trace.TracePoint(QStringLiteral("AppEventIdle"));
    QWidget *focused = QApplication::focusWidget();
    if (!m_allowOnIdle || !focused || !SpeedPanel->isAncestorOf(focused))
        return;
    if (GridCanFocus() && QApplication::activeWindow() == this)
        ID_Sell->setFocus();
}

// ---- status line

void TfMain::SetMessageColours(const QColor &Back, const QColor &Fore)
{
    m_messageBack = Back;
    m_messageFore = Fore;
    QPalette p = ID_Message->palette();
    p.setColor(QPalette::Window, Back);
    p.setColor(QPalette::WindowText, Fore);
    ID_Message->setPalette(p);
}

QColor TfMain::MessageColour() const
{
    return m_messageBack;
}

QColor TfMain::MessageTextColour() const
{
    return m_messageFore;
}

// The first matching state wins: tare weight, shopper, note, then price enquiry. A note therefore
// hides "Price Enquiry" even in that mode, and with nothing to tell the result is a single space,
// not an empty text.
QString TfMain::IdleText() const
{
    if (!m_parts.State.GetTareWeight().isZero())
        return QStringLiteral("Tare Weight for Scales: ") +
               QtyToStr(m_parts.Ini, m_parts.State.GetTareWeight());
    if (m_parts.Shopper && !m_parts.Shopper->TrimmedAccount.isEmpty())
        return QStringLiteral("Shopper : ") + m_parts.Shopper->Name + QStringLiteral(" [") +
            FormatMoney(true, m_parts.Shopper->DOLLAVAIL) + u']';
    if (!m_posMain->NoteText.isEmpty())
        return m_posMain->NoteText;
    if (m_posMain->PriceEnquiryMode)
        return QStringLiteral("Price Enquiry");
    return QStringLiteral(" ");
}

// A status other than msOK shows its text for the two seconds of TimerStatus; msOK shows the idle
// text at once. For msNotFound the store setting decides: 1 beeps, 2 opens a box, 3 does both.
void TfMain::SetStatMsg(TStatMsg Stat)
{
    m_parts.Trace.TraceStart(QStringLiteral("SetStatMsg***"));
    m_lastStatus = Stat;
    if (Stat != TStatMsg::msOK) {
        TimerStatus->start();
        SetMessageColours(StatusGreen, ButtonFace);
        ID_Message->setText(StatMsgText(Stat));
        if (Stat == TStatMsg::msNotFound) {
            const int mode = m_parts.Store.GetPLUNotFound();
            if (mode == 1 || mode == 3)
                m_parts.Ui.BadBeep();
            if (mode == 2 || mode == 3)
                m_parts.Ui.MessageESC(QStringLiteral("PLU Item not found : ") +
                                           Cell(GridLayout.Code, m_row) +
                                           QStringLiteral("\r\n\r\nPress ESC to continue."),
                                       QStringLiteral("Sorry"));
        }
    } else {
        const QString text = IdleText();
        if (text == QLatin1String("Price Enquiry"))
            SetMessageColours(StatusGreen, ButtonFace);
        else
            SetMessageColours(ButtonFace, StatusGreen);
        ID_Message->setText(text);
    }
    m_parts.Trace.TraceStop(QStringLiteral("SetStatMsg***"));
}

// ---- cell drawing

TfMain::TCellLook TfMain::CellLook(int Col, int Row, bool Selected)
{
    // Works out text, colours and alignment of a cell. Later steps override earlier ones, so their
    // order is the precedence: suspended line, reversed sign, tagged row, flagged price, and last
    // the current cell.
    TPosMain &pm = *m_posMain;
    TCellLook look{Cell(Col, Row), Qt::white, Qt::black, Qt::AlignLeft | Qt::AlignVCenter};
    if (Row == 0) {
        look.Back = ButtonFace;
        look.Align = Qt::AlignCenter;
        return look;
    }
    TSell *sale = &m_parts.Sell;
    const bool isLine = sale && Row <= sale->LineCount();
    // A line marked dirty gets its totals recalculated during painting. m_inCalc stops a repaint
    // within CalcTotals from starting it again, and the text is read once more because the
    // calculation may have changed the cell.
    if (isLine && !pm.Busy && !m_inCalc && sale->GetItem(Row).Dirty) {
        m_inCalc = true;
        pm.CalcTotals();
        m_inCalc = false;
        look.Text = Cell(Col, Row);
    }
    const bool refund = m_parts.State.InRefundMode();
    if (isLine) {
        TISell &line = sale->GetItem(Row);
        const int resumed = m_parts.Ini.GetBkResumed();
        if (line.Suspended)
            look.Back = winColour(resumed);
        // Multiplying signs and not amounts avoids rounding and overflow: quantity -2, price 3.50
        // and discount 10 give -1 * 1 * 1 = -1, while a discount of 100 gives 0.
        auto sign = [](Currency c) { return c.raw() > 0 ? 1 : c.raw() < 0 ? -1 : 0; };
        // The sign of quantity x unit price x (1 - discount).
        const int value =
            sign(line.QTY) * sign(line.GetPrice(0)) * sign(Currency::fromInt(100) - line.DISCOUNT);
        // A line that runs against the mode stands out: a negative one in a sale, a positive one
        // in a refund. Setting the low byte to 0xFF turns red fully up in the resumed colour, so
        // 0xC0C0C0 becomes 0xC0C0FF.
        if ((value < 0 && !refund) || (value > 0 && refund))
            look.Back = winColour(resumed | 0xFF);
        if ((line.LCOND || line.LPREP) && !Selected)
            look.Fore = Qt::red;
        else if (line.GetItemKind() == 1 && !Selected)
            look.Fore = Qt::blue;
    }
    if (Row == GridTag && Row != EntryRow())
        look.Back = SkyBlue;
    if (isLine && (sale->GetItem(Row).Flags & 1) && (Col == GridLayout.Price || Col == GridLayout.Total))
        look.Back = OfferColour;
    // The current cell, in every mode: the one the keys act on.
    if (Selected) {
        look.Back = palette().color(QPalette::Active, QPalette::Highlight);
        look.Fore = palette().color(QPalette::Active, QPalette::HighlightedText);
    }

    const bool figure =
        Col == GridLayout.Qty || Col == GridLayout.Price || Col == GridLayout.Disc || Col == GridLayout.Total;
    if (!figure)
        return look;
    look.Align = Qt::AlignRight | Qt::AlignVCenter;
    if (look.Text.trimmed().isEmpty())
        return look;
    Currency value;
    if (!cellNumber(look.Text, value)) {
        // Text that is no number is drawn, and kept, as 0.
        value = Currency();
        // Blocking the model's signals keeps this write from raising a change and another repaint
        // in the middle of painting.
        const QSignalBlocker block(ID_Sell->model());
        if (QTableWidgetItem *item = ID_Sell->item(Row, Col))
            item->setText(QStringLiteral("0"));
    }
    if (Col == GridLayout.Qty) {
        // On a line whose kind isn't 0, a quantity equal to its main item's is left blank: with 2
        // of the main item, a quantity of 2 shows nothing and 3 is shown.
        look.Text = QtyToStr(m_parts.Ini, value);
        if (isLine && sale->GetItem(Row).GetItemKind() != 0 && sale->GetMainItemQty(Row) == value)
            look.Text.clear();
    } else if (Col == GridLayout.Disc) {
        look.Text = QString::fromStdString(value.toFixed(1)) + u'%';
    } else {
        look.Text = DollarsToStr(m_parts.Ini, value);
    }
    return look;
}

// ---- the sales view

int TfMain::RowCount() const
{
    return ID_Sell->rowCount();
}

// Keeps at least the heading row, and pulls the current row back onto the grid: cut to 5 rows, a
// current row of 6 becomes 4.
void TfMain::SetRowCount(int Rows)
{
    ID_Sell->setRowCount(std::max(1, Rows));
    if (m_row >= ID_Sell->rowCount())
        m_row = ID_Sell->rowCount() - 1;
}

// A row or column outside the grid throws std::out_of_range; a cell that has never been filled
// reads as empty.
QString TfMain::Cell(int Col, int Row) const
{
    if (Row < 0 || Col < 0 || Col >= 8 || Row >= ID_Sell->rowCount())
        throw std::out_of_range("sale grid cell " + std::to_string(Col) + "," + std::to_string(Row));
    const QTableWidgetItem *item = ID_Sell->item(Row, Col);
    return item ? item->text() : QString();
}

void TfMain::SetCell(int Col, int Row, const QString &Text)
{
    if (Row < 0 || Col < 0 || Col >= 8 || Row >= ID_Sell->rowCount())
        throw std::out_of_range("sale grid cell " + std::to_string(Col) + "," + std::to_string(Row));
    if (QTableWidgetItem *item = ID_Sell->item(Row, Col))
        item->setText(Text);
    else
        ID_Sell->setItem(Row, Col, new QTableWidgetItem(Text));
}

// The row fields are set first and m_movingCell is up during setCurrentCell, so GridCellMoved
// ignores the grid's echo. The repaint moves the sky-blue mark.
void TfMain::SetCurrentRow(int Row)
{
    m_row = Row;
    GridTag = Row;
    m_movingCell = true;
    ID_Sell->setCurrentCell(Row, m_col);
    m_movingCell = false;
    ID_Sell->viewport()->update();
}

void TfMain::SetCurrentCol(int Col)
{
    m_col = Col;
    m_movingCell = true;
    ID_Sell->setCurrentCell(m_row, Col);
    m_movingCell = false;
}

// Follows moves that came from the user or from Qt and brings m_row, m_col and GridTag into line
// with the grid.
void TfMain::GridCellMoved(int Row, int Col)
{
    if (m_movingCell)
        return;
    // The sky-blue row is the row the keys act on.
    if (Row != m_row)
        ID_Sell->viewport()->update();
    m_row = Row;
    m_col = Col;
    GridTag = Row;
}

// Row 0 holds the headings and is never the current cell.
bool TfMain::IsCurrentCell(int Col, int Row) const
{
    return Row >= 1 && Row == m_row && Col == m_col;
}

// Pairs may be nested: drawing is switched off by the outermost BeginUpdate and on again by the
// matching EndUpdate.
void TfMain::BeginUpdate()
{
    if (m_updateDepth++ == 0)
        ID_Sell->setUpdatesEnabled(false);
}

void TfMain::EndUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        ID_Sell->setUpdatesEnabled(true);
        ID_Sell->viewport()->update();
        PlaceKeyboardButton();
    }
}

// Also false while FormShow has the form disabled, because a disabled parent disables the grid.
bool TfMain::GridCanFocus() const
{
    return ID_Sell->isVisible() && ID_Sell->isEnabled();
}

void TfMain::FocusGrid()
{
    ID_Sell->setFocus();
}

void TfMain::changeEvent(QEvent *event)
{
    // The base class handles the event first. An open cell editor counts as focus within the grid,
    // so coming back doesn't take the focus from it.
    QDialog::changeEvent(event);
    // Back from a box or another form: typed codes and Enter go to the grid again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && GridCanFocus() &&
        !ID_Sell->HasFocusWithin())
        FocusGrid();
}

QString TfMain::TableNameText() const
{
    return ID_TableName->text();
}

void TfMain::SetTableNameText(const QString &Text)
{
    ID_TableName->setText(Text);
    // The store name is centred in the space the table label leaves, so a new text means placing
    // both again.
    LayoutTrainPanel();
}

void TfMain::SetRefundVisible(bool Visible)
{
    RefundLabel->setVisible(Visible);
    tlTotal->setVisible(!Visible);
}

void TfMain::SetChangeVisible(bool Visible)
{
    ChangePanel->setVisible(Visible);
}

void TfMain::SetChangeText(const QString &Text)
{
    ChangeLabel->setText(Text);
}

void TfMain::SetTotalText(const QString &Text)
{
    ID_Total->setText(Text);
}

void TfMain::SetItemCountText(const QString &Text)
{
    ID_Count->setText(Text);
}

// The button itself holds the state. isEnabled also answers false while the whole form is
// disabled, as it is between FormShow and Timer1.
bool TfMain::VIPEnabled() const
{
    return SB_8->isEnabled();
}

void TfMain::SetVIPEnabled(bool Enabled)
{
    SB_8->setEnabled(Enabled);
}

} // namespace norvik
