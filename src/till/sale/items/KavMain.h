#pragma once

#include "core/base/Currency.h"
#include "core/base/RxTx.h"
#include "till/sale/items/SaleCollaborators.h"
#include "till/sale/values/SaleDataSource.h"
#include "till/sale/values/RightGate.h"
#include "till/sale/values/SalesView.h"
#include "till/sale/values/TableNameLabel.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/SaleServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace norvik {

class TCalc;
class TIni;
class TPosClerk;
struct SaleServices;
class TPosMoney;
class TPriceEnquiry;
class TSQL_PLU;
class TSell;
class TStore;

// The sale controller: binds the current sale to the sales form through an abstract view and
// asks the view for everything that needs the user. Its property "TableNameLabel" is the table
// label as SetTableName writes it. Main thread only.
class TPosMain : public QObject {
public:
    static constexpr const char *Module = "Client\\PosBPL\\KavMain";

    // What the controller works with; the sale modules hand a controller their objects
    // (SaleModules::MainParts): the services, the sale, the tender totals, the settings, the clerk,
    // the bookkeeping, the kitchen-cancellation sale and the sale's permission gate, all outliving the
    // controller; the data modules through their seam. The tender totals' part-paid change goes to
    // the view's OnPartPaidChanged while the controller lives; the totals may go first.
    struct TParts {
        const SaleServices &Services;
        TSell &Sell;
        TPosMoney &Money;
        TIni &Ini;
        TStore &Store;
        TRightGate &Gate;
        TPosClerk &Clerk;
        TCalc &Calc;
        TSell &KitchenCancel;
        SaleDataSource Data = {};
    };
    // Form: the sales form (View), which answers the controller's questions; Collaborators: the
    // parts of the engine above the controller (TSaleController). Both outlive it.
    TPosMain(QObject *Owner, const TParts &Parts, TSalesView &Form, TSaleCollaborators &Collaborators);
    ~TPosMain() override;

    // The permission gate the operations ask.
    TRightGate &Gate;

    // The sales form.
    TSalesView &View;

    // Remembers Stat and shows it.
    void SetStatusMsg(TStatMsg Stat);
    // Starts a new, empty sale on the sales form.
    void ResetForNewSale();
    // The sale's table; the controller's table label follows.
    void SetTableName(const QString &Name);
    // Asks for the frequent shopper of the sale and prices the sale for the answer.
    void FrequentShopper();
    // Writes line I of the current sale into grid row I.
    void DrawLine(int I);
    // Prices every line again, totals the sale into the sale's values and the tender totals, redraws the
    // changed lines and refreshes the total and item-count fields (SaleTotals.cpp).
    void CalcTotals();
    // Line I was sold or its quantity or price changed: a line of an offer group (MIX) reprices the
    // whole sale by the offers loaded, as Total does (the collaborators' RepriceOffers, which totals
    // it), so that the grid shows what the payment charges; any other line only totals the sale
    // (CalcTotals).
    void LineChanged(int I);
    // Enables the form and focuses the sale grid, with ToEnd on the entry row's code column.
    void FocusSellGrid(bool ToEnd);
    // Gives the grid its blank entry row after the last line and recomputes the sale.
    void AppendBlankRow();
    // Clears the line of the last grid row and draws it blank.
    void ClearLastRow();
    // Reads the happy hour in force from the server and redraws the menus.
    void GetHappyHour();

    // The offers, shopper, charge accounts, menus, printing and journals of the engine above.
    TSaleCollaborators &Collaborators() const { return m_collaborators; }

    // Item entry (ItemEntry.cpp). Code is as typed, scanned or chosen ("?text" searches); Qty is
    // the quantity typed for it: blank or not a number sells one.
    // Sells Code into the current (entry) row, then the entries queued behind it; true when the
    // item (and queued ones) were sold and no popup is pending.
    bool EnterCode(const QString &Code, const QString &Qty);
    // Looks the code up and sells it with Qty into the current row.
    bool SellPLU(const QString &Code, const QString &Qty);
    // Reads a price-embedded barcode into the item number and the pending price.
    void DecodePriceBarcode(QString &Code);
    // Builds a new line from the item loaded in the item cache.
    TStatMsg SellItem(Currency Qty);
    void AskDescription(int I);
    void AskQuantity(int I);
    void AskPrice(int I);
    // The sales form finished editing the code cell of Row, which now holds Code, with Qty in its
    // quantity cell.
    void CodeCellEdited(int Row, const QString &Code, const QString &Qty);
    // Moves the grid on after a sale.
    void AdvanceRow();

