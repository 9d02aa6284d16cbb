/*
 * Turns a sales screen status into fixed English text through a single switch, keeping no state.
 */
#include "KavTypes.h"

namespace norvik {

QString StatMsgText(TStatMsg stat)
{
    // There is no default case, so an enumerator added without a text here ends at the blank after
    // the switch, and compilers can warn about it.
    switch (stat) {
    // This is one blank, not an empty string, so isEmpty() on the result is false.
    case TStatMsg::msOK: return QStringLiteral(" ");
    case TStatMsg::ms500Limit: return QStringLiteral("Only 1000 items may be sold in a single sale");
    case TStatMsg::msPassword: return QStringLiteral("Clerk Password is not valid");
    case TStatMsg::msFinalise: return QStringLiteral("Finalise Sale");
    case TStatMsg::msOffer: return QStringLiteral("Split Qty for Offer Items");
    case TStatMsg::msNotFound: return QStringLiteral("Item not found in PLU database");
    case TStatMsg::msClerkTrain: return QStringLiteral("Not allowed for training clerks");
    case TStatMsg::msNotPermit: return QStringLiteral("Function not Permitted for Clerk");
    case TStatMsg::msOTCSave: return QStringLiteral("Save OTC items before using this function");
    case TStatMsg::msBistro: return QStringLiteral("Bistro sale must first be finalised");
    case TStatMsg::msCountDown: return QStringLiteral("Countdown PLU item not available");
    case TStatMsg::msWeigh: return QStringLiteral("Could not weigh scaled item");
    case TStatMsg::msNotZeroPrice: return QStringLiteral("Can't sell non-zero priced item for free");
    }
    // Reached only by a value that matches no case, such as a number cast to the enum; it reads
    // the same as msOK.
    return QStringLiteral(" ");
}

} // namespace norvik
