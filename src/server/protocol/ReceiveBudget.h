#pragma once

// Bytes the server holds for requests not yet whole (above all a block announced "B¦n¦C" whose bytes
// are still coming), counted per address and in all. A connection whose next bytes would pass either
// cap is closed, so that peers announcing large blocks cannot make the server take and keep memory.
// A connection holding less than SmallRequestBytes is never refused for the total, so that a till's
// ordinary request gets in while others hold the rest. Safe from any thread.

#include <QByteArray>
#include <cstdint>
#include <map>
#include <mutex>
#include <netinet/in.h>

namespace norvik {

class ReceiveBudget {
public:
    static constexpr std::int64_t DefaultTotalBytes = 64 * 1024 * 1024;
    // One whole block of the largest size a peer may announce, with room for its header.
    static constexpr std::int64_t DefaultPeerBytes = 20 * 1024 * 1024;
    static constexpr std::int64_t SmallRequestBytes = 64 * 1024;

    explicit ReceiveBudget(std::int64_t totalBytes = DefaultTotalBytes, std::int64_t peerBytes = DefaultPeerBytes)
        : m_totalCap(totalBytes), m_peerCap(peerBytes) {}

    // Counts bytes more for a connection of address that holds connectionHeld already: true when
    // they fit; false (nothing counted, why set) when the address or all would pass its cap.
    bool Take(in_addr_t address, std::int64_t connectionHeld, std::int64_t bytes, QByteArray *why = nullptr);
    // Bytes served or dropped.
    void Give(in_addr_t address, std::int64_t bytes);
    std::int64_t Total() const;
    std::int64_t Held(in_addr_t address) const;

    // The server's own.
    static ReceiveBudget &Server();

private:
    std::int64_t m_totalCap;
    std::int64_t m_peerCap;
    mutable std::mutex m_mutex;
    std::int64_t m_total = 0;
    std::map<in_addr_t, std::int64_t> m_held;
};

} // namespace norvik
