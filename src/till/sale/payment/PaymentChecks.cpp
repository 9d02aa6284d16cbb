/*
 * Decides whether a payment may go ahead, asking the clerk, a second clerk or the EFTPOS hooks as
 * needed. ConfirmOK takes a tendered payment through the room and cheque checks and on to
 * ConfirmCard. ChargeAccount takes an account sale through the clerk's right, the debtor checks
 * and the order number; CheckChargeAccount runs the debtor checks alone. Both paths work on the
 * shared m_money, and passing them can change it: a cheque sets the cash out, and a charge
 * replaces the tenders.
 */
#include "PaymentChecks.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/customers/KavDebtor.h"
#include "PaymentSession.h"
#include "till/sale/values/PosMoney.h"
#include "till/sale/values/RightGate.h"
#include "till/foundation/TenderCatalogue.h"
#include "till/foundation/KavIni.h"
#include "till/foundation/base/KavTypes.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/base/SaleState.h"
#include "till/foundation/base/TillLog.h"
#include "till/foundation/base/TillUi.h"

namespace norvik {

namespace {

QString checkMoney(Currency Value) { return FormatMoney(true, Value); }

} // namespace

TPaymentChecks::TPaymentChecks(TPosMoney &Money, TIni &Ini, TLIni &LIni, TStore &Store, TPosClerk &Clerk,
                               TPosDebtors *Debtors, SaleState &State, TillUi &Ui, const TRightGate &Gate,
                               bool CheckCurrentClerkID, TSeams Seams)
    : m_money(Money), m_ini(Ini), m_lini(LIni), m_store(Store), m_clerk(Clerk), m_debtors(Debtors),
      m_state(State), m_ui(Ui), m_gate(Gate), m_checkClerkId(CheckCurrentClerkID), m_seams(std::move(Seams))
{
}

bool TPaymentChecks::ConfirmOK(bool Refund, bool RoomChargePending)
{
    // Refused without a message here, and only when an amount stands against the room; other
    // tenders carry on to the next checks.
    if (RoomChargePending && !m_money.Amount(TenderCatalogue::Get("ROOM")).isZero())
        return false;
    if (!m_money.Surcharge(TenderCatalogue::Get("CHEQUE")).isZero()) {
        if (PaymentSession(m_money, m_ini, m_store).CountTenders() != 1) {
            m_ui.MessageOk(QLatin1String(ChequeAlone), QStringLiteral("Sorry"));
            return false;
        }
        const QString total = checkMoney(m_money.Total(TenderCatalogue::Get("CHEQUE")));
        if (m_seams.ShowLines)
            m_seams.ShowLines(QStringLiteral("Cheque"), total);
        if (!m_ui.MessageYesNo(QStringLiteral("Was a cheque for ") + total + QStringLiteral(" tendered?"),
                               QStringLiteral("Confirmation")))
            return false;
        try {
            // What the cheque exceeds the amount due by is given as cash: 100.00 against 80.00 due
            // sets 20.00. If the money object throws EKavGeneralError, the text is logged and
            // shown and the payment refused.
            m_money.SetCashOut(m_money.Amount(TenderCatalogue::Get("CHEQUE")) - m_money.GetAmountDue());
        } catch (const EKavGeneralError &e) {
            const QString text = QString::fromStdString(e.what());
            TillLog(text);
            m_ui.MessageOk(text, QStringLiteral("Error"));
            return false;
        }
    }
    return ConfirmCard(Refund);
}

// Finds the single card in use, then confirms it by hand or through EFTPOS. No card at all counts
// as confirmed, so a cash payment passes.
bool TPaymentChecks::ConfirmCard(bool Refund)
{
    int card = 0;
    // ByCard is dereferenced unchecked, so the catalogue must hold an entry for each card from 1
    // to 6.
    for (int n = 1; n <= 6; ++n) {
        if (m_money.Amount(*TenderCatalogue::ByCard(n)).isZero())
            continue;
        // A card number kept from an earlier turn means this is the second one: amounts on cards 2
        // and 5 are refused at 5.
        if (card != 0) {
            m_ui.MessageOk(QLatin1String(MultipleCards), QStringLiteral("Sorry"));
            return false;
        }
        card = n;
    }
    if (card == 0)
        return true;
    const Currency total = m_money.Total(*TenderCatalogue::ByCard(card));
    if (m_seams.ShowLines)
        m_seams.ShowLines(m_ini.ReadString(Setting::CardName, card),
                          checkMoney(total));
    // With no EFTPOS port set, the clerk's answer is the only confirmation, for refunds as well as
    // purchases.
    if (m_lini.ReadString(Setting::EftPosPort).trimmed().isEmpty())
        return m_ui.MessageYesNo(QStringLiteral("Credit Card Payment is: ") + checkMoney(total) +
                                     QStringLiteral("\r\n\r\nWas the amount received OK?"),
                                 QStringLiteral("Credit Card Confirmation"));
    // A refund passes the whole total with no cash-out part. Here and for a purchase, an unset
    // hook refuses the payment.
    if (Refund)
        return m_seams.EftPosRefund && m_seams.EftPosRefund(total);
    const Currency cashOut = m_money.CashOutAmount();
    // The total includes the cash out, so it is split: 120.00 with 20.00 cash out goes as a
    // purchase of 100.00 and cash of 20.00.
    return m_seams.EftPosPurchase && m_seams.EftPosPurchase(total - cashOut, cashOut);
}

bool TPaymentChecks::otherClerkHolds(TClerkRight Right, bool UnknownThrows)
{
    // With CheckCurrentClerkID the current clerk is asked for too.
    const bool held = m_clerk.Has(Right) && !m_checkClerkId;
    try {
        return m_gate.AllowOther(m_clerk, Right, held, [this](const QString &Title) {
            return m_ui.KeyBoardClerkNumber(QString(), true, Title);
        });
    } catch (const EClerk &) {
        // With UnknownThrows set, EClerk travels up to ChargeAccount or CheckChargeAccount, which
        // log and show it; otherwise it becomes a silent no.
        if (UnknownThrows)
            throw;
        return false;
    }
}

bool TPaymentChecks::ChargeAccount()
{
    try {
        if (!otherClerkHolds(TClerkRight::DebtorSale, false))
            return false;
        if (!checkChargeAccount())
            return false;
    } catch (const EClerk &e) {
        const QString text = QString::fromStdString(e.what());
        TillLog(text);
        m_ui.MessageOk(text, QStringLiteral("Error"));
        return false;
    }
    // Asked only once the charge has passed, when the tenders are already replaced. The text is
    // cut to 20 characters whatever the keyboard returns.
    m_state.SetCustomerOrderNo(
        m_ui.KeyBoardText(QString(), 20, QStringLiteral("Please enter ") + m_ini.DebtChgName.GetValue())
            .left(20));
    return true;
}

bool TPaymentChecks::CheckChargeAccount()
{
    try {
        return checkChargeAccount();
    } catch (const EClerk &e) {
        const QString text = QString::fromStdString(e.what());
        TillLog(text);
        m_ui.MessageOk(text, QStringLiteral("Error"));
        return false;
    }
}

int TPaymentChecks::ReceiptCopies() const
{
    return PaymentSession(m_money, m_ini, m_store).CopiesOf(TenderCatalogue::ChargeReceiptKind);
}

// Reads m_debtors without a null test, relying on checkChargeAccount having made it. The clerk
// agrees to an override first, and only then is the AccountOverride right asked for.
bool TPaymentChecks::overLimitAllowed()
{
    const QString text = QStringLiteral("ACCOUNT OVERSPENT\r\nCurrent Limit ") + checkMoney(m_debtors->LIMIT) +
                         QStringLiteral("\r\nCurrent Balance ") + checkMoney(m_debtors->CURRENTBAL) +
                         QStringLiteral("\r\nAllow manager override?");
    if (!m_ui.MessageYesNo(text, QStringLiteral("ACCOUNT OVERSPENT")))
        return false;
    return otherClerkHolds(TClerkRight::AccountOverride, true);
}

// Runs every refusal before it touches the sale type or the tenders, so a refused charge leaves
// both as they were. The chosen debtor may already have changed by then.
bool TPaymentChecks::checkChargeAccount()
{
    if (!m_debtors)
        return false;
    if (!m_money.CashOutAmount().isZero()) {
        m_ui.MessageOk(QStringLiteral("Cash out not allowed against a charge account"),
                       QStringLiteral("Non-Charge Sale"));
        return false;
    }
    // Equal sums mean nothing but cash was tendered: 50.00 in all with 50.00 cash passes, with
    // 30.00 cash it is refused. Cash may stand because the tenders are cleared below.
    if (m_money.GetTotalTendered() != m_money.CashAmount()) {
        m_ui.MessageOk(QStringLiteral("When using Charge, no other tender amounts are allowed!"),
                       QStringLiteral("Invalid method of payment"));
        return false;
    }
    // Answering No goes back to the selection; leaving the account blank is the way out without a
    // debtor.
    for (;;) {
        if (m_seams.SelectDebtor)
            m_seams.SelectDebtor();
        else
            m_debtors->Clear();
        if (m_debtors->Account.trimmed().isEmpty())
            return false;
        if (m_ui.MessageYesNo(QStringLiteral("Selected Debtor:\r\n") + m_debtors->SHRTNAME + QStringLiteral("  ") +
                                  m_debtors->TNAME + QStringLiteral("\r\nIs this correct?"),
                              QStringLiteral("Correct Debtor?")))
            break;
    }
    if (m_debtors->STOPCREDIT) {
        m_ui.MessageOk(QStringLiteral("This customer is on STOP CREDIT. This transaction may NOT continue."),
                       QStringLiteral("WARNING - STOP CREDIT"));
        return false;
    }
    // Reaching the limit exactly is allowed: with a limit of 500.00 and a balance of 450.00, items
    // of 50.00 pass and 50.01 needs the override.
    if (m_debtors->LIMIT < m_money.GetItemsTotal() + m_debtors->CURRENTBAL && !overLimitAllowed())
        return false;
    if (!m_debtors->COMMENTS3.trimmed().isEmpty())
        m_ui.MessageOk(QStringLiteral("Operator Message\r\n") + m_debtors->COMMENTS3,
                       QStringLiteral("Operator Message"));
    // Recalculated before the items total is read again for the sale total.
    if (m_seams.CalcTotals)
        m_seams.CalcTotals();
    m_state.SetSaleType(QStringLiteral("CHG"));
    // The order matters: clearing after the charge is set would wipe it, and the amount due is
    // read only once the old tenders are gone and the sale total is in place.
    m_money.ClearTenders();
    m_money.SetPaymentAmount(Currency());
    m_money.SetSaleTotal(m_money.GetItemsTotal());
    m_money.SetAmount(TenderCatalogue::Get("CHARGE"), m_money.GetAmountDue());
    return true;
}

} // namespace norvik
