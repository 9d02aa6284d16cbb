#pragma once

#include "core/base/Currency.h"
#include "core/base/OptionalPart.h"
#include "PaymentChecks.h"
#include "PaymentPrompts.h"
#include "PaymentSession.h"
#include "till/sale/journal/SaleFinalise.h"
#include "till/sale/values/RightGate.h"
#include "till/foundation/TenderCatalogue.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvik {

class TCalc;
class TCheckoutPrinter;
class TCheckoutUser;
class TDM;
class TIni;
class TLIni;
class TPosClerk;
class TPosDebtors;
class TPosMain;
class TTableActions;
class TMenuActions;
class TPosMenu;
class TPosMoney;
class TPosOffer;
class TPosShopper;
class TSell;
class TStore;
class TillUi;
struct SaleState;

// The checkout of the sale on the till: one payment at a time in its mode (a sale, a part payment,
// a layby deposit or payment, a shopper deposit, a refund, a debtor payment), the tenders that mode
// offers (the catalogue filtered by the settings), the amounts typed per tender, VIP, quick cash,
// part payments, the drawer rule, cancelling the sale and the hand-off of a paid sale to the
// finaliser. The rules over the tender totals are its PaymentSession's. It shows nothing: boxes and
// questions go to the till's user side (TillUi), rights to the permission gate it is given
// (TPosMain::OnClerkPassword's shape: true = go on), printing and the drawer to its seams. The
// payment form, the sales form and saledrv drive the same operations. Main thread only.
class TCheckout {
public:
    enum class Mode { Sale, PartPay, Layby, ShopperDeposit, Refund, Debtor };
    // "Sale", "PartPay", "Layby", "ShopperDeposit", "Refund", "Debtor"; false for another text.
    static QString ModeName(Mode M);
    static bool ParseMode(const QString &Text, Mode &M);

    // The sales form's controller with its table operations (a cancel clears the table and ends the
    // sale's cycle) and menu actions (the delivery-charge question a Total asks): the three together,
    // or none for a payment form alone.
    struct TSaleSteps {
        TPosMain &Main;
        TTableActions &Tables;
        TMenuActions &MenuActions;
    };
    // What it works with; every object outlives the checkout. A part not given is one this till does
    // without (no controller, data module, shopper, offers or menus): the steps that need it are left
    // out.
    struct TParts {
        TPosMoney &Money;
        TIni &Ini;
        TStore &Store;
        SaleState &State;
        TSell &Sell;
        TPosClerk &Clerk;
        TCalc &Calc;
        TillUi &Ui;
        // The terminal's own settings (the reference number asked at a Total).
        TLIni &LIni;
        // The finaliser that books a paid sale.
        std::function<SaleFinaliser &()> Finaliser;
        std::optional<TSaleSteps> Steps = {};
        OptionalPart<TDM> Dm = {};
        OptionalPart<TPosShopper> Shopper = {};
        OptionalPart<TPosOffer> Offers = {};
        OptionalPart<TPosMenu> Menus = {};
    };
    // What the checkout reaches outside the sale engine, given once when it is made: the cash
    // drawer, the part-payment docket (transaction number, copies), the reason asked for a
    // cancelled sale (given the items total), and the closing checks over the checkout's parts
    // (TPaymentChecks) with SelectDebtor as the program's chooser of the debtor (unset: none can be
    // chosen). MakeCheckout (CheckoutFactory.h) implements it over the till's printer and the
    // program's own side; nothing else makes a checkout.
    class TSeams {
    public:
        virtual ~TSeams() = default;
        virtual void OpenDrawer() = 0;
        virtual void PrintPartPayment(const QString &TrNo, int Copies) = 0;
        virtual void CancelReason(Currency ItemsTotal) = 0;
        virtual TPaymentChecks Checks(std::function<void()> SelectDebtor) const = 0;
    };

    // The closing checks of this checkout's payment (a surcharged cheque alone and confirmed, one
    // card confirmed by the clerk or the terminal, the charge account), made afresh so that they
    // read the settings as they stand; the tender's OK (PayRefusal) asks their ConfirmOK.
    TPaymentChecks Checks(std::function<void()> SelectDebtor = {}) const;

    PaymentSession &Session() { return m_session; }
    const PaymentSession &Session() const { return m_session; }
    const TParts &Parts() const { return m_parts; }

