#pragma once
// What may travel between components: message structs that are not
// abstract, and message variants; and how the declaration naming a value's
// type is told from names alone.
#include <optional>

#include "core/decl.h"
#include "core/types/context.h"
#include "core/types/descriptor.h"
#include "core/types/infer.h"
#include "core/validate/decl_nodes.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

// The declaring nodes are read through the run's `nodes`.
//
// A struct declared `message` and not `abstract`, or a variant declared
// `message`; false for everything else, declarations without a node included.
bool decl_is_message_data(const types::TypeContext& context, DeclNodes& nodes, DeclId id);

// Whether a value of type `t` may be sent or received: a named type with a
// declaration must be message data; a named type without one (a name of the
// wrong kind, reported where it is written), a namespace and unknown pass;
// primitives, arrays, tuples, optionals and enums never do.
bool type_may_be_message(types::Inference& infer, DeclNodes& nodes, types::TypeId t);

// The declaration that names an expression's nominal type, when names alone
// tell it: a struct, newtype or variant named directly, through a variant
// constructor, a member access, a call's callee, a struct literal's type,
// or a local let/var binding's annotation or initialiser.
std::optional<DeclId> expr_nominal_type_decl(types::Inference& infer, const syntax::SyntaxNode& expr);
// The same for a local binding declared by a let or var statement.
std::optional<DeclId> binding_nominal_type_decl(types::Inference& infer, DeclId local);

}  // namespace vesk::core::validate
