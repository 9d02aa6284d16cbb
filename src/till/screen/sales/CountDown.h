#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QTimer;
class QWidget;

namespace norvik {

class SaleModules;
class StartUpForms;
class TfMain;
class TPosMenu;
class TqkStringGrid;

// "Countdown PLU Items Editor": the store's countdown items with their remaining quantities (the
// touch menus' countdown list, read again every 5 seconds) and a new quantity for one of them set on
// the server (TPosMenu::SetCountDown). Main thread.
class TfCountDown : public QDialog {
public:
    explicit TfCountDown(TPosMenu &Menus, QWidget *parent = nullptr);

    // Column 0 hidden, the list copied in, the timer running while the dialog shows modally.
    void ShowEditor();
    // Fills the grid from the server's list (ShowEditor and the timer do it).
    void CopyList();
    // The timer: stopped, the list copied again, started again (also after a failure).
    void Timer1Timer();
    // A tap on the quantity of a listed row asks "Enter Quantity" and sets it; other cells nothing.
    void GridSelectCell(int Col, int Row);

    // Registers the form's maker with the start-up (group 1, after the sales form): over the menus
    // of Sale (none: no form), it answers the "Countdown PLU's" of the sales form SalesForm gives
    // (null: none was made).
    static void Register(StartUpForms &forms, SaleModules &Sale, std::function<TfMain *()> SalesForm);

    TqkStringGrid *Grid;
    QWidget *Panel;
    QPushButton *CM_Done;
    QTimer *Timer1;

private:
    TPosMenu &m_menus;
};

} // namespace norvik
