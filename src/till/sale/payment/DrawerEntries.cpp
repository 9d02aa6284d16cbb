/*
 * Asks the permission gate whether the signed-on clerk may make a drawer entry, checks the amount
 * and reason, and passes the entry to the finaliser. The three button methods only ask and hand
 * back a grant; booking happens in Book, which takes such a grant or asks the gate itself. The
 * clerk, the screen and the gate are held by reference or pointer, so each question goes to the
 * live objects.
 */
#include "DrawerEntries.h"

#include "till/sale/values/KavClerk.h"
#include "till/sale/modules/SaleModules.h"
#include "till/foundation/base/MoneyText.h"
#include "till/foundation/SaleServices.h"
#include "till/foundation/base/TillUi.h"

#include <stdexcept>

namespace norvik {

namespace {

const QString ContactManager = QStringLiteral("Contact Store Manager");

} // namespace

TDrawerEntries::TDrawerEntries(const TRightGate *Gate, TPosClerk &Clerk, TillUi &Ui,
                               std::function<SaleFinaliser &()> Finaliser)
    : m_gate(Gate), m_clerk(Clerk), m_ui(Ui), m_finaliser(std::move(Finaliser))
{
}

// The finaliser is fetched through the lambda at booking time, not here. Sale is captured by
// reference and must outlive this object.
TDrawerEntries::TDrawerEntries(SaleModules &Sale)
    : TDrawerEntries(&Sale.Gate(), Sale.Clerk(), Sale.Services().Ui, [&Sale]() -> SaleFinaliser & {
          return Sale.Finaliser();
      })
{
}

std::optional<TRightGrant> TDrawerEntries::ask(TClerkRight Right, const char *RefusedText)
{
    // A default gate stands in for a null m_gate, so the same Grant call serves both cases. Both
    // operands are const lvalues, so the gate in use is not copied.
    const TRightGate unanswered{};
    std::optional<TRightGrant> grant = (m_gate ? *m_gate : unanswered).Grant(&m_clerk, Right);
    if (!grant && RefusedText)
        m_ui.MessageOk(QString::fromLatin1(RefusedText), ContactManager);
    return grant;
}

bool TDrawerEntries::admit(TClerkRight Right, const TRightGrant &Grant) const
{
    const TRightGate unanswered{};
    return (m_gate ? *m_gate : unanswered).Admit(&m_clerk, Right, &Grant);
}

std::optional<TRightGrant> TDrawerEntries::OpenDrawer()
{
    return ask(TClerkRight::OpenDrawer, OpenDrawerRefusedText);
}

std::optional<TRightGrant> TDrawerEntries::PayCashOut()
{
    return ask(TClerkRight::CashPaidOut, CashOutRefusedText);
}

std::optional<TRightGrant> TDrawerEntries::PayInvoice()
{
    // The null text makes ask skip its message, while a refusal still comes back as an empty
    // optional.
    return ask(TClerkRight::DebtorPayments, nullptr);
}

TDrawerEntries::Result TDrawerEntries::Book(SaleFinaliser::EntryKind Kind, const QString &AmountText,
                                            const QString &Reason, bool Refund, const TRightGrant *Grant)
{
    using Kinds = SaleFinaliser::EntryKind;
    if (Kind != Kinds::PayOut && Kind != Kinds::NoSale && Kind != Kinds::OpenDrawer &&
        Kind != Kinds::CancelSale)
        throw std::invalid_argument("Not a drawer entry: " + SaleFinaliser::EntryCode(Kind).toStdString());
    // Checked before the amount is parsed and before anything is booked; a reason of blanks counts
    // as none.
    if (Kind == Kinds::CancelSale && Reason.trimmed().isEmpty())
        return {Answer::NoReason, {}};
    Currency amount = ParseMoney(AmountText.trimmed());
    if (Kind == Kinds::PayOut) {
        if (amount < Currency())
            return {Answer::Negative, {}};
        if (amount.isZero())
            return {Answer::NoPayOut, {}};
        // Negated only after the sign test, so a typed minus is turned away in Refund mode too:
        // 25.00 becomes -25.00, but -25.00 never gets here.
        if (Refund)
            amount = -amount;
    }
    if (Kind == Kinds::PayOut || Kind == Kinds::NoSale || Kind == Kinds::OpenDrawer) {
        const bool payOut = Kind == Kinds::PayOut;
        const TClerkRight right = payOut ? TClerkRight::CashPaidOut : TClerkRight::OpenDrawer;
        // The gate is asked only when no grant was passed, and after the amount rules, so an entry
        // that fails those rules raises no permission question.
        if (!Grant && !ask(right, payOut ? CashOutRefusedText : OpenDrawerRefusedText))
            return {Answer::Refused, {}};
        if (Grant && !admit(right, *Grant))
            return {Answer::Refused, {}};
    }
    SaleFinaliser::Entry e;
    e.Kind = Kind;
    e.Amount = amount;
    e.Reason = Reason;
    return {Answer::Finalised, m_finaliser().FinaliseEntry(e)};
}

} // namespace norvik
