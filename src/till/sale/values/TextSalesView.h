#pragma once

// A sales form without widgets, for the headless sale driver and the tests: a grid of texts, the
// labels and fields as plain values, and the parts the form left out. The answers to the
// controller's questions are its users' (saledrv's driver, the tests' script).

#include "SalesView.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace norvik {

class TTextSalesView : public TSalesView {
public:
    static constexpr int Columns = 8;
    // Line number, seat, code, description, quantity, price, discount, total, left to right.
    static constexpr TSaleColumns Layout{0, 1, 2, 3, 4, 5, 6, 7};

    TTextSalesView();

    bool HasPart(TSalesViewPart Part) const override { return !Missing.contains(Part); }

    const TSaleColumns &GridColumns() const override { return Layout; }
    int RowCount() const override { return int(Rows.size()); }
    void SetRowCount(int Count) override;
    QString Cell(int Col, int Row) const override;
    void SetCell(int Col, int Row, const QString &Text) override;
    int CurrentRow() const override { return Row; }
    void SetCurrentRow(int R) override { Row = R; }
    int CurrentCol() const override { return Col; }
    void SetCurrentCol(int C) override { Col = C; }
    void BeginUpdate() override { ++UpdateDepth; }
    void EndUpdate() override { --UpdateDepth; }
    bool GridCanFocus() const override { return GridFocusable; }
    void FocusGrid() override { GridFocused = true; }
    void SetFormEnabled(bool Enabled) override { FormEnabled = Enabled; }

    QString TableNameText() const override { return TableName; }
    void SetTableNameText(const QString &Text) override { TableName = Text; }
    void SetRefundVisible(bool Visible) override { RefundVisible = Visible; }
    void SetChangeVisible(bool Visible) override { ChangeVisible = Visible; }
    void SetChangeText(const QString &Text) override { ChangeText = Text; }
    void SetTotalText(const QString &Text) override { TotalText = Text; }
    void SetItemCountText(const QString &Text) override { ItemCountText = Text; }
    bool VIPEnabled() const override { return VIP; }
    void SetVIPEnabled(bool Enabled) override { VIP = Enabled; }

    // A cell outside the grid throws std::out_of_range.
    // Row R's cells joined by "|".
    QString RowText(int R) const;

    QSet<TSalesViewPart> Missing;
    QList<QStringList> Rows;
    int Row = 0;
    int Col = 0;
    int UpdateDepth = 0;
    bool GridFocusable = true;
    bool GridFocused = false;
    bool FormEnabled = true;
    QString TableName;
    bool RefundVisible = false;
    bool ChangeVisible = true;
    QString ChangeText;
    QString TotalText;
    QString ItemCountText;
    bool VIP = false;
};

// A text view nobody answers: every question gets the empty answer (no text, no covers, no weight,
// no table plan) and every notice is dropped. For programs that run a controller with no clerk at
// it, such as the screen shots.
class TSilentSalesView : public TTextSalesView {
public:
    QString OnGetGeneralResumedName() override { return {}; }
    QString OnSetGeneralSuspendName() override { return {}; }
    QString OnGetFrequentShopper() override { return {}; }
    void OnSetFrequentShopper(const QString &) override {}
    void OnNewFreqShopper() override {}
    int OnGetCovers() override { return 0; }
    QString OnGetSeat() override { return {}; }
    void OnChangeClerk() override {}
    bool HasTablePlan() const override { return false; }
    QString OnTableArrayResume(bool) override { return {}; }
    Currency OnGetWeight() override { return {}; }
    void OnShowProgress(int, int, int) override {}
    void OnHideProgress() override {}
    void OnSetStatusMsgEvent(TStatMsg) override {}
    void OnCountDown() override {}
    void OnShowItemInfo(const QString &) override {}
    void OnSearchPLU(const QString &) override {}
    void OnRedrawMenu() override {}
    void OnShowPopupMenu() override {}
    void OnHidePopupMenu() override {}
    void OnHospitalityDone() override {}
};

} // namespace norvik
