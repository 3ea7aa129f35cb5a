#include "core/types/subtype.h"

namespace vesk::core::types {

SupertypeStep struct_supertype_step(DeclId, const TypeContext&) { return {}; }
SubtypeAnswer struct_subtyping(DeclId, DeclId, const TypeContext&) { return SubtypeAnswer::Undetermined; }
bool struct_is_subtype(DeclId, DeclId, const TypeContext&) { return false; }
std::vector<DeclId> struct_ancestor_chain(DeclId id, const TypeContext&) { return {id}; }
std::optional<DeclId> common_struct_ancestor(DeclId, DeclId, const TypeContext&) { return std::nullopt; }
std::optional<TypeId> join(TypeTable&, TypeId a, TypeId, const TypeContext&) { return a; }
std::optional<syntax::SyntaxNode> find_struct_field(DeclId, std::string_view, const TypeContext&) {
    return std::nullopt;
}

}  // namespace vesk::core::types
