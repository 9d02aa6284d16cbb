#pragma once

// The table plan of a table-service outlet without its window: the 7 x 7 slots of the shown table
// area as the site server reports them, the pointer's press, drag and release on the plan's pixel
// layout, the command row's modes and the actions they run on one table (kitchen, bill, pay, state,
// customer name, new table, covers, waiting times). Table state lives on the server ("TABLE"
// commands); the plan shows it and asks the server to change it. The form that paints it (or
// saledrv) answers the seams. Main thread only.
//
// Failure: a failed or malformed GROUP reply keeps the picture; a failed query logs the server's
// STAT text; a refused SET, DELETE or COVERS SET is not reported. Typed texts never change the
// fields of a request line: broken bars and control bytes are replaced, a bad table name refused.

#include "core/base/Currency.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <functional>
#include <optional>

namespace norvik {

class TDM;
class TPosClerk;
class TMenuActions;
class TPosMain;
class TTableActions;
class TPosMoney;
class TSell;
class TStore;
struct SaleServices;

class TTablePlan {
public:
    // Plan geometry in pixels of the paint box: 7 x 7 slots of 112 x 60, under them 8 command cells
    // of 98 x 48 from y 421.
    static constexpr int Columns = 7;
    static constexpr int SlotCount = 49;
    static constexpr int AreaCount = 5;
    static constexpr int CellWidth = 112;
    static constexpr int CellHeight = 60;
    static constexpr int CommandWidth = 98;
    static constexpr int CommandTop = 421;
    static constexpr int CommandBottom = 469;
    static constexpr int CommandCount = 8;
    // Cells of the command row are numbered from here.
    static constexpr int FirstCommandCell = 80;

    enum class TMode { None = 0, OK = 1, Kitchen = 2, Bill = 3, Copy = 4, Paste = 5, Status = 6, Covers = 7,
                       Times = 8, Pay = 9 };
    enum class TCursor { Normal, Drag, No };
    enum class TPage { TableArray, TimeOfSale };

    struct TSlot {
        QString Name;         // at most 8 characters; empty: no table
        QChar Stat = u'?';    // ' ', 'B', 'U', 'C', 'R', 'P', 'K'; '?': nothing drawn
        QString Text;         // at most 25 characters; "." or empty: none
        // Who holds a busy table as the server reports it: the address of the till that holds it
        // for a transfer or has it open, empty when the server does not know (it restarted since);
        // none from a server that does not say.
        std::optional<QString> Holder;
    };

    // What the plan reaches outside the sale engine; unset ones do nothing (AskCovers: no dialog,
    // nothing sent).
    struct TPlanSeams {
        std::function<int(int Number)> AskCovers;
        // The sales form's total and payment entry for the resumed table.
        std::function<void()> Pay;
        // Moves the parked sale of From onto To (the table transfer).
        std::function<void(const QString &From, const QString &To)> TransferTable;
        // The view: repaint, end the modal dialog, show or hide the status panel, the page shown,
        // the status timer started (true) or stopped.
        std::function<void()> Repaint;
        std::function<void()> CloseDialog;
        std::function<void(bool Shown)> ShowStatusPanel;
        std::function<void(TPage Page)> ShowPage;
        std::function<void(bool Running)> SetTimer;
    } Seams;

    // Tables: the table operations over the sale controller. Menus: the bill's delivery-charge
    // offer. Clerk: the signed-on clerk (a manager's rights, the clerks' names); Dm: the tables'
    // status and the day's surcharge.
    TTablePlan(const SaleServices &Services, TStore &Store, TTableActions &Tables, TMenuActions &Menus,
               TSell &Sale, TPosMoney &Money, TPosClerk &Clerk, TDM &Dm);

    // The dialog: Open starts it (no mode, not busy, the "TableArray" page, the current area
    // refreshed, the timer on); the view then runs its modal loop unless Closed(); Finish stops
    // the timer and gives the selected table trimmed (empty: nothing selected).
    void Open(bool CounterSale);
    QString Finish();
    // Ends the dialog with the selected name as it stands; Cancel with none (the window closed).
    void Close();
    void Cancel();

    // The status timer's handler: a refresh while the timer runs.
    void StatusTimerTimer();
    // Polls the current area ("TABLE¦<store>¦GROUP¦<area>"); nothing while busy, dragging or closed.
    void RefreshArea();
    // The tab change: every slot '?', then the area refreshed.
    void SetArea(int Area);

    // The left button on the paint box; Move gives the cursor to show.
    void Press(int X, int Y);
    TCursor Move(int X, int Y);
    void Release(int X, int Y);
    // The over-the-counter button: "OTC" selected, the dialog ends.
    void CashClick();

