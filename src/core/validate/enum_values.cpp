#include "core/validate/enum_values.h"

#include <cstdint>

namespace vesk::core::validate {

namespace {

using syntax::SyntaxKind;
__extension__ typedef unsigned __int128 U128;  // g++ and clang both have it

constexpr U128 kMax = ~U128{0};

// value * base + digit, or false when it leaves 128 bits.
bool push_digit(U128& value, unsigned base, unsigned digit) {
    if (value > (kMax - digit) / base) return false;
    value = value * base + digit;
    return true;
}

std::optional<unsigned> digit_value(char c, unsigned base) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    return d;
}

// Digits of `base` with `_` separators; false on any other character, an
// empty text or a value past 128 bits.
bool read_digits(std::string_view digits, unsigned base, U128& value) {
    bool any = false;
    for (char c : digits) {
        if (c == '_') continue;
        const std::optional<unsigned> d = digit_value(c, base);
        if (!d || !push_digit(value, base, *d)) return false;
        any = true;
    }
    return any;
}

unsigned bit_length(U128 value) {
    unsigned bits = 0;
    while (value != 0) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

// The width written after `prefix` (int32 -> 32); absent past a million,
// which no width check needs.
std::optional<uint32_t> width_after(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return std::nullopt;
    uint32_t width = 0;
    for (char c : text.substr(prefix.size())) {
        if (c < '0' || c > '9' || width > 1'000'000) return std::nullopt;
        width = width * 10 + static_cast<uint32_t>(c - '0');
    }
    return width;
}

bool integer_fits(std::string_view text, uint32_t value_bits_allowed) {
    const std::optional<unsigned> bits = integer_literal_bits(text);
    // Past 128 bits the value is only known to be at least 2^128, which
    // needs 129 bits at least.
    if (!bits) return value_bits_allowed > 128;
    return *bits <= value_bits_allowed;
}

}  // namespace

std::optional<unsigned> integer_literal_bits(std::string_view text) {
    U128 value = 0;
    if (text.starts_with("0x")) {
        if (!read_digits(text.substr(2), 16, value)) return std::nullopt;
        return bit_length(value);
    }
    if (text.starts_with("0b")) {
        if (!read_digits(text.substr(2), 2, value)) return std::nullopt;
        return bit_length(value);
    }
    const size_t e = text.find_first_of("eE");
    if (!read_digits(text.substr(0, e), 10, value)) return std::nullopt;
    if (e != std::string_view::npos) {
        U128 exponent = 0;
        if (!read_digits(text.substr(e + 1), 10, exponent)) return std::nullopt;
        // A non-zero mantissa leaves 128 bits within 39 steps, so the loop
        // ends early whatever the exponent.
        for (U128 i = 0; i < exponent && value != 0; ++i) {
            if (!push_digit(value, 10, 0)) return std::nullopt;
        }
    }
    return bit_length(value);
}

bool enum_value_fits(std::string_view backing, SyntaxKind kind, std::string_view text) {
    if (backing == "float32" || backing == "float64") return kind == SyntaxKind::Integer || kind == SyntaxKind::Float;
    if (backing == "string") return kind == SyntaxKind::String;
    if (backing == "bit") return kind == SyntaxKind::TrueKw || kind == SyntaxKind::FalseKw;
    const bool is_unsigned = backing.starts_with("uint");
    if (!is_unsigned && !backing.starts_with("int")) return true;
    if (kind != SyntaxKind::Integer) return false;
    const std::optional<uint32_t> width = width_after(backing, is_unsigned ? "uint" : "int");
    if (!width || *width == 0) return true;
    return integer_fits(text, is_unsigned ? *width : *width - 1);
}

}  // namespace vesk::core::validate
