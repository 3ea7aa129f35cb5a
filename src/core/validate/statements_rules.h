#pragma once
// The text rules behind the statement checks: tuple member names and the
// width classes of value casts. Pure functions of their text, so each can be
// checked with a table of names.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk::core::validate {

// "_N" -> N. One leading "+" after the underscore is accepted; a sign alone,
// a minus, trailing text or a number past 64 bits is not a number.
std::optional<uint64_t> tuple_field_index(std::string_view member);

enum class CastClass : uint8_t { Widening, Same, MayFail };

// How a cast from the type named `source` to the type named `target` (both
// numeric display forms) behaves. Two equal names are the same type, floats
// included; float32 to float64 widens; between sized integers the widths
// decide; anything else may fail.
CastClass classify_cast(std::string_view source, std::string_view target);

}  // namespace vesk::core::validate