    // ---- The payment and its mode ----
    Mode CurrentMode() const { return m_mode; }
    bool IsRefund() const { return m_mode == Mode::Refund; }
    // Starts a payment in M: no tenders, no cash out, no payment amount fixed before; a sale is a
    // purchase ("PUR"); a layby, shopper deposit or debtor payment carries no surcharge.
    void Begin(Mode M);
    // Changes the mode of the payment under way (the refund dialog, a layby deposit taken from a sale).
    void SetMode(Mode M) { m_mode = M; }
    // A refund paid: refund mode is switched back (the lines' signs with it).
    void EndRefund();
    // The sale's surcharge (or discount) percent is applied when there is one; true when there is.
    bool OfferSurcharge();
    // The receipts the tenders and the sale type ask for.
    int ReceiptCopies() const;

    // ---- Tenders offered ----
    // The catalogue tenders this mode offers, in the payment form's order: cash, the room charge
    // (with a room-charge system; in a sale only outside retail), the cheque (in a sale by
    // "Accept Cheques"), the named cards, the voucher ("VouchDoll"), the catalogue's further
    // tenders, the shopper's dollars (a sale or layby: "FreqDoll" with a shopper holding dollars; a
    // refund: with a shopper).
    QList<const TenderEntry *> Offered() const;
    // Their catalogue keys, comma-separated ("CASH,CHEQUE,...").
    QString OfferedKeys() const;
    bool Offers(const TenderEntry &Tender) const;
    // "Part Payment" heads a sale's list ("AllowPartPay", with part payments or the split offered).
    bool OffersPartPay(bool SplitShown) const;
    // Why the tender under way takes no part payment ("Refused: Part payment is not allowed" where
    // the sale's list would not hold it: OffersPartPay) or no split ("Refused: The bill cannot be split in this
    // payment" where SplitOffered says no, "Refused: Split sales are not allowed" with Options
    // "SplitSales" off); empty when it does. Outside a Total's tender no split is shown.
    QString PartPayRefusal() const;
    QString SplitRefusal() const;
    static constexpr const char *PartPayNotAllowed = "Part payment is not allowed";
    static constexpr const char *SplitNotOffered = "The bill cannot be split in this payment";
    static constexpr const char *SplitSalesOff = "Split sales are not allowed";
    // The shopper's dollars are offered in a sale or layby.
    bool ShopperListed() const;
    // What the selected shopper holds; 0 without one.
    Currency ShopperAvailable() const;
    QString ShopperName() const;
    bool HasShopper() const;
    // The store posts room charges (POSSETUP's ROOMCHTYPE).
    bool RoomChargeSystem() const;

    // ---- Amounts ----
    Currency Amount(const TenderEntry &Tender) const;
    enum class Typed { Taken, Capped, NotOffered, OutOfRange };
    // Puts Value on Tender. A tender this mode does not offer is refused (NotOffered) and a value
    // out of the money range (OutOfRange) changes nothing; the shopper's dollars of a sale or layby
    // stop at what the shopper holds (Capped).
    Typed SetAmount(const TenderEntry &Tender, Currency Value);
    PaymentBalance Balance() const { return m_session.Balance(IsRefund()); }
    // "owing <amount>", or "change <amount>" and "ok", "over" (over-tendered) or "under" (a card
    // below its minimum).
    QString BalanceText() const;
    // The cash a payment starts with (PaymentSession::PrefillCash for this mode and clerk).
    void PrefillCash();
    // The shopper's dollars take the due, at most what the shopper holds outside a refund.
    void PrefillShopperDollars();
    // The cheque's details and a card's number go to the sale, cut to their widths (number 12,
    // name 35, bank 10, branch 20; card number 16).
    enum class ChequeDetail { Number, Name, Bank, Branch };
    void SetChequeDetail(ChequeDetail Detail, const QString &Text);
    void SetCardNumber(int Card, const QString &Text);
    bool CompulsoryTender() const;

