#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace norvik {

class TTableCursor;

// The row buttons of a setup page or editor over one table cursor: first, prior, next, last,
// insert, copy, edit, delete, post, cancel, refresh, find. A page shows its own subset with its
// own hints. Every press goes first to BeforeAction, which may veto it or do it itself (both by
// throwing SilentAbort); find calls the page's OnFind; copy inserts the current row's values;
// delete asks "Delete this record ?" «Confirm» unless the page turns ConfirmDelete off. A refused
// rule or lock box leaves the cursor as it was. Buttons are named by their action ("First", ...),
// which is also their accessible name. Main thread.
class TDbNavigator : public QWidget {
    Q_OBJECT

public:
    enum class Action { First, Prior, Next, Last, Insert, Copy, Edit, Delete, Post, Cancel, Refresh, Find };
    static const QList<Action> &AllActions();
    static QString ActionName(Action A);

    static constexpr const char *DeleteText = "Delete this record ?";
    static constexpr const char *DeleteCaption = "Confirm";

    explicit TDbNavigator(QWidget *parent = nullptr);
    ~TDbNavigator() override;

    // The cursor the buttons act on (not owned; null: every button disabled).
    void SetCursor(TTableCursor *Cursor);
    TTableCursor *Cursor() const { return m_cursor; }

    // The buttons shown, in the navigator's fixed order; the others are hidden.
    void SetVisibleButtons(const QList<Action> &Actions);
    QList<Action> VisibleButtons() const;
    void SetHint(Action A, const QString &Hint);
    QString Hint(Action A) const;
    QPushButton *Button(Action A) const { return m_buttons.value(int(A)); }

    bool ConfirmDelete = true;
    // Runs before every action; throws SilentAbort to veto it or after doing it itself.
    std::function<void(Action A)> BeforeAction;
    // The page's find (the find button is disabled without one).
    std::function<void()> OnFind;
    // Puts what the bound boxes hold into the cursor before an action (the page's binders).
    std::function<void()> UpdateRecord;

    // What pressing the button of A does (also for hidden buttons and keys of the page).
    void BtnClick(Action A);
    // Enables the buttons for the cursor's state and row.
    void UpdateButtons();

private:
    void perform(Action A);

    TTableCursor *m_cursor = nullptr;
    QList<int> m_handlers;
    QHash<int, QPushButton *> m_buttons;
};

} // namespace norvik
