/*
 * Keeps a running count of bytes per address and in all, under one mutex. Take() either adds to
 * both counts or changes neither, and Give() takes the same bytes off again, so each successful
 * Take() needs a matching Give().
 */
#include "server/protocol/ReceiveBudget.h"

namespace norvik {

bool ReceiveBudget::Take(in_addr_t address, std::int64_t connectionHeld, std::int64_t bytes, QByteArray *why)
{
    std::lock_guard lock(m_mutex);
    // A small request skips both caps, the address's as well as the total. A connection holding
    // 60000 bytes that asks for 5000 more reaches 65000, within 65536, and gets them.
    const bool small = connectionHeld + bytes <= SmallRequestBytes;
    std::int64_t &held = m_held[address];
    if (!small && held + bytes > m_peerCap) {
        if (why)
            *why = "its connections hold " + QByteArray::number(held + bytes) + " bytes of requests not yet whole, "
                   "more than the " + QByteArray::number(m_peerCap) + " one address may";
        // The lookup above created an entry for an unknown address; it is removed so that refused
        // addresses do not pile up in the map.
        if (held == 0)
            m_held.erase(address);
        return false;
    }
    if (!small && m_total + bytes > m_totalCap) {
        if (why)
            *why = "requests not yet whole hold " + QByteArray::number(m_total + bytes) + " bytes, more than the "
                   + QByteArray::number(m_totalCap) + " the server takes";
        if (held == 0)
            m_held.erase(address);
        return false;
    }
    held += bytes;
    m_total += bytes;
    return true;
}

void ReceiveBudget::Give(in_addr_t address, std::int64_t bytes)
{
    if (bytes <= 0)
        return;
    std::lock_guard lock(m_mutex);
    auto it = m_held.find(address);
    if (it == m_held.end())
        return;
    // No more is given back than the address holds, so neither count falls below zero.
    const std::int64_t given = std::min(bytes, it->second);
    it->second -= given;
    m_total -= given;
    if (it->second == 0)
        m_held.erase(it);
}

std::int64_t ReceiveBudget::Total() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

std::int64_t ReceiveBudget::Held(in_addr_t address) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(address);
    return it == m_held.end() ? 0 : it->second;
}

ReceiveBudget &ReceiveBudget::Server()
{
    static ReceiveBudget budget;
    return budget;
}

} // namespace norvik
