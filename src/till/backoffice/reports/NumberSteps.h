#pragma once

// A set of transaction numbers (trimmed) for a pass over the journal lines, which are written in
// number order: the numbers are kept sorted, and a lookup steps along them from where the last one
// ended, so a pass asking in ascending order costs a comparison or two per lookup; a number asked
// out of order is searched for. Numbers up to 16 bytes are keys right-aligned in blanks (held as two
// big-endian words, which order as the bytes do: digit strings order as numbers); longer ones are
// kept in a hash map.
//
// Contract: add() every number, then seal() once, then contains(); not thread-safe.

#include "ByteKeyMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace norvik {

class NumberSteps {
public:
    void reserve(std::size_t n) { m_keys.reserve(n); }
    void add(std::string_view Number)
    {
        if (Number.size() > 16)
            m_long.insert(Number, 0);
        else
            m_keys.push_back(keyOf(Number));
    }
    // Sorts the numbers (already sorted when added in journal order) and drops repeats.
    void seal()
    {
        if (!std::is_sorted(m_keys.begin(), m_keys.end()))
            std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
        m_cursor = 0;
    }
    std::size_t size() const { return m_keys.size() + m_long.size(); }

    bool contains(std::string_view Number)
    {
        if (Number.size() > 16)
            return m_long.find(Number) != nullptr;
        const Key key = keyOf(Number);
        const std::size_t n = m_keys.size();
        // m_cursor is where the last number asked would stand among the keys.
        if (m_cursor < n && m_keys[m_cursor] < key) {
            std::size_t at = m_cursor + 1;
            for (int step = 0; step < 4 && at < n && m_keys[at] < key; ++step)
                ++at;
            if (at < n && m_keys[at] < key)
                at = std::size_t(std::lower_bound(m_keys.begin() + std::ptrdiff_t(at), m_keys.end(), key) -
                                 m_keys.begin());
            m_cursor = at;
        } else if (m_cursor > 0 && !(m_keys[m_cursor - 1] < key)) {
            m_cursor = std::size_t(std::lower_bound(m_keys.begin(), m_keys.begin() + std::ptrdiff_t(m_cursor), key) -
                                   m_keys.begin());
        }
        return m_cursor < n && m_keys[m_cursor] == key;
    }

private:
    struct Key {
        std::uint64_t high, low;
        bool operator<(const Key &o) const { return high != o.high ? high < o.high : low < o.low; }
        bool operator==(const Key &o) const { return high == o.high && low == o.low; }
    };
    static Key keyOf(std::string_view Number)
    {
        char bytes[16];
        std::memset(bytes, ' ', 16 - Number.size());
        std::memcpy(bytes + 16 - Number.size(), Number.data(), Number.size());
        std::uint64_t high, low;
        std::memcpy(&high, bytes, 8);
        std::memcpy(&low, bytes + 8, 8);
        return {__builtin_bswap64(high), __builtin_bswap64(low)};
    }

    std::vector<Key> m_keys;
    ByteKeyMap<char> m_long;
    std::size_t m_cursor = 0;
};

} // namespace norvik
