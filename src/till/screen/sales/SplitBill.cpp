/*
 * Lets the operator divide a sale's rows between two lists and ends with a result code for the
 * caller to act on. The split itself lives in m_lists; the widgets report to it and show what it
 * says. Presses, drops and buttons change m_lists, and Sync then redraws the lists, headings,
 * buttons and quantity panel from it. SplitItems and TransferItems prepare m_lists and go on to
 * Run, which blocks in exec until a handler calls done.
 */
#include "SplitBill.h"

#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/Seat.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/modules/SaleModules.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace norvik {

namespace {

using TSide = TSplitLists::TSide;
using TMove = TSplitLists::TMove;

// A row: main rows black with the quantity at 30 and the seat in blue at 2, sub-rows red without
// quantity; the description at 60.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A row reaches the delegate as one string, which Fields takes apart: f[0] is "0" for a main
    // row, f[1] the quantity, f[2] the description and f[3] the seat. The code indexes up to f[3]
    // unchecked, so Fields has to return at least four entries.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStringList f = TSplitLists::Fields(index.data().toString());
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(r, selected ? option.palette.highlight() : QBrush(Qt::white));
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPixelSize(15);
        painter->setFont(font);
        // drawText expects the baseline, not the top of the letters; adding the ascent puts the
        // top of the text 6 pixels below the row's edge.
        const int baseline = r.top() + 6 + painter->fontMetrics().ascent();
        const bool main = f[0] == QLatin1String("0");
        const QColor ink = selected ? option.palette.highlightedText().color() : QColor(Qt::black);
        if (main) {
            painter->setPen(ink);
            painter->drawText(r.left() + 30, baseline, f[1]);
            if (!f[3].trimmed().isEmpty()) {
                painter->setPen(Qt::blue);
                painter->drawText(r.left() + 2, baseline, f[3].trimmed());
            }
            // The seat may have left the pen blue, and the description below is drawn with
            // whatever pen the branch leaves. A sub-row stays red even when it is selected.
            painter->setPen(ink);
        } else {
            painter->setPen(Qt::red);
        }
        painter->drawText(r.left() + 60, baseline, f[2]);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 35}; }
};

// The name is set twice: as the object name for lookups and as the accessible name for assistive
// tools. The geometry counts from the parent's corner, so buttons on SplitPanel have positions
// within the panel.
QPushButton *button(const char *name, const QString &caption, QWidget *parent, QRect geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

} // namespace

TSplitListBox::TSplitListBox(TSide Side, QWidget *parent) : QListWidget(parent), m_side(Side)
{
    const QString name = Side == TSide::Now ? QStringLiteral("ID_Now") : QStringLiteral("ID_Later");
    setObjectName(name);
    setAccessibleName(name);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// QListWidget's own handler is left out, so Qt neither selects nor starts a drag; the selection
// comes back from m_lists through Sync. A press below the last row reports row -1.
void TSplitListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (OnPress)
        OnPress(indexAt(event->position().toPoint()).row());
}

void TSplitListBox::mouseMoveEvent(QMouseEvent *event)
{
    // The drag is the press and the release; nothing moves meanwhile.
    event->accept();
}

// Qt sends the release to the list that received the press, even when the pointer is over the
// other one by then. The position is therefore passed on in global coordinates, for the dialog to
// find the list beneath it.
void TSplitListBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && OnRelease)
        OnRelease(event->globalPosition().toPoint());
}

