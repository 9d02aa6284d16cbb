/*
 * Carries typed values from a page's boxes through the cursors' buffers into the tables, and lets
 * the page close only when that succeeds. Binders, grids and navigators share the page's cursors,
 * so typed values are handed over before a row change or a close. Closing runs in two passes,
 * posting every cursor and then closing every cursor, and an exception in the first pass leaves
 * the page open. Button, grid and window events run this work inside RunGuarded.
 */
#include "SetupPage.h"

#include "DbNavigator.h"
#include "EditPrompts.h"
#include "RecordBinder.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/DbfTableModel.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace norvik {

TSetupPage::TSetupPage(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner)
    : TfKavChild(owner), m_dm(DM), m_store(Store), m_ui(Ui)
{
    init();
}

TSetupPage::TSetupPage(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed)
    : TfKavChild(embed), m_dm(DM), m_store(Store), m_ui(Ui)
{
    init();
}

void TSetupPage::init()
{
    m_prompts = std::make_unique<TEditPrompts>(m_store, m_ui);
    // Cancel is an ordinary close here: it goes through leave(), so a pending change is posted,
    // not dropped.
    SetCancelAction([this] { RunGuarded("TSetupPage.Cancel", [this] { CloseChild(); }, &m_ui); });
}

TSetupPage::~TSetupPage()
{
    // True because a destructor must not throw: a cursor whose close fails is cancelled and closed
    // once more.
    closeCursors(true);
    // Binders, navigators, grids and their models listen to the cursors: they go before them.
    for (TRecordBinder *binder : m_binders)
        delete binder;
    m_binders.clear();
    qDeleteAll(children());
}

TTableCursor &TSetupPage::AddCursor()
{
    // Held by pointer, since binders, grids and navigators keep the cursor's address, which has to
    // survive growth of the vector.
    m_cursors.push_back(std::make_unique<TTableCursor>(m_dm, m_ui));
    return *m_cursors.back();
}

TRecordBinder &TSetupPage::AddBinder(TTableCursor &Cursor)
{
    // Has no QObject parent: m_binders is the owner, and the destructor deletes from that list.
    auto *binder = new TRecordBinder(Cursor, m_store, m_ui);
    m_binders.push_back(binder);
    return *binder;
}

TDbNavigator *TSetupPage::AddNavigator(TTableCursor &Cursor, QWidget *parent)
{
    auto *navigator = new TDbNavigator(parent);
    navigator->SetCursor(&Cursor);
    // The binders are looked up when the navigator acts, so one added after this call is handed
    // over too.
    navigator->UpdateRecord = [this, cursor = &Cursor] { updateRecords(cursor); };
    return navigator;
}

QPushButton *TSetupPage::AddCloseButton(QWidget *&Panel, const QString &Name, const QString &Caption,
                                        const char *Where, int PointSize)
{
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("ClosePanel"));
    auto *row = new QHBoxLayout(Panel);
    row->addStretch();
    auto *button = new QPushButton(Caption, Panel);
    button->setObjectName(Name);
    if (PointSize > 0) {
        QFont font = button->font();
        font.setPointSize(PointSize);
        button->setFont(font);
    }
    row->addWidget(button);
    // Only the pointer Where is captured, so the text has to outlive the button, as a string
    // literal does.
    connect(button, &QPushButton::clicked, this, [this, Where] { RunGuarded(Where, [this] { CloseChild(); }, &m_ui); });
    return button;
}

