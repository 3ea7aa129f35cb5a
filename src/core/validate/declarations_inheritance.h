#pragma once
// Inherited field collisions of a whole file in one pass over its
// inheritance forest, instead of one walk up the chain per struct (which is
// quadratic in the length of a chain).
#include <optional>
#include <unordered_set>

#include "core/types/context.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

// The StructField nodes of the structs declared under `root` whose name is
// also the name of a field of an ancestor: every struct up the `extends`
// chain, each once, and for a chain that loops every struct of the loop
// except the one asking. Absent when two different declaring nodes of one
// path take part in the chains (a duplicated declaration name); a walk per
// struct then keeps the exact rule.
std::optional<std::unordered_set<syntax::SyntaxNode>> inherited_field_collisions(const syntax::SyntaxNode& root,
                                                                                 const types::TypeContext& context);

}  // namespace vesk::core::validate
