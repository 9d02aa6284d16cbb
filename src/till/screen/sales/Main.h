#pragma once

#include "core/base/LockSection.h"
#include "till/screen/payment/MainPay.h"
#include "till/foundation/base/KavTypes.h"
#include "till/sale/items/KavMain.h"
#include "till/sale/modules/SaleController.h"
#include "till/sale/values/SalesView.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVector>
#include <functional>
#include <memory>

class QFrame;
class QIODevice;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace norvik {

class TClerkGate;
class TCheckout;
class TfPayment;
class TMenuFrame;
class TMyMenuItem;
class TfBigMenu;
class TfKeyBoard;
class TfMain;
class TfPopupMenu;
class TScannerInput;
class StartUpForms;
class ScaleReader;
class TPosPrinter;
class TfPrinter;
class TfProgress;
class TfRearDisplay;
class TillModules;

// The status bar of the sales form: panels side by side from the left, the last one taking what is
// left; panel 0 may be drawn by its owner.
class TSaleStatusBar : public QWidget {
public:
    explicit TSaleStatusBar(int Panels, QWidget *parent = nullptr);
    int PanelCount() const { return int(m_panels.size()); }
    void SetPanelText(int Panel, const QString &Text);
    QString PanelText(int Panel) const;
    void SetPanelWidth(int Panel, int Width);
    int PanelWidth(int Panel) const;
    void SetPanelAlignment(int Panel, Qt::Alignment Align);
    QRect PanelRect(int Panel) const;
    // Draws panel 0; unset: its text like the others.
    std::function<void(QPainter &Painter, const QRect &Rect)> DrawPanel0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct PanelState {
        QString text;
        int width = 100;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    QVector<PanelState> m_panels;
};

// The sale grid: a table whose open cell editor can be finished from outside.
class TSellGrid : public QTableWidget {
public:
    explicit TSellGrid(TfMain *form);
    // Writes an open editor's text into its cell and closes it.
    void FinishEdit();
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The grid or its cell editor has the focus.
    bool HasFocusWithin() const;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TfMain *m_form;
};

// Draws the sale grid's cells by the form's cell rules and edits the cells the form lets through.
class TSellCellDelegate : public QStyledItemDelegate {
public:
    explicit TSellCellDelegate(TfMain *form);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    TfMain *m_form;
};

// The till's sales form "Tillex": the sale grid, total and change displays, the two touch-menu
// columns and the fourteen speed buttons. It owns the sale controller and is its sales view and its
// outlets (the parts' printer, MenuSeams' held sales and journal), and answers the
// controller's events; the payment side reaches it as its pay view. Main thread only.
class TfMain : public QDialog, public TSalesView, public TMainPayView, public TSaleOutlets {
public:
    // Parts: what the form and its payment side work with (SalesPartsOf the till's modules).
    explicit TfMain(const TSalesParts &Parts, QWidget *parent = nullptr);
    ~TfMain() override;

    TPosMain &PosMain() { return *m_posMain; }
    // The controller's popups, menu buttons and delivery-charge offer (over the touch menus when the
    // till has them).
    TMenuActions &MenuActions() { return *m_menuActions; }
    // The controller's table operations.
    TTableActions &TableActions() { return *m_tableActions; }
    // The controller with its table operations and menu actions.
    TSaleController &Controller() { return *m_controller; }
    // The permission gate of the protected actions.
    TClerkGate &Gate() { return *m_gate; }
    // The payment side and the program's payment form.
    TMainPay &Pay() { return *m_pay; }
    TfPayment &Payment() { return *m_payment; }