TfSplitBill::TfSplitBill(SaleModules &Sale, QWidget *parent)
    : QDialog(parent), m_sale(Sale), m_lists(Sale.Sale())
{
    setObjectName(QStringLiteral("TfSplitBill"));
    setWindowTitle(QStringLiteral("Split Items From Bill"));
    setFixedSize(728, 489);
    const SaleModules *modules = &m_sale;
    // The split lists know nothing of the dialog or the sale's modules; these two callbacks let
    // them reset the payments and ask for a seat when an operation needs it.
    m_lists.Seams.ResetPayments = [modules] { modules->ResetPayments(); };
    m_lists.Seams.AskSeat = [this] { return TfSeat::SelectSeat(this); };

    ID_PayLater = new QLabel(this);
    ID_PayLater->setObjectName(QStringLiteral("ID_PayLater"));
    ID_PayLater->setGeometry(8, 4, 290, 24);
    ID_PayNow = new QLabel(this);
    ID_PayNow->setObjectName(QStringLiteral("ID_PayNow"));
    ID_PayNow->setGeometry(430, 4, 290, 24);
    QFont heading = ID_PayLater->font();
    heading.setPointSize(12);
    heading.setBold(true);
    ID_PayLater->setFont(heading);
    ID_PayNow->setFont(heading);
    ID_Later = new TSplitListBox(TSide::Later, this);
    ID_Later->setGeometry(8, 30, 290, 400);
    ID_Now = new TSplitListBox(TSide::Now, this);
    ID_Now->setGeometry(430, 30, 290, 400);
    for (TSplitListBox *box : {ID_Later, ID_Now}) {
        const TSide side = box->Side();
        // The side is captured by value, as the loop's variables are gone when the handler runs.
        // Sync follows at once, because the list doesn't mark the pressed row itself.
        box->OnPress = [this, side](int row) {
            m_lists.Select(side, row);
            Sync();
        };
        box->OnRelease = [this, side](QPoint global) { release(side, global); };
    }

    CM_All_Now = button("CM_All_Now", QStringLiteral("All Items >>"), this, {306, 40, 116, 44});
    CM_Sel_Now = button("CM_Sel_Now", QStringLiteral("Selected >"), this, {306, 90, 116, 44});
    CM_Seat_Now = button("CM_Seat_Now", QStringLiteral("By Seat >"), this, {306, 140, 116, 44});
    CM_All_Later = button("CM_All_Later", QStringLiteral("<< All Items"), this, {306, 210, 116, 44});
    CM_Sel_Later = button("CM_Sel_Later", QStringLiteral("< Selected"), this, {306, 260, 116, 44});
    CM_Seat_Later = button("CM_Seat_Later", QStringLiteral("< By Seat"), this, {306, 310, 116, 44});
    auto *hint = new QLabel(QStringLiteral("(Drag and Drop)"), this);
    hint->setGeometry(306, 370, 116, 20);
    hint->setAlignment(Qt::AlignCenter);
    ID_SplitOne = new QCheckBox(QStringLiteral("Always ask for split quantity"), this);
    ID_SplitOne->setObjectName(QStringLiteral("ID_SplitOne"));
    ID_SplitOne->setAccessibleName(QStringLiteral("ID_SplitOne"));
    ID_SplitOne->setGeometry(8, 440, 260, 40);
    CM_PrintBill = button("CM_PrintBill", QStringLiteral("&Print Bill"), this, {330, 438, 120, 44});
    CM_Accept = button("CM_Accept", QStringLiteral("&Accept"), this, {470, 438, 120, 44});
    CM_Cancel = button("CM_Cancel", QStringLiteral("&Cancel"), this, {600, 438, 120, 44});

    SplitPanel = new QFrame(this);
    SplitPanel->setObjectName(QStringLiteral("SplitPanel"));
    SplitPanel->setAccessibleName(QStringLiteral("SplitPanel"));
    SplitPanel->setFrameShape(QFrame::Panel);
    SplitPanel->setFrameShadow(QFrame::Raised);
    SplitPanel->setAutoFillBackground(true);
    // The panel is centred over the dialog's width: (728 - 260) / 2 gives 234. It covers the
    // middle buttons and parts of both lists while a quantity is asked for.
    SplitPanel->setGeometry((728 - 260) / 2, 120, 260, 250);
    CM_MoveAll = button("CM_MoveAll", QStringLiteral("Move All of Them"), SplitPanel, {10, 10, 240, 44});
    CM_Move1 = button("CM_Move1", QStringLiteral("Move Only 1 of Them"), SplitPanel, {10, 60, 240, 44});
    CM_MoveNone = button("CM_MoveNone", QStringLiteral("Move None of Them"), SplitPanel, {10, 110, 240, 44});
    ID_SplitNum = new QLineEdit(SplitPanel);
    ID_SplitNum->setObjectName(QStringLiteral("ID_SplitNum"));
    ID_SplitNum->setAccessibleName(QStringLiteral("ID_SplitNum"));
    ID_SplitNum->setGeometry(10, 166, 70, 44);
    CM_MoveCnt = button("CM_MoveCnt", QStringLiteral("Move This Many"), SplitPanel, {90, 166, 160, 44});
    SplitPanel->hide();

    // The move buttons share one pattern: the operation names the side the rows go to, and after
    // the comma Sync shows the outcome.
    connect(CM_All_Now, &QPushButton::clicked, this, [this] { m_lists.AllItems(TSide::Now), Sync(); });
    connect(CM_All_Later, &QPushButton::clicked, this, [this] { m_lists.AllItems(TSide::Later), Sync(); });
    connect(CM_Sel_Now, &QPushButton::clicked, this, [this] { m_lists.SelectedTo(TSide::Now), Sync(); });
    connect(CM_Sel_Later, &QPushButton::clicked, this, [this] { m_lists.SelectedTo(TSide::Later), Sync(); });
    connect(CM_Seat_Now, &QPushButton::clicked, this, [this] { m_lists.BySeat(TSide::Now), Sync(); });
    connect(CM_Seat_Later, &QPushButton::clicked, this, [this] { m_lists.BySeat(TSide::Later), Sync(); });
    connect(CM_PrintBill, &QPushButton::clicked, this, [this] { CM_PrintBillClick(); });
    connect(CM_Accept, &QPushButton::clicked, this, [this] { CM_AcceptClick(); });
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { CM_CancelClick(); });
    connect(ID_SplitOne, &QCheckBox::toggled, this, [this](bool on) { m_lists.SplitOne = on; });
    connect(CM_MoveAll, &QPushButton::clicked, this, [this] { MoveClick(TMove::All); });
    connect(CM_Move1, &QPushButton::clicked, this, [this] { MoveClick(TMove::One); });
    connect(CM_MoveNone, &QPushButton::clicked, this, [this] { MoveClick(TMove::None); });
    connect(CM_MoveCnt, &QPushButton::clicked, this, [this] { MoveClick(TMove::Count); });
    // QLineEdit has no clicked signal, so a press on the field is caught by eventFilter.
    ID_SplitNum->installEventFilter(this);
}

