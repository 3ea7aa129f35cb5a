#include "core/validate/statements_rules.h"

#include <charconv>
#include <system_error>

namespace vesk::core::validate {

namespace {

// An unsigned decimal number of type T filling all of `text`, after at most
// one leading "+". None for an empty text, a sign alone, any other character
// or a value that does not fit.
template <typename T>
std::optional<T> unsigned_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

struct IntegerName {
    bool is_signed = false;
    uint32_t width = 0;
};

// A sized integer type name: "uintN" unsigned, any other "intN" signed.
std::optional<IntegerName> integer_name(std::string_view name) {
    if (name.starts_with("uint")) {
        const auto width = unsigned_decimal<uint32_t>(name.substr(4));
        if (!width) return std::nullopt;
        return IntegerName{false, *width};
    }
    if (name.starts_with("int")) {
        const auto width = unsigned_decimal<uint32_t>(name.substr(3));
        if (!width) return std::nullopt;
        return IntegerName{true, *width};
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> tuple_field_index(std::string_view member) {
    if (member.size() < 2 || member.front() != '_') return std::nullopt;
    return unsigned_decimal<uint64_t>(member.substr(1));
}

CastClass classify_cast(std::string_view source, std::string_view target) {
    // Equal names first: a float cast to its own type is as unnecessary as
    // an integer cast to its own type, not a conversion that may fail.
    if (source == target) return CastClass::Same;
    if (source == "float32" && target == "float64") return CastClass::Widening;
    const std::optional<IntegerName> s = integer_name(source);
    const std::optional<IntegerName> t = integer_name(target);
    if (!s || !t) return CastClass::MayFail;
    if (s->is_signed == t->is_signed) {
        if (s->width < t->width) return CastClass::Widening;
        return s->width == t->width ? CastClass::Same : CastClass::MayFail;
    }
    // Unsigned into signed needs a spare bit for the sign; signed into
    // unsigned loses the negative values whatever the widths.
    if (!s->is_signed && t->width > s->width) return CastClass::Widening;
    return CastClass::MayFail;
}

}  // namespace vesk::core::validate
