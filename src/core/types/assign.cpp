#include "core/types/assign.h"

namespace vesk::core::types {

bool is_bit_descriptor(const TypeTable&, TypeId) { return false; }
bool is_integer_descriptor(const TypeTable&, TypeId) { return false; }
bool is_float_descriptor(const TypeTable&, TypeId) { return false; }
bool is_numeric_descriptor(const TypeTable&, TypeId) { return false; }
bool is_unresolved_literal(const TypeTable&, TypeId) { return false; }
bool same_name_and_shape(const TypeTable&, TypeId a, TypeId b) { return a == b; }
bool literal_matches_numeric(const TypeTable&, TypeId, TypeId) { return false; }
bool descriptors_compatible(const TypeTable&, TypeId, TypeId, const TypeContext&) { return true; }
bool is_assignable_to(const TypeTable&, TypeId, TypeId, const TypeContext&) { return true; }
bool is_ambiguous_inferred(const TypeTable&, TypeId) { return false; }

}  // namespace vesk::core::types
