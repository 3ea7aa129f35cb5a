/*
 * Decodes UTF-8 one scalar at a time and builds validation, white-space trimming and ASCII-only
 * case folding on top of it. Each walk over text relies on `decode_utf8` advancing at least one
 * byte, because a malformed byte decodes as a one-byte U+FFFD.
 */
#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

DecodedScalar decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // An ASCII byte is its own scalar.
    if (lead < 0x80) return {lead, 1};

    std::uint32_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Leads 0xC0, 0xC1 and those above 0xF4 can only begin overlong or out-of-range forms.
    // Continuation bytes used as a lead fall to the error case as well.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // A sequence cut short by the end of the text reports one byte, so the next byte is tried as a
    // lead.
    if (at + length > text.size()) return {kReplacement, 1};
    for (std::uint32_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(at + i))) return {kReplacement, 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. Surrogate
    // values are refused too.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {kReplacement, 1};
    return {value, length};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedScalar scalar = decode_utf8(text, at);
        // A genuine U+FFFD is three bytes long; a one-byte one marks an error.
        if (scalar.value == kReplacement && scalar.length == 1) return false;
        at += scalar.length;
    }
    return true;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    // Text that is all white space leaves `begin` at the end, so `end` equals `begin` and the
    // result is empty.
    while (begin < text.size()) {
        const DecodedScalar scalar = decode_utf8(text, begin);
        if (!is_unicode_whitespace(scalar.value)) break;
        begin += scalar.length;
    }
    // Find the end by walking forward and remembering where the last
    // non-space scalar ended; UTF-8 is awkward to decode backwards.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const DecodedScalar scalar = decode_utf8(text, at);
        at += scalar.length;
        if (!is_unicode_whitespace(scalar.value)) end = at;
    }
    return text.substr(begin, end - begin);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only A to Z are folded, so bytes of multi-byte scalars must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace vesk::lsp