    // Filled by the payment side; unset: the action does nothing.
    struct TPaySeams {
        std::function<void(bool FromSalesScreen)> Total; // F12, Enter on the empty entry row, ID_Total, SB_12
        std::function<void()> CancelSale;                // function key 2
        std::function<void()> Exit;                      // "Exit" of the manager menu
        std::function<void(int Dollars)> QuickCash;      // bQuick5/10/20/50
        std::function<void()> QuickDue, QuickPayClick, BillPrint, PartPaidClick;
    } PaySeams;
    // Popups and forms of the sales screen that other parts bring; unset: nothing happens.
    struct TMenuSeams {
        std::function<void()> ItemExtras; // function key 5 outside table service
        // Forms of other parts; an item whose form is unset is hidden, a long press whose editor
        // is unset sells.
        std::function<void(TMyMenuItem *Item)> EditItem;     // long press on an item button
        std::function<void(const QString &MenuNo)> EditMenu; // long press on a sub-menu button
        std::function<void()> CountDown;                     // "Countdown PLU's"
        std::function<void()> DebtorBrowse;                  // "Debtor Browse"
        std::function<void(bool WithLines)> Warranty;        // "Warranty": details with lines, else editor
        std::function<void()> Certificate;                   // "Certificate"
        // The sales form's scanner handler; unset: received bytes are dropped.
        std::function<void(QIODevice &Scanner)> ScannerData;
        // The fuel-pump setup page, offered for a pump id without an item; unset: not offered.
        std::function<void()> EditFuelPumps;
        // The electronic journal; unset: "Electronic Journal" is hidden.
        std::function<void()> ShowJournal;
        // A sale part paid before the till stopped put back on screen; unset: nothing is held.
        std::function<bool()> ReopenHeld;
        // The frequent shopper's selection (F10, the controller's OnNewFreqShopper); true when one
        // was picked. Unset: none is picked.
        std::function<bool()> SelectShopper;
    } MenuSeams;

    // The sale controller's outlets: dockets and bills on the parts' printer (none: nothing prints),
    // held sales and the journal through MenuSeams.
    bool PrintKitchenDockets(TSell &Sale, bool Reprint) override;
    void PrintBill(const QString &Table, int Copies) override;
    bool ReopenHeld() override;
    bool HasJournal() const override { return bool(MenuSeams.ShowJournal); }
    void ShowJournal() override;
    // What the form uses of the start screen that holds it, handed by the start screen when it
    // makes the form (Register); unset (a form on its own): no "Setup POS", no splash, customer
    // display, scale or keyboard, the parts' printer, no task bar, a progress window of its own.
    struct TShellSeams {
        std::function<void()> Setup;                  // "Setup POS" of the manager menu
        std::function<QWidget *(const QString &Title)> Splash; // shown titled while the data is synchronised
        std::function<TfRearDisplay *()> RearDisplay; // the customer display; null: none
        std::function<ScaleReader *()> Scales;        // the terminal's scale; null: none
        std::function<TfKeyBoard *()> KeyBoard;       // the code entry's keyboard
        std::function<TPosPrinter *()> Printer;       // the scale's tare slip
        std::function<TfPrinter *()> PrinterForm;     // shift and open-sales reports
        std::function<int()> TaskBarPixels;           // kept free below the form
        std::function<TfProgress *()> Progress;
        std::function<void()> WarrantyEditor; // "Warranty" with no sale lines
    } ShellSeams;
    // The sale-line editor and the item information, which come with their forms; unset: a touched
    // line is only made current, "+", "-" and function key 9 do nothing.
    struct TLineSeams {
        std::function<void(int Col, int Row)> EditLineAt;    // a touch on a cell of sale line Row
        std::function<void(int Row, int Delta)> StepQuantity; // "+" (1) and "-" (-1)
        std::function<void(const QString &Code)> ItemInfo;    // an item; empty: the search page
    } LineSeams;
    // The table plan's transfer, which comes with its form; unset: Change Clerk under Clerk
    // Interrupt offers no move of the old clerk's items.
    struct TTableSeams {
        std::function<void(const QString &From, const QString &To)> TransferTable;
        // The table plan (TfSuspend, made after this form), the controller's OnTableArrayResume;
        // unset: the till has no plan, so the hospitality cycle waits for no table.
        std::function<QString(bool CounterSale)> SelectTable;
        // The list of parked general sales (OnGetGeneralResumedName); unset: none is resumed.
        std::function<QString()> SelectResumeSale;
    } TableSeams;
    // The "+" / "-" buttons: the row of GridTag (the row above when its code cell is empty).
    void QuantityButtonClick(int Delta);
    // Function key 9: the item of the current line (the line above on the entry row), else search.
    void ItemInfoKey();
    // The popup menu form while the devices are open (null otherwise) and the scanner's input.
    TfPopupMenu *PopupMenu() const { return m_popupMenu; }
    TScannerInput &ScannerInput();

