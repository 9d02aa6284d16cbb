#pragma once

#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/SurchargeEdit.h"

#include <memory>
#include <optional>

class QPushButton;
class QTableView;
class QWidget;

namespace norvik {

class TDbNavigator;

// "Surcharge & Discount Days": the days of SURCHRG.DBF over TSurchargeEdit on the page's cursor. A
// grid of "Store", "Date" and "%" whose cell clicks ask the mask, run the date editor or ask the
// percentage; a navigator with First to Refresh. Closing posts a pending change, closes and packs
// the table. Embedded, ClosePanel is hidden. Main thread.
class TfSurcharge : public TSetupPage {
    Q_OBJECT

public:
    TfSurcharge(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *owner = nullptr);
    TfSurcharge(TDM &DM, const TStore &Store, TillUi &Ui, EmbedIn embed);
    ~TfSurcharge() override;

    void ShowChild() override;
    void CloseChild() override;
    TSurchargeEdit &Editor() { return *m_edit; }
    // A click on a cell of the grid, by column (0 "Store", 1 "Date", 2 "%").
    void DBGrid1CellClick(int Column);
    // Closes and packs the table unless the close did already; the pack's result.
    bool Packed();

    QTableView *DBGrid1 = nullptr;
    TDbNavigator *HalcyonNavigator1 = nullptr;
    QWidget *ClosePanel = nullptr;
    QPushButton *CM_Close = nullptr;

private:
    void build();

    TTableCursor *m_cursor = nullptr;
    std::unique_ptr<TSurchargeEdit> m_edit;
    std::optional<bool> m_packed;
};

// The modal page over Parent: the table is closed and packed afterwards; the pack's result.
bool EditSurchargeDays(TDM &DM, const TStore &Store, TillUi &Ui, QWidget *Parent);

class StartUpForms;
// The special days page as a hidden long-lived form of the start-up's group 5 ("fSurcharge", a
// child of the welcome form), over the parts given; all outlive the start-up.
void RegisterSurchargeForm(StartUpForms &Forms, TDM &DM, const TStore &Store, TillUi &Ui);

} // namespace norvik
