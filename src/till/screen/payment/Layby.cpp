/*
 * Lists a customer's open laybys and lets the clerk pay one, cancel one, or read its payment
 * history. Load copies the matching header records into m_rows, and the grid shows them in the
 * same order, so the selected grid row is also the index the actions work on. Selecting a row
 * reloads its item lines. The tables belong to the shared data module, so each read closes them
 * again, even when it throws. A separate entry prints the report of outstanding laybys.
 */
#include "Layby.h"

#include "PaymentDialog.h"
#include "till/foundation/base/DbfDataSet.h"
#include "till/foundation/KavData.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/foundation/base/TillUi.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/TillPaths.h"
#include "till/print/printer/KavPrint.h"
#include "till/print/printer/PrintMarkup.h"
#include "till/sale/journal/KavCalcs.h"
#include "till/sale/customers/KavShopper.h"
#include "till/sale/customers/LaybyLines.h"
#include "till/sale/payment/LaybyPayments.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/journal/SaleFinalise.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvik {

namespace {

// A read-only list from which one whole row is selected at a time; current() depends on that
// single row.
QTableWidget *grid(const QStringList &Headers, QWidget *Parent)
{
    auto *g = new QTableWidget(0, int(Headers.size()), Parent);
    g->setHorizontalHeaderLabels(Headers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The row must already exist in the table, which takes ownership of the new cells.
void setRow(QTableWidget *G, int R, const QStringList &Cells)
{
    for (int c = 0; c < Cells.size(); ++c)
        G->setItem(R, c, new QTableWidgetItem(Cells[c]));
}

// Two decimals for the grids and the history heading, so 12.5 reads 12.50.
QString money(Currency C) { return QString::fromStdString(C.toFixed(2)); }

} // namespace

TfLayby::TfLayby(const TSalesParts &Parts, TPaymentDialog &Payment, QWidget *parent)
    : QDialog(parent), m_parts(CheckedSalesParts(Parts)), m_payment(Payment)
{
    setWindowTitle(QStringLiteral("Customer Layby Details"));
    setObjectName(QStringLiteral("TfLayby"));
    ID_Cust = new QLabel(this);
    Book = new QTabWidget(this);
    auto *items = new QWidget(Book);
    items->setObjectName(QStringLiteral("LaybyItems"));
    LaybyGrid = grid({QStringLiteral("Number"), QStringLiteral("Sale Total"), QStringLiteral("Owing"),
                      QStringLiteral("Sale Date")},
                     items);
    ItemGrid = grid({QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Qty"),
                     QStringLiteral("Price"), QStringLiteral("Location")},
                    items);
    CM_Pay = new QPushButton(QStringLiteral("$"), items);
    CM_Pay->setAccessibleName(QStringLiteral("Pay"));
    CM_Delete = new QPushButton(QStringLiteral("Delete"), items);
    CM_History = new QPushButton(QStringLiteral("Payment History"), items);
    CM_Close = new QPushButton(QStringLiteral("Close"), items);
    QFont f = CM_Close->font();
    f.setPointSize(12);
    CM_Close->setFont(f);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {CM_Pay, CM_Delete, CM_History, CM_Close})
        buttons->addWidget(b);
    // A layby is cancelled through the bookings: a till without them offers no cancel.
    if (!m_parts.Bookings)
        CM_Delete->hide();
    auto *itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(LaybyGrid);
    itemsLayout->addWidget(ItemGrid);
    itemsLayout->addLayout(buttons);
    auto *history = new QWidget(Book);
    history->setObjectName(QStringLiteral("LaybyHistory"));
    ID_HistHead = new QLabel(history);
    Memo = new QPlainTextEdit(history);
    Memo->setReadOnly(true);
    // A fixed-pitch font, with a typewriter hint in case the named family is not installed, keeps
    // columns in the history text aligned.
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo->setFont(mono);
    CM_Items = new QPushButton(QStringLiteral("Layby Items"), history);
    auto *historyLayout = new QVBoxLayout(history);
    historyLayout->addWidget(ID_HistHead);
    historyLayout->addWidget(Memo);
    historyLayout->addWidget(CM_Items);
    // The order of these two calls fixes the page numbers used elsewhere: 0 for the items, 1 for
    // the history. The tab bar is hidden, so only the buttons switch pages.
    Book->addTab(items, QStringLiteral("LaybyItems"));
    Book->addTab(history, QStringLiteral("LaybyHistory"));
    Book->tabBar()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ID_Cust);
    layout->addWidget(Book);
    resize(640, 480);
    // Follows keyboard as well as touch selection, and also fires when Load changes the current
    // cell.
    connect(LaybyGrid, &QTableWidget::currentCellChanged, this, [this] { ShowItems(); });
    connect(CM_Pay, &QPushButton::clicked, this, [this] { CM_PayClick(); });
    connect(CM_Delete, &QPushButton::clicked, this, [this] { CM_DeleteClick(); });
    connect(CM_History, &QPushButton::clicked, this, [this] { CM_HistoryClick(); });
    connect(CM_Items, &QPushButton::clicked, this, [this] { CM_ItemsClick(); });
    connect(CM_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// The selected layby, or null when nothing is selected. The range check matters while Load runs:
// m_rows is already empty when clearing the grid can still signal a change. The pointer leads into
// m_rows, so it must not be used after another Load.
const TfLayby::Row *TfLayby::current() const
{
    const int r = LaybyGrid->currentRow();
    return r >= 0 && r < int(m_rows.size()) ? &m_rows[size_t(r)] : nullptr;
}

// Rebuilds the list for the current shopper and returns whether any layby is open. Without a data
// module or a shopper the list is left empty and the answer is false.
bool TfLayby::Load()
{
    m_rows.clear();
    LaybyGrid->setRowCount(0);
    if (!m_parts.Dm || !m_parts.Shopper)
        return false;
    const QString account = m_parts.Shopper->TrimmedAccount.trimmed();
    TDbfDataSet &t = m_parts.Dm->tLaybyHead;
    t.SetIndexName(QString());
    t.Open();
    try {
        // Walks the whole header table and keeps rows of this account that still owe something; a
        // layby owing 0.00 is skipped.
        for (t.First(); !t.Eof(); t.Next()) {
            const Currency owing = t.AsCurrency(QStringLiteral("OWING"));
            // The account compared as a value, never as filter text.
            if (t.AsString(QStringLiteral("CUSTOMER")).trimmed() != account || owing <= Currency())
                continue;
            m_rows.push_back({t.AsString(QStringLiteral("NUMBER")).trimmed(), t.AsCurrency(QStringLiteral("INVTOTAL")),
                              owing, t.AsDate(QStringLiteral("INVDATE"))});
        }
    } catch (...) {
        // The table is shared, so it is closed before the error goes on to the caller.
        t.Close();
        throw;
    }
    t.Close();
    LaybyGrid->setRowCount(int(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows[i];
        setRow(LaybyGrid, int(i),
               {r.Number, money(r.Total), money(r.Owing), r.Start.toString(QStringLiteral("dd/MM/yyyy"))});
    }
    ID_Cust->setText(QStringLiteral("Customer : ") + m_parts.Shopper->Name);
    if (!m_rows.empty())
        LaybyGrid->setCurrentCell(0, 0);
    // Called directly as well, because with no laybys no cell becomes current and the old item
    // lines would stay on view.
    ShowItems();
    return !m_rows.empty();
}

// Fills the lower grid with the lines of the selected layby. The grid is cleared first, so it ends
// up empty when nothing is selected or no line is found.
void TfLayby::ShowItems()
{
    ItemGrid->setRowCount(0);
    const Row *r = current();
    if (!r || !m_parts.Dm)
        return;
    TDbfDataSet &lines = m_parts.Dm->tPosLine;
    // The layby's rows only, by the transaction-number index.
    lines.SetIndexName(QStringLiteral("POSNUMLN"));
    lines.Open();
    try {
        const bool found = lines.FindKey(LaybyLines::NumberKey(r->Number));
        // The index keeps lines of one number together, so reading stops at the first other
        // number. When the key is not found the loop does not run at all.
        for (; found && !lines.Eof() && lines.AsString(QStringLiteral("TRSNUM")).trimmed() == r->Number;
             lines.Next()) {
            const int n = ItemGrid->rowCount();
            ItemGrid->insertRow(n);
            setRow(ItemGrid, n,
                   {lines.AsString(QStringLiteral("CODE")), lines.AsString(QStringLiteral("DESC")),
                    lines.AsString(QStringLiteral("QTY")), money(lines.AsCurrency(QStringLiteral("PRICE"))),
                    lines.AsString(QStringLiteral("TRDNUM"))});
        }
    } catch (...) {
        lines.Close();
        // The index choice is put back on both ways out, since other users of this shared table
        // would otherwise inherit it.
        lines.SetIndexName(QString());
        throw;
    }
    lines.Close();
    lines.SetIndexName(QString());
}

// Opens the form for the current shopper, or shows a message instead when Load finds nothing to
// list.
void TfLayby::ShowShopperLaybys()
{
    if (!Load()) {
        m_parts.Ui.MessageOk(QStringLiteral("There are no laybys recorded for ") +
                                 (m_parts.Shopper ? m_parts.Shopper->Name : QString()),
                             QStringLiteral("No Laybys"));
        return;
    }
    // The form may have been left on the history page the last time, so it starts again on the
    // items.
    Book->setCurrentIndex(0);
    if (Hooks.RunModal)
        Hooks.RunModal(*this);
    else
        exec();
}

// Pays the selected layby: the amount is set, the tender taken, the entry finalised, then the
// drawer opened and the form closed. A cancelled tender or a failed booking returns early and
// leaves the form open with its list unchanged.
void TfLayby::CM_PayClick()
{
    const Row *r = current();
    if (!r)
        return;
    m_parts.State.StampTime(m_parts.Clock.Now());
    // PayAmount is not handed the owing amount, so it is stored in the shared money values before
    // the call.
    m_parts.Money.SetItemsTotal(r->Owing);
    // Load already leaves out laybys owing zero or less; this check keeps the payment form closed
    // should such a row still be selected.
    if (r->Owing <= Currency()) {
        m_parts.Ui.MessageOk(QStringLiteral("This selected layby has been paid in FULL."),
                             QStringLiteral("Nothing to pay"));
        return;
    }
    if (Hooks.RearDisplay)
        Hooks.RearDisplay(QStringLiteral("Amount Owing"), FormatMoney(true, r->Owing));
    if (!m_payment.PayAmount(2))
        return;
    SaleFinaliser::Entry e;
    e.Kind = SaleFinaliser::EntryKind::LaybyPayment;
    // The entry names the layby by number, which is how the finaliser knows which one the money
    // belongs to.
    e.Layby = r->Number;
    e.Copies = m_payment.ReceiptCopies();
    // The receipt prints through the hook the till's modules wired.
    const SaleFinaliser::Result res = m_parts.Finaliser().FinaliseEntry(e);
    if (res.Answer == SaleFinaliser::Outcome::Failed)
        return;
    // The money is taken (booked or kept pending): the drawer opens for it.
    if (m_parts.Ini.OpnDrw.GetValue())
        if (TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr)
            printer->OpenDrawer();
    if (Hooks.ShowChange)
        Hooks.ShowChange();
    accept();
}

// Prints the outstanding laybys of the current shopper, or of everyone when no shopper is set. It
// works from the tables and not from the list on the form, so Load need not have run.
void TfLayby::PrintOutstanding(const QString &ClerkName)
{
    if (!m_parts.Dm)
        return;
    LaybyLines report(*m_parts.Dm);
    // Taken once, so that either form of the report carries a single time.
    const QDateTime now = m_parts.Clock.Now();
    const QString store = m_parts.Store.GetStoreNumber();
    const QStringList text =
        m_parts.Shopper ? report.OutstandingReport(*m_parts.Shopper, m_parts.Paths.TermID, store, ClerkName, now)
                        : LaybyLines::Outstanding(report.OutstandingRows(), m_parts.Paths.TermID, store, ClerkName, now);
    if (text.isEmpty()) {
        m_parts.Ui.MessageOk(QStringLiteral("There are no outstanding laybys."), QStringLiteral("No Laybys"));
        return;
    }
    QList<QByteArray> lines;
    for (const QString &line : text)
        lines << PrintMarkup::plain(line);
    // A hook, when set, receives the lines in place of the printer.
    if (Hooks.PrintLines)
        Hooks.PrintLines(lines);
    else if (TPosPrinter *printer = m_parts.Printer ? m_parts.Printer() : nullptr)
        printer->PrintLines(lines);
}

// Cancels the selected layby through the bookings and refreshes the list. The bookings are checked
// again here, although the button is hidden without them, because the method can be reached by
// other calls.
void TfLayby::CM_DeleteClick()
{
    const Row *r = current();
    if (!r || !m_parts.Bookings)
        return;
    TLaybyCancel hooks;
    // With no gate wired the answer is false, so a till that forgot to set it up does not approve
    // refunds by default.
    hooks.Gate = Hooks.RefundGate ? Hooks.RefundGate : std::function<bool()>([] { return false; });
    const auto refund = Hooks.PrintRefund;
    // Adapts the two hook shapes: the first argument is dropped and only the paid amount is passed
    // on. An unset hook prints nothing.
    hooks.PrintRefund = [refund](const QString &, Currency Paid) {
        if (refund)
            refund(Paid);
    };
    // Load runs only after a successful cancel. If it finds no layby left, the form closes;
    // otherwise it stays open with the shorter list.
    if (CancelLayby(*m_parts.Bookings, r->Number, hooks) && !Load())
        accept();
}

// Builds the payment history of the selected layby and turns to the second page. The page changes
// last, so an error while reading leaves the items on view.
void TfLayby::CM_HistoryClick()
{
    const Row *r = current();
    if (!r || !m_parts.Dm)
        return;
    LaybyLines lines(*m_parts.Dm);
    TPosShopper *shopper = m_parts.Shopper.Get();
    // The account passed in is ignored: the list holds only the current shopper's laybys, so that
    // name fits. Without a shopper the lookup answers with no name.
    lines.ShopperName = [shopper](const QString &) -> std::optional<QString> {
        return shopper ? std::optional<QString>(shopper->Name) : std::nullopt;
    };
    // The names are added in order, so the first entry of the list is card 1 of the settings.
    for (int n = 1; n <= 6; ++n)
        lines.CardNames << m_parts.Ini.CardName(n).GetValue();
    ID_HistHead->setText(QStringLiteral("%1   Sale Total %2   Owing %3   Sale Date %4")
                             .arg(r->Number, money(r->Total), money(r->Owing),
                                  r->Start.toString(QStringLiteral("dd/MM/yyyy"))));
    Memo->setPlainText(lines.HistoryOf(r->Number).join(u'\n'));
    Book->setCurrentIndex(1);
}

// Goes back to the items page without reading again; the selection and the lines are as they were
// left.
void TfLayby::CM_ItemsClick()
{
    Book->setCurrentIndex(0);
}

} // namespace norvik
