#pragma once

// A map from short byte strings (transaction numbers, item codes, summary keys) to values, for the
// reports' single passes over long journals and archives, where a lookup is made for every row.
// Slots are one flat array probed linearly, each holding its key (up to 16 bytes in the slot,
// longer ones in one shared arena) and its value, so a lookup touches one place in memory and
// neither a lookup nor an insert allocates per key. A pass over a large table hashes the key of a
// row ahead (hashOf), prefetches its slot and looks it up a few rows later (Batch).
//
// Contract: a pointer to a value holds until the next insert; entries are never removed;
// forEach() visits them in no particular order. Not thread-safe: one pass at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace norvik {

// Memory for a large slot array: aligned to 2 MiB and marked for transparent huge pages, so that a
// pass's lookups spread over many megabytes do not also miss the address translation cache at
// nearly every row. Arrays under 2 MiB come from operator new. Throws std::bad_alloc.
template <class T> struct SlotAllocator {
    using value_type = T;
    static constexpr std::size_t Huge = std::size_t(2) << 20;

    SlotAllocator() = default;
    template <class U> SlotAllocator(const SlotAllocator<U> &) {}

    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < Huge)
            return static_cast<T *>(::operator new(bytes));
        const std::size_t rounded = (bytes + Huge - 1) / Huge * Huge;
        void *p = std::aligned_alloc(Huge, rounded);
        if (!p)
            throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: without it the pages are small
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t n)
    {
        if (n * sizeof(T) < Huge)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U> bool operator==(const SlotAllocator<U> &) const { return true; }
};

