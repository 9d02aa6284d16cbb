#include "BackOfficeSeams.h"

namespace norvik {

std::vector<BackOfficeSeams::Entry> BackOfficeSeams::Entries() const
{
    return {};
}

} // namespace norvik
