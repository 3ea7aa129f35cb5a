#pragma once
// Whether an enum member's written value suits the enum's backing type.
#include <optional>
#include <string_view>

#include "syntax/syntax_kind.h"

namespace vesk::core::validate {

// `backing` is the backing type's keyword text, `kind` and `text` the value's
// literal token. Floats take integer and float literals, strings string
// literals, bits `true`/`false`, sized integers integer literals whose value
// fits the width (values are written without a sign, so an intN takes
// 0 .. 2^(N-1)-1 and a uintN 0 .. 2^N-1). Any other backing text takes
// every value.
bool enum_value_fits(std::string_view backing, syntax::SyntaxKind kind, std::string_view text);

// The number of significant bits of an integer literal's value (0 for zero),
// read from its decimal, `0x` or `0b` form with `_` separators and an
// optional decimal exponent; absent when it needs more than 128 bits or the
// text is not an integer literal.
std::optional<unsigned> integer_literal_bits(std::string_view text);

}  // namespace vesk::core::validate
