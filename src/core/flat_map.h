#pragma once
// Compact hash maps for the semantic tables. A program holds a few maps per
// file with hundreds of thousands of entries in all, and never removes an
// entry, so node-based maps (one allocation, a cached hash and a bucket per
// entry) cost several times the entries themselves. Here entries live in one
// dense vector in insertion order (so iteration order is deterministic) and
// an open-addressing slot array of 32-bit positions finds them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/fatal.h"

namespace vesk::core {

namespace detail {

// Spreads a hash over all bits so that the low bits index the slot array.
inline size_t mix_hash(size_t h) {
    uint64_t x = h;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}

// A power-of-two array of 32-bit entry positions; 0 marks an empty slot,
// position p is stored as p + 1. Load stays at or below 3/4. The entries
// themselves live elsewhere (a dense vector, a declaration list).
class SlotIndex {
public:
    // Calls `matches(position)` for the candidates of `hash` until it answers
    // true; returns the slot that matched, or the empty slot that ends the
    // probe sequence (with `found` false). Call reserve_one() first when the
    // answer may be filled.
    template <typename Matches>
    size_t probe(size_t hash, Matches&& matches, bool& found) const {
        found = false;
        if (slots_.empty()) return 0;
        const size_t mask = slots_.size() - 1;
        for (size_t i = mix_hash(hash) & mask;; i = (i + 1) & mask) {
            const uint32_t s = slots_[i];
            if (s == 0) return i;
            if (matches(s - 1)) {
                found = true;
                return i;
            }
        }
    }
    uint32_t position(size_t slot) const { return slots_[slot] - 1; }
    // Fills an empty slot that probe() answered.
    void occupy(size_t slot, size_t position) {
        if (position >= UINT32_MAX) stop_process("a semantic table holds at most 2^32 - 1 entries");
        slots_[slot] = static_cast<uint32_t>(position + 1);
        ++used_;
    }
    // Points a matched slot at another entry.
    void replace(size_t slot, size_t position) { slots_[slot] = static_cast<uint32_t>(position + 1); }

    // Makes room for `count` occupied slots; `hash_of(position)` rehashes.
    template <typename HashOf>
    void reserve(size_t count, HashOf&& hash_of) {
        size_t capacity = slots_.empty() ? 8 : slots_.size();
        while (count * 4 > capacity * 3) capacity *= 2;
        if (capacity <= slots_.size()) return;
        std::vector<uint32_t> old = std::move(slots_);
        slots_.assign(capacity, 0);
        const size_t mask = capacity - 1;
        for (uint32_t s : old) {
            if (s == 0) continue;
            size_t i = mix_hash(hash_of(s - 1)) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    template <typename HashOf>
    void reserve_one(HashOf&& hash_of) {
        if ((used_ + 1) * 4 > slots_.size() * 3) reserve(used_ + 1, hash_of);
    }
    size_t memory_bytes() const { return slots_.capacity() * sizeof(uint32_t); }

private:
    std::vector<uint32_t> slots_;
    size_t used_ = 0;
};

}  // namespace detail

// A map with the subset of std::unordered_map's interface that the semantic
// core uses; iteration visits entries in insertion order. No erase.
template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
class FlatMap {
public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void reserve(size_t n) {
        entries_.reserve(n);
        index_.reserve(n, hash_of());
    }

    const_iterator find(const K& key) const {
        bool found = false;
        const size_t slot = probe(key, found);
        return found ? entries_.begin() + index_.position(slot) : entries_.end();
    }
    bool contains(const K& key) const { return find(key) != end(); }
    size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    const V& at(const K& key) const {
        auto it = find(key);
        if (it == end()) stop_process("a semantic table has no entry for a key it must hold");
        return it->second;
    }

    // Inserts unless present; answers the entry and whether it was inserted.
    std::pair<const_iterator, bool> try_emplace(const K& key, V value) {
        index_.reserve_one(hash_of());
        bool found = false;
        const size_t slot = probe(key, found);
        if (found) return {entries_.begin() + index_.position(slot), false};
        index_.occupy(slot, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return {entries_.end() - 1, true};
    }
    std::pair<const_iterator, bool> emplace(const K& key, V value) { return try_emplace(key, std::move(value)); }
    // Inserts or overwrites the value; the entry keeps its first position.
    void insert_or_assign(const K& key, V value) {
        auto [it, inserted] = try_emplace(key, value);
        if (!inserted) entries_[static_cast<size_t>(it - entries_.begin())].second = std::move(value);
    }

    size_t memory_bytes() const { return entries_.capacity() * sizeof(value_type) + index_.memory_bytes(); }
    void shrink_to_fit() { entries_.shrink_to_fit(); }

private:
    size_t probe(const K& key, bool& found) const {
        return index_.probe(Hash{}(key), [&](uint32_t p) { return Eq{}(entries_[p].first, key); }, found);
    }
    auto hash_of() const {
        return [this](size_t p) { return Hash{}(entries_[p].first); };
    }

    std::vector<value_type> entries_;
    detail::SlotIndex index_;
};

}  // namespace vesk::core
