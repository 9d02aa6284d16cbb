// The table plan dialog's "Resume" and "UnlockTable" pages, the split dialog it owns and the table
// moves over them.
#include "Suspend.h"

#include "Main.h"
#include "till/screen/payment/MainPay.h"
#include "SplitBill.h"

#include "till/foundation/FoundationModules.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillClock.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/modules/SaleModules.h"
#include "till/sale/tables/TableTransfer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvik {

// Builds both pages, the split dialog and the callbacks through which m_transfer asks the clerk
// for choices. Book and m_plan must exist already, as pages are added to the one and a seam is set
// on the other. The split dialog comes before m_transfer, whose constructor is given its Lists().
void TfSuspend::buildPages(SaleModules &Sale, TTableActions &Tables)
{
    // Created without a parent: Book->addWidget further down takes ownership, as it does for
    // UnlockTablePanel.
    ResumePanel = new QWidget;
    ResumePanel->setObjectName(QStringLiteral("ResumePanel"));
    ResumePanel->setAccessibleName(QStringLiteral("Resume"));
    auto *resume = new QVBoxLayout(ResumePanel);
    auto *headings = new QHBoxLayout;
    headings->addWidget(new QLabel(QStringLiteral("Sale ID"), ResumePanel));
    headings->addWidget(new QLabel(QStringLiteral("Items Sold"), ResumePanel));
    resume->addLayout(headings);
    auto *lists = new QHBoxLayout;
    ID_ResumeList = new QListWidget(ResumePanel);
    ID_ResumeList->setObjectName(QStringLiteral("ID_ResumeList"));
    ID_ResumeList->setAccessibleName(QStringLiteral("ID_ResumeList"));
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setPixelSize(31);
    ID_ResumeList->setFont(mono);
    ID_ResumeList->setStyleSheet(QStringLiteral("QListWidget::item { height: 34px; }"));
    ID_ResumeList->setMinimumSize(300, 360);
    ID_ResumeItems = new QListWidget(ResumePanel);
    ID_ResumeItems->setObjectName(QStringLiteral("ID_ResumeItems"));
    ID_ResumeItems->setAccessibleName(QStringLiteral("ID_ResumeItems"));
    ID_ResumeItems->setMinimumSize(300, 360);
    lists->addWidget(ID_ResumeList);
    lists->addWidget(ID_ResumeItems);
    resume->addLayout(lists);
    auto *buttons = new QHBoxLayout;
    CM_OK = new QPushButton(QStringLiteral("&OK"), ResumePanel);
    CM_OK->setObjectName(QStringLiteral("CM_OK"));
    CM_OK->setAccessibleName(QStringLiteral("CM_OK"));
    CM_OK->setDefault(true);
    CM_OK->setMinimumHeight(44);
    CM_Cancel = new QPushButton(QStringLiteral("&Cancel"), ResumePanel);
    CM_Cancel->setObjectName(QStringLiteral("CM_Cancel"));
    CM_Cancel->setAccessibleName(QStringLiteral("CM_Cancel"));
    CM_Cancel->setMinimumHeight(44);
    buttons->addWidget(CM_OK);
    buttons->addWidget(CM_Cancel);
    resume->addLayout(buttons);
    Book->addWidget(ResumePanel);

    UnlockTablePanel = new QWidget;
    UnlockTablePanel->setObjectName(QStringLiteral("UnlockTablePanel"));
    UnlockTablePanel->setAccessibleName(QStringLiteral("UnlockTable"));
    auto *unlock = new QVBoxLayout(UnlockTablePanel);
    ID_Tables = new QListWidget(UnlockTablePanel);
    ID_Tables->setObjectName(QStringLiteral("ID_Tables"));
    ID_Tables->setAccessibleName(QStringLiteral("ID_Tables"));
    ID_Tables->setStyleSheet(QStringLiteral("QListWidget::item { height: 32px; }"));
    ID_Tables->setMinimumSize(300, 360);
    unlock->addWidget(ID_Tables);
    CM_Unlock = new QPushButton(QStringLiteral("&OK"), UnlockTablePanel);
    CM_Unlock->setObjectName(QStringLiteral("CM_Unlock"));
    CM_Unlock->setAccessibleName(QStringLiteral("CM_Unlock"));
    CM_Unlock->setMinimumHeight(44);
    unlock->addWidget(CM_Unlock);
    Book->addWidget(UnlockTablePanel);

    // These buttons only end the exec() running inside ChooseResume or TickUnlock. The choice
    // itself is read from the list widgets afterwards, so nothing may clear them in between.
    connect(CM_OK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(CM_Unlock, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // itemClicked comes from the clerk's click and not from setCurrentRow, so filling the list in
    // ChooseResume starts no preview; the first sale's items are handed in as firstItems instead.
    connect(ID_ResumeList, &QListWidget::itemClicked, this, [this] { ID_ResumeListClick(); });

    m_splitBill = new TfSplitBill(Sale, this);
    FoundationModules &foundation = Sale.Foundation();
    m_transfer = std::make_unique<TTableTransfer>(Sale.Services(), foundation.Store(), Tables, Sale.Sale(),
                                                  Sale.Money(), foundation.Data().DataModule(), &Sale.Calc(),
                                                  m_splitBill->Lists());
    TTableTransfer::TSeams &seams = m_transfer->Seams;
    // The three arguments go unused because the split dialog works on its own Lists(), the same
    // object m_transfer was constructed with.
    seams.ChooseItems = [this](TSplitLists &, const QString &, const QString &) { return m_splitBill->Run(); };
    // Fills both lists and runs the dialog on whatever page Book shows, so the caller has to
    // select ResumePanel first. Row 0 is preselected: OK without a click returns the first name,
    // which matches the items shown beside it.
    seams.ChooseResume = [this](const QStringList &names, const QStringList &firstItems) {
        ID_ResumeList->clear();
        ID_ResumeList->addItems(names);
        ID_ResumeList->setCurrentRow(0);
        ID_ResumeItems->clear();
        ID_ResumeItems->addItems(firstItems);
        setWindowTitle(QStringLiteral("Select Sale to Resume"));
        // An empty names list leaves no current item even after setCurrentRow(0), so OK then gives
        // the same empty answer as Cancel.
        if (exec() != QDialog::Accepted || !ID_ResumeList->currentItem())
            return QString();
        return ID_ResumeList->currentItem()->text();
    };
    // Returns the names ticked, in list order: with T1, T4 and T7 busy and only T4 ticked, the
    // result is just T4. Leaving the dialog by any way but OK returns an empty list, whatever was
    // ticked.
    seams.TickUnlock = [this](const QStringList &busy) {
        ID_Tables->clear();
        for (const QString &name : busy) {
            // Giving ID_Tables as parent appends the item and makes the list its owner.
            auto *item = new QListWidgetItem(name, ID_Tables);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The state has to be set explicitly: a list item without one shows no check box, even
            // with the checkable flag.
            item->setCheckState(Qt::Unchecked);
        }
        QStringList ticked;
        if (exec() != QDialog::Accepted)
            return ticked;
        for (int i = 0; i < ID_Tables->count(); ++i)
            if (ID_Tables->item(i)->checkState() == Qt::Checked)
                ticked << ID_Tables->item(i)->text();
        return ticked;
    };
    m_plan->Seams.TransferTable = [this](const QString &from, const QString &to) { TransferTable(from, to); };

    // The split dialog's bill: the "Now" rows printed as the plan prints a bill.
    const SaleModules *sale = &Sale;
    // Runs long after buildPages has returned, so it holds a pointer to the SaleModules, which
    // must outlive this dialog.
    m_splitBill->Lists().Seams.PrintBill = [this, sale] {
        // Stamped ahead of PrintBill so that the sale state already holds the present time when
        // the bill is printed.
        sale->State().StampTime(sale->Foundation().Clock().Now());
        m_plan->PrintBill(false);
    };
}

// Chooses the page before handing over to m_transfer, because ChooseResume fills the lists and
// calls exec() without switching pages. When it does run, it replaces the title set here with its
// own.
QString TfSuspend::SelectResumeSale()
{
    Book->setCurrentWidget(ResumePanel);
    setWindowTitle(QStringLiteral("Resumed Transaction Selection"));
    ID_ResumeItems->clear();
    return m_transfer->SelectResumeSale();
}

// Works from the current item, so it does nothing on an empty list. When Preview fails, the items
// shown before stay in place, since the list is cleared only after success.
void TfSuspend::ID_ResumeListClick()
{
    QListWidgetItem *item = ID_ResumeList->currentItem();
    if (!item)
        return;
    QStringList items;
    if (!m_transfer->Preview(item->text(), items))
        return;
    ID_ResumeItems->clear();
    ID_ResumeItems->addItems(items);
}

void TfSuspend::TransferTable(const QString &From, const QString &To)
{
    m_transfer->TransferTable(From, To);
}

// The same arrangement as SelectResumeSale: the page is made current here, and TickUnlock later
// fills ID_Tables and runs the dialog.
void TfSuspend::UnlockTables()
{
    Book->setCurrentWidget(UnlockTablePanel);
    ID_Tables->clear();
    setWindowTitle(QStringLiteral("Unlock Tables"));
    m_transfer->UnlockTables();
}

// Call this after buildPages: the split pointer is copied into the hooks here, and a null one
// would leave them doing nothing for good. The callbacks are stored in the sales form and may be
// called after this dialog is gone, so they hold QPointers, which turn null when their object is
// destroyed.
void TfSuspend::WireSalesForm(TfMain &Sales)
{
    Sales.TableSeams.TransferTable = [self = QPointer<TfSuspend>(this)](const QString &From, const QString &To) {
        if (self)
            self->TransferTable(From, To);
    };
    const QPointer<TfSplitBill> split(m_splitBill);
    TMainPay::THooks &hooks = Sales.Pay().Hooks;
    hooks.SplitItems = [split] {
        if (!split)
            return false;
        const int result = split->SplitItems();
        // Only these two results let the payment go on as split; any other gives false, the same
        // answer as when the split dialog no longer exists.
        return result == TSplitLists::ResultOK || result == TSplitLists::ResultAllNow;
    };
    hooks.RestoreSale = [split] {
        if (split)
            split->RestoreSale();
    };
    hooks.ApplyNowList = [split] {
        if (split)
            split->ApplyNowList();
    };
    hooks.ApplyLaterList = [split] {
        if (split)
            split->ApplyLaterList();
    };
    const QPointer<TfSuspend> self(this);
    // An empty name stands for no sale chosen, so a destroyed dialog looks to the sales form like
    // a cancelled one.
    Sales.TableSeams.SelectResumeSale = [self] { return self ? self->SelectResumeSale() : QString(); };
}

} // namespace norvik
