#pragma once

#include <QString>
#include <QStringList>

namespace norvik {

class TDM;
class TillUi;

// The ready-made reasons of one type (1 pay out, 2 non sale, 3 cancel sale) in AUTOTEXT.DBF, as
// the reason editor shows and changes them, without windows. Rows are the type's reasons in table
// order; a type without any shows the unstored placeholder "(New)".
//
// Add appends a stored "(New)" unless one is shown. Edit gives a row another text (at most 20
// characters, the stored-text rule: a refused text shows its box and changes nothing): the first
// stored row of the type with the old text takes it; the unstored placeholder is appended as the
// type's first reason. Remove deletes the first stored row of the type with the row's text; the
// only row becomes "(New)" instead, so one stored row remains. Rows of other types are never
// touched. Every operation opens and closes the table; a row in use at another terminal is the
// cursor's box and the rows stay as they were. Main thread.
class TReasonList {
public:
    static constexpr const char *Placeholder = "(New)";
    static constexpr const char *EditTitle = "Enter Message";
    static constexpr int TextLength = 20;
    static const QStringList &TypeNames();

    TReasonList(TDM &DM, TillUi &Ui);

    // Shows the reasons of Type (1..3; std::invalid_argument otherwise).
    void Show(int Type);
    int Type() const { return m_type; }
    const QStringList &Rows() const { return m_rows; }
    // False when a "(New)" row is shown already.
    bool Add();
    // False when nothing changed (the same text, a refused text, a lock box). Row out of range or a
    // text longer than the prompt allows: std::invalid_argument.
    bool Edit(int Row, const QString &Text);
    bool Remove(int Row);

private:
    void checkRow(int Row) const;

    TDM &m_dm;
    TillUi &m_ui;
    int m_type = 1;
    QStringList m_rows;
    // False while the single row is the unstored placeholder.
    bool m_stored = false;
};

} // namespace norvik
