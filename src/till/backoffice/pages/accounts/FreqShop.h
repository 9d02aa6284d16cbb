#pragma once
// "Frequent Shoppers": the setup page of the local shoppers (browse, search, create, edit, delete)
// and the sale's modal shopper chooser (SelectShopper), both over TShopperChooser. With shoppers on
// a shopper server SelectShopper hands over to TfFreqRemote. Function keys reach the chooser
// through the window's key route (F1..F5 tabs, F11 Cancel, F12 Select, on "Advanced" only).
// Main thread.
#include "till/backoffice/toolkit/SetupPage.h"
#include "till/backoffice/data/ShopperChooser.h"
#include "till/backoffice/data/ShopperHistory.h"

#include <QHash>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace norvik {

class TPosPrinter;

class TfFreqShop : public TSetupPage {
    Q_OBJECT

public:
    struct TParts {
        TShopperChooser::Context Chooser;
        TShopperHistory::Context History;
        TPosPrinter *Printer = nullptr;
    };
    TfFreqShop(const TParts &Parts, QWidget *owner = nullptr);
    TfFreqShop(const TParts &Parts, EmbedIn embed);
    ~TfFreqShop() override;

    // The sale's chooser: false only when the shopper server is used and cannot be reached.
    bool SelectShopper();
    // The same for a sale whose items SellCode sells ("Add Items to Current Sale").
    bool SelectShopper(std::function<void(const QString &Code)> SellCode);
    // Runs the form modally until the chooser has a result; tests may replace it. Unset: exec().
    std::function<int(TfFreqShop &)> RunModal;
    // The date editor of "Birthday" and "Membership Expiry"; tests may replace it. Unset: EditDate.
    std::function<bool(QDate &Date)> RunDateEditor;
    // A click on "Birthday" (BIRTHDAY) or "Membership Expiry" (EXP_DATE).
    void DateBoxClick(const QString &Field);
    // Runs the history report modally; tests may replace it. Unset: TfrepFSHistory::ShowModal.
    std::function<void(const TShopperHistory::Context &)> RunHistory;

    void ShowChild() override;
    void CloseChild() override;
    bool FunctionKeyPress(int Number);

    void CM_SelectClick();
    void CM_CancelClick();
    void CM_ScanSelectClick();
    void CM_FindClick();
    void CM_ClearClick();
    void CM_HistoryClick();
    void btnSortClick(int Tag);

    TShopperChooser &Chooser() { return *m_chooser; }
    // Shows the chooser's page, tab, labels and grids.
    void Sync();

    QStackedWidget *Book;
    QWidget *BasicPage, *AdvancedPage;
    QLineEdit *ID_ScanAccount;
    QLabel *ID_NotFound, *ID_Current;
    QPushButton *CM_Advanced, *CM_ScanCancel, *CM_ScanSelect;
    QTabWidget *PC;
    QTableView *BrowseGrid, *FilterGrid;
    QLineEdit *ID_FAcc, *ID_FSurname, *ID_FFirstName, *ID_FPhone;
    QPushButton *CM_Find, *CM_Clear, *CM_ClubEdit;
    QComboBox *ID_ClubList;
    QTableWidget *HistoryHeads, *HistoryLines;
    QPushButton *CM_Back, *CM_Forward, *CM_AddItems;
    TDbNavigator *H_Navi;
    QWidget *ClosePanel;
    QPushButton *CM_History, *CM_Select, *CM_Cancel;

protected:
    // The remote chooser's form (TfFreqRemote).
    struct RemoteLayout {};
    TfFreqShop(const TParts &Parts, RemoteLayout, QWidget *owner);

private:
    void build(bool Remote);
    void beforeAction(int Action);
    void fillHistory();
    void finishIfDone();
    void tabChanged(int Index);
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    TParts m_parts;
    std::unique_ptr<TShopperChooser> m_chooser;
    TRecordBinder *m_binder = nullptr;
    QHash<QObject *, QString> m_dateBoxes;
    bool m_syncing = false;
    bool m_remoteLayout = false;
    bool m_pageUse = false;
};

class StartUpForms;
class TillModules;

// The sale's shopper chooser over the till's modules: TfFreqShop, or TfFreqRemote when the store
// keeps its shoppers on the shopper server (the start screen's long-lived form when the start-up
// made it, else one for the call). False only when that server cannot be reached.
bool SelectShopper(TillModules &Modules, std::function<void(const QString &Code)> SellCode);
// Makes the start-up's long-lived chooser forms (group 5) over Parts.
void RegisterFreqShopForms(StartUpForms &Forms, const TfFreqShop::TParts &Parts);
// The parts of both forms over the till's modules (SellCode unset: setup-page use).
TfFreqShop::TParts FreqShopParts(TillModules &Modules, std::function<void(const QString &Code)> SellCode = {});

} // namespace norvik
