/*
 * Points both shopper tables at the same program folder; opening them is left to the caller.
 */
#include "DMR.h"

namespace norvik {


TDMR::TDMR(const QString &ProgramFolder)
    : tTracker(QStringLiteral("tTracker"), QStringLiteral("TRACKER.DBF")),
      tClub(QStringLiteral("tClub"), QStringLiteral("CLUB.DBF"))
{
    tTracker.DatabaseName = ProgramFolder;
    tClub.DatabaseName = ProgramFolder;
}

} // namespace norvik
