#pragma once

#include "core/base/Currency.h"
#include "PaymentDialog.h"
#include "SalesParts.h"
#include "till/foundation/TenderCatalogue.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace norvik {

class PaymentSession;
class TCheckout;

// "Receive Payment": the one modal form through which the till takes money for a sale, a refund, a
// part payment, a layby deposit or payment, a shopper deposit and a debtor payment. It shows the
// checkout's payment (TCheckout: its mode, the tenders offered, the amounts) and forwards the
// clerk's taps to it; it finalises nothing.
class TfPayment : public QDialog, public TPaymentDialog {
public:
    // The payment modes, numbered as TCheckout::Mode.
    enum { pmSale = 0, pmPartPay = 1, pmLayby = 2, pmShopperDeposit = 3, pmRefund = 4, pmDebtor = 5 };
    // CloseCode.
    enum { ccCancelled = 0, ccPartPay = 2, ccLayby = 3, ccPaid = 16, ccSplit = 17, ccDebtor = 18 };
    // Codes of the list entries: the tenders' from the catalogue, and the form's own.
    enum {
        tcCash = TenderCatalogue::Get("CASH").FormCode,
        tcPartPay = 2,
        tcLayby = 3,
        tcAccount = 4,
        tcCheque = TenderCatalogue::Get("CHEQUE").FormCode,
        tcCard1 = TenderCatalogue::Get("CARD1").FormCode,
        tcCard6 = TenderCatalogue::Get("CARD6").FormCode,
        tcVoucher = TenderCatalogue::Get("VOUCHER").FormCode,
        tcShopper = TenderCatalogue::Get("SHOPPER").FormCode,
        tcRoomCharge = TenderCatalogue::Get("ROOM").FormCode
    };
    // Pages of Book, in order.
    enum TPage {
        pgCash, pgLayby, pgAccount, pgCheque, pgVoucher, pgCredit, pgCreditError, pgCashError, pgFreqShop,
        pgRoomCharge, pgFreqShopRefund, pgOther
    };
    // EntryKind.
    enum { ekMoney = 0, ekDigits = 1, ekPercent = 3 };
    static constexpr int MoneyLength = 9;

    // Checkout: the one the sales form's payment side drives (it outlives the form); the form runs
    // its steps. Parts: what it works with (the sales form's).
    TfPayment(TCheckout &Checkout, const TSalesParts &Parts, QWidget *parent = nullptr);
    ~TfPayment() override;

    TCheckout &Checkout() const { return m_checkout; }

    // The pieces that other parts of the till fill in; unset, each answers neutrally.
    struct THooks {
        // OK-time confirmations; false keeps the form open. Unset: OK ends paid.
        std::function<bool()> ConfirmOK;
        // The charge-account route; true when the sale was charged. Unset: "Charge Acc." is not shown.
        std::function<bool()> ChargeAccount;
        // The room charge; true when posted. "Pay using Room Charge" sits on the "Room Charge" tender's
        // page (listed only in a hospitality store with a room-charge system). Unset: it is not shown.
        std::function<bool()> RoomCharge;
        // The tip dialog over the amount due less cash out and the current tip; the tip to keep.
        // Unset: "Tip" is not shown.
        std::function<Currency(Currency Due, Currency Tip)> Tip;
        // Lets the clerk pick the sale's frequent shopper; true when one was picked. Unset: none.
        std::function<bool()> SelectShopper;
        // The modal debtor chooser of the misc menu's invoice payment. Unset: no invoice payment.
        std::function<void()> SelectDebtor;
        // The customer display after each summary refresh: the balance caption and amount.
        std::function<void(const QString &Caption, Currency Amount)> Display;
        // Prices the sale again after VIP or surcharge changed. Unset: offers, then the sale
        // controller's totals.
        std::function<void()> Recalculate;
    } Hooks;

    // TPaymentDialog.
    int PaySale(bool Split) override;
    bool PayAmount(int Mode) override;
    std::optional<Currency> AskLaybyDeposit(Currency Suggested) override;
    bool PayLaybyDeposit() override;
    bool PayDebtor(Currency Amount) override;
    int ReceiptCopies() const override;

    // Showing per mode; each runs the form modally (through RunModal).
    int ShowSale();
    int ShowRefund();
    void ShowAmount();
    void ShowDebtor();
    // Runs the form modally; tests may replace it. Unset: exec().
    std::function<void(TfPayment &)> RunModal;
    void FormShow();

