/*
 * Turns button presses into calls on one table cursor and keeps the buttons enabled to match it.
 * BtnClick is the one way in: it has UpdateRecord store what the boxes hold, lets BeforeAction
 * step in, then perform calls the cursor. In the other direction the cursor's state, data and list
 * events run UpdateButtons, which works everything out afresh from the cursor and keeps no state
 * of its own. The cursor is not owned, so SetCursor must let go of it before it is destroyed.
 */
#include "DbNavigator.h"

#include "core/base/Exceptions.h"
#include "core/base/Prompter.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace norvik {

namespace {

struct ActionLook {
    const char *Name;
    const char *Glyph;
    const char *Hint;
};

const ActionLook &lookOf(TDbNavigator::Action A)
{
    // Indexed by the action's number, so the rows must stand in the order of the Action enum: Find
    // is 11 and takes the twelfth row. A new action needs its row at the same place.
    static const ActionLook looks[] = {
        {"First", "|\u25C0", "First record"},   {"Prior", "\u25C0", "Prior record"},
        {"Next", "\u25B6", "Next record"},      {"Last", "\u25B6|", "Last record"},
        {"Insert", "+", "Insert record"},       {"Copy", "++", "Copy record"},
        {"Edit", "\u25B2", "Edit record"},      {"Delete", "\u2212", "Delete record"},
        {"Post", "\u2714", "Post edit"},        {"Cancel", "\u2716", "Cancel edit"},
        {"Refresh", "\u21BB", "Refresh data"},  {"Find", "?", "Find record"},
    };
    return looks[int(A)];
}

} // namespace

const QList<TDbNavigator::Action> &TDbNavigator::AllActions()
{
    // This order is the order of the buttons on screen, since the constructor adds them to the
    // layout as it walks the list. An action left out here would get no button, and Button() would
    // give null for it.
    static const QList<Action> all{Action::First, Action::Prior,  Action::Next,   Action::Last,
                                   Action::Insert, Action::Copy,  Action::Edit,   Action::Delete,
                                   Action::Post,   Action::Cancel, Action::Refresh, Action::Find};
    return all;
}

QString TDbNavigator::ActionName(Action A)
{
    return QString::fromLatin1(lookOf(A).Name);
}

TDbNavigator::TDbNavigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Navigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (Action a : AllActions()) {
        auto *button = new QPushButton(QString::fromUtf8(lookOf(a).Glyph), this);
        button->setObjectName(ActionName(a));
        button->setAccessibleName(ActionName(a));
        button->setToolTip(QString::fromLatin1(lookOf(a).Hint));
        button->setMinimumSize(34, 30);
        // The box being typed into keeps the focus; the action takes its value (UpdateRecord).
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, a] { BtnClick(a); });
        layout->addWidget(button);
        m_buttons.insert(int(a), button);
    }
    UpdateButtons();
}

TDbNavigator::~TDbNavigator()
{
    // The cursor's handlers capture this navigator and must be disconnected before it goes. The
    // buttons are still alive here, as QWidget deletes its children later, so the UpdateButtons
    // inside SetCursor can still reach them.
    SetCursor(nullptr);
}

void TDbNavigator::SetCursor(TTableCursor *Cursor)
{
    // The old cursor is released first: the ids in m_handlers belong to it and mean nothing to the
    // new one.
    if (m_cursor)
        for (int id : m_handlers)
            m_cursor->Disconnect(id);
    m_handlers.clear();
    m_cursor = Cursor;
    if (m_cursor) {
        m_handlers << m_cursor->OnStateChange([this](TTableCursor &) { UpdateButtons(); })
                   << m_cursor->OnDataChange([this](TTableCursor &, const QString &Field) {
                          // An empty field name means that the row as a whole changed; a change to
                          // a single field does not affect which buttons apply.
                          if (Field.isEmpty())
                              UpdateButtons();
                      })
                   << m_cursor->OnListChange([this](TTableCursor &) { UpdateButtons(); });
    }
    UpdateButtons();
}

