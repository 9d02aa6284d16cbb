/*
 * Sums glibc's allocator counters into the three heap figures.
 */
#include "server/app/HeapFigures.h"

#include <malloc.h>

namespace norvik {

HeapFigures HeapFigures::current()
{
    const struct mallinfo2 mi = ::mallinfo2();
    HeapFigures f;
    // uordblks leaves out memory-mapped blocks, so hblkhd adds them.
    f.totalAllocated = mi.uordblks + mi.hblkhd;
    f.totalFree = mi.fordblks;
    f.chunkCount = mi.ordblks + mi.hblks;
    return f;
}

} // namespace norvik
