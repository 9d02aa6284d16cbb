// The countdown editor's change of a remaining quantity.
#include "KavMenu.h"

namespace norvik {

bool TPosMenu::SetCountDown(const QString &Code, Currency Old, Currency New)
{
    if (New < Currency() || New == Old)
        return false;
    // Going from 10 to 7 asks for a reduction of 3, going from 7 to 10 for one of -3. Any other
    // amount in the answer counts as failure.
    const Currency amount = Old - New;
    if (ReduceCountDown(Code.trimmed(), amount) == amount)
        return true;
    RefreshCountDown();
    return false;
}

bool TPosMenu::SetCountDown(const QString &Code, Currency New)
{
    // The old quantity must be current, because only the difference is sent.
    RefreshCountDown();
    Currency old;
    if (!GetCountDownQty(Code, old))
        return false;
    return SetCountDown(Code, old, New);
}

} // namespace norvik