    // Runs the current mode on the pressed cell.
    void CellAction();
    // The status panel's buttons, on the current cell.
    void EmptyClick();
    void CleaningClick();
    void ReserveClick();
    void RemoveClick();
    // Prints the current sale as a bill for the hub's table; AskDelivery first offers the delivery
    // charge ("Ask if being delivered", not for a Bistro sale). The split dialog's bill asks nothing:
    // its sale is rebuilt from the dialog's lists, which a line added here would not be in.
    void PrintBill(bool AskDelivery = true);
    // The reservation text of a table ("TABLE¦<store>¦GET¦<Name>"); empty on failure (logged).
    QString GetReservation(const QString &Name);
    // "TABLE¦<store>¦SET¦<Name>¦¦¦<State>¦<Text>¦¦", the answer ignored.
    void SetTableState(const QString &Name, const QString &State, const QString &Text);
    // Fills the waiting times of the selected table and shows their page; CloseTimeOfSale goes back.
    void ShowTimeOfSale();
    void CloseTimeOfSale();

    // State for the view and the driver.
    const TSlot &Slot(int Index) const { return m_slots[size_t(Index)]; }
    int Area() const { return m_area; }
    TMode Mode() const { return m_mode; }
    bool CounterSale() const { return m_counterSale; }
    bool Closed() const { return m_closed; }
    bool TimerRunning() const { return m_timerOn; }
    bool Busy() const { return m_busy; }
    const QString &Selected() const { return m_selected; }
    const QString &Caption() const { return m_caption; }
    TPage Page() const { return m_page; }
    TCursor Cursor() const { return m_cursor; }
    int CurrentCell() const { return m_current; }
    const QString &CopySource() const { return m_copyName; }
    // The tab captions (area names 1 to 5) and the over-the-counter button's caption.
    QStringList AreaNames() const;
    QString CashCaption() const;
    // The time-of-sale page: heading and "item<TAB>waiting<TAB>clerk" lines.
    const QString &TimeOfSaleHeading() const { return m_tosHeading; }
    const QStringList &TimeOfSaleLines() const { return m_tosLines; }

    // The command row: the mode of command cell 0-7 (0 otherwise) and its caption in Mode.
    static TMode CommandMode(int Cell);
    static QString CommandCaption(int Cell, TMode Mode);
    // Waiting time "hh:nn" from a "hhnn" time of day to Now (hours wrap at 24); another text as it is.
    static QString WaitingTime(const QString &Time, const QTime &Now);
    // A typed text made safe as a display field: the broken bar becomes "|", control bytes blanks.
    static QString DisplayText(const QString &Text);
    // A new table's name: 1-8 characters after trimming, no broken bar or control byte.
    static bool ValidTableName(const QString &Name);

private:
    // The cell under a point: a slot 0-48, a command cell 80-87 (beyond when CheckCommand is off),
    // or -1 outside; counter-sale mode has no command row when CheckCounter is set.
    int cellAt(int X, int Y, bool CheckCounter) const;
    bool isTable(int Cell) const;
    QString store() const;
    // This till's address as the server sees its requests; none while its link is down.
    std::optional<QString> ownAddress() const;
    void setTimer(bool On);
    void repaint();
    void select();
    void kitchen(QChar Stat);
    void bill();
    void pay();
    void customerName();
    void newTable(int TableNumber);
    void covers();
    // Resumes the selected table for an action, its prompts asked unless Prompts is off; false (the
    // hub's table let go) when it failed.
    bool resume(bool Prompts = true);

    const SaleServices &m_services;
    TStore &m_store;
    TPosMain &m_main;
    TTableActions &m_tables;
    TMenuActions &m_menus;
    TSell &m_sale;
    TPosMoney &m_money;
    TPosClerk &m_clerk;
    TDM &m_dm;

    std::array<TSlot, SlotCount> m_slots{};
    int m_area = 0;
    TMode m_mode = TMode::None;
    TPage m_page = TPage::TableArray;
    TCursor m_cursor = TCursor::Normal;
    bool m_counterSale = false;
    bool m_closed = true;
    bool m_timerOn = false;
    bool m_busy = false;
    bool m_dragging = false;
    bool m_armed = false;
    int m_pressed = -1;
    int m_released = -1;
    int m_current = -1;
    int m_copyCell = -1;
    QString m_copyName;
    QString m_selected;
    QString m_caption;
    QString m_savedCaption;
    QString m_tosHeading;
    QStringList m_tosLines;
};

} // namespace norvik