    // Line edits (LineEdits.cpp): what the clerk may type into the sale grid and the edits of a
    // line's description, quantity, price or discount.
    // Whether a cell showing Part takes typing: on the entry row (EntryRow) its code and quantity;
    // on a sale line its description, quantity, price or discount, and those not on a touch screen.
    bool LineCellEditable(TSaleColumn Part, bool EntryRow) const;
    // Whether the clerk may move to a cell showing Part: never to the total; by keyboard a discount
    // needs the discount right, and any cell of a sale line but its code the right to change sales.
    bool LineCellAllowed(TSaleColumn Part, bool EntryRow) const;
    // Sets Field of sale line Row to Value as typed (a description cut to 40 characters, the figures
    // as numbers; a price or discount typed drops the line's pricing marks) and totals the sale;
    // true when done. Refused, with nothing changed: a row that is not a sale line (silently), a
    // field not editable or not allowed there (status "not permitted" and a bad beep), a figure that
    // is not a number (status "not permitted").
    bool EditLine(int Row, TSaleColumn Field, const QString &Value);
    // The keyboard's "$" cell of sale line Row: drops the line's offer marks and asks "Enter Money"
    // with its unit price; the answer is set as SetLinePrice does. Not a sale line: nothing.
    void EnterLinePrice(int Row);
    // A price typed for sale line Row: when it differs from the line's selling price it becomes the
    // selling price; when it differs from the computed unit price (the price of the line's level)
    // it becomes all seven prices. The sale is totalled again.
    void SetLinePrice(int Row, Currency Value);
    // The keyboard's "-%" cell of sale line Row: drops the line's offer marks.
    void ClearOfferMarks(int Row);

    // The popup menus item entry met on a till without touch menus, in order (TSaleController).
    QStringList OpenedPopups;

    // Line deletion (LineDelete.cpp).
    // Deletes line Row of the sale with the lines that belong to it, under the clerk's rights;
    // Confirm asks the clerk first.
    // Grant: the right already given at the gate for the operation deleting it (not asked again).
    void DeleteItem(int Row, bool Confirm, const TRightGrant *Grant = nullptr);
    // Removes line Row: gives countdown quantities back, books a void where due and takes the line
    // out of the sale and the grid.
    void RemoveLine(int Row);
    // What deletion reaches through other parts of the engine: the clerk (null: nobody signed on;
    // line edits follow its rights, new lines carry its number), the bookkeeping (voids; null: an
    // assertion failure when one is booked, no refund toggled), the kitchen-cancellation sale (an
    // assertion failure when needed while null).
    // The clerk's record (the one signed on, when it has a number), the bookkeeping and the
    // kitchen-cancellation sale the deleted and parked lines go to.
    TPosClerk &Clerk() const { return m_clerk; }
    TCalc &Calc() const { return m_calc; }
    TSell &KitchenCancel() const { return m_kitchenCancel; }
    // Null: the data's item cache; no price enquiry (asking one is an assertion failure).
    TSQL_PLU *ItemCache = nullptr;
    TPriceEnquiry *PriceEnquiry = nullptr;
    // The data module (tables, transfer files, the table status and the day's surcharge: a new sale
    // without it is an assertion failure naming it) and the item cache (none: no breaks or notes).
    SaleDataSource Data;

    // Rounds of the cycle's table and clerk loops start at least this far apart.
    static constexpr int HospitalityRoundMs = 200;

    // The sales form's popup menus without their widgets (SalesMenus.cpp).
    // Today's captions of the discounts menu: "Remove Discounts", then each preset n (1-10) whose
    // Disc:Name<n> is not empty and whose Disc:Days<n> holds today's bit (Sunday bit 6 ... Saturday
    // bit 0); DiscountTags gives their presets (0 first).
    QStringList DiscountItems();
    QList<int> DiscountTags();
    // Disc:Rate<N> rounded half away from zero to 4 decimals.
    Currency PresetRate(int N);
    // The discounts menu opens: the clerk's discount right is asked at the gate; the grant goes with
    // the preset picked to ApplyDiscount. None: refused (the gate's answer said why).
    std::optional<TRightGrant> OpenDiscounts();
    // Preset Tag of the discounts menu (0 removes the current one). Apply 0 discounts the last line
    // and the main line above its sub-lines (nothing on an empty sale); otherwise every line without
    // an offer mark or a preset of its own, and with Apply 2 the lines sold later too. A Tag outside
    // 0-10 throws std::invalid_argument and changes nothing. Needs the discount right: Grant from
    // OpenDiscounts, else the gate is asked once; false, with nothing changed, when it refuses.
    bool ApplyDiscount(int Tag, const TRightGrant *Grant = nullptr);
    // "Clear", then "Price Level 1: " to "Price Level 6: " + NAMEPRICE1-6 of O7SETUP.DBF.
    QStringList PriceLevelItems();
    // Holds Level (1-6) for Scope (0 this item, 1 this sale, 2 until cleared); out of range throws
    // std::invalid_argument. Only for a signed-on clerk with the price-level right (the sales form
    // offers it to no one else, so no manager is asked): false, with nothing changed, otherwise.
    bool HoldPriceLevel(int Level, int Scope);
    void ClearPriceLevel();
    // MenuNo padded on the left with "0" to 5 characters becomes the current menu and terminal
    // Store:MainMenu; not a number of 1-5 digits throws std::invalid_argument.
    void SelectMenu(const QString &MenuNo);
    // The protected keys of the sales form (SaleRights.cpp); each asks the gate once.
    // The Up key into the sale's lines above the entry row: true when the clerk may change the sale
    // (the right to modify sales); the form then moves up.
    bool ModifySale();
    // Refund mode on or off (the sale state's RefundMode). A sale with a part payment is not changed
    // ("A Part Paid sale may NOT be changed." «Sorry»); turning it on needs the refund right. True
    // when the mode is now On.
    bool SetRefundMode(bool On);
    // The countdown items' editor: the signed-on clerk confirms at the gate, then Editor runs (unset:
    // nothing to show) and the view's OnCountDown is told. False when the gate refused.
    bool EditCountDowns(const std::function<void()> &Editor);