    // ---- Amounts of the modes ----
    // Layby deposit from a sale: the sale becomes a layby ("LBY") with the suggested deposit, which
    // the clerk may change (SetPaymentAmount); TakeLaybyDeposit then starts the layby payment
    // (true when there is a deposit to take); BackToSale undoes it.
    Currency StartLaybyDeposit();
    // Why a layby deposit is not taken without a frequent shopper (the window's box, saledrv's answer).
    static constexpr const char *LaybyNeedsShopper =
        "A layby needs its customer: choose the frequent shopper it is for.";
    bool TakeLaybyDeposit();
    void BackToSale();
    // A layby deposit from a sale not taken: BackToSale, and the sale's payment begun again at the
    // items total with its cash prefilled.
    void ResumeSale();
    // Layby payment: the due, cash rounded, which the clerk may change; fixed once set.
    Currency StartLaybyPayment();
    void SetPaymentAmount(Currency Amount);
    void FixPayment();
    // A shopper deposit of Amount: empty when taken, else the message refusing it.
    QString TakeShopperDeposit(Currency Amount);
    // A part payment: drops the tip (true when there was one), then takes Amount when allowed.
    bool DropTipForPartPay();
    PaymentSession::PartPay TakePartPay(Currency Amount);
    // A debtor payment of Amount, prefilled as cash.
    void StartDebtor(Currency Amount);

    // ---- VIP and surcharge ----
    // Asks "Is this a VIP customer ?" before a sale's payment when a VIP offer was seen.
    void OfferVip();
    // The VIP box: false when this mode keeps VIP as it is or nothing changes; else the sale is VIP
    // as On and must be priced again (Recalculate, then TotalFromItems).
    bool SetVip(bool On);
    bool Vip() const;
    void SetSurcharge(bool On);
    // Prices the sale again: the offers (WithOffers), then the controller's totals.
    void Recalculate(bool WithOffers);
    // The sale total follows the items total.
    void TotalFromItems();

    // ---- The sales form's side: Total, quick cash, part pay, drawer, close, cancel ----
    // A Total starts: refund mode given by F8 counts as allowed.
    void BeginTotal();
    // A negative items total pays money out: refund mode is switched on, through the gate (the
    // refund right) unless it was allowed; false when refused.
    bool RefundIfNegative();
    // Split bills are offered outside refund mode and a bistro sale, without part payments.
    bool SplitOffered(bool Bistro) const;
    // The payment form is needed: the quick cash (cash rounded) is put as cash and does not cover
    // the items, or it is a refund.
    bool NeedsPaymentForm();
    // A payment the form cancelled: no tenders, totals again.
    void PaymentCancelled();
    // A refund switch made by this Total is undone (the lines keep their sign).
    void UndoRefund(bool RefundAtStart);
    // The last payment's amounts.
    struct Amounts {
        Currency Sale;
        Currency Tendered;
        Currency Change;
    };
    Amounts PaidAmounts() const;
    // A part payment taken: the sale as it leaves it (its tenders in the part payments) is held
    // first (SaleFinaliser::HoldPartPaid, before anything leaves the till), then the shopper
    // credited, the drawer opened ("OpnDrw"), the docket printed from the payment as it stands.
    Amounts BookPartPay(int Copies);
    // Taken: the part payment's tenders move to the sale's part payments and the sale is held
    // again as it now stands; the payment amounts are cleared.
    void EndPartPay(bool Taken);
    // The drawer opens after a sale with items, unless training, a charge or exchange, or "OpnDrw" off.
    bool OpensDrawer(Currency ItemsTotal) const;
    // Hands the paid sale to the finaliser with Copies receipts; a sale not booked (the reason
    // shown) stays on screen with its tenders cleared: false.
    bool Close(int Copies);
    // How the last Total's payment ended, as saledrv answers it: the finaliser's answer of its
    // Close ("Booked", "Pending: " or "Failed: " and the reason) or "Part paid"; empty when
    // nothing was paid.
    const QString &LastOutcome() const { return m_lastOutcome; }

    // Quick cash may be added (no Total under way, no refund, something due).
    bool QuickPayOpen(bool InTotal) const;
    // Quick cash becomes Amount; true when it covers the due (then it is the cash).
    bool SetQuickCash(Currency Amount);
    bool AddQuickCash(int Dollars);
    // Quick cash of the whole due; refused to a clerk who must choose the tender.
    bool QuickCashDue();
    // The receipts of a quick-cash sale.
    int QuickCopies() const;
    // A new sale: no quick cash.
    void NewSale();
    // saledrv's sales screen opens: the controller's new sale, then ReopenHeld. True when a sale
    // was restored.
    bool ResetSale();
    // A sale part paid before the till stopped is the sale on screen again
    // (SaleFinaliser::RestoreHeld), its totals worked out, then the clerk is told ("Part Paid
    // Sale"). The window runs it where its hospitality cycle ends on an empty sale, after the
    // clerk's log-on (TSaleCollaborators::ReopenHeld); saledrv also at its start, where no one logs
    // on. True when a sale was restored; without the data module nothing.
    bool ReopenHeld();