    // Controls.
    TSaleStatusBar *StatusBar;
    QWidget *SpeedPanel;
    QPushButton *SB_1, *SB_13, *SB_2, *SB_3, *CM_PrintLast, *SB_Seat, *SB_PriceLevel, *SB_7, *SB_8, *SB_9,
        *SB_ItemInfo, *SB_10, *SB_11, *SB_12;
    // In their places on the panel, left to right.
    QList<QPushButton *> SpeedButtons;
    QWidget *MainPanel;
    QWidget *TrainPanel;
    QLabel *ID_StoreName;
    QLabel *ID_TableName;
    QLabel *ID_Message;
    QWidget *ChangePanel;
    QLabel *ChangeLabel;
    QWidget *SellPanel;
    TSellGrid *ID_Sell;
    QPushButton *CM_Keyboard;
    QLabel *RefundLabel;
    QLabel *tlTotal;
    QLineEdit *ID_Total;
    QWidget *PartPayPanel;
    QLabel *CM_PartPay;
    QLineEdit *ID_PartPay;
    QWidget *QuickPayPanel;
    QLineEdit *idQuickPay;
    QPushButton *bQuick5, *bQuick10, *bQuick20, *bQuick50, *bQuickDue, *bBillPrint;
    QWidget *pnlItemsCount;
    QLabel *lblItems;
    QPushButton *RzBitBtn1, *RzBitBtn2;
    QLineEdit *ID_Count;
    QWidget *MenuPanel;
    TMenuFrame *Menu1 = nullptr;
    TMenuFrame *Menu2 = nullptr;
    QFrame *Bevel1;
    QWidget *MenuNamePanel;
    QLabel *ID_MenuNameLeft;
    QLabel *ID_MenuNameRight;
    QMenu *PopupManager;
    TfBigMenu *BigMenu;

    // Timers; tests fire them by calling the handlers.
    QTimer *Timer1;      // 500 ms once after show
    QTimer *ClockTimer;  // 5 s
    QTimer *TimerStatus; // 2 s after a status other than msOK
    void Timer1Timer();
    void ClockTimerTimer();
    void TimerStatusTimer();

    // Layout and settings.
    void FormResize();
    void FormShow();
    void LayoutMenuPanel();
    void LoadMenus(int Kind = 5);
    // The buttons read again when a saved menu change copied the menu table anew since they were
    // loaded (the menu editor, the item editor, a refresh).
    void LoadSavedMenus();
    // The grid's relative column widths of MainForm:Columns, upgraded one step when older.
    QList<int> ColumnWeights();
    // "d mmm, hh:nn" with English month names.
    static QString ClockText(const QDateTime &When);
    // Left 0, top 0, the screen's width and its height less the start screen's task-bar pixels.
    QRect PinnedGeometry() const;
    void ApplicationEventsIdle();
    bool AllowOnIdle() const { return m_allowOnIdle; }

    // The status line.
    void SetStatMsg(TStatMsg Stat);
    TStatMsg LastStatus() const { return m_lastStatus; }
    QColor MessageColour() const;
    QColor MessageTextColour() const;