TfSplitBill::~TfSplitBill() = default;

// The pad runs first, within the filter; the event then goes on to the base class, which doesn't
// swallow it, so the field still receives its press.
bool TfSplitBill::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ID_SplitNum && event->type() == QEvent::MouseButtonPress)
        ID_SplitNumClick();
    return QDialog::eventFilter(watched, event);
}

TSplitListBox *TfSplitBill::list(TSide Side) const
{
    return Side == TSide::Now ? ID_Now : ID_Later;
}

// A drop counts when the pointer is within the opposite list. Releasing over the source list,
// between the lists or outside the dialog moves nothing, which makes a plain click a mere
// selection.
void TfSplitBill::release(TSide From, QPoint Global)
{
    TSplitListBox *target = list(From == TSide::Now ? TSide::Later : TSide::Now);
    if (!target->rect().contains(target->mapFromGlobal(Global)))
        return;
    m_lists.DropOn(From, target->Side());
    Sync();
}

// Rebuilds both lists from m_lists instead of patching rows, so it can follow any change. It has
// to run after each operation on m_lists that the operator should see.
void TfSplitBill::Sync()
{
    for (TSplitListBox *box : {ID_Later, ID_Now}) {
        const QStringList &rows = m_lists.Rows(box->Side());
        // Clearing and refilling would emit selection signals for states that last a moment; they
        // are held back until this box is done.
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(rows);
        const int row = m_lists.SelectedRow(box->Side());
        // Row -1 stands for no selection; setCurrentRow then takes away the current item, and
        // clearSelection makes sure that no row stays highlighted.
        box->setCurrentRow(row);
        if (row < 0)
            box->clearSelection();
    }
    ID_PayNow->setText(m_lists.Heading(TSide::Now));
    ID_PayLater->setText(m_lists.Heading(TSide::Later));
    setWindowTitle(m_lists.Caption());
    CM_Sel_Now->setVisible(m_lists.SelectedButtons());
    CM_Sel_Later->setVisible(m_lists.SelectedButtons());
    CM_Seat_Now->setVisible(m_lists.SeatButtons());
    CM_Seat_Later->setVisible(m_lists.SeatButtons());
    // The field is overwritten with the number from m_lists whenever the panel is up, so typed
    // text has to be read before Sync runs, as MoveClick does.
    if (m_lists.PanelShown()) {
        ID_SplitNum->setText(m_lists.PanelNumber());
        SplitPanel->show();
        SplitPanel->raise();
    } else {
        SplitPanel->hide();
    }
}

int TfSplitBill::SplitItems()
{
    m_lists.SplitItems(m_sale.Foundation().Store().IsTableService());
    return Run();
}

// The last argument is true when a part payment stands on the sale, that is, when the amount
// differs from a default Currency, which is zero.
int TfSplitBill::TransferItems(const QString &From, const QString &To)
{
    m_lists.TransferItems(From, To, m_sale.Foundation().Store().IsTableService(),
                          m_sale.Money().PartPaidAmount() != Currency());
    return Run();
}

// The dialog is reused, so the check box is set again from m_lists before showing. If that changes
// it, the toggled handler writes the same value back, which does no harm.
int TfSplitBill::Run()
{
    ID_SplitOne->setChecked(m_lists.SplitOne);
    Sync();
    return exec();
}

// The field's text goes along with all four choices; Move gets it together with How. Sync comes
// last, as it may replace that text or hide the panel.
void TfSplitBill::MoveClick(TMove How)
{
    m_lists.Move(How, ID_SplitNum->text());
    Sync();
}

// Opens the number pad with the field's present quantity, or with zero when the text can't be
// parsed. Without a touch screen the operator types into the field directly.
void TfSplitBill::ID_SplitNumClick()
{
    if (!m_sale.Foundation().Store().GetTouchScreen())
        return;
    Currency number;
    if (!TSplitLists::ParseQuantity(ID_SplitNum->text(), number))
        number = Currency();
    try {
        const Currency typed = keyboardPrompter().number(number, false, QStringLiteral("Tranfer Quantity"));
        ID_SplitNum->setText(TSplitLists::QuantityText(typed));
    } catch (const std::exception &) {
        // The pad failed: the field stays.
    }
}

void TfSplitBill::CM_PrintBillClick()
{
    m_lists.PrintBill();
}

// The result isn't fixed: m_lists works it out from how the rows are divided, so that the caller
// can tell the outcomes apart.
void TfSplitBill::CM_AcceptClick()
{
    done(m_lists.AcceptResult());
}

void TfSplitBill::CM_CancelClick()
{
    done(TSplitLists::ResultCancel);
}

// Escape and the window's close button arrive here. Ending with ResultCancel instead of QDialog's
// own code gives the caller the same answer as the Cancel button.
void TfSplitBill::reject()
{
    done(TSplitLists::ResultCancel);
}

} // namespace norvik
