#pragma once

#include "till/backoffice/data/cursor/StoredText.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace norvik {

class TStore;
class TTableCursor;
class TillUi;

// Ties a page's boxes to the fields of one table cursor: edits, check boxes, radio groups,
// "name=text" lists, spin boxes and memos. A box shows the cursor's row (its pending value while
// edited) and follows every row change. Typing into a box starts an edit and puts the value in
// the cursor's buffer; nothing is written before the cursor posts.
//
// Field kinds: C text without trailing blanks, at most the field's width (or the page's smaller
// limit); N a number with "." whatever the locale (Currency); D "dd/mm/yyyy"; L a check box.
// A value the field cannot take (a letter in a number, a bad date, a character no stored text may
// hold, typed or pasted) → bad beep and the buffered value shown again. Number and date edits hand
// their value over when finished (Enter, leaving the box) or at UpdateRecord.
//
// With [Options] TouchScreen on, a click on an edit asks on the on-screen keyboard
// (KeyboardPrompter): text "Enter String" (or the page's title) at the box's length, refused
// answers asked again («Try Again»); "Enter Number", cut to whole; "Enter Money" (first "$"
// dropped, a text that is no number is 0, shortest decimal text). Only an answer that differs
// from the box starts an edit. Main thread.
class TRecordBinder : public QObject {
    Q_OBJECT

public:
    // The keyboard prompt of an edit; Auto: text for C, number for N, none otherwise.
    enum class Prompt { Auto, None, Text, Number, Money };

    TRecordBinder(TTableCursor &Cursor, const TStore &Store, TillUi &Ui, QObject *parent = nullptr);
    ~TRecordBinder() override;

    // MaxLength: the page's limit for a C field (0: the field's width).
    void BindEdit(QLineEdit *Box, const QString &Field, int MaxLength = 0, Prompt P = Prompt::Auto,
                  const QString &Title = {});
    // L field: "T" checked, "F" not.
    void BindCheck(QCheckBox *Box, const QString &Field);
    // The button of id i stores Values[i]; a stored value none matches checks none.
    void BindRadio(QButtonGroup *Group, const QString &Field, const QStringList &Values);
    // Entries "name=text" (or "name"): the list shows the text and stores the name; the entry whose
    // name equals the field (ignoring letter case and trailing blanks) is selected, none when none.
    void BindList(QComboBox *Box, const QString &Field, const QStringList &Entries);
    void BindSpin(QSpinBox *Box, const QString &Field);
    // Line breaks are stored as CR LF when kept (a memo its page allows them), refused otherwise.
    void BindMemo(QPlainTextEdit *Box, const QString &Field,
                  StoredText::Breaks LineBreaks = StoredText::Breaks::Refused);

    TTableCursor &Cursor() const { return m_cursor; }
    // The bound fields the cursor's table lacks.
    QStringList MissingFields() const;
    // Throws std::runtime_error "<Page>: the table <TABLE> has no field <FIELD>" for the first bound
    // field the (open) table lacks.
    void Check(const QString &Page) const;

    // Hands number and date edits still being typed to the cursor (bad ones beep and are shown again).
    void UpdateRecord();
    // Shows the cursor's row in every box.
    void Refresh();

    // Text conversions of the boxes: a D field's stored "YYYYMMDD" and "dd/mm/yyyy".
    static QString DateShown(const QString &Stored);
    // Empty for an empty box; throws ConversionError for a text that is no date.
    static QString DateStored(const QString &Shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Edit, Check, Radio, List, Spin, Memo };
    struct Binding {
        Kind K;
        QPointer<QObject> Box;
        QString Field;
        char Type = 'C';
        int MaxLength = 0;
        // The page's limit of a C field (0: none).
        int Limit = 0;
        Prompt P = Prompt::Auto;
        // Type, length and prompt taken from the open table.
        bool Resolved = false;
        QString Title;
        QStringList Values;
        StoredText::Breaks Breaks = StoredText::Breaks::Refused;
        bool Dirty = false;
    };

    Binding &add(Kind K, QObject *Box, const QString &Field);
    void resolve(Binding &B);
    Binding *bindingOf(QObject *Box);
    void show(Binding &B);
    void showField(const QString &Field);
    QString buffered(const Binding &B) const;
    // Puts Value in the buffer; a refused value beeps and the buffered value is shown again.
    bool put(Binding &B, const QString &Value);
    void typed(Binding &B, const QString &Text);
    void finished(Binding &B);
    void prompt(Binding &B);
    void refuse(Binding &B);

    TTableCursor &m_cursor;
    const TStore &m_store;
    TillUi &m_ui;
    std::vector<Binding> m_bindings;
    std::vector<int> m_handlers;
    // The boxes are being filled from the cursor, or a box's own value goes to the cursor.
    bool m_showing = false;
    QObject *m_putting = nullptr;
};

} // namespace norvik
