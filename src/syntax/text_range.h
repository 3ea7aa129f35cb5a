#pragma once
// A byte range into one file's UTF-8 text: start inclusive, end exclusive.
#include <cstdint>
#include <ostream>

namespace vesk::syntax {

struct TextRange {
    uint32_t start = 0;
    uint32_t end = 0;

    static constexpr TextRange empty_at(uint32_t offset) { return {offset, offset}; }
    constexpr uint32_t len() const { return end - start; }
    constexpr bool is_empty() const { return start == end; }
    // Offset inside [start, end] (both ends included, as a cursor can sit at either).
    constexpr bool contains_inclusive(uint32_t offset) const { return start <= offset && offset <= end; }
    constexpr bool contains(uint32_t offset) const { return start <= offset && offset < end; }
    constexpr bool contains_range(TextRange other) const { return start <= other.start && other.end <= end; }
    friend constexpr bool operator==(TextRange, TextRange) = default;
};

inline std::ostream& operator<<(std::ostream& os, TextRange r) { return os << r.start << ".." << r.end; }

}  // namespace vesk::syntax
