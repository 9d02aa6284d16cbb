/*
 * Pairs the name of each hook listed with whether a function is set in it.
 */
#include "BackOfficeSeams.h"

namespace norvik {

std::vector<BackOfficeSeams::Entry> BackOfficeSeams::Entries() const
{
    return {{"ReportRunner", bool(ReportRunner)}, {"SelectDebtor", bool(SelectDebtor)},
            {"RegisterStartUpForms", bool(RegisterStartUpForms)}};
}

} // namespace norvik