    // Entry and summary.
    void UpdateSummary();
    // 0 no tender kind in use, 1 exactly one, 2 several.
    int CountTenders() const;
    void KeypadInsert(const QString &Text);
    void CM_NumDelClick();
    void ID_PayClick();
    void ID_Q50Click(int Dollars);
    void CM_DueClick();
    void CM_TipClick();
    void ID_VIPClick();
    void ID_SurchargeClick();
    void CM_PrintClick();
    void CM_MethodOKClick();
    void CM_MethodCancelClick();
    void SB_SplitClick();
    void CM_LaybyClick();
    void CM_ChargePayClick();
    void CM_RoomChargeClick();
    // Makes Edit the entry edit (money, or digits for the card number), its text selected.
    void ID_CashOutClick(QLineEdit *Edit);
    // A cheque text field: on a touch screen, the on-screen keyboard fills it.
    void ID_ChqBranchClick(QLineEdit *Edit);
    // The tender code of list entry Row; 0 when there is none.
    int TenderCode(int Row) const;
    // The row of the entry with Code; -1 when not listed.
    int TenderRow(int Code) const;
    TPage CurrentPage() const;

    void reject() override;
    // The application's key hook: Enter is not handled here, so the default button OK takes it.
    bool EnterKey() const { return false; }

    // The checkout's mode, one of the pm values.
    int payMode() const;
    int CloseCode = ccCancelled;
    QLineEdit *EntryEdit = nullptr;
    int EntryKind = ekMoney;
    bool QuickFinish = false;
    bool MoveAllOnSelect = false;
    bool RoomChargePosted = false;
    // The card of the Credit page, 1-6.
    int CardNo = 1;
    // The receipt count was chosen by hand (the copies button's tag).
    bool CopiesByHand = false;
    // Line for line the tender code of each ID_Pay entry, as decimal text.
    QStringList PayCodes;
    // The tender of the Other page: a catalogue tender without a page of its own.
    const TenderEntry *OtherTender = nullptr;

    // Controls.
    QListWidget *ID_Pay;
    QStackedWidget *Book;
    QList<QPushButton *> Keypad;
    QPushButton *CM_NumDel, *CM_Due, *CM_Tip;
    QPushButton *ID_Q50, *ID_Q20, *ID_Q10, *ID_Q5;
    QPushButton *CM_MethodOK, *CM_MethodCancel, *SB_Split, *CM_Layby, *CM_ChargePay, *CM_RoomCharge;
    QPushButton *CM_Print;
    QCheckBox *ID_VIP, *ID_Surcharge;
    QLineEdit *ID_CashIn, *ID_CashOut, *ID_Cheque, *ID_ChqNum, *ID_ChqName, *ID_ChqBank, *ID_ChqBranch;
    QLineEdit *ID_VouchIn, *ID_CreditAmt, *ID_CardNum, *ID_FreqIn, *ID_FreqMax, *ID_FreqRef;
    QLabel *ID_PayMethod, *ID_PaySummary, *ID_SaleLab, *ID_SaleValue, *ID_TendLab, *ID_Tendered;
    QLabel *ID_DiffCap, *ID_Difference, *ID_CashLab, *ID_CashOutValue, *ID_TipLab, *ID_Tip;
    QLabel *ID_OverTend, *idUnderTender, *idCreditMinimum, *ID_CreditCap, *ID_CardNumCap;
    QListWidget *ID_Dept;
    QLabel *ID_OtherCap;
    QLineEdit *ID_OtherAmt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_laybyPayment = false; // PayAmount takes a layby payment (not a deposit)
    void build();
    void startDialog(bool KeepVip);
    void loadPictures();
    void runModal();
    void addTender(const QString &Text, int Code);
    void addTender(const TenderEntry &Tender);
    // The checkout's tenders of this mode ("Part Payment" first when offered).
    void listTenders(bool SplitShown);
    // The catalogue entry whose amount a list code edits; null for none.
    static const TenderEntry *tenderFor(int Code);
    // The catalogue entry whose amount an amount edit holds; null for none.
    const TenderEntry *tenderOfEdit(QLineEdit *Edit) const;
    // The checkout's mode.
    void setMode(int Mode);
    void clearTenders();
    void showEntry(QLineEdit *Edit);
    void setEntry(QLineEdit *Edit, int Kind);
    void setAmountText(QLineEdit *Edit, Currency Value);
    Currency tenderOf(int Code) const;
    bool cashOutAllowedFor(int Code);
    void moveAllTo(int Code);
    void showPage(int Code);
    void amountChanged(QLineEdit *Edit);
    void cashOutChanged();
    void rewriteList();
    bool compulsoryTender() const;
    bool refund() const { return payMode() == pmRefund; }
    void setSurchargeBox();

    PaymentSession &paySession() const;

    TCheckout &m_checkout;
    TSalesParts m_parts;
    int m_lastRow = -1;
    bool m_settingCashOut = false;
};

} // namespace norvik
