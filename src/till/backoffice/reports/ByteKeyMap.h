#pragma once

// A map from short byte strings (transaction numbers, item codes, summary keys) to values, for the
// reports' single passes over long journals and archives, where a lookup is made for every row.
// Keys of up to 16 bytes are held in their entry, longer ones in one shared arena; slots are
// a flat array probed linearly, so neither a lookup nor an insert allocates per key. Values live
// in insertion order (at(), size()); an entry is never removed. Not thread-safe: one pass at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvik {

template <class Value> class ByteKeyMap {
public:
    // Room for n keys without growing.
    void reserve(std::size_t n)
    {
        m_values.reserve(n);
        m_keys.reserve(n);
        std::size_t want = 16;
        while (want < n * 2)
            want *= 2;
        if (want > m_slots.size())
            rehash(want);
    }

    // The value of Key; nullptr when absent.
    Value *find(std::string_view Key)
    {
        if (m_slots.empty())
            return nullptr;
        const std::uint64_t h = hash(Key);
        for (std::size_t at = std::size_t(h) & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            const Slot &s = m_slots[at];
            if (s.entry == 0)
                return nullptr;
            if (s.hash == h && keyOf(s.entry - 1) == Key)
                return &m_values[s.entry - 1];
        }
    }
    const Value *find(std::string_view Key) const { return const_cast<ByteKeyMap *>(this)->find(Key); }

    // The value of Key, made from Init when Key is new (second: true when it was).
    std::pair<Value *, bool> insert(std::string_view Key, Value Init = Value())
    {
        if ((m_values.size() + 1) * 2 > m_slots.size())
            rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        const std::uint64_t h = hash(Key);
        std::size_t at = std::size_t(h) & (m_slots.size() - 1);
        for (;; at = (at + 1) & (m_slots.size() - 1)) {
            const Slot &s = m_slots[at];
            if (s.entry == 0)
                break;
            if (s.hash == h && keyOf(s.entry - 1) == Key)
                return {&m_values[s.entry - 1], false};
        }
        Stored k{};
        k.length = std::uint32_t(Key.size());
        if (Key.size() <= sizeof k.inlined) {
            std::memcpy(k.inlined, Key.data(), Key.size());
        } else {
            k.offset = std::uint32_t(m_arena.size());
            m_arena.append(Key);
        }
        m_keys.push_back(k);
        m_values.push_back(std::move(Init));
        m_slots[at] = {h, std::uint32_t(m_values.size())};
        return {&m_values.back(), true};
    }

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    // The n-th key and value inserted.
    std::string_view keyAt(std::size_t n) const { return keyOf(n); }
    Value &at(std::size_t n) { return m_values[n]; }
    const Value &at(std::size_t n) const { return m_values[n]; }

private:
    struct Slot {
        std::uint64_t hash;
        std::uint32_t entry; // position in m_values + 1; 0 for a free slot
    };
    struct Stored {
        char inlined[16];
        std::uint32_t offset; // in m_arena when longer than inlined
        std::uint32_t length;
    };

    static std::uint64_t hash(std::string_view Key)
    {
        // Eight bytes at a time, each word mixed by multiplication (short keys: one or two words).
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ Key.size();
        std::size_t i = 0;
        for (; i + 8 <= Key.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, Key.data() + i, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        if (i < Key.size()) {
            std::uint64_t w = 0;
            std::memcpy(&w, Key.data() + i, Key.size() - i);
            h = (h ^ w) * 0x94D049BB133111EBull;
            h ^= h >> 29;
        }
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 32);
    }

    std::string_view keyOf(std::size_t n) const
    {
        const Stored &k = m_keys[n];
        return k.length <= sizeof k.inlined ? std::string_view(k.inlined, k.length)
                                            : std::string_view(m_arena).substr(k.offset, k.length);
    }

    void rehash(std::size_t wanted)
    {
        std::vector<Slot> grown(wanted, Slot{0, 0});
        for (const Slot &s : m_slots) {
            if (s.entry == 0)
                continue;
            std::size_t at = std::size_t(s.hash) & (wanted - 1);
            while (grown[at].entry != 0)
                at = (at + 1) & (wanted - 1);
            grown[at] = s;
        }
        m_slots = std::move(grown);
    }

    std::vector<Slot> m_slots;
    std::vector<Stored> m_keys;
    std::vector<Value> m_values;
    std::string m_arena;
};

} // namespace norvik
