/*
 * Runs two modal dialogs over the lines of the current sale. TfWarranty copies the lines into a
 * grid, lets two texts per line be edited and writes them back only when the dialog is accepted.
 * TfCertificate lists the lines, shows the notes of the selected one and hands the edited notes
 * with the owner's name to m_data. Sale lines count from 1 while grid and list rows count from 0,
 * so the code shifts by one wherever it passes between them.
 */
#include "Warranty.h"

#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/NamedButton.h"
#include "till/foundation/FoundationModules.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillPaths.h"
#include "till/sale/values/KavSellItem.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/values/SetupTexts.h"
#include "widgets/FormLook.h"
#include "widgets/QKControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace norvik {

namespace {

// Used for the grid's rows and again in FillGrid's height sum, so the two stay in step.
constexpr int RowHeight = 36;
// The two editable columns; those to the left are for display only. FillGrid's flags test relies
// on the editable ones being last.
constexpr int WarrantyCol1 = 2, WarrantyCol2 = 3;

// The certificate list shows the text after "=" of each "line=code  description" entry.
QListWidgetItem *lineItem(const QString &Entry)
{
    // "2=A10  Lamp" shows "A10  Lamp", keeps 2 as the line number under UserRole and gives "A10
    // Lamp" as accessible text, with the run of spaces reduced to one. Without "=", the whole
    // entry is shown.
    const qsizetype eq = Entry.indexOf(u'=');
    auto *item = new QListWidgetItem(Entry.mid(eq + 1));
    item->setData(Qt::UserRole, Entry.left(eq).toInt());
    item->setData(Qt::AccessibleTextRole, Entry.mid(eq + 1).simplified());
    return item;
}

} // namespace

// ---- TfWarranty

TfWarranty::TfWarranty(SaleModules &Sale, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sale(Sale)
{
    setObjectName(QStringLiteral("fWarranty"));
    setWindowTitle(QStringLiteral("Warranty Details"));
    setModal(true);
    setFont(formFont(QStringLiteral("Arial"), 10, false));
    auto *outer = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QVBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    Grid = new TqkStringGrid(0, 4, Panel1);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setColumnWidth(0, 120);
    Grid->setColumnWidth(1, 220);
    Grid->setColumnWidth(2, 150);
    // Editing starts switched off; FillGrid turns it on for tills without a touch screen.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top->addWidget(Grid);
    outer->addWidget(Panel1, 1);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *bottom = new QHBoxLayout(Panel2);
    CM_Done = namedButton(Panel2, "CM_Done", QStringLiteral("&Done"));
    bottom->addStretch(1);
    bottom->addWidget(CM_Done);
    outer->addWidget(Panel2);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    // The signal gives row then column, while GridSelectCell takes column then row.
    connect(Grid, &QTableWidget::cellClicked, this, [this](int Row, int Col) { GridSelectCell(Col, Row); });
    resize(660, 300);
}

// Rebuilds every row from the sale, line i going to row i - 1. It reads heads[0] and heads[1]
// unchecked, so ReadSetupTexts has to return one text for each key asked for.
void TfWarranty::FillGrid()
{
    const QStringList heads = ReadSetupTexts(m_sale.Services().Paths.DataPath,
                                             {QStringLiteral("WARRANTY1"), QStringLiteral("WARRANTY2")});
    Grid->setHorizontalHeaderLabels({QStringLiteral("PLU #"), QStringLiteral("Description"), heads[0], heads[1]});
    TSell &sale = m_sale.Sale();
    Grid->setRowCount(sale.LineCount());
    for (int i = 1; i <= sale.LineCount(); ++i) {
        const TISell &line = sale.GetItem(i);
        const QString cells[4] = {line.CODE.trimmed(), line.DESCR, line.W_USER1, line.W_USER2};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setFlags(c >= WarrantyCol1 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                             : Qt::ItemIsEnabled);
            Grid->setItem(i - 1, c, item);
        }
    }
    // With a keyboard the cells are edited in place. On a touch screen the triggers stay off, and
    // GridSelectCell asks for the text through the on-screen prompt.
    if (!m_sale.Foundation().Store().GetTouchScreen())
        Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The extra row allows for the header: 3 lines give 4 * 36 = 144 pixels, plus the button panel
    // and 25. From 14 lines on, 15 * 36 + 25 = 565 is already past the limit, so the height stays
    // at 550 and the grid scrolls.
    const int height = (sale.LineCount() + 1) * RowHeight + Panel2->sizeHint().height() + 25;
    resize(width(), qMin(550, height));
}

// An empty sale opens no dialog. Closing the window or pressing Escape rejects it and leaves the
// sale's texts as they were.
void TfWarranty::ShowWarranty()
{
    if (m_sale.Sale().LineCount() == 0)
        return;
    FillGrid();
    if (exec() == QDialog::Accepted)
        StoreTexts();
}

