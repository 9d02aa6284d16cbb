#pragma once

#include "till/screen/prompts/ChildForm.h"

#include <QStringList>
#include <memory>
#include <vector>

class QPushButton;
class QTableView;
class QWidget;

namespace norvik {

class TDM;
class TDbNavigator;
class TEditPrompts;
class TRecordBinder;
class TStore;
class TTableCursor;
class TillUi;

// The base of the setup pages and editors that edit tables: it owns the page's table cursors, the
// binders of its boxes and its edit prompts. A page opens its cursors and binds its boxes, then
// shows through ShowChild, which first checks every binding: a field its table lacks throws
// std::runtime_error naming the page, the table and the field, and the page is not shown.
//
// Closing, whichever way (CloseChild, the window's close, Escape, the page freed): the boxes are
// handed to their cursors, a pending change is posted, then the cursors are closed. A post that is
// refused (a rule's box, «Record in Use») ends the close with SilentAbort: page and cursors stay
// as they were. Freeing the page closes its cursors in any case (a refused change is then
// cancelled). Main thread.
class TSetupPage : public TfKavChild {
    Q_OBJECT

public:
    TSetupPage(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TSetupPage(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TSetupPage() override;

    TDM &DM() const { return m_dm; }
    const TStore &Store() const { return m_store; }
    TillUi &Ui() const { return m_ui; }

    // A cursor on the data module, owned by the page.
    TTableCursor &AddCursor();
    // A binder of boxes to Cursor's fields, owned by the page.
    TRecordBinder &AddBinder(TTableCursor &Cursor);
    // A read-only grid of Cursor's rows (Fields as TDbfTableModel takes them) that follows the
    // cursor; choosing a row moves the cursor there after handing the boxes over (a refused post of
    // the row being left keeps cursor and grid on it).
    QTableView *AddGrid(TTableCursor &Cursor, const QStringList &Fields, QWidget *parent);
    // A navigator over Cursor, its actions first handing the boxes of Cursor's binders over.
    TDbNavigator *AddNavigator(TTableCursor &Cursor, QWidget *parent);
    // The page's foot: Panel (object name "ClosePanel") holding one button at its right, named
    // Name, that closes the page (CloseChild; a failure is shown, reported as Where). A PointSize
    // above 0 sets the button's font size.
    QPushButton *AddCloseButton(QWidget *&Panel, const QString &Name, const QString &Caption, const char *Where,
                                int PointSize = 0);
    // The settings boxes' keyboard prompts.
    TEditPrompts &Prompts() const { return *m_prompts; }

    void ShowChild() override;
    void CloseChild() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void init();
    // Hands the boxes over, posts every pending change (SilentAbort when refused), closes the cursors.
    void leave();
    void updateRecords(const TTableCursor *Cursor);
    void closeCursors(bool cancelRefused);

    TDM &m_dm;
    const TStore &m_store;
    TillUi &m_ui;
    std::vector<std::unique_ptr<TTableCursor>> m_cursors;
    std::vector<TRecordBinder *> m_binders;
    std::unique_ptr<TEditPrompts> m_prompts;
    bool m_closing = false;
};

} // namespace norvik
