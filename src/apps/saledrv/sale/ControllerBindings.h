#pragma once

#include "till/sale/values/TextSalesView.h"

namespace norvik {

class DriverTill;
class SaleDriver;
class TMenuActions;
class TPosMain;

// The sales view of plain texts whose answers are the driver's: questions through the driver's
// answers, the rest printed as "event|Name|args"; a popup shown is named by the menu actions'
// current popup (SetMenus; none: an empty name). It outlives the controller made over it.
class DriverSalesView : public TTextSalesView {
public:
    explicit DriverSalesView(SaleDriver &driver) : m_driver(driver) {}
    void SetMenus(const TMenuActions &Menus) { m_menus = &Menus; }

    QString OnGetGeneralResumedName() override;
    QString OnSetGeneralSuspendName() override;
    QString OnGetFrequentShopper() override;
    void OnSetFrequentShopper(const QString &Account) override;
    void OnNewFreqShopper() override;
    int OnGetCovers() override;
    QString OnGetSeat() override;
    void OnChangeClerk() override;
    bool HasTablePlan() const override { return true; }
    QString OnTableArrayResume(bool OTCMode) override;
    Currency OnGetWeight() override;
    void OnShowProgress(int ProgMin, int ProgPos, int ProgMax) override;
    void OnHideProgress() override;
    void OnSetStatusMsgEvent(TStatMsg Stat) override;
    void OnCountDown() override;
    void OnShowItemInfo(const QString &Code) override;
    void OnSearchPLU(const QString &Text) override;
    void OnRedrawMenu() override;
    void OnShowPopupMenu() override;
    void OnHidePopupMenu() override;
    void OnHospitalityDone() override;
    void OnResetForNewSale() override;
    void OnRearDisplay(const QString &Line1, const QString &Line2) override;
    void OnPartPaidChanged(Currency Amount) override;

private:
    void event(QStringList fields);
    QString askText(const QString &name);

    SaleDriver &m_driver;
    const TMenuActions *m_menus = nullptr;
};

// TPosMoney (the tender totals of the current sale).
void BindTenderTotals(SaleDriver &driver, DriverTill &till);
// TPosMain (the sale controller) with its sales view of plain texts, and the view's cells
// (cell, cell?).
void BindSaleController(SaleDriver &driver, TPosMain &main);
// The view as the sales form starts: title row, entry row 1 current in the code column.
void StartSalesView(TPosMain &main, TTextSalesView &view);
// The gate's questions of the sale controller (OnClerkPassword, OnManagerPassword) through the
// driver's answers.
void AssignControllerEvents(SaleDriver &driver, TPosMain &main);

} // namespace norvik
