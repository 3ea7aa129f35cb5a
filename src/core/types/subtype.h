#pragma once
// Struct ancestry along `extends`, joins and inherited field lookup. Every
// walk replaces ids by their canonical ids and keeps a visited set, so a
// looping `extends` chain ends.
#include <optional>
#include <string_view>
#include <vector>

#include "core/small_set.h"
#include "core/types/context.h"
#include "core/types/descriptor.h"

namespace vesk::core::types {

struct SupertypeStep {
    enum class Kind : uint8_t { Parent, Root, Undetermined };
    Kind kind = Kind::Root;
    DeclId parent;  // for Parent
};

// The ids an ancestor walk has visited: nearly every chain is a few
// structs long.
using VisitedIds = SmallSet<DeclId, 8>;

enum class SubtypeAnswer : uint8_t { Subtype, NotSubtype, Undetermined };

SupertypeStep struct_supertype_step(DeclId id, const TypeContext& context);
SubtypeAnswer struct_subtyping(DeclId sub, DeclId sup, const TypeContext& context);
bool struct_is_subtype(DeclId sub, DeclId sup, const TypeContext& context);
// The struct first, then its parent, grandparent, ...; each once.
std::vector<DeclId> struct_ancestor_chain(DeclId id, const TypeContext& context);
std::optional<DeclId> common_struct_ancestor(DeclId a, DeclId b, const TypeContext& context);
// The least common type of two branches; none when they have none.
std::optional<TypeId> join(TypeTable& table, TypeId a, TypeId b, const TypeContext& context);
// The type syntax node of field `name` of a struct or its nearest ancestor having it.
std::optional<syntax::SyntaxNode> find_struct_field(DeclId id, std::string_view name, const TypeContext& context);

}  // namespace vesk::core::types
