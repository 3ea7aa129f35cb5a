#pragma once
// Relations between types: shape identity, compatibility (can two types
// meet), assignability (may a value stand where a type is expected), and
// the type classes of primitive names.
#include "core/types/context.h"
#include "core/types/descriptor.h"

namespace vesk::core::types {

// The classes of primitive names are traits the table works out once per
// name, so each question is a bit test.
inline bool is_bit_descriptor(const TypeTable& table, TypeId t) { return table.has_trait(t, TypeTable::kBitTrait); }
// int*, uint*, and `integer`
inline bool is_integer_descriptor(const TypeTable& table, TypeId t) {
    return table.has_trait(t, TypeTable::kIntegerTrait);
}
// float32, float64, and `float`
inline bool is_float_descriptor(const TypeTable& table, TypeId t) {
    return table.has_trait(t, TypeTable::kFloatTrait);
}
inline bool is_numeric_descriptor(const TypeTable& table, TypeId t) {
    return table.has_trait(t, TypeTable::kIntegerTrait | TypeTable::kFloatTrait);
}
// exactly `integer` or `float`
inline bool is_unresolved_literal(const TypeTable& table, TypeId t) {
    return table.has_trait(t, TypeTable::kLiteralTrait);
}

// Same variant and shape with the same names, declarations ignored.
bool same_name_and_shape(const TypeTable& table, TypeId a, TypeId b);
// Whether a literal type (`integer` / `float`) can take the numeric type `other`.
bool literal_matches_numeric(const TypeTable& table, TypeId literal, TypeId other);
// Whether two types can meet (symmetric in intent); Unknown meets everything.
bool descriptors_compatible(const TypeTable& table, TypeId a, TypeId b, const TypeContext& context);
// Whether a value of `value` may stand where `target` is expected (directed:
// a derived struct may stand for its ancestor, never the reverse).
bool is_assignable_to(const TypeTable& table, TypeId value, TypeId target, const TypeContext& context);
// Whether the type still has an undecided part an annotation must fix.
bool is_ambiguous_inferred(const TypeTable& table, TypeId t);

}  // namespace vesk::core::types