template <class Value> class ByteKeyMap {
public:
    // Room for n keys without growing.
    void reserve(std::size_t n)
    {
        std::size_t want = 16;
        while (want * 3 < n * 4) // at most three quarters full
            want *= 2;
        if (want > m_slots.size())
            rehash(want);
    }

    static std::uint64_t hashOf(std::string_view Key)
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

    // Asks the processor for the slot where a key of this hash is looked for first.
    void prefetch(std::uint64_t Hash) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[std::size_t(Hash) & (m_slots.size() - 1)]);
    }

    // The value of Key; nullptr when absent.
    Value *find(std::string_view Key) { return findHashed(Key, hashOf(Key)); }
    const Value *find(std::string_view Key) const
    {
        return const_cast<ByteKeyMap *>(this)->findHashed(Key, hashOf(Key));
    }
    // As find(), Hash being hashOf(Key).
    Value *findHashed(std::string_view Key, std::uint64_t Hash)
    {
        if (m_slots.empty())
            return nullptr;
        for (std::size_t at = std::size_t(Hash) & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &s = m_slots[at];
            if (!s.used())
                return nullptr;
            if (same(s, Key))
                return &s.value;
        }
    }

    // The value of Key, made from Init when Key is new (second: true when it was).
    std::pair<Value *, bool> insert(std::string_view Key, Value Init = Value())
    {
        return insertHashed(Key, hashOf(Key), std::move(Init));
    }
    // As insert(), Hash being hashOf(Key).
    std::pair<Value *, bool> insertHashed(std::string_view Key, std::uint64_t Hash, Value Init = Value())
    {
        if ((m_size + 1) * 4 > m_slots.size() * 3)
            rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        std::size_t at = std::size_t(Hash) & (m_slots.size() - 1);
        for (;; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &s = m_slots[at];
            if (!s.used())
                break;
            if (same(s, Key))
                return {&s.value, false};
        }
        Slot &s = m_slots[at];
        s.length = std::uint32_t(Key.size());
        if (Key.size() <= sizeof s.inlined) {
            copyKey(s.inlined, Key);
        } else {
            const auto offset = std::uint32_t(m_arena.size());
            std::memcpy(s.inlined, &offset, sizeof offset);
            m_arena.append(Key);
        }
        s.value = std::move(Init);
        ++m_size;
        return {&s.value, true};
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // F(std::string_view key, Value &value) for every entry.
    template <class F> void forEach(F f)
    {
        for (Slot &s : m_slots)
            if (s.used())
                f(keyOf(s), s.value);
    }

    // Inserts made a few at a time, for a pass that adds a key for every row of a large table: each
    // key's slot is prefetched when the key is added, and the inserts are made in the order added
    // once sixteen wait (and at flush(); the destructor flushes). A key new to the map takes its
    // value as added; an old one has Merge(old value, value added) applied.
    template <class Merge> class Batch {
    public:
        Batch(ByteKeyMap &Map, Merge M) : m_map(Map), m_merge(std::move(M)) {}
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        ~Batch() { flush(); }

        void add(std::string_view Key, Value V)
        {
            if (Key.size() > sizeof(Waiting::key)) { // longer keys go straight in, in order
                flush();
                put(Key, hashOf(Key), std::move(V));
                return;
            }
            Waiting &w = m_waiting[m_count++];
            copyKey(w.key, Key);
            w.length = Key.size();
            w.hash = hashOf(Key);
            w.value = std::move(V);
            m_map.prefetch(w.hash);
            if (m_count == std::size(m_waiting))
                flush();
        }
        void flush()
        {
            for (std::size_t n = 0; n < m_count; ++n)
                put(std::string_view(m_waiting[n].key, m_waiting[n].length), m_waiting[n].hash,
                    std::move(m_waiting[n].value));
            m_count = 0;
        }

    private:
        struct Waiting {
            char key[16];
            std::size_t length;
            std::uint64_t hash;
            Value value;
        };
        void put(std::string_view Key, std::uint64_t Hash, Value V)
        {
            const std::pair<Value *, bool> at = m_map.insertHashed(Key, Hash, V);
            if (!at.second)
                m_merge(*at.first, V);
        }

        ByteKeyMap &m_map;
        Merge m_merge;
        Waiting m_waiting[16];
        std::size_t m_count = 0;
    };

private:
    static constexpr std::uint32_t Free = 0xFFFFFFFFu;
    struct Slot {
        char inlined[16];            // the key, or its offset in m_arena when longer
        std::uint32_t length = Free; // Free for a free slot
        Value value{};
        bool used() const { return length != Free; }
    };

    std::string_view keyOf(const Slot &s) const
    {
        if (s.length <= sizeof s.inlined)
            return std::string_view(s.inlined, s.length);
        std::uint32_t offset;
        std::memcpy(&offset, s.inlined, sizeof offset);
        return std::string_view(m_arena).substr(offset, s.length);
    }

    bool same(const Slot &s, std::string_view Key) const
    {
        if (s.length != Key.size())
            return false;
        // Keys of the full 16 bytes (item codes) compared with a fixed size, which is done inline.
        if (Key.size() == sizeof s.inlined)
            return std::memcmp(s.inlined, Key.data(), sizeof s.inlined) == 0;
        return Key.size() < sizeof s.inlined ? std::memcmp(s.inlined, Key.data(), Key.size()) == 0
                                             : keyOf(s) == Key;
    }

    // Key (at most 16 bytes) copied to To, with a fixed size for the full 16.
    static void copyKey(char *To, std::string_view Key)
    {
        if (Key.size() == 16)
            std::memcpy(To, Key.data(), 16);
        else
            std::memcpy(To, Key.data(), Key.size());
    }

    void rehash(std::size_t wanted)
    {
        std::vector<Slot, SlotAllocator<Slot>> grown(wanted);
        for (Slot &s : m_slots) {
            if (!s.used())
                continue;
            std::size_t at = std::size_t(hashOf(keyOf(s))) & (wanted - 1);
            while (grown[at].used())
                at = (at + 1) & (wanted - 1);
            grown[at] = std::move(s);
        }
        m_slots = std::move(grown);
    }

    std::vector<Slot, SlotAllocator<Slot>> m_slots;
    std::size_t m_size = 0;
    std::string m_arena;
};

} // namespace norvik
