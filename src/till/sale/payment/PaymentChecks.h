#pragma once

#include "core/base/ClerkRights.h"
#include "core/base/Currency.h"

#include <QString>
#include <functional>

namespace norvik {

class TIni;
class TLIni;
class TPosClerk;
class TPosDebtors;
class TPosMoney;
class TRightGate;
class TStore;
class TillUi;
struct SaleState;

// The checks that end a payment as paid: at OK a surcharged cheque and one card are confirmed (the
// card by the EFTPOS terminal when the terminal has an "EFTPOS Port", else by the clerk); at
// "Charge Acc." the sale goes on a debtor after the rights, the debtor's choice, stop credit and the
// credit limit. Questions and messages go through the hub's events (TillUi); the chooser, the
// EFTPOS link and the customer display through Seams, so the payment form and saledrv run the same
// steps. A refusal leaves the tenders as they were (but a passed charge-account check, which puts
// the whole sale on the account). No exception leaves ConfirmOK or ChargeAccount: an unknown clerk
// or an illegal cash out is logged and shown, and the payment stays open. Main thread only.
class TPaymentChecks {
public:
    struct TSeams {
        // The customer display's two lines; unset: nothing shown.
        std::function<void(const QString &Top, const QString &Bottom)> ShowLines;
        // The terminal's purchase and refund: true when approved and confirmed. Unset: refused.
        std::function<bool(Currency Amount, Currency CashOut)> EftPosPurchase;
        std::function<bool(Currency Amount)> EftPosRefund;
        // The modal choice of the current debtor (TPosDebtors current, or cleared on cancel).
        // Unset: no debtor can be chosen.
        std::function<void()> SelectDebtor;
        // Prices the sale again with the debtor's level and discount (the controller's CalcTotals).
        std::function<void()> CalcTotals;
    };

    // Gate: the sale's permission gate, asked for another clerk's right. CheckCurrentClerkID:
    // ClientConfig.ini [ClerkDefaults] CheckCurrentClerkID. Debtors null: a till without charge
    // accounts (the charge-account check refuses). Every object outlives the checks.
    TPaymentChecks(TPosMoney &Money, TIni &Ini, TLIni &LIni, TStore &Store, TPosClerk &Clerk,
                   TPosDebtors *Debtors, SaleState &State, TillUi &Ui, const TRightGate &Gate,
                   bool CheckCurrentClerkID, TSeams Seams);

    // OK of the payment form: false keeps the form open. RoomChargePending: a room-charge amount is
    // entered but not posted (OK then does nothing).
    bool ConfirmOK(bool Refund, bool RoomChargePending);
    // True when the card part of the payment may stand.
    bool ConfirmCard(bool Refund);
    // "Charge Acc.": the rights, CheckChargeAccount, then the customer's order number
    // (CustomerOrderNo). True when the sale was put on the account; the caller prints
    // ReceiptCopies() receipts.
    bool ChargeAccount();
    // True when the sale may go on account; then the sale is "CHG", the account tender holds the
    // amount due and every other tender is 0.
    bool CheckChargeAccount();
    // Print:NumRcpt5, the receipts of a charge sale.
    int ReceiptCopies() const;

    static constexpr const char *MultipleCards = "Sorry, the use of multiple cards is not allowed.";
    static constexpr const char *ChequeAlone = "No other tender may be used with a cheque.";

private:
    // Right held by the current clerk (unless CheckCurrentClerkID), else by the clerk named at the
    // keypad's "Enter Clerk ID" (Gate's AllowOther). Blank or lacking the right: false. An
    // unknown clerk throws EClerk when UnknownThrows, else false.
    bool otherClerkHolds(TClerkRight Right, bool UnknownThrows);
    bool checkChargeAccount();
    bool overLimitAllowed();

    TPosMoney &m_money;
    TIni &m_ini;
    TLIni &m_lini;
    TStore &m_store;
    TPosClerk &m_clerk;
    TPosDebtors *m_debtors;
    SaleState &m_state;
    TillUi &m_ui;
    const TRightGate &m_gate;
    bool m_checkClerkId;
    TSeams m_seams;
};

} // namespace norvik
