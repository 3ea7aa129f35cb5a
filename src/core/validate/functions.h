#pragma once
// Validators: function and transform declarations, calls, contextual parameters.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include "core/validate.h"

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

}  // namespace vesk::core::validate
