#pragma once
// Validators: function and transform declarations, calls, contextual parameters.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/decl.h"
#include "core/types/context.h"
#include "core/types/descriptor.h"
#include "core/types/infer.h"
#include "core/validate.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

// Unique parameters.
void validate_function_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Minimum parameters, unique parameters, parameter types, return type,
// distinct contextual types.
void validate_transform_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Argument count, argument types, giving required, giving target, giving
// argument count, giving argument types, built-in call arguments.
void validate_call_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Contextual parameter reference scope.
void validate_context_param_ref(const ValidationContext& ctx, const syntax::SyntaxNode& node);

// --- shared readings of calls and transforms

struct CallTarget {
    DeclId id;
    DeclKind kind;
};

// What the call's callee names: the recorded target of a plain reference,
// the member a member access resolves to; none for anything else.
std::optional<CallTarget> call_target(const syntax::SyntaxNode& call, types::Inference& infer);

// The written parameter types of a function, transform or variant
// constructor, one entry per parameter (absent where a parameter has no
// type); none for any other declaration or when its node is not found.
std::optional<std::vector<std::optional<syntax::SyntaxNode>>> callee_param_types(CallTarget target,
                                                                                 const types::TypeContext& context);

// The contextual parameters of a transform: present (possibly empty) exactly
// when the declaring node is a TransformDecl.
std::optional<std::vector<syntax::ast::ContextParam>> transform_context_params(DeclId id,
                                                                              const types::TypeContext& context);

// Whether written type syntax denotes a message: a `message` struct that is
// not abstract, a `message` variant, an alias of one, or a tuple of them.
enum class MessageTypeAnswer : uint8_t {
    Message,
    NotMessage,
    // A name that did not resolve to a type (already reported where it is
    // written), a missing aliased type, or what an alias cycle hides.
    Undecided,
};
MessageTypeAnswer classify_message_type(const syntax::SyntaxNode& type, const types::TypeContext& context);
bool is_message_type(const syntax::SyntaxNode& type, const types::TypeContext& context);

// Why `serialize` cannot take a value of type `t`, or none when it can.
std::optional<std::string> serialize_rejection(const types::TypeTable& table, types::TypeId t);

}  // namespace vesk::core::validate