    // Cell drawing: what a cell of the grid looks like.
    struct TCellLook {
        QString Text;
        QColor Back;
        QColor Fore;
        Qt::Alignment Align;
    };
    TCellLook CellLook(int Col, int Row, bool Selected);
    // The grid's current cell (below the title row): drawn highlighted, the one the keys act on.
    bool IsCurrentCell(int Col, int Row) const;
    // The row last selected by touch or mouse.
    int GridTag = 0;

    // Keys, grid editing and function keys.
    bool HandleKey(QKeyEvent &Key);
    void FunctionKeyPress(int Key);
    void SpeedButtonClick(int Tag);
    // The engine gate's answer: the sales screen's prompts, the refusal naming the right asked for.
    TRightAnswer CheckClerkRight(const TRightRequest &Request);
    TRightAnswer AskManagerID(const TRightRequest &Request);
    // Deletes a sale line; a manager's ID asked for it names the delete right the clerk lacks.
    void DeleteLine(int Row);
    void AskClerk();
    void EnterAction();
    void ID_TotalClick();
    // The table plan's pay command on the table it resumed: the payment, not the end-of-sale
    // step (the plan is still open). Runs while the guarded Total that showed the plan waits.
    void PayTableClick();
    void RefundClick();
    void SetRefundOff();
    // Leaves the form (the payment side's Exit); the window close and Escape do nothing.
    void ExitForm();
    // The floating keyboard button: the alpha keyboard for the entry row's code or quantity.
    void CM_KeyboardClick();
    // The cell editor of a sale line's description, quantity, price or discount was accepted.
    void CellEdited(int Col, int Row, const QString &Text);
    bool CellEditable(int Col, int Row) const;
    // Refused cell selections (msNotPermit); touch operation's entry-row quantity.
    bool SelectCell(int Col, int Row);
    // Keyboard operation reaching a sale line's "$" cell asks its price; its "-%" cell drops its
    // offer marks.
    void KeyboardCellSelected(int Col, int Row);
    // Whether the clerk may select the cell; a refusal shows msNotPermit with the bad beep.
    bool SelectAllowed(int Col, int Row);
    // Moves the grid's current cell by key, when the cell may be selected.
    void MoveTo(int Col, int Row);

    // Menus.
    void Menu1Click(int Index);
    void Menu2Click(int Index);
    QList<TMyMenuItem *> &Menu1Items() { return m_menu1Items; }
    QList<TMyMenuItem *> &Menu2Items() { return m_menu2Items; }
    QString SecondMenu;
    void ShowManagerMenu();
    void SynchroniseData();
    void OpenDevices();
    void CloseDevices();

    // Popups of the speed buttons and the long press (MainPopups.cpp).
    QMenu *PopupDisc;
    QMenu *PopupMainMenu;
    QMenu *PopupItems;
    QMenu *PriceLevelPopup;
    QMenu *PriceLevelOptionsPopup;
    void ShowDiscountMenu();       // function key 6
    void FillDiscountMenu(const TRightGrant &Grant); // today's presets into PopupDisc, picked with Grant
    void ShowMenuList();           // function key 13
    void ShowPriceLevelMenu();     // function key 14
    void ShowItemExtras();         // function key 5 outside table service
    void ShowScale();              // "SCALE"
    // Programs:Calculator when it is an absolute path to an executable file, else empty.
    QString CalculatorProgram() const;
    // How long the last press of a menu frame lasted, by the till clock's ticks.
    qint64 PressMs(const TMenuFrame *Frame) const;
    // The held-level caption in status panel 2, its width the text's + 10.
    void ShowHeldLevel(const QString &Caption);
    // The open scanner port; null when none.
    QIODevice *Scanner() const { return m_scanner; }