    // The permission gate's answers (Gate.OnClerkPassword, Gate.OnManagerPassword): every operation
    // below that needs a clerk's right asks the gate once.
    TRightSeam &OnClerkPassword;
    TRightSeam &OnManagerPassword;

    // State of the sale and its item entry; the sales form reads or sets the fields marked "form".
    // The table state is TTableActions', the popups' TMenuActions'.
    TRxTx RxTx;
    QString CurrentMenu;
    TStatMsg StatusMsg = TStatMsg::msOK;
    bool HappyHourOn = false;
    QString HappyHourName;
    int HappyHourLevel = 1;
    QString HappyHourMenu;    // form
    bool HeldLevelOn = false; // form
    int HeldLevelScope = 0;   // form: 0 this item, 1 this sale, 2 until cleared
    int HeldLevel = 1;        // form
    bool Cancelled = false;   // form
    QString NoteText;         // form
    bool Busy = false;        // form
    bool SetInProgress = false;
    bool PendingPriceOn = false; // form
    Currency PendingPrice;       // form
    QStringList PopupQueue;
    // Entries still to sell: item code, "=", quantity.
    QStringList QueuedRows;
    Currency SaleDiscount; // form
    QString CurrentSeat;           // form
    bool PriceEnquiryMode = false; // form

    // The parts the controller works with, for the operations of the table and menu libraries that
    // act on it.
    // The sales form's part Part (Name says who asked; AssertionFailure naming it when the form has
    // none) and whether the form has it.
    TSalesView &ViewPart(TSalesViewPart Part, const char *Name) const;
    bool HasViewPart(TSalesViewPart Part) const;
    const SaleServices &Services() const { return m_services; }
    // The current sale and its tender totals.
    TSell &Sale() const { return m_sell; }
    TPosMoney &Money() const { return m_money; }
    TIni &Ini() const { return m_ini; }
    TStore &Store() const { return m_store; }
    // The data module, which the till opens before any sale; AssertionFailure "<User> without the
    // data module" when there is none.
    TDM &DataModule(const char *User) const;
    // The sale grid's columns as the form laid them out (needs the grid).
    const TSaleColumns &Columns() const;
    // The clerk signed on, null when none.
    TPosClerk *SignedOnClerk() const;

private:
    TSQL_PLU &itemCache() const;
    void openPopup(const QString &Menu);
    void showOnRearDisplay(int I);
    void withdrawLine();
    // Takes line Row out of the sale and redraws the grid from Row down.
    void removeSaleRow(int Row);
    // Copies lines First..Last to the end of the kitchen-cancellation sale, with quantity 0 or
    // with KPQTY 0.
    void copyToKitchenCancel(int First, int Last, bool ZeroQty);
    bool m_countDownRemoved = false;
    bool sellCode(const QString &Code, const QString &Qty);
    // A touch-screen till.
    bool touchScreen() const;

    // The sums and pricing of the last CalcTotals (SaleTotals.h); made at the first.
    struct TTotalsCache;
    std::unique_ptr<TTotalsCache> m_totals;
    SaleServices m_services;
    TSell &m_sell;
    TPosMoney &m_money;
    // Lives as long as the controller; the tender totals' hook holds it weakly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TIni &m_ini;
    TStore &m_store;
    TPosClerk &m_clerk;
    TCalc &m_calc;
    TSell &m_kitchenCancel;
    TTableNameLabel *m_tableLabel;
    TSaleCollaborators &m_collaborators;
};

} // namespace norvik