void TDbNavigator::SetVisibleButtons(const QList<Action> &Actions)
{
    for (Action a : AllActions())
        Button(a)->setVisible(Actions.contains(a));
}

QList<TDbNavigator::Action> TDbNavigator::VisibleButtons() const
{
    QList<Action> shown;
    for (Action a : AllActions())
        if (!Button(a)->isHidden())
            shown << a;
    return shown;
}

void TDbNavigator::SetHint(Action A, const QString &Hint)
{
    Button(A)->setToolTip(Hint);
}

QString TDbNavigator::Hint(Action A) const
{
    return Button(A)->toolTip();
}

void TDbNavigator::UpdateButtons()
{
    const bool active = m_cursor && m_cursor->Active();
    const bool browsing = active && m_cursor->CurrentState() == TTableCursor::State::Browse;
    const bool editing = active && !browsing;
    const bool onRow = active && m_cursor->RecNo() != 0;
    // Without a current row this is -1, which makes both atFirst and atLast true and so turns off
    // all four moves. Row 4 of 5 is the last, as 4 + 1 >= 5; a single row is first and last at
    // once.
    const int row = onRow ? m_cursor->Row() : -1;
    const bool atFirst = row <= 0;
    const bool atLast = row < 0 || row + 1 >= m_cursor->RecordCount();
    const auto enable = [this](Action a, bool on) { Button(a)->setEnabled(on); };
    // The moves and Refresh stay enabled during an edit, while Insert, Copy, Edit and Delete need
    // the browse state, and Post and Cancel need an edit under way.
    enable(Action::First, active && !atFirst);
    enable(Action::Prior, active && !atFirst);
    enable(Action::Next, active && !atLast);
    enable(Action::Last, active && !atLast);
    enable(Action::Insert, browsing);
    enable(Action::Copy, browsing && onRow);
    enable(Action::Edit, browsing && onRow);
    enable(Action::Delete, browsing && onRow);
    enable(Action::Post, editing);
    enable(Action::Cancel, editing);
    enable(Action::Refresh, active);
    // OnFind is looked at only when this runs, so a page that sets it after the last update must
    // call UpdateButtons again.
    enable(Action::Find, active && bool(OnFind));
}

void TDbNavigator::BtnClick(Action A)
{
    RunGuarded("TDbNavigator.BtnClick", [this, A] {
        if (!m_cursor || !m_cursor->Active())
            return;
        // Cancel drops what the boxes hold; everything else takes it first.
        if (UpdateRecord && A != Action::Cancel)
            UpdateRecord();
        // Runs after UpdateRecord, so the hook sees the cursor with the typed values already in
        // it. When it throws, perform is not reached.
        if (BeforeAction)
            BeforeAction(A);
        perform(A);
    });
    UpdateButtons();
}

void TDbNavigator::perform(Action A)
{
    // Needs a cursor; BtnClick has checked that there is one and that it is active.
    TTableCursor &c = *m_cursor;
    switch (A) {
    case Action::First:
        c.First();
        break;
    case Action::Prior:
        c.Prior();
        break;
    case Action::Next:
        c.Next();
        break;
    case Action::Last:
        c.Last();
        break;
    case Action::Insert:
        c.Insert();
        break;
    case Action::Copy:
        c.Copy();
        break;
    case Action::Edit:
        c.Edit();
        break;
    case Action::Delete:
        if (ConfirmDelete
            && !MiscFuncs::MessageYesNo(QString::fromLatin1(DeleteText), QString::fromLatin1(DeleteCaption)))
            return;
        c.Delete();
        break;
    case Action::Post:
        c.Post();
        break;
    case Action::Cancel:
        c.Cancel();
        break;
    case Action::Refresh:
        c.Refresh();
        break;
    case Action::Find:
        if (OnFind)
            OnFind();
        break;
    }
}

} // namespace norvik
