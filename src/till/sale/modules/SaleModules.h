#pragma once

#include "till/sale/items/KavMain.h"

#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace norvik {

class FoundationModules;
class SaleFinaliser;
class TCalc;
class TChargeBookings;
class TPosClerk;
class TPosDebtors;
class TPosMenu;
class TPosMoney;
class TPosOffer;
class TPosShopper;
class TRightGate;
class TSell;
struct SaleServices;
struct SaleState;
struct SaleView;

// The sale engine's objects, built in this order over the foundation and freed in reverse: the
// bookkeeping (TCalc), the current sale, the kitchen-cancel sale, the offers, the clerk (sales book
// as clerk "01" until somebody signs on), the menus (when asked for), the customer accounts, the
// frequent shopper, the customer bookings (charge sales and laybys) and the tender totals. The
// wiring between them (offer names, the clerk of the sales and the bookkeeping, customer prices and
// shopper levels, the tender totals of the store, the sale and the bookkeeping) is made as each
// piece exists and undone before it goes; each object is handed the references it uses, the data
// modules read at each use as the start-up opens them later. Main thread.
class SaleModules {
public:
    SaleModules(FoundationModules &foundation, bool withMenus);
    ~SaleModules();
    SaleModules(const SaleModules &) = delete;
    SaleModules &operator=(const SaleModules &) = delete;

    // Right after the store opened: journals checked, sales a killed till left half finalised
    // finished, what is to be reported shown once. A sale it left part paid is opened again when
    // the sales screen opens (TCheckout::ResetSale).
    void StoreOpened();
    // The server answers again after a loss of its link: the pending sales are resumed (not while
    // a finalisation runs: it resumes them itself), what is to be reported shown once.
    void ServerBack();
    // A sale left pending while the till runs (a row locked, the gate busy) is retried on a timer
    // from 2 bases after, the wait doubling up to 30 bases (every 30 s by default), until nothing
    // is pending; nothing is shown unless a sale could not be booked for good. For tests: the base
    // (1 s by default).
    void SetRetryBase(std::chrono::milliseconds Base);
    // The timer of the next retry (active while one waits).
    QTimer *RetryTimer() const { return m_retry.get(); }
    // Run once the finalisation is made, before it books anything (the till's print hooks).
    std::function<void(SaleFinaliser &)> FinaliserMade;
    // The finalisation of the current sale over these objects, made at the first call; throws
    // std::logic_error while the data module is not open.
    SaleFinaliser &Finaliser();

    // The foundation the objects were built over.
    FoundationModules &Foundation() const { return m_foundation; }
    // The values of the sale being rung up, owned here.
    SaleState &State() const;
    // The foundation's services and those values, as the sale objects take them.
    const SaleServices &Services() const { return *m_services; }
    // The controller whose table label follows SetTableName (its "TableNameLabel" property), set
    // by the sales form or the program that drives the sale; null: no label. Not owned; forgotten
    // when the controller goes.
    void SetTableLabel(QObject *Controller) { m_tableLabel = Controller; }
    QObject *TableLabel() const { return m_tableLabel; }
    // The sale's operations on those values (SaleOperations.h): the table (the label of the
    // registered sales controller follows, with the clerk's name in industry 2), the order number (asked for
    // when take-away or table flags need one), a new sale or new payments (tender totals cleared),
    // the terminal's main menu.
    void SetTableName(const QString &Name) const;
    QString GetOrderNo() const;
    void ResetSale() const;
    void ResetPayments() const;
    QString GetMainMenu() const;
    void SetMainMenu(const QString &Text) const;
    TCalc &Calc() const { return *m_calc; }
    TSell &Sale() const { return *m_sale; }
    TSell &KitchenCancel() const { return *m_kitchenCancel; }
    TPosOffer &Offers() const { return *m_offers; }
    TPosClerk &Clerk() const { return *m_clerk; }
    // Null when built without menus.
    TPosMenu *Menus() const { return m_menus.get(); }
    TPosDebtors &Debtors() const { return *m_debtors; }
    TPosShopper &Shopper() const { return *m_shopper; }
    // The charge-sale and layby bookings over the bookkeeping, the charge customer and the shopper.
    TChargeBookings &Bookings() const { return *m_bookings; }
    TPosMoney &Money() const { return *m_money; }
    // The live sale (the one on screen) as booking and printing read it.
    SaleView View() const;
    // The permission gate of the operations that need a clerk's right (RightGate.h); the sales
    // form or the program driving the sale answers it.
    TRightGate &Gate() const { return *m_gate; }
    // What a sale controller (TPosMain) over these objects is given.
    TPosMain::TParts MainParts() const;

private:
    // The retry after a round that left sales pending; Again: the wait grows (else it starts over).
    void retryLater(bool Again);
    void retryPending();

    FoundationModules &m_foundation;
    std::unique_ptr<SaleState> m_state;
    std::unique_ptr<SaleServices> m_services;
    QPointer<QObject> m_tableLabel;
    std::unique_ptr<TCalc> m_calc;
    std::unique_ptr<TSell> m_sale;
    std::unique_ptr<TSell> m_kitchenCancel;
    std::unique_ptr<TPosOffer> m_offers;
    std::unique_ptr<TPosClerk> m_clerk;
    std::unique_ptr<TPosMenu> m_menus;
    std::unique_ptr<TPosDebtors> m_debtors;
    std::unique_ptr<TPosShopper> m_shopper;
    std::unique_ptr<TChargeBookings> m_bookings;
    std::unique_ptr<TPosMoney> m_money;
    std::unique_ptr<SaleFinaliser> m_finaliser;
    std::unique_ptr<TRightGate> m_gate;
    std::unique_ptr<QTimer> m_retry;
    std::chrono::milliseconds m_retryBase{1000};
    int m_retryRound = 0;
    bool m_retrying = false;
};

} // namespace norvik
