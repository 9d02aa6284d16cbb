/*
 * Gives the shopper page its remote layout and the object name by which SelectShopper finds it.
 */
#include "FreqRemote.h"

namespace norvik {

TfFreqRemote::TfFreqRemote(const TParts &Parts, QWidget *owner) : TfFreqShop(Parts, RemoteLayout{}, owner)
{
    setObjectName(QStringLiteral("fFreqRemote"));
}

bool TfFreqRemote::SelectRemoteShopper()
{
    return SelectShopper();
}

} // namespace norvik