    // The gate's answers (the controller's OnClerkPassword, OnManagerPassword).
    void AssignControllerEvents();
    void ShowProgress(int ProgMin, int ProgPos, int ProgMax);
    void HideProgress();
    void ResetForNewSale();
    void SetFrequentShopper(const QString &Account);
    // F10: runs the shopper selection (Select, true when one was picked). A selection that fails
    // while the shopper server is away (Store:ShopLocal off, link down) says so in "Sorry" and
    // clears the current shopper; a clerk's cancel with the server up changes nothing.
    void NewFreqShopper(const std::function<bool()> &Select);
    void PartPaidChanged(Currency Amount);
    void HospitalityDone();
    void HidePopupMenu();
    TfProgress *Progress();

    // The sale grid's columns, left to right: line number, seat, code, description, quantity,
    // price, discount, total.
    static constexpr TSaleColumns GridLayout{0, 1, 2, 3, 4, 5, 6, 7};

    // TSalesView.
    bool HasPart(TSalesViewPart) const override { return true; }
    const TSaleColumns &GridColumns() const override { return GridLayout; }
    int RowCount() const override;
    void SetRowCount(int Rows) override;
    QString Cell(int Col, int Row) const override;
    void SetCell(int Col, int Row, const QString &Text) override;
    int CurrentRow() const override { return m_row; }
    void SetCurrentRow(int Row) override;
    int CurrentCol() const override { return m_col; }
    void SetCurrentCol(int Col) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    bool GridCanFocus() const override;
    void FocusGrid() override;
    void SetFormEnabled(bool Enabled) override { setEnabled(Enabled); }
    QString TableNameText() const override;
    void SetTableNameText(const QString &Text) override;
    void SetRefundVisible(bool Visible) override;
    void SetChangeVisible(bool Visible) override;
    void SetChangeText(const QString &Text) override;
    void SetTotalText(const QString &Text) override;
    void SetItemCountText(const QString &Text) override;
    bool VIPEnabled() const override;
    void SetVIPEnabled(bool Enabled) override;
    // The controller's questions and notices (MainAnswers.cpp).
    QString OnGetGeneralResumedName() override;
    QString OnSetGeneralSuspendName() override;
    QString OnGetFrequentShopper() override;
    void OnSetFrequentShopper(const QString &Account) override { SetFrequentShopper(Account); }
    void OnNewFreqShopper() override;
    int OnGetCovers() override;
    QString OnGetSeat() override;
    void OnChangeClerk() override { AskClerk(); }
    bool HasTablePlan() const override { return bool(TableSeams.SelectTable); }
    QString OnTableArrayResume(bool OTCMode) override;
    Currency OnGetWeight() override;
    void OnShowProgress(int ProgMin, int ProgPos, int ProgMax) override { ShowProgress(ProgMin, ProgPos, ProgMax); }
    void OnHideProgress() override { HideProgress(); }
    void OnSetStatusMsgEvent(TStatMsg Stat) override { SetStatMsg(Stat); }
    void OnCountDown() override;
    void OnShowItemInfo(const QString &Code) override;
    void OnSearchPLU(const QString &Text) override;
    void OnRedrawMenu() override;
    void OnShowPopupMenu() override;
    void OnHidePopupMenu() override { HidePopupMenu(); }
    void OnHospitalityDone() override { HospitalityDone(); }
    void OnResetForNewSale() override { ResetForNewSale(); }
    void OnRearDisplay(const QString &Line1, const QString &Line2) override;
    void OnPartPaidChanged(Currency Amount) override { PartPaidChanged(Amount); }

    // TMainPayView.
    bool IsActiveForm() const override;
    void ActivateForm() override;
    void SetLastSaleText(const QString &Text) override;
    void CollapsePriceLevelPanel() override;
    void RepaintStatusBar() override;
    void SetSB11Enabled(bool Enabled) override;
    void SetQuickPayText(const QString &Text) override;
    void ShowPartPaid(bool Visible, const QString &Amount) override;
    void CloseForm() override { ExitForm(); }

    // Called by the grid when its current cell moves.
    void GridCellMoved(int Row, int Col);
    int EntryRow() const { return RowCount() - 1; }