    // Function key 2. Nothing to cancel; a part-paid sale (told); the recent items or the whole
    // sale refused at the gate or declined; the recent items deleted; the sale cancelled (its
    // count-down, kitchen, reason, table and booking done).
    enum class Cancel { Nothing, PartPaid, Refused, Declined, RecentItems, Sale };
    Cancel CancelSale();
    static QString CancelName(Cancel C);

    // ---- Steps of a payment (the Total's tender, the payment form, saledrv) ----
    // A sale or refund without lines (as CancelSale tells one) is told NoItems and answers true:
    // nothing is paid or booked for it.
    bool RefuseEmpty() const;
    static constexpr const char *NoItems = "No items in the sale";
    // The payment of a priced sale begins as a sale or, when the tenders owe money out, a refund,
    // with its cash (and the shopper's dollars) prefilled (the first step of a Total's tender).
    void BeginSalePayment();
    // What the sale, its tenders or change could not hold, shown in the "Price Too Large" box
    // before any card is charged or drawer opened: once per payment, at OK (PayRefusal) or, for
    // quick cash, before the drawer; the finaliser's guard is the other check. Empty when all
    // fits, and in the other modes (their entries are checked by their own finalisation).
    QString RefuseTenderMisfit() const;
    // A payment of another mode begins: a part payment or layby deposit (from a sale) of Amount, a
    // layby payment of Amount (0: the due), a shopper deposit of Amount, a debtor payment of
    // Amount. Empty when it began, else why not (the message shown to the clerk); a part payment
    // the tender does not offer is refused first (PartPayRefusal) and changes nothing.
    QString StartAmount(Mode M, Currency Amount);
    // The checks at OK, in this order, in every mode: a sale or refund without lines refused
    // ("Refused: No items in the sale", RefuseEmpty), refused while the balance is not ok
    // ("Refused: " and the form's red text or the amount due), or ("Refused: " and the sentence,
    // shown in the "Price Too Large" box) while a figure of the sale, its tenders or change is more
    // than its rows hold (RefuseTenderMisfit), or ("Refused: Not confirmed") when the confirmations
    // (Confirm, given whether it is a refund; Checks().ConfirmOK without it) say no. Empty when
    // the payment may close; nothing is booked here: the Total whose tender it is books it. The
    // payment form's OK asks it with its own confirmations, the scripted tenders with the checks'.
    QString PayRefusal();
    QString PayRefusal(const std::function<bool(bool Refund)> &Confirm);
    // Quick cash of Dollars on the sales screen: "Short" until it covers the due, then the sale is
    // paid by a Total with the quick-cash receipts (the finaliser's outcome, or the Total's when
    // nothing was handed to it); "Closed" when quick pay may not act.
    QString QuickPay(TPaymentPrompts &Prompts, int Dollars);

    // ---- The debtor payment (the debtor payment form and saledrv) ----
    // Its amount: below 0 is refused (DebtorPaymentTooSmall, asked again), 0 ends the payment.
    enum class DebtorAmount { Take, TooSmall, Nothing };
    static constexpr const char *DebtorPaymentTooSmall = "A payment must be more than $0.00.";
    static DebtorAmount CheckDebtorAmount(Currency Amount);
    // Books Debtor's payment of Amount (above 0, paid with the tender totals) with Copies receipts,
    // their forms read from WorkFolder: the entry goes to Finaliser, which answers.
    static SaleFinaliser::Result FinaliseDebtorPayment(SaleFinaliser &Finaliser, const TPosDebtors &Debtor,
                                                       Currency Amount, int Copies,
                                                       const QString &WorkFolder);

