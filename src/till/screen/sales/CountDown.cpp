/*
 * Shows countdown items in a modal grid and lets a tapped quantity be changed. ShowEditor fills
 * the grid through CopyList and runs a timer that fills it again until the dialog closes. A tap
 * reaches GridSelectCell, which holds the timer while the number pad is open and passes the item's
 * code with its old and new quantity to the menus. Register hands the start-up a maker that builds
 * the dialog and hangs a callback to it on the sales form.
 */
#include "CountDown.h"

#include "CountDownGridRows.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "Main.h"
#include "StartUpForms.h"
#include "StartScreen.h"
#include "till/sale/menus/KavMenu.h"
#include "till/sale/modules/SaleModules.h"
#include "widgets/FormLook.h"
#include "widgets/QKControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace norvik {

namespace {

constexpr int TimerMs = 5000;

// Columns 1 and 3 right-aligned, 4 pixels in from the right.
class CountDownDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == 1 || index.column() == 3) {
            option->displayAlignment = Qt::AlignRight | Qt::AlignTop;
            // The text is aligned to the top of the cell, so the top edge moves down 2 pixels as
            // well.
            option->rect.adjust(0, 2, -4, 0);
        }
    }
};

} // namespace

TfCountDown::TfCountDown(TPosMenu &Menus, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_menus(Menus)
{
    setObjectName(QStringLiteral("fCountDown"));
    setWindowTitle(QStringLiteral("Countdown PLU Items Editor"));
    setModal(true);
    resize(412, 397);
    setFont(formFont(QStringLiteral("Arial"), 10, false));
    auto *outer = new QVBoxLayout(this);
    Grid = new TqkStringGrid(2, 4, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(21);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setItemDelegate(new CountDownDelegate(Grid));
    const int widths[4] = {3, 93, 174, 83};
    for (int c = 0; c < 4; ++c)
        Grid->setColumnWidth(c, widths[c]);
    outer->addWidget(Grid, 1);
    Panel = new QWidget(this);
    auto *bottom = new QHBoxLayout(Panel);
    CM_Done = new QPushButton(QStringLiteral("&Done"), Panel);
    CM_Done->setObjectName(QStringLiteral("CM_Done"));
    CM_Done->setAccessibleName(QStringLiteral("Done"));
    CM_Done->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(CM_Done);
    outer->addWidget(Panel);
    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerMs);
    connect(Timer1, &QTimer::timeout, this, &TfCountDown::Timer1Timer);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    // cellClicked reports the row first, while GridSelectCell takes the column first.
    connect(Grid, &QTableWidget::cellClicked, this, [this](int Row, int Col) { GridSelectCell(Col, Row); });
}

void TfCountDown::CopyList()
{
    TCountDownGridRows rows(*Grid);
    m_menus.CopyCountDownTo(rows);
    Grid->setColumnWidth(0, 0);
    // Hidden but still read: GridSelectCell uses this column's text to tell whether a row holds an
    // item.
    Grid->setColumnHidden(0, true);
    Grid->clearSelection();
}

void TfCountDown::ShowEditor()
{
    // Drops the rows left from an earlier showing before the list is copied in.
    Grid->setRowCount(2);
    // Copied before the timer starts and the dialog shows; if this throws, neither happens.
    CopyList();
    Timer1->start(TimerMs);
    exec();
    Timer1->stop();
}

void TfCountDown::Timer1Timer()
{
    // Stopped during the copy, so no further tick can fall into it and the next wait counts a full
    // five seconds from its end.
    Timer1->stop();
    try {
        CopyList();
    } catch (...) {
        Timer1->start(TimerMs);
        throw;
    }
    Timer1->start(TimerMs);
}

void TfCountDown::GridSelectCell(int Col, int Row)
{
    Grid->clearSelection();
    // Only the quantity column reacts, and row 0 lies outside the item rows.
    if (Col != 3 || Row < 1 || Row >= Grid->rowCount())
        return;
    const QTableWidgetItem *mark = Grid->item(Row, 0);
    QTableWidgetItem *cell = Grid->item(Row, 3);
    const QTableWidgetItem *code = Grid->item(Row, 1);
    // A table cell without an item gives null, so the pointers are checked along with the mark.
    if (!mark || mark->text().trimmed().isEmpty() || !cell || !code)
        return;
    // A refresh while the number pad is open could change or replace the cells that cell and code
    // point to.
    Timer1->stop();
    Currency old;
    // Text that is not a number counts as an old quantity of zero.
    if (!Currency::tryParse(cell->text().trimmed().toStdString(), old))
        old = Currency();
    const Currency qty = keyboardPrompter().number(old, true, QStringLiteral("Enter Quantity"));
    // Zero is accepted, a negative number is not. With 5.00 in the cell, entering 5 sends nothing,
    // while 12 shows "12.00" and is sent.
    if (qty >= Currency() && qty != old) {
        cell->setText(QString::fromStdString(qty.toFixed(2)));
        // The cell already shows the typed number, so when the call returns false the list is
        // copied again to replace it.
        if (!m_menus.SetCountDown(code->text(), old, qty))
            CopyList();
    }
    Timer1->start(TimerMs);
}

void TfCountDown::Register(StartUpForms &forms, SaleModules &Sale, std::function<TfMain *()> SalesForm)
{
    // Sale is held by reference and must outlive the registered maker; its menus and the sales
    // form are looked up only when the maker runs.
    forms.RegisterOwn(QStringLiteral("TfCountDown"), [&Sale, SalesForm](TStartScreen &welcome) {
        TPosMenu *menus = Sale.Menus();
        TfMain *sales = SalesForm();
        // A start screen that already has this form as a direct child gets no second one.
        if (!menus || !sales || DirectChildForm<TfCountDown>(welcome.ScreenWidget()))
            return;
        auto *form = new TfCountDown(*menus, welcome.ScreenWidget());
        // The start screen's widget owns the form, and the callback may outlive it; the QPointer
        // then turns null and the callback does nothing.
        const QPointer<TfCountDown> editor(form);
        sales->MenuSeams.CountDown = [editor] {
            if (editor)
                editor->ShowEditor();
        };
    });
}

} // namespace norvik
