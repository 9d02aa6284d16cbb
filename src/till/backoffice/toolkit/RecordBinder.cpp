/*
 * Ties boxes to fields of the cursor's current row in both directions. Cursor events come through
 * Refresh and showField to show, which fills a box from its field; the user's input goes through
 * put, which writes the field. m_putting names the box being stored, so that cursor events do not
 * rewrite it, and m_showing marks changes made by show itself, so that they are not stored back.
 * Text is stored at each keystroke, while typed numbers and dates wait as Dirty until the box is
 * finished or UpdateRecord runs, which must happen before the row is posted.
 */
#include "RecordBinder.h"

#include "core/base/Currency.h"
#include "core/base/Exceptions.h"
#include "till/backoffice/data/cursor/TableCursor.h"
#include "till/foundation/base/DbfDataSet.h"
#include "schema/FieldValues.h"
#include "till/foundation/KavStore.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/KeyboardPrompter.h"
#include "till/screen/prompts/RunGuarded.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>
#include <algorithm>
#include <stdexcept>

namespace norvik {

namespace {

QString nameOf(const QString &Entry)
{
    // Only the first equals sign splits: "A=Alpha=1" has the name "A" and the text "Alpha=1". An
    // entry without one serves as both name and text.
    const int eq = Entry.indexOf(QLatin1Char('='));
    return eq < 0 ? Entry : Entry.left(eq);
}

QString textOf(const QString &Entry)
{
    const int eq = Entry.indexOf(QLatin1Char('='));
    return eq < 0 ? Entry : Entry.mid(eq + 1);
}

// Characters that can never be part of a number or a date as typed.
bool typeable(char Type, const QString &Text)
{
    // Only the characters are checked, not their order, so that half-typed input such as "31/"
    // passes. Types other than N and D are not limited here.
    const QString allowed = Type == 'N'   ? QStringLiteral("0123456789.,-+ ")
                            : Type == 'D' ? QStringLiteral("0123456789/")
                                          : QString();
    if (allowed.isEmpty())
        return true;
    for (QChar ch : Text)
        if (!allowed.contains(ch))
            return false;
    return true;
}

QString memoShown(const QString &Stored)
{
    QString shown = Stored;
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString memoStored(const QString &Shown)
{
    QString stored = Shown;
    // Line ends are first brought down to a single \n; otherwise a \r\n already in the text would
    // come out as \r\r\n.
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

TRecordBinder::TRecordBinder(TTableCursor &Cursor, const TStore &Store, TillUi &Ui, QObject *parent)
    : QObject(parent), m_cursor(Cursor), m_store(Store), m_ui(Ui)
{
    // An empty field name means that the whole row changed and refreshes all boxes; a named field
    // refreshes only the boxes bound to it.
    m_handlers.push_back(m_cursor.OnDataChange([this](TTableCursor &, const QString &Field) {
        if (Field.isEmpty())
            Refresh();
        else
            showField(Field);
    }));
    m_handlers.push_back(m_cursor.OnStateChange([this](TTableCursor &) { Refresh(); }));
}

TRecordBinder::~TRecordBinder()
{
    // The handlers capture this binder, so they must be gone before it is. The cursor therefore
    // has to outlive the binder.
    for (int id : m_handlers)
        m_cursor.Disconnect(id);
}

QString TRecordBinder::DateShown(const QString &Stored)
{
    const QDate d = fields::dateOfText(Stored);
    // A stored text that is no valid date is shown as an empty box.
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString TRecordBinder::DateStored(const QString &Shown)
{
    if (Shown.trimmed().isEmpty())
        return QString();
    const QDate d = QDate::fromString(Shown.trimmed(), QStringLiteral("dd/MM/yyyy"));
    // Two-digit day and month and a real calendar day are required: "05/03/2024" passes,
    // "31/02/2024" throws. put catches the ConversionError and restores the box.
    if (!d.isValid())
        throw ConversionError("'" + Shown.toStdString() + "' is not a valid date");
    return fields::dateText(d);
}

TRecordBinder::Binding &TRecordBinder::add(Kind K, QObject *Box, const QString &Field)
{
    Binding b;
    b.K = K;
    b.Box = Box;
    b.Field = Field.toUpper();
    m_bindings.push_back(b);
    connect(Box, &QObject::destroyed, this, [this](QObject *gone) {
        // Drops the binding with its box; a Box that already reads null counts as gone too.
        std::erase_if(m_bindings, [gone](const Binding &x) { return x.Box == gone || x.Box.isNull(); });
    });
    // The reference holds only until the list changes, which is why the signal handlers capture
    // the box and look its binding up again with bindingOf.
    return m_bindings.back();
}

TRecordBinder::Binding *TRecordBinder::bindingOf(QObject *Box)
{
    for (Binding &b : m_bindings)
        if (b.Box == Box)
            return &b;
    return nullptr;
}

void TRecordBinder::BindEdit(QLineEdit *Box, const QString &Field, int MaxLength, Prompt P, const QString &Title)
{
    Binding &b = add(Kind::Edit, Box, Field);
    b.Title = Title;
    b.P = P;
    b.Limit = MaxLength;
    Box->installEventFilter(this);
    // textEdited comes only from typing, not from setText, so what show writes does not come back
    // here.
    connect(Box, &QLineEdit::textEdited, this, [this, Box](const QString &Text) {
        if (Binding *x = bindingOf(Box))
            typed(*x, Text);
    });
    connect(Box, &QLineEdit::editingFinished, this, [this, Box] {
        if (Binding *x = bindingOf(Box))
            finished(*x);
    });
    show(b);
}

void TRecordBinder::BindCheck(QCheckBox *Box, const QString &Field)
{
    show(add(Kind::Check, Box, Field));
    connect(Box, &QCheckBox::clicked, this, [this, Box](bool On) {
        if (Binding *x = bindingOf(Box))
            put(*x, On ? QStringLiteral("T") : QStringLiteral("F"));
    });
}

void TRecordBinder::BindRadio(QButtonGroup *Group, const QString &Field, const QStringList &Values)
{
    // The button ids are indexes into Values: id 0 stores the first value. Clicks on a button
    // whose id lies outside the list store nothing.
    Binding &b = add(Kind::Radio, Group, Field);
    b.Values = Values;
    show(b);
    connect(Group, &QButtonGroup::idClicked, this, [this, Group](int Id) {
        Binding *x = bindingOf(Group);
        if (x && Id >= 0 && Id < x->Values.size())
            put(*x, x->Values[Id]);
    });
}

void TRecordBinder::BindList(QComboBox *Box, const QString &Field, const QStringList &Entries)
{
    Box->clear();
    // The text is what the user sees, the name goes along as item data and is what the field
    // stores. The items must be there before show, which searches them for the current value.
    for (const QString &entry : Entries)
        Box->addItem(textOf(entry), nameOf(entry));
    Binding &b = add(Kind::List, Box, Field);
    b.Values = Entries;
    show(b);
    connect(Box, &QComboBox::activated, this, [this, Box](int Index) {
        if (Binding *x = bindingOf(Box); x && Index >= 0)
            put(*x, Box->itemData(Index).toString());
    });
}

void TRecordBinder::BindSpin(QSpinBox *Box, const QString &Field)
{
    show(add(Kind::Spin, Box, Field));
    connect(Box, &QSpinBox::valueChanged, this, [this, Box](int Value) {
        // valueChanged also fires when show sets the number; without this test, merely moving to
        // another row would write to it.
        if (m_showing)
            return;
        if (Binding *x = bindingOf(Box))
            put(*x, QString::number(Value));
    });
}

void TRecordBinder::BindMemo(QPlainTextEdit *Box, const QString &Field, StoredText::Breaks LineBreaks)
{
    Binding &b = add(Kind::Memo, Box, Field);
    b.Breaks = LineBreaks;
    show(b);
    connect(Box, &QPlainTextEdit::textChanged, this, [this, Box] {
        if (m_showing)
            return;
        if (Binding *x = bindingOf(Box))
            typed(*x, Box->toPlainText());
    });
}

void TRecordBinder::resolve(Binding &B)
{
    // Boxes may be bound before the cursor is open, so type and length are settled at the first
    // call that finds the field. show, typed and eventFilter all call this, and once settled it
    // does nothing.
    if (B.Resolved || !m_cursor.Active() || !m_cursor.HasField(B.Field))
        return;
    B.Resolved = true;
    B.Type = m_cursor.FieldType(B.Field);
    if (B.K != Kind::Edit)
        return;
    // Auto becomes a text prompt for C and a number prompt for N; other types, dates among them,
    // get none.
    if (B.P == Prompt::Auto)
        B.P = B.Type == 'C' ? Prompt::Text : B.Type == 'N' ? Prompt::Number : Prompt::None;
    const int width = B.Type == 'D' ? 10 : m_cursor.FieldWidth(B.Field);
    // The smaller of the page's limit and the field's width applies: limit 20 on width 12 gives
    // 12, limit 8 gives 8. No limit gives the width, and a width of 0 gives the limit. Dates take
    // 10, the length of dd/MM/yyyy.
    B.MaxLength = B.Limit > 0 && (width == 0 || B.Limit < width) ? B.Limit : width;
    if (B.MaxLength > 0)
        static_cast<QLineEdit *>(B.Box.data())->setMaxLength(B.MaxLength);
}

QStringList TRecordBinder::MissingFields() const
{
    QStringList missing;
    // The fields are known only while the cursor is active, so Check has something to report only
    // after the table is opened.
    if (!m_cursor.Active())
        return missing;
    for (const Binding &b : m_bindings)
        if (!m_cursor.HasField(b.Field) && !missing.contains(b.Field))
            missing << b.Field;
    return missing;
}

void TRecordBinder::Check(const QString &Page) const
{
    const QStringList missing = MissingFields();
    if (missing.isEmpty())
        return;
    throw std::runtime_error(QStringLiteral("%1: the table %2 has no field %3")
                                 .arg(Page, m_cursor.DataSet().TableName, missing.first())
                                 .toStdString());
}

QString TRecordBinder::buffered(const Binding &B) const
{
    // A closed cursor, no current row or an unknown field all read as empty, which blanks the box
    // instead of failing.
    if (!m_cursor.Active() || m_cursor.RecNo() == 0 || !m_cursor.HasField(B.Field))
        return QString();
    return m_cursor.Field(B.Field);
}

void TRecordBinder::Refresh()
{
    // The box being stored is passed over: rewriting it in the middle of typing would move the
    // caret and clear its Dirty mark.
    for (Binding &b : m_bindings)
        if (b.Box != m_putting)
            show(b);
}

void TRecordBinder::showField(const QString &Field)
{
    for (Binding &b : m_bindings)
        if (b.Box != m_putting && b.Field.compare(Field, Qt::CaseInsensitive) == 0)
            show(b);
}

void TRecordBinder::show(Binding &B)
{
    if (B.Box.isNull())
        return;
    resolve(B);
    const QString value = buffered(B);
    // The former value is put back at the end and not simply false, so that a show started inside
    // another one does not end the outer one's protection.
    const bool wasShowing = m_showing;
    m_showing = true;
    switch (B.K) {
    case Kind::Edit: {
        auto *box = static_cast<QLineEdit *>(B.Box.data());
        const QString shown = B.Type == 'D' ? DateShown(value) : B.Type == 'C' ? value : value.trimmed();
        // Set only when different, because setText moves the caret to the end and clears the undo
        // history.
        if (box->text() != shown)
            box->setText(shown);
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox *>(B.Box.data())->setChecked(value.trimmed().toUpper().startsWith(QLatin1Char('T')));
        break;
    case Kind::Radio: {
        auto *group = static_cast<QButtonGroup *>(B.Box.data());
        int found = -1;
        for (int i = 0; i < B.Values.size(); ++i)
            if (B.Values[i].trimmed().compare(value.trimmed(), Qt::CaseInsensitive) == 0)
                found = i;
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is
        // lifted while the buttons are set. A value that matches none then leaves all of them off.
        group->setExclusive(false);
        for (QAbstractButton *button : group->buttons())
            button->setChecked(group->id(button) == found);
        group->setExclusive(true);
        break;
    }
    case Kind::List: {
        auto *box = static_cast<QComboBox *>(B.Box.data());
        int found = -1;
        for (int i = 0; i < box->count() && found < 0; ++i)
            if (box->itemData(i).toString().trimmed().compare(value.trimmed(), Qt::CaseInsensitive) == 0)
                found = i;
        // With no match this is -1 and the list shows no choice; of several matching entries the
        // first is taken.
        box->setCurrentIndex(found);
        break;
    }
    case Kind::Spin: {
        Currency number;
        auto *box = static_cast<QSpinBox *>(B.Box.data());
        const bool ok = Currency::tryParse(value.trimmed().toStdString(), number);
        // Decimals are dropped toward zero, 12.75 showing as 12 and -3.5 as -3; a text that is no
        // number shows the box's minimum.
        box->setValue(ok ? int(number.roundTo(Currency::fromInt(1), Rounding::TowardZero).raw() / Currency::Scale)
                         : box->minimum());
        break;
    }
    case Kind::Memo: {
        auto *box = static_cast<QPlainTextEdit *>(B.Box.data());
        const QString shown = memoShown(value);
        if (box->toPlainText() != shown)
            box->setPlainText(shown);
        break;
    }
    }
    // The box now shows the field's value, so nothing typed is left waiting.
    B.Dirty = false;
    m_showing = wasShowing;
}

void TRecordBinder::refuse(Binding &B)
{
    m_ui.BadBeep();
    // The caret goes back to where the refused text went in.
    auto *edit = qobject_cast<QLineEdit *>(B.Box.data());
    auto *memo = qobject_cast<QPlainTextEdit *>(B.Box.data());
    const int before = edit ? edit->text().size() : memo ? memo->toPlainText().size() : 0;
    const int caret = edit ? edit->cursorPosition() : memo ? memo->textCursor().position() : 0;
    show(B);
    const int after = edit ? edit->text().size() : memo ? memo->toPlainText().size() : 0;
    // The caret steps back by as much as the text shrank. An x typed into "12" after the 1 gives
    // "1x2" with the caret at 2; restored to "12" it goes to 2 - (3 - 2) = 1. The clamp keeps it
    // inside the restored text.
    const int at = std::clamp(caret - (before - after), 0, after);
    if (edit)
        edit->setCursorPosition(at);
    if (memo) {
        QTextCursor c = memo->textCursor();
        c.setPosition(at);
        memo->setTextCursor(c);
    }
}

bool TRecordBinder::put(Binding &B, const QString &Value)
{
    if (!m_cursor.Active() || !m_cursor.HasField(B.Field)) {
        refuse(B);
        return false;
    }
    QObject *box = B.Box.data();
    bool ok = false;
    RunGuarded("TRecordBinder.SetField", [&] {
        // Saved and put back because storing a field raises cursor events that may lead to another
        // put.
        QObject *const previous = m_putting;
        m_putting = box;
        try {
            QString stored = Value;
            if (B.Type == 'D')
                stored = DateStored(Value);
            else if (B.K == Kind::Memo)
                stored = memoStored(Value);
            m_cursor.SetField(B.Field, stored);
            ok = true;
        } catch (const ConversionError &) {
            // A value that does not convert ends with ok still false, so the refuse below beeps
            // and restores the box. Other exceptions go on to RunGuarded.
            m_putting = previous;
            return;
        } catch (...) {
            m_putting = previous;
            throw;
        }
        m_putting = previous;
    }, &m_ui);
    // The binding list may have changed under the cursor's events.
    Binding *again = bindingOf(box);
    if (!again)
        return ok;
    // The refresh caused by storing passed over this box, so its mark has to be cleared here.
    if (ok)
        again->Dirty = false;
    else
        refuse(*again);
    return ok;
}

void TRecordBinder::typed(Binding &B, const QString &Text)
{
    resolve(B);
    const bool text = B.Type == 'C' || B.Type == 'M' || B.K == Kind::Memo;
    // Text and memos are checked for characters that may not be stored, line breaks being governed
    // by the memo's own setting; the rest goes by typeable.
    if (text ? !StoredText::Allowed(Text, B.K == Kind::Memo ? B.Breaks : StoredText::Breaks::Refused)
             : !typeable(B.Type, Text)) {
        refuse(B);
        return;
    }
    if (text) {
        put(B, Text);
        return;
    }
    // Numbers and dates are taken when finished; typing starts the edit.
    B.Dirty = true;
    if (m_cursor.Active() && m_cursor.CurrentState() == TTableCursor::State::Browse) {
        QObject *box = B.Box.data();
        // Edit changes the cursor's state and so refreshes the boxes; marking this one as being
        // stored keeps the first typed character in it.
        m_putting = box;
        RunGuarded("TRecordBinder.Edit", [this] { m_cursor.Edit(); }, &m_ui);
        m_putting = nullptr;
    }
}

void TRecordBinder::finished(Binding &B)
{
    // Leaving a box without typing in it stores nothing and so does not start an edit.
    if (!B.Dirty || B.K != Kind::Edit)
        return;
    put(B, static_cast<QLineEdit *>(B.Box.data())->text());
}

void TRecordBinder::UpdateRecord()
{
    // The boxes are gathered first, since storing one may change the binding list and upset a loop
    // over it. Only edits can be waiting; the other kinds store at once.
    QList<QObject *> dirty;
    for (const Binding &b : m_bindings)
        if (b.Dirty && b.K == Kind::Edit)
            dirty << b.Box.data();
    for (QObject *box : dirty)
        if (Binding *b = bindingOf(box))
            finished(*b);
}

bool TRecordBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_store.GetTouchScreen()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Binding *b = bindingOf(watched);
        auto *box = qobject_cast<QLineEdit *>(watched);
        // The prompt kind may still be Auto here; a field that cannot be resolved yet keeps it and
        // gets no prompt.
        if (b)
            resolve(*b);
        if (b && box && b->P != Prompt::None && b->P != Prompt::Auto && box->isEnabled() && !box->isReadOnly()) {
            prompt(*b);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TRecordBinder::prompt(Binding &B)
{
    if (!m_cursor.Active() || m_cursor.RecNo() == 0)
        return;
    // What is needed later is copied out of the binding, because the list may change while the
    // prompt is open; bindingOf then tells whether the box is still bound.
    QObject *box = B.Box.data();
    const QString current = static_cast<QLineEdit *>(box)->text();
    const Prompt kind = B.P;
    const int len = B.MaxLength;
    const QString title = B.Title;
    QString answer;
    bool ask = true;
    RunGuarded("TRecordBinder.Prompt", [&] {
        switch (kind) {
        case Prompt::Text: {
            const QString t = title.isEmpty() ? QStringLiteral("Enter String") : title;
            // A cancelled prompt gives the shown text back: nothing changes.
            answer = StoredText::Prompted(m_ui, current, [len, &t](const QString &Shown) {
                return keyboardPrompter().textOrCancel(Shown, len, t).value_or(Shown);
            });
            ask = answer != current;
            break;
        }
        case Prompt::Number: {
            const Currency value = ParseMoney(current);
            const Currency whole = keyboardPrompter()
                                       .number(value, false, title.isEmpty() ? QStringLiteral("Enter Number") : title)
                                       .roundTo(Currency::fromInt(1), Rounding::TowardZero);
            // Only whole numbers are taken: an answer of 12.75 is stored as 12. Fields that need
            // decimals are bound with the money prompt.
            answer = QString::fromStdString(whole.toPlain());
            ask = whole != value;
            break;
        }
        case Prompt::Money: {
            const Currency value = ParseMoney(current);
            const Currency money =
                keyboardPrompter().money(value, title.isEmpty() ? QStringLiteral("Enter Money") : title);
            answer = QString::fromStdString(money.toPlain());
            ask = money != value;
            break;
        }
        case Prompt::Auto:
        case Prompt::None:
            ask = false;
            break;
        }
    }, &m_ui);
    if (!ask)
        return;
    if (Binding *b = bindingOf(box)) {
        // setText raises no textEdited, so put has to store the answer; and as put does not
        // refresh its own box, the text must be set here as well. If the value is refused, put
        // restores the field's text.
        static_cast<QLineEdit *>(box)->setText(answer);
        put(*b, answer);
    }
}

} // namespace norvik
