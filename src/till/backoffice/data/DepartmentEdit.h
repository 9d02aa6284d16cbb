#pragma once

#include "till/backoffice/data/cursor/TableCursor.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace norvik {

class TDM;
class TDbfDataSet;
class TillUi;

// The department or group names of the store without windows. Departments and groups are rows of
// the store's sales totals table (TRSUM<store>), category "1" (the data module's department view)
// or "8" (its group view), keyed by CATEG + NUMBR (five characters, right-justified); the same row
// accumulates their sales. The letter "D" or "G" given to Show chooses the view, walked by the
// caller's TTableCursor (a setup page's) in number order (TRNUM<store>).
//
// A new row asks its number (asked again while taken) and its name; the number is looked up again,
// no prompt open, under the table's append hold kept around that find and the append: taken
// meanwhile → "The selected ID is already in use." «Error», nothing appended. A department and a
// group may share a number. Names and numbers obey StoredText. Delete removes the row with its
// figures (the page's navigator asks first). Refusals show their box and answer false. Main thread.
class TDepartmentEdit {
public:
    struct Parts {
        TDM &DM;
        TillUi &Ui;
    };
    TDepartmentEdit(Parts P, TTableCursor &Cursor);
    TDepartmentEdit(const TDepartmentEdit &) = delete;
    TDepartmentEdit &operator=(const TDepartmentEdit &) = delete;

    // Opens the view of Letter ("D" departments, "G" groups; any other throws std::invalid_argument).
    void Show(const QString &Letter);
    // Posts a pending change and closes the view.
    void Close();
    bool Active() const { return m_cursor.Active(); }
    TTableCursor &Cursor() { return m_cursor; }
    // "Edit Department Names" or "Edit Group Names".
    QString Caption() const;

    // The new-row prompts and the append; true when a row was added (and is current).
    bool Insert();
    // The name prompt on the current row; true when a different name went into the edit.
    bool Rename();
    // Posts the pending edit: false after a lock box.
    bool Post();
    // Deletes the current row with its figures; false when there is none or after a lock box.
    bool Delete();
    // The rows as "NUMBR=DESCRIP" (number trimmed) in number order.
    QStringList Rows() const;

    // The record of the view's category holding Number; 0 when none. A number is stored as the sale
    // engine books it (two digits at least, right-justified to 5: 5 is "   05"); a row stored
    // without the leading zero ("    5") is the same number.
    std::uint32_t FindNumber(const QString &Number);
    // Number as NUMBR holds it.
    static QString StoredNumber(const QString &Number);

    static constexpr const char *InUseText = "The selected ID is already in use.";

private:
    TDbfDataSet &view() const;
    QString category() const;
    bool departments() const { return m_letter == QLatin1String("D"); }

    Parts m_p;
    TTableCursor &m_cursor;
    QString m_letter;
};

} // namespace norvik
