#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class TDM;
class TTableCursor;
class TillUi;

// The surcharge and discount days without windows: rows of SURCHRG.DBF (STORE mask with "?" for any
// character, DATE, PERC: positive a surcharge, negative a discount, N 5.1), walked by the caller's
// TTableCursor (a setup page's). New rows take the data module's defaults (every store, today); a
// mask that is not three characters is refused by the data module when the row is posted.
//
// Cells: "Store" asks the mask, "Date" runs the date editor of Parts (today when the row has no
// date), "%" asks the percentage with a minus key; a percentage outside -99.9 to 999.9 shows
// RangeText «Discount/Surcharge» and changes nothing. Changes are posted by Post, by leaving the
// row or by Close, which then packs the table (another holder of it makes the pack fail with the
// data module's box). Main thread.
class TSurchargeEdit {
public:
    struct Parts {
        TDM &DM;
        TillUi &Ui;
        // The date editor on a date: true when confirmed (the date then changed).
        std::function<bool(QDate &)> EditDate;
    };
    TSurchargeEdit(Parts P, TTableCursor &Cursor);

    void Show();
    // Posts a pending change, closes and packs the table; the pack's result.
    bool Close();
    bool Active() const;

    bool Insert();
    // A click on a cell: "Store", "Date" or "%" (any other throws std::invalid_argument); true when
    // the cell's value changed in the edit.
    bool CellClick(const QString &Column);
    bool Post();
    bool Delete();
    // The rows as "STORE|yyyymmdd|PERC".
    QStringList Rows() const;

    static constexpr const char *RangeText = "The percentage must be between -99.9 and 999.9.";

private:
    Parts m_p;
    TTableCursor &m_cursor;
};

} // namespace norvik
