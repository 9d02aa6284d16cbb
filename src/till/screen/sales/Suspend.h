#pragma once

#include "till/sale/tables/TablePlan.h"

#include <QDialog>
#include <QHash>
#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QTreeWidget;

namespace norvik {

class SaleModules;
class StartUpForms;
class TMenuActions;
class TPosPrinter;
class TPosMain;
class TTableActions;
class TTableTransfer;
class TfMain;
class TfSplitBill;

// The paint box of the table plan: the 7 x 7 slots of the shown area and the command row, drawn at
// the plan's pixel positions from a TTablePlan; the left button's press, move and release go to the
// plan. Every slot with a table and every command cell is an accessible child named by the table's
// name and status letter ("T1 U") or by its caption. Main thread.
class TTableBox : public QWidget {
public:
    // Client size of the plan.
    static constexpr int PlanWidth = 786;
    static constexpr int PlanHeight = 472;

    TTableBox(TTablePlan &Plan, QWidget *parent);

    // The status picture (34 x 34) of a letter, the command picture (32 x 32) of a command cell;
    // null for '?' and other letters.
    static QPixmap StatusPicture(QChar Stat);
    static QPixmap CommandPicture(int Command, TTablePlan::TMode Mode);
    // A display text fitted into 110 pixels: the font shrinks by one point from its size while the
    // text is wider and the size above 7, then trailing characters go while it is still wider.
    static void FitText(QFont &Font, QString &Text);
    // The accessible children follow the plan.
    void SyncCells();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showCursor(TTablePlan::TCursor Cursor);

    TTablePlan &m_plan;
    std::array<QWidget *, TTablePlan::SlotCount> m_slotCells{};
    std::array<QWidget *, TTablePlan::CommandCount> m_commandCells{};
    // A slot's picture, drawn again only when its table, letter or text changed; the command row's
    // picture, drawn again when the mode changed.
    QPixmap cellPicture(int Index);
    QPixmap commandRow();
    struct TCellPicture {
        QString Name;
        QChar Stat;
        QString Text;
        QPixmap Picture;
    };
    std::array<TCellPicture, TTablePlan::SlotCount> m_cellPictures;
    QPixmap m_commandRow;
    QPixmap m_whole;
    TTablePlan::TMode m_commandRowMode = TTablePlan::TMode::None;
    QFont m_nameFont;
    QFont m_captionFont;
    // The pictures, drawn once.
    QHash<QChar, QPixmap> m_statusPictures;
    std::array<QPixmap, TTablePlan::CommandCount> m_commandPictures;
    QPixmap m_pastePicture;
};

// "Suspend": the table plan of a table-service outlet ("TableArray" page: the over-the-counter
// button, the five area tabs, the plan and the hidden status panel) and the time-of-sale page. Made
// once at start-up over the sales form's controller and kept; SelectTable runs it modally. The status
// timer (3000 ms) runs only while the plan shows and is stopped on every way out. Main thread.
class TfSuspend : public QDialog {
public:
    TfSuspend(SaleModules &Sale, TTableActions &Tables, TMenuActions &Menus, QWidget *parent = nullptr);
    ~TfSuspend() override;

    // The plan as a modal dialog; CounterSale: the destination of a counter sale (no commands, no
    // OTC). The table name chosen, "OTC", or empty.
    QString SelectTable(bool CounterSale);
    // The plan of the start screen parent, null when it has none.
    static TfSuspend *Of(QWidget *parent);
    // Registers the maker of group 3: one plan per start screen, over the controller of the sales
    // form SalesForm gives (null: none was made), which then answers the table-plan event with it; a
    // table moved prints on Printer.
    static void Register(StartUpForms &forms, SaleModules &Sale, TPosPrinter &Printer,
                         std::function<TfMain *()> SalesForm);

    TTablePlan &Plan() { return *m_plan; }

    // The parked sale to resume ("Resume" page): empty when there is none or the clerk cancels; one
    // is given without the dialog.
    QString SelectResumeSale();
    // Previews the sale selected in the resume list.
    void ID_ResumeListClick();
    // Moves the order of From onto To, the items chosen in the split dialog.
    void TransferTable(const QString &From, const QString &To);
    // The busy tables ("UnlockTable" page); those ticked are unlocked.
    void UnlockTables();
    TTableTransfer &Transfer() { return *m_transfer; }
    TfSplitBill *SplitBill() { return m_splitBill; }
    // The sales form's split hooks, resumed-name event and the plan's transfer answered here.
    void WireSalesForm(TfMain &Sales);
    // Escape and the window's close: the plan ends with no table selected.
    void reject() override;
    // The status timer's handler (tests call it).
    void StatusTimerTimer();
    // Shows the plan's state: tabs, captions, the command row's cells, the page.
    void Sync();

    QStackedWidget *Book;
    QWidget *TableArrayPanel;
    QWidget *TabPanel;
    QPushButton *CM_Cash;
    QTabBar *ID_Tab;
    TTableBox *Box;
    QFrame *StatusPanel;
    QPushButton *CM_Empty;
    QPushButton *CM_Remove;
    QPushButton *CM_Cleaning;
    QPushButton *CM_Reserve;
    QWidget *TimeOfSalePanel;
    QLabel *ID_TosCap;
    QTreeWidget *ID_Tos;
    QPushButton *CM_CloseTimeOfSale;
    QTimer *StatusTimer;
    QWidget *ResumePanel;
    QListWidget *ID_ResumeList;
    QListWidget *ID_ResumeItems;
    QPushButton *CM_OK;
    QPushButton *CM_Cancel;
    QWidget *UnlockTablePanel;
    QListWidget *ID_Tables;
    QPushButton *CM_Unlock;

private:
    // The "Resume" and "UnlockTable" pages, the split dialog and the table moves (SuspendPages.cpp).
    void buildPages(SaleModules &Sale, TTableActions &Tables);

    void showPage(TTablePlan::TPage Page);

    std::unique_ptr<TTablePlan> m_plan;
    std::unique_ptr<TTableTransfer> m_transfer;
    TfSplitBill *m_splitBill = nullptr;
    bool m_syncingTabs = false;
};

} // namespace norvik
