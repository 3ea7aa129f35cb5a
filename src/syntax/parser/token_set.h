/*
 * Stores a set of token kinds as one bit per raw kind value across two 64-bit words, so membership
 * and union are a shift and a mask; kinds with a raw value of 128 or more are dropped on insert
 * and reported absent.
 */
#pragma once
// A set of token kinds (0..127), a pair of 64-bit masks.
#include <cstdint>
#include <initializer_list>

#include "syntax/syntax_kind.h"

namespace vesk::syntax::parser {

class TokenSet {
public:
    constexpr TokenSet() = default;
    constexpr TokenSet(std::initializer_list<SyntaxKind> kinds) {
        for (SyntaxKind k : kinds) insert(k);
    }
    constexpr bool contains(SyntaxKind k) const {
        uint16_t raw = to_raw(k);
        if (raw >= 128) return false;
        // Raw 70, for example, reads bit 6 of the second word.
        return (bits_[raw / 64] >> (raw % 64)) & 1u;
    }
    constexpr TokenSet operator|(TokenSet other) const {
        TokenSet s = *this;
        s.bits_[0] |= other.bits_[0];
        s.bits_[1] |= other.bits_[1];
        return s;
    }

private:
    constexpr void insert(SyntaxKind k) {
        uint16_t raw = to_raw(k);
        if (raw < 128) bits_[raw / 64] |= uint64_t{1} << (raw % 64);
    }
    uint64_t bits_[2] = {0, 0};
};

}  // namespace vesk::syntax::parser
