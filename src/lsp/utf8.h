#pragma once
// Small UTF-8 helpers for text coming from the client or the environment.
#include <cstdint>
#include <string_view>

namespace vesk::lsp {

// One decoded scalar: its value and how many bytes it took. Malformed input
// decodes as U+FFFD taking one byte, so a walk always advances.
struct DecodedScalar {
    char32_t value = 0;
    std::uint32_t length = 0;
};

DecodedScalar decode_utf8(std::string_view text, std::size_t at);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

bool is_unicode_whitespace(char32_t c);

// `text` without leading and trailing Unicode white space.
std::string_view trim_unicode_whitespace(std::string_view text);

// Equal when only ASCII letters differ in case (header names, URI schemes,
// the trace switch's "false").
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vesk::lsp
