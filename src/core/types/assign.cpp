/*
 * Answers relation questions between type ids of one TypeTable at three strengths.
 * same_name_and_shape compares kinds and names recursively and ignores declarations.
 * descriptors_compatible also lets Unknown meet anything, lets a literal meet numeric types of its
 * class, and lets two declared structs meet when either is an ancestor of the other.
 * is_assignable_to tries shape identity, then directed struct subtyping, then compatibility, and
 * struct ancestry comes from struct_subtyping through the TypeContext.
 */
#include "core/types/assign.h"

#include "core/types/subtype.h"

namespace vesk::core::types {

namespace {

// Either direction of struct subtyping: two struct types meet when one is
// an ancestor of the other. Undetermined in one direction still lets the
// other decide.
bool related_structs(const TypeTable& table, TypeId a, TypeId b, const TypeContext& context) {
    // Callers must check that both types carry a declaration first, as descriptors_compatible does
    // just before calling.
    const DeclId da = *table.decl(a);
    const DeclId db = *table.decl(b);
    return struct_subtyping(da, db, context) == SubtypeAnswer::Subtype ||
           struct_subtyping(db, da, context) == SubtypeAnswer::Subtype;
}

}  // namespace

// Recursion follows the type's own structure, which the table keeps at most
// `kMaxTypeDepth` deep.
bool same_name_and_shape(const TypeTable& table, TypeId a, TypeId b) {
    if (a == b) return true;
    const TypeKind k = table.kind(a);
    if (k != table.kind(b)) return false;
    switch (k) {
        case TypeKind::Primitive:
        case TypeKind::Namespace:
        case TypeKind::Named:
        case TypeKind::Enum:
            // Declarations are not consulted: two Named types "Order" from different declarations
            // still count as the same.
            return table.text(a) == table.text(b);
        case TypeKind::Array:
        case TypeKind::Optional:
            return same_name_and_shape(table, table.inner(a), table.inner(b));
        case TypeKind::Tuple: {
            const auto ea = table.elements(a);
            const auto eb = table.elements(b);
            if (ea.size() != eb.size()) return false;
            for (size_t i = 0; i < ea.size(); ++i) {
                if (!same_name_and_shape(table, ea[i], eb[i])) return false;
            }
            return true;
        }
        case TypeKind::Unknown:
            return true;
    }
    return false;
}

// A primitive name is interned once, so the literal types are their ids.
bool literal_matches_numeric(const TypeTable& table, TypeId literal, TypeId other) {
    // A literal meets only its own class: `integer` against int32 is true, and `integer` against
    // float64 is false.
    if (literal == table.float_literal()) return is_float_descriptor(table, other);
    if (literal == table.integer_literal()) return is_integer_descriptor(table, other);
    return false;
}

bool descriptors_compatible(const TypeTable& table, TypeId a, TypeId b, const TypeContext& context) {
    // Checked first, so an Unknown side meets any kind, even where the kinds differ.
    if (table.is_unknown(a) || table.is_unknown(b)) return true;
    const bool a_literal = is_unresolved_literal(table, a);
    const bool b_literal = is_unresolved_literal(table, b);
    // With `integer` as a and `float` as b, b counts as numeric, so this returns false here
    // instead of reaching the literal-pair test.
    if (a_literal && is_numeric_descriptor(table, b)) return literal_matches_numeric(table, a, b);
    if (b_literal && is_numeric_descriptor(table, a)) return literal_matches_numeric(table, b, a);
    if (a_literal && b_literal) return a == b;
    const TypeKind k = table.kind(a);
    if (k != table.kind(b)) return false;
    switch (k) {
        case TypeKind::Array:
            return descriptors_compatible(table, table.inner(a), table.inner(b), context);
        case TypeKind::Tuple: {
            const auto ea = table.elements(a);
            const auto eb = table.elements(b);
            if (ea.size() != eb.size()) return false;
            for (size_t i = 0; i < ea.size(); ++i) {
                if (!descriptors_compatible(table, ea[i], eb[i], context)) return false;
            }
            return true;
        }
        case TypeKind::Optional: {
            const TypeId ia = table.inner(a);
            const TypeId ib = table.inner(b);
            if (table.is_unknown(ia) || table.is_unknown(ib)) return true;
            return descriptors_compatible(table, ia, ib, context);
        }
        case TypeKind::Named:
            // Different names meet only when both are declared structs related by ancestry in
            // either direction; equal names meet without looking at declarations.
            if (table.text(a) != table.text(b)) {
                if (!table.decl(a) || !table.decl(b)) return false;
                return related_structs(table, a, b, context);
            }
            return true;
        case TypeKind::Primitive:
        case TypeKind::Enum:
        case TypeKind::Namespace:
            return a == b || same_name_and_shape(table, a, b);
        case TypeKind::Unknown:
            return true;
    }
    return false;
}

bool is_assignable_to(const TypeTable& table, TypeId value, TypeId target, const TypeContext& context) {
    // Identical shapes pass even for unrelated declarations of one name.
    if (same_name_and_shape(table, value, target)) return true;
    if (table.is(value, TypeKind::Named) && table.is(target, TypeKind::Named) && table.decl(value) &&
        table.decl(target)) {
        // Two declared structs take only the directed test, so an ancestor value is refused for a
        // derived target even though descriptors_compatible would accept the pair.
        return struct_subtyping(*table.decl(value), *table.decl(target), context) == SubtypeAnswer::Subtype;
    }
    return descriptors_compatible(table, value, target, context);
}

bool is_ambiguous_inferred(const TypeTable& table, TypeId t) {
    switch (table.kind(t)) {
        case TypeKind::Primitive:
            return is_unresolved_literal(table, t);
        case TypeKind::Tuple:
            for (TypeId e : table.elements(t)) {
                if (is_ambiguous_inferred(table, e)) return true;
            }
            return false;
        case TypeKind::Array:
        case TypeKind::Optional: {
            const TypeId inner = table.inner(t);
            // An array or optional whose inner type is still Unknown, or holds a literal anywhere
            // inside, needs an annotation; a tuple needs one when any element does.
            return table.is_unknown(inner) || is_ambiguous_inferred(table, inner);
        }
        case TypeKind::Named:
        case TypeKind::Enum:
        case TypeKind::Namespace:
        case TypeKind::Unknown:
            return false;
    }
    return false;
}

}  // namespace vesk::core::types