    // ---- The Total (the sales form's Total, the table plan's pay, quick cash) ----
    // NoDrawer: a terminal without a cash drawer takes no payment. PartPaid: a part payment taken,
    // the sale stays open.
    enum class Outcome { NoDrawer, Paid, Cancelled, PartPaid };
    static QString OutcomeName(Outcome O);
    // The whole Total, in the window's order: on a sale with lines the bistro question (a bistro
    // industry's fresh table not over the counter), the delivery charge and the kitchen docket
    // (unless kitchen printing waits for payment); VIP offered; then until paid or cancelled: the
    // sale priced again ("Total" on the rear display), refund mode on a negative total through
    // the gate, the tender asked (Prompts.Tender, whose OK runs PayRefusal) unless quick cash
    // covers it (then what its rows could not hold is refused here); a part payment taken there is
    // booked and the sale stays open; a layby deposit asked there has its amount asked
    // (Prompts.LaybyDeposit) and is paid at its own tender; a split bill pays its part with the
    // sale discount off. A paid sale: the change shown, the drawer opened by its rule, the reference
    // number asked, the delayed kitchen docket, then booked by the finaliser with Copies receipts
    // (negative: those chosen at the tender). After: a bistro table parked again (its completion
    // asked), another table released (TableClean: marked "TakeMoney" for cleaning), a new sale.
    // Without lines: the miscellaneous payments (Paid when one was carried out, else Cancelled:
    // nothing paid ends no sale). FromSalesScreen false (the table plan's pay): a
    // payment not made parks the table again; true: a paid sale ends with the hospitality step.
    // Needs the controller (Parts().Steps); throws AssertionFailure without it.
    Outcome Total(TPaymentPrompts &Prompts, bool FromSalesScreen, int Copies = -1);
    // One tender and what follows it up to the finaliser (a Total's inner step): Paid when booked,
    // Split or PartPay as asked where the tender offers it (SplitRefusal, PartPayRefusal), else
    // Cancelled (the tenders cleared, the sale kept).
    TPaymentPrompts::Tendered PayAndClose(TPaymentPrompts &Prompts, bool SplitAllowed, int Copies = -1);
    // The amounts of the last payment a Total showed.
    const Amounts &ShownAmounts() const { return m_shown; }

private:
    friend std::unique_ptr<TCheckout> MakeCheckout(const TParts &Parts, const TRightGate &Gate,
                                                   OptionalPart<TPosDebtors> Debtors,
                                                   std::shared_ptr<TCheckoutPrinter> Printer,
                                                   std::shared_ptr<TCheckoutUser> User);
    // Gate: the sale's permission gate (RightGate.h), asked by refund and cancel; it outlives the
    // checkout. Seams: not null.
    TCheckout(const TParts &Parts, const TRightGate &Gate, std::unique_ptr<TSeams> Seams);

    TPosMain &controller() const;
    // "AllowPartPay", with part payments or the split shown (OffersPartPay without the mode: the
    // payment form has begun the part payment's mode when it takes the amount).
    bool partPayAllowed(bool SplitShown) const;
    TMenuActions &menuActions() const;
    Outcome paymentLoop(TPaymentPrompts &Prompts, int Copies);
    TPaymentPrompts::Tendered splitBill(TPaymentPrompts &Prompts, int Copies);
    // A layby deposit asked at the sale's tender: its amount asked, taken and paid at its own
    // tender (Paid); else (refused, not taken) the sale's payment begun again and its tender asked.
    TPaymentPrompts::Tendered laybyDeposit(TPaymentPrompts &Prompts, bool SplitAllowed);
    void priceForTotal();
    void redrawSale();
    void showChange(TPaymentPrompts &Prompts, const Amounts &Shown);
    void giveChangeBox() const;
    // The tenders to the part payments, the totals again, the sale held.
    void movePartPay();
    bool shopperCapped() const;
    void addCommon(QList<const TenderEntry *> &List, bool Cheques) const;
    // The sale steps; AssertionFailure "<User> without the sale controller" on a checkout without.
    const TSaleSteps &steps(const char *User) const;
    TTableActions &tables() const;
    TPosMenu *menus() const;

    TParts m_parts;
    const TRightGate &m_gate;
    std::unique_ptr<TSeams> m_seams;
    PaymentSession m_session;
    Mode m_mode = Mode::Sale;
    bool m_refundAllowed = false;
    // The tender under way shows the split (SplitOffered and "SplitSales"); false outside a Total.
    bool m_splitShown = false;
    bool m_splitOffered = false;
    QString m_lastOutcome;
    Amounts m_shown;
};

} // namespace norvik
