#pragma once

#include "core/base/Currency.h"
#include "till/foundation/TenderCatalogue.h"

#include <QString>

#include <optional>

namespace norvik {

class TIni;
class TPosMoney;
class TStore;

// Where the tenders of a payment stand against what is due.
struct PaymentBalance {
    // The tenders do not cover what is due (refund: do not match it exactly).
    bool Owing = false;
    // What is still due (when owing) or the change.
    Currency Amount;
    // Change would come from tenders that may not give it.
    bool OverTendered = false;
    // A card tendered below its minimum (Credit:CardMinimum<n>); 0 for none, else the last one.
    int UnderTenderedCard = 0;
    // The payment may be closed.
    bool Ok = false;
};

// The rules of one payment over the sale's tender totals: the layby deposit, the part-payment and
// shopper-deposit limits, whether the refund dialog takes the payment, what is due on each tender,
// cash out and over-tendering, the balance, and how many receipts to print. It keeps no state of
// its own (the tender totals hold the payment) and shows nothing: the payment form and saledrv
// drive it and show its messages. Main thread only.
class PaymentSession {
public:
    PaymentSession(TPosMoney &Money, TIni &Ini, TStore &Store);

    // Captions of the messages below.
    static constexpr const char *LimitCaption = "Sorry!";
    static constexpr const char *PartPayCaption = "Sorry";
    static const QString PartPayTooMuch;
    static const QString TipCancelled;

    // The refund dialog takes the payment in refund mode and for a negative total.
    bool NeedsRefund(bool RefundMode) const;

    // The suggested layby deposit: Store:LaybyDeposit percent of the items total, to the cent.
    Currency LaybyDeposit() const;
    // Empty when a shopper deposit of Amount may be taken (below Shopper:Deposit Limit), else the
    // message refusing it.
    QString ShopperDepositRefusal(Currency Amount) const;
    // A part payment of Amount: 0 takes nothing, more than the amount due is refused.
    enum class PartPay { Take, Nothing, TooMuch };
    PartPay CheckPartPay(Currency Amount) const;
    // A tip belongs to the final payment: a part payment drops it; true when there was one (the
    // caller shows TipCancelled).
    bool DropTipForPartPay();

    // The cash a payment starts with: in a sale the quick cash when the quick-pay buttons gave
    // some; nothing for a clerk who must choose the tender; else the amount due, cash rounded (a
    // sale first drops any cash out).
    void PrefillCash(bool Sale, bool CompulsoryTender);
    // The shopper's dollars take the amount due, cash rounded and at most Available when given
    // (the caller then clears the cash, once the form shows the dollars).
    void PrefillShopperDollars(std::optional<Currency> Available);

    // What Tender should take to cover the amount due beside the other tenders; cash rounded;
    // never below 0.
    Currency DueFor(const TenderEntry &Tender) const;
    // Clears the tenders and puts the whole amount due on Tender.
    void MoveAllTo(const TenderEntry &Tender);
    // Selecting a tender moves the whole payment to it when exactly one tender holds it all.
    bool MovesAllOnSelect(bool CompulsoryTender) const;
    // 0 when no listed tender holds an amount, 1 when exactly one does, 2 for several.
    int CountTenders() const;
    // Quick cash: Dollars added to Base (from 0 when the tenders match what is due), cash rounded;
    // Finish when that covers the due. A compulsory tender never finishes on its own.
    struct QuickCash {
        Currency Amount;
        bool Finish = false;
    };
    QuickCash AddQuickCash(Currency Base, int Dollars, bool CompulsoryTender) const;

    // Tender may carry a cash out (cheque by Store:OverPay, a card by its cash-out setting).
    bool CashOutAllowedFor(const TenderEntry *Tender) const;
    // No tender in use refuses a cash out.
    bool CashOutPossible() const;
    PaymentBalance Balance(bool Refund) const;

    // Receipts for a sale of SaleType ("L..." layby, "CHG" charge): the largest Print:NumRcpt<k>
    // of the tenders used and the sale type.
    int ReceiptCopies(const QString &SaleType) const;
    // Print:NumRcpt<Kind>.
    int CopiesOf(int Kind) const;
    // The copies button's cycle: 1, 2, 3, 0, then 1 again (anything else gives 1).
    static QString NextCopies(const QString &Copies);

private:
    bool overPayPermitted(const TenderEntry &Tender) const;

    TPosMoney &m_money;
    TIni &m_ini;
    TStore &m_store;
};

} // namespace norvik