    // Registers the form with the start-up's table (class "TfMain"), made over Modules (which
    // outlive every start screen the maker is run for); again replaces the maker.
    static void Register(StartUpForms &forms, TillModules &Modules);
    // The back office's debtor chooser behind the payment form's "Charge Acc."; unset hides it.
    void SetDebtorChooser(std::function<void()> SelectDebtor);
    void ApplyGridColumns() { ApplyColumnWidths(); }

    // Escape does nothing: the form is left through Exit.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildForm();
    // The payment side: its form, its handlers in PaySeams and the payment form's keys.
    void ConnectPaySide();
    void BuildSellPanel();
    void BuildSpeedPanel();
    void LayoutSpeedButtons();
    void LayoutTrainPanel();
    void SetColumnWidths();
    // The grid's columns from the weights of the last resize.
    void ApplyColumnWidths();
    void PlaceKeyboardButton();
    QString IdleText() const;
    void SetMessageColours(const QColor &Back, const QColor &Fore);
    void QuickPayColours();
    bool ClerkCurrent() const;
    int Industry() const;
    bool TableService() const;
    // The seat button's caption and accessible name: "Seat = " and the seat in table service, else
    // "Item Extras".
    void SetSeatCaption(const QString &Seat);
    void ChangeClerk();
    void FrequentShopperKey();
    void VIPKey();
    void SeatKey();
    void ReprintKey();
    void TotalAction();
    void EndCodeEdit();
    void MoveDown();
    void MoveQuantity();
    void ReleaseMenu(QList<TMyMenuItem *> &List);
    void LoadMenuInto(TMenuFrame *Frame, QList<TMyMenuItem *> &List, const QString &MenuNo, QLabel *Title);
    void SelectMenuItem(TMyMenuItem *Item);
    // The long press on Item: asks to edit it (a Menu2 press can cancel); true when the press was
    // used up (edited or cancelled), false to go on selling.
    bool LongPressEdit(TMyMenuItem *Item, bool FromMenu2);
    void BuildPopups();
    void ReloadMenus();
    void CloseScanner();
    void OpenPopupForm();
    void ClosePopupForm();
    // Darkens and disables the form and hides the menu frames while the popup form shows.
    void DarkenForPopup();
    QIODevice *m_scanner = nullptr;
    TfPopupMenu *m_popupMenu = nullptr;
    std::unique_ptr<TScannerInput> m_scannerInput;
    qint64 m_pressTick[2] = {0, 0};

    TSalesParts m_parts;
    // A form over parts without the sale engine: the controller's gate and kitchen-cancellation sale
    // are the form's own.
    struct TOwnParts;
    std::unique_ptr<TOwnParts> m_own;
    std::unique_ptr<TSaleController> m_controller;
    // The controller's parts.
    TPosMain *m_posMain = nullptr;
    TMenuActions *m_menuActions = nullptr;
    TTableActions *m_tableActions = nullptr;
    std::unique_ptr<TClerkGate> m_gate;
    // The one checkout of the payment form and the payment side; made before, gone after both.
    std::unique_ptr<TCheckout> m_checkout;
    std::unique_ptr<TfPayment> m_payment;
    std::unique_ptr<TMainPay> m_pay;
    TLockSection m_guard;
    TStatMsg m_lastStatus = TStatMsg::msOK;
    QColor m_messageBack;
    QColor m_messageFore;
    int m_row = 1;
    int m_col = 2;
    int m_updateDepth = 0;
    bool m_movingCell = false;
    bool m_allowOnIdle = true;
    bool m_exiting = false;
    bool m_pinning = false;
    bool m_inCalc = false;
    QList<TMyMenuItem *> m_menu1Items;
    QList<TMyMenuItem *> m_menu2Items;
    QString m_loadedMenu1;
    QString m_loadedMenu2;
    int m_menuKind = -1;
    int m_menuGeneration = -1; // of the local menu table the buttons were loaded from
    QPointer<TfProgress> m_ownProgress;
    QList<int> m_weights;
};

} // namespace norvik
