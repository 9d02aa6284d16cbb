#pragma once

#include <cstdint>

namespace norvik {

// The C library's heap figures (mallinfo2) for the heap window.
struct HeapFigures {
    std::uint64_t totalAllocated = 0; // bytes in use, ordinary and memory-mapped
    std::uint64_t totalFree = 0;      // free bytes held by the heap
    std::uint64_t chunkCount = 0;     // free chunks plus memory-mapped blocks: glibc counts no others

    static HeapFigures current();
};

} // namespace norvik
