#pragma once

#include "core/base/Currency.h"
#include "till/foundation/base/KavTypes.h"

#include <QString>

#include <optional>

namespace norvik {

// The parts of the sales form that the sale controller writes to; a form may leave some out.
enum class TSalesViewPart {
    TableNameLabel,
    RefundLabel,
    SellGrid,
    ChangePanel,
    TotalEdit,
    ItemCount,
    CM_VIP,
};

// What a column of the sale grid shows of a line.
enum class TSaleColumn { Line, Seat, Code, Descr, Qty, Price, Disc, Total };

// Where the sale grid shows each part of a line; the form lays out its grid and the controller
// draws into the columns it names.
struct TSaleColumns {
    int Line;
    int Seat;
    int Code;
    int Descr;
    int Qty;
    int Price;
    int Disc;
    int Total;

    constexpr int operator[](TSaleColumn Part) const
    {
        switch (Part) {
        case TSaleColumn::Line: return Line;
        case TSaleColumn::Seat: return Seat;
        case TSaleColumn::Code: return Code;
        case TSaleColumn::Descr: return Descr;
        case TSaleColumn::Qty: return Qty;
        case TSaleColumn::Price: return Price;
        case TSaleColumn::Disc: return Disc;
        case TSaleColumn::Total: return Total;
        }
        return -1;
    }
    // The part grid column Col shows; nullopt for a column of none.
    constexpr std::optional<TSaleColumn> PartAt(int Col) const
    {
        for (TSaleColumn part : {TSaleColumn::Line, TSaleColumn::Seat, TSaleColumn::Code, TSaleColumn::Descr,
                                 TSaleColumn::Qty, TSaleColumn::Price, TSaleColumn::Disc, TSaleColumn::Total})
            if ((*this)[part] == Col)
                return part;
        return std::nullopt;
    }
};

// What the sale controller sees of the sales form: the sale grid (row 0 is the header), the table
// and refund labels, the change panel, the total and item-count fields and the VIP button, and the
// form's answers to what the controller asks or tells the clerk (the On... members). The sales form
// and saledrv implement it; tests use a scripted one. It outlives the controller made over it.
class TSalesView {
public:
    virtual ~TSalesView() = default;

    // Questions the form answers.
    // The name of the parked general sale to resume; empty: none.
    virtual QString OnGetGeneralResumedName() = 0;
    // The name to park the current general sale under; empty: not parked.
    virtual QString OnSetGeneralSuspendName() = 0;
    // The sale's frequent shopper account, and a new one set on the form.
    virtual QString OnGetFrequentShopper() = 0;
    virtual void OnSetFrequentShopper(const QString &Account) = 0;
    // The clerk picks a frequent shopper (the controller then prices the sale for it).
    virtual void OnNewFreqShopper() = 0;
    // The covers of the table; the seat of the lines sold next.
    virtual int OnGetCovers() = 0;
    virtual QString OnGetSeat() = 0;
    // A clerk signs on.
    virtual void OnChangeClerk() = 0;
    // Whether the till has a table plan now; without one the hospitality cycle sells without a
    // table and no table is asked.
    virtual bool HasTablePlan() const = 0;
    // The table the clerk picks on the plan (OTCMode: offered for an over-the-counter sale); empty:
    // none. Asked only while HasTablePlan.
    virtual QString OnTableArrayResume(bool OTCMode) = 0;
    // The scale's weight.
    virtual Currency OnGetWeight() = 0;

    // What the form must show or redo.
    virtual void OnShowProgress(int ProgMin, int ProgPos, int ProgMax) = 0;
    virtual void OnHideProgress() = 0;
    virtual void OnSetStatusMsgEvent(TStatMsg Stat) = 0;
    // The countdown quantities changed.
    virtual void OnCountDown() = 0;
    virtual void OnShowItemInfo(const QString &Code) = 0;
    // "?text" typed or picked: the item search for Text.
    virtual void OnSearchPLU(const QString &Text) = 0;
    virtual void OnRedrawMenu() = 0;
    // Shows the menu actions' CurrentPopup; hides it.
    virtual void OnShowPopupMenu() = 0;
    virtual void OnHidePopupMenu() = 0;
    // The hospitality cycle ended; the form takes the clerk's input again.
    virtual void OnHospitalityDone() = 0;

    // Notices only: the engine goes on whatever the form does, so a form may ignore them (the
    // empty bodies).
    // A new sale was started.
    virtual void OnResetForNewSale() {}
    // Two lines for the customer display.
    virtual void OnRearDisplay(const QString & /*Line1*/, const QString & /*Line2*/) {}
    // The sale's part-paid amount changed.
    virtual void OnPartPaidChanged(Currency /*Amount*/) {}

    // Whether the form set that part.
    virtual bool HasPart(TSalesViewPart Part) const = 0;

    // Sale grid; GridColumns is where the form shows each part of a line.
    virtual const TSaleColumns &GridColumns() const = 0;
    virtual int RowCount() const = 0;
    virtual void SetRowCount(int Rows) = 0;
    virtual QString Cell(int Col, int Row) const = 0;
    virtual void SetCell(int Col, int Row, const QString &Text) = 0;
    virtual int CurrentRow() const = 0;
    virtual void SetCurrentRow(int Row) = 0;
    virtual int CurrentCol() const = 0;
    virtual void SetCurrentCol(int Col) = 0;
    // Window updates of the grid suspended and resumed; calls nest.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Whether the grid can take the focus now (shown and enabled), and gives it the focus.
    virtual bool GridCanFocus() const = 0;
    virtual void FocusGrid() = 0;
    // The sales form as a whole taking input or not.
    virtual void SetFormEnabled(bool Enabled) = 0;

    // Labels, panel and fields.
    virtual QString TableNameText() const = 0;
    virtual void SetTableNameText(const QString &Text) = 0;
    virtual void SetRefundVisible(bool Visible) = 0;
    virtual void SetChangeVisible(bool Visible) = 0;
    virtual void SetChangeText(const QString &Text) = 0;
    virtual void SetTotalText(const QString &Text) = 0;
    virtual void SetItemCountText(const QString &Text) = 0;
    virtual bool VIPEnabled() const = 0;
    virtual void SetVIPEnabled(bool Enabled) = 0;
};

// Grid updates suspended for a scope.
struct TGridUpdate {
    explicit TGridUpdate(TSalesView &view) : m_view(view) { m_view.BeginUpdate(); }
    ~TGridUpdate() { m_view.EndUpdate(); }
    TGridUpdate(const TGridUpdate &) = delete;
    TGridUpdate &operator=(const TGridUpdate &) = delete;
    TSalesView &m_view;
};

} // namespace norvik