QTableView *TSetupPage::AddGrid(TTableCursor &Cursor, const QStringList &Fields, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    auto *model = new TDbfTableModel(Cursor, Fields, grid);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // A negative row means there is none to show. A row that is already current is left alone, so
    // a repeated signal changes nothing.
    const auto follow = [grid](int row) {
        if (row < 0)
            grid->clearSelection();
        else if (grid->currentIndex().row() != row)
            grid->selectRow(row);
    };
    connect(model, &TDbfTableModel::CurrentRowChanged, grid, follow);
    // A model reset drops the view's selection and current index, so the cursor's row has to be
    // selected again.
    connect(model, &QAbstractItemModel::modelReset, grid, [follow, model] { follow(model->CurrentRow()); });
    // Connected after setModel, which gives the view a new selection model. The slot runs in the
    // middle of the view's own selection change, so putting the selection back is queued until
    // that has ended.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
            [this, grid, model, cursor = &Cursor, follow](const QModelIndex &current) {
                if (!current.isValid() || current.row() == model->CurrentRow())
                    return;
                // Read before the boxes are handed over: a row number could mean another record if
                // rows shifted, a record number keeps to its record.
                const std::uint32_t recNo = model->RecNoAt(current.row());
                RunGuarded("TSetupPage.GridRow", [this, cursor, recNo] {
                    updateRecords(cursor);
                    cursor->GoTo(recNo);
                }, &m_ui);
                // Refused or not: the grid shows where the cursor is.
                QMetaObject::invokeMethod(grid, [follow, model] { follow(model->CurrentRow()); },
                                          Qt::QueuedConnection);
            });
    // The cursor may already stand on a row, for which no signal will come.
    follow(model->CurrentRow());
    return grid;
}

// A null Cursor means every binder of the page.
void TSetupPage::updateRecords(const TTableCursor *Cursor)
{
    for (TRecordBinder *binder : m_binders)
        if (!Cursor || &binder->Cursor() == Cursor)
            binder->UpdateRecord();
}

void TSetupPage::ShowChild()
{
    // The window title is the page name in the exception's text, so it has to be set before the
    // page is shown.
    for (TRecordBinder *binder : m_binders)
        binder->Check(windowTitle());
    TfKavChild::ShowChild();
}

void TSetupPage::CloseChild()
{
    if (m_closing)
        return;
    leave();
    // Set only once leave() has succeeded: when a post is refused the exception passes with the
    // flag still false, and the user can try to close again. While set, closeEvent skips the
    // posting already done.
    m_closing = true;
    TfKavChild::CloseChild();
    m_closing = false;
}

void TSetupPage::leave()
{
    // Must come before the posts: a number typed in a box that still has the focus is not in the
    // cursor's buffer yet, and PostIfModified would miss it.
    updateRecords(nullptr);
    // Every pending change first: a refusal leaves every cursor open.
    for (const std::unique_ptr<TTableCursor> &cursor : m_cursors)
        if (cursor->Active())
            cursor->PostIfModified();
    closeCursors(false);
}

void TSetupPage::closeCursors(bool cancelRefused)
{
    for (const std::unique_ptr<TTableCursor> &cursor : m_cursors) {
        // Lets the destructor run this again after a normal close, when no cursor is active any
        // more.
        if (!cursor->Active())
            continue;
        if (!cancelRefused) {
            cursor->Close();
            continue;
        }
        try {
            cursor->Close();
        } catch (...) {
            // A second failure is swallowed so that the remaining cursors still get closed.
            try {
                cursor->Cancel();
                cursor->Close();
            } catch (...) {
            }
        }
    }
}

void TSetupPage::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        TfKavChild::closeEvent(event);
        return;
    }
    // The user's close of a modal page is its cancel action, run once this close has ended.
    if (event->spontaneous() && isModal()) {
        // The window stays up until the queued CloseChild has posted the changes.
        event->ignore();
        QMetaObject::invokeMethod(
            this, [this] { RunGuarded("TSetupPage.Close", [this] { CloseChild(); }, &m_ui); },
            Qt::QueuedConnection);
        return;
    }
    // Any other close (the window's, a host's close()) posts and closes the cursors first; a refused
    // post keeps the page.
    if (!RunGuarded("TSetupPage.Close", [this] { leave(); }, &m_ui)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace norvik
