/*
 * Settles a permission question with at most one typed ID: without the right only a manager's ID
 * helps, while a clerk holding it may type their own or a manager's.
 */
#include "ClerkRight.h"

#include "KavClerk.h"

namespace norvik::ClerkRight {

Answer Check(TPosClerk &Clerk, bool HasRight, bool OwnIdKnown, const Ask &AskId)
{
    bool cancelled = false;
    if (!HasRight) {
        const QString entry = AskId(QStringLiteral("Enter Manager ID"), &cancelled).trimmed();
        if (cancelled)
            return Answer::Cancelled;
        return !entry.isEmpty() && Clerk.IsManagerCode(entry) ? Answer::Granted : Answer::Refused;
    }
    if (OwnIdKnown)
        return Answer::Granted;
    const QString entry = AskId(QStringLiteral("Enter Clerk ID"), &cancelled).trimmed();
    if (cancelled)
        return Answer::Cancelled;
    // Number is padded to 5 characters, so it is trimmed to match the entry.
    if (!entry.isEmpty() && entry == Clerk.Number.trimmed())
        return Answer::Confirmed;
    if (!entry.isEmpty() && Clerk.IsManagerCode(entry))
        return Answer::Granted;
    return Answer::Refused;
}

} // namespace norvik::ClerkRight
