/*
 * Hands the attempt to the table engine's retry with this object's tries and gap.
 */
#include "LockRetry.h"

#include "dbf/DbfTable.h"

namespace norvik {

bool LockRetry::run(const std::function<bool()> &attempt) const
{
    return dbf::retry(tries, gap, attempt);
}

} // namespace norvik
