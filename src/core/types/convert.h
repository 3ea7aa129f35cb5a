#pragma once
// Written type syntax to types. A type alias is followed to its own written
// type; an alias chain that loops gives Unknown instead of looping.
#include <optional>

#include "core/types/context.h"
#include "core/types/descriptor.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::types {

// A type node (primitive, tuple, optional, array or named type) as a type.
TypeId infer_type_node(TypeTable& table, const syntax::SyntaxNode& type, const TypeContext& context);
// The declaration a NamedType node names: this file's resolution for a node
// of the analysed file, the cross-reference table for a node of another file.
std::optional<DeclId> resolve_named_type(const syntax::SyntaxNode& named, const TypeContext& context);

}  // namespace vesk::core::types
