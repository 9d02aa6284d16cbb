#pragma once

// The split of a sale into two lists without their window: in the payment flow the items paid now
// and those left on the bill, in a table transfer the items that move and those that stay. The
// lists own a copy of the sale as it was when they were filled; their rows are five tab-separated
// fields: kind ("0" a main line, "1" a sub-line following its main line), quantity, description,
// seat and the line's index in the copy (from 1). A main row is always followed by its sub-rows in
// the same list. The sale is rebuilt from either list, or restored from the copy. Main thread.
//
// Failure: moves that make no sense (no selection, a drop on its own list, an amount above the
// row's quantity, 0 or no number) change nothing; a row without a usable index is skipped when a
// list is applied.

#include "core/base/Currency.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace norvik {

class TSell;

class TSplitLists {
public:
    enum class TSide { Now = 0, Later = 1 };
    enum class TMove { All, One, None, Count };
    enum class TMode { Split, Transfer };
    // Accept's modal results.
    static constexpr int ResultOK = 1;
    static constexpr int ResultCancel = 2;
    static constexpr int ResultAllNow = 3;

    // What the lists reach outside the sale: new payments (the tender totals cleared), the bill of
    // the "Now" rows (offers, totals, the invoice print) and the seat asked for "By Seat"; unset
    // ones do nothing (no seat: nothing moves).
    struct TSeams {
        std::function<void()> ResetPayments;
        std::function<void()> PrintBill;
        std::function<QString()> AskSeat;
    } Seams;

    // Sale is the current sale; its services carry over to the copy.
    explicit TSplitLists(TSell &Sale);
    ~TSplitLists();
    TSplitLists(const TSplitLists &) = delete;
    TSplitLists &operator=(const TSplitLists &) = delete;

    // The payment split: every row on the "Later" side; headings "Pay Now" / "Pay Later". SeatButtons:
    // a table-service store.
    void SplitItems(bool TableService);
    // The table transfer: every row on the "Now" side; headings "Transfer to <To>" / "Leave on
    // <From>". A part-paid sale shows neither "Selected" nor "By Seat" and its lists take no drop.
    void TransferItems(const QString &From, const QString &To, bool TableService, bool PartPaid);
    // Copies the sale, sorts the copy by seat and puts every row on one side.
    void FillLists(bool AllNow);

    // The rows of a side and its selected row (-1: none).
    const QStringList &Rows(TSide Side) const { return m_rows[size_t(Side)]; }
    int SelectedRow(TSide Side) const { return m_selected[size_t(Side)]; }
    // Selects Row (-1: none); a sub-row gives its main row above it (or the first row).
    void Select(TSide Side, int Row);

    // The drop of the selected row of From on the other list. A whole row of quantity above 1 (or
    // any row when SplitOne is set) opens the split panel with "1"; else the row moves whole.
    // True when the panel is shown.
    bool Drop(TSide From);
    // Drop on From's own list: nothing.
    bool DropOn(TSide From, TSide Target) { return From == Target ? false : Drop(From); }
    bool PanelShown() const { return m_panelShown; }
    const QString &PanelNumber() const { return m_panelNumber; }
    // The panel's buttons; Number is "Move This Many"'s amount text.
    void Move(TMove How, const QString &Number = QString());
    // "All Items": the sale restored, then every row on Side.
    void AllItems(TSide To);
    // "Selected": the other list's selected row dropped on To.
    void SelectedTo(TSide To);
    // "By Seat": asks the seat (Seams.AskSeat) and moves its main rows with their sub-rows to To.
    void BySeat(TSide To);
    void MoveSeat(TSide To, const QString &Seat);
    // Moves the row at Index of From with its sub-rows, whole, to the end of the other list; a sub-row
    // or a bad index moves nothing.
    void MoveRow(TSide From, int Index);

    // New payments, then the current sale rebuilt from a list; Restore: the copy's lines back.
    // A bill split for payment counts its covers once: a part paid now while items stay for later
    // carries none, the rest (and the whole sale restored) the table's.
    void ApplyNowList();
    void ApplyLaterList();
    void RestoreSale();
    // "&Print Bill": the sale rebuilt from the "Now" rows (payments kept), then Seams.PrintBill.
    void PrintBill();
    // Accept's result: Cancel with no "Now" rows, 3 with no "Later" rows, else OK.
    int AcceptResult() const;

    // "Always ask for split quantity"; kept for the life of the lists.
    bool SplitOne = false;

    // What the dialog shows.
    TMode Mode() const { return m_mode; }
    const QString &Caption() const { return m_caption; }
    const QString &Heading(TSide Side) const { return m_headings[size_t(Side)]; }
    bool SelectedButtons() const { return m_selectedButtons; }
    bool SeatButtons() const { return m_seatButtons; }
    bool TakesDrops() const { return m_takesDrops; }
    // The copy the rows index into.
    TSell &Copy() { return *m_copy; }

    // A row's fields; an index that is not a line of the copy gives 0.
    static QStringList Fields(const QString &Row);
    static bool IsMainRow(const QString &Row);
    // The general number text of a quantity ("2", "0.5", "-1").
    static QString QuantityText(Currency Qty);
    // The text as a number; false when it is none.
    static bool ParseQuantity(const QString &Text, Currency &Qty);

private:
    QStringList &rows(TSide Side) { return m_rows[size_t(Side)]; }
    static TSide other(TSide Side) { return Side == TSide::Now ? TSide::Later : TSide::Now; }
    // The row at Index with its sub-rows: how many rows.
    int groupSize(TSide Side, int Index) const;
    void applyList(TSide Side);
    void moveGroup(TSide From, int Index, TSide To);

    TSell &m_sale;
    std::unique_ptr<TSell> m_copy;
    std::array<QStringList, 2> m_rows;
    std::array<int, 2> m_selected{{-1, -1}};
    std::array<QString, 2> m_headings;
    QString m_caption = QStringLiteral("Split Items From Bill");
    TMode m_mode = TMode::Split;
    bool m_selectedButtons = true;
    bool m_seatButtons = false;
    bool m_takesDrops = true;
    bool m_panelShown = false;
    QString m_panelNumber;
    TSide m_dragFrom = TSide::Now;
    // The sale's covers while a part paid now carries none (-1: none kept).
    int m_covers = -1;
    void setCovers(int Covers) const;
};

} // namespace norvik