// Writes through the reference GetItem returns, so the sale's own lines change. A missing cell
// stores an empty text. The cut to 16 characters is needed here because in-place editing sets no
// limit, unlike the prompt in GridSelectCell.
void TfWarranty::StoreTexts()
{
    TSell &sale = m_sale.Sale();
    for (int i = 1; i <= sale.LineCount() && i <= Grid->rowCount(); ++i) {
        TISell &line = sale.GetItem(i);
        const QTableWidgetItem *a = Grid->item(i - 1, WarrantyCol1);
        const QTableWidgetItem *b = Grid->item(i - 1, WarrantyCol2);
        line.W_USER1 = (a ? a->text() : QString()).left(16);
        line.W_USER2 = (b ? b->text() : QString()).left(16);
    }
}

// Returns whether the cell belongs to an editable column and, on a touch screen, has an item. The
// prompt starts from the present text, and its answer goes only into the grid; the sale is
// untouched until StoreTexts.
bool TfWarranty::GridSelectCell(int Col, int Row)
{
    if (Col != WarrantyCol1 && Col != WarrantyCol2)
        return false;
    if (m_sale.Foundation().Store().GetTouchScreen()) {
        QTableWidgetItem *item = Grid->item(Row, Col);
        if (!item)
            return false;
        item->setText(keyboardPrompter().text(item->text(), 16, QStringLiteral("Enter String")));
    }
    return true;
}

// ---- TfCertificate

TfCertificate::TfCertificate(SaleModules &Sale, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_sale(Sale), m_data(Sale)
{
    setObjectName(QStringLiteral("fCertificate"));
    setWindowTitle(QStringLiteral("Item Certificate"));
    setModal(true);
    setFont(formFont(QStringLiteral("Arial"), 10, false));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("PLU Item for which a certificate is required"), this));
    Items = new QListWidget(this);
    Items->setObjectName(QStringLiteral("Items"));
    Items->setFont(formFont(QStringLiteral("Courier New"), 10, false));
    Items->setMaximumHeight(120);
    outer->addWidget(Items);
    outer->addWidget(new QLabel(QStringLiteral("Owner's Name"), this));
    ID_Owner = new QLineEdit(this);
    ID_Owner->setObjectName(QStringLiteral("ID_Owner"));
    ID_Owner->setMaxLength(40);
    outer->addWidget(ID_Owner);
    outer->addWidget(new QLabel(QStringLiteral("PLU Notes"), this));
    ID_PLU = new QPlainTextEdit(this);
    ID_PLU->setObjectName(QStringLiteral("ID_PLU"));
    outer->addWidget(ID_PLU, 1);
    ID_Stock = new QLineEdit(this);
    ID_Stock->setObjectName(QStringLiteral("ID_Stock"));
    ID_Stock->setAccessibleName(QStringLiteral("Stock Comment"));
    ID_Stock->setMaxLength(30);
    ID_Stock->hide();
    auto *buttons = new QHBoxLayout;
    CM_Print = namedButton(this, "CM_Print", QStringLiteral("&Print Certificate"));
    CM_Done = namedButton(this, "CM_Done", QStringLiteral("&Done"));
    buttons->addWidget(CM_Print);
    buttons->addStretch(1);
    buttons->addWidget(CM_Done);
    outer->addLayout(buttons);
    connect(Items, &QListWidget::currentRowChanged, this, [this] { ItemsChange(); });
    connect(CM_Print, &QPushButton::clicked, this, &TfCertificate::CM_PrintClick);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 420);
}

// Signals are blocked while the list is rebuilt, as clear() and setCurrentRow() would otherwise
// run ItemsChange on passing states and overwrite m_line. It is called once by hand at the end
// instead. Index is a sale line number: 3 selects row 2.
void TfCertificate::Fill(int Index)
{
    m_line = Index;
    Items->blockSignals(true);
    Items->clear();
    for (const QString &entry : m_data.Entries())
        Items->addItem(lineItem(entry));
    Items->setCurrentRow(Index - 1);
    Items->blockSignals(false);
    ID_Owner->setText(m_data.OwnerName());
    ItemsChange();
}

void TfCertificate::ShowCertificate(int Index)
{
    Fill(Index);
    exec();
}

// Takes the line number kept by lineItem, not the row; with no current item, m_line keeps its
// value. A number outside the sale, such as the 0 from an entry without a numeric prefix, empties
// the notes. Text typed for the line shown before is replaced.
void TfCertificate::ItemsChange()
{
    if (QListWidgetItem *item = Items->currentItem())
        m_line = item->data(Qt::UserRole).toInt();
    ID_PLU->setPlainText(m_line >= 1 && m_line <= m_sale.Sale().LineCount() ? m_data.Notes(m_line).join(u'\n')
                                                                           : QString());
}

// Applies the same range test as ItemsChange, so nothing is passed on without a valid line. The
// split undoes the join made there, giving one string per text line; an empty box gives a single
// empty string.
void TfCertificate::CM_PrintClick()
{
    if (m_line < 1 || m_line > m_sale.Sale().LineCount())
        return;
    m_data.PrepareNotes(ID_Owner->text(), ID_Stock->text(), ID_PLU->toPlainText().split(u'\n'));
}

} // namespace norvik
