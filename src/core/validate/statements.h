#pragma once
// Validators: bindings, assignments, assertions, indexing, member access, casts, comprehensions.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include "core/validate.h"

namespace vesk::core::validate {

// No shadowing, tuple arity.
void validate_let_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// No shadowing.
void validate_protocol_let_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Target is a variable.
void validate_set_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Condition expression (assert statements and struct assertions).
void validate_assertion(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Index type.
void validate_array_access(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Member access.
void validate_member_access(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Source type, target type, widening; a fallible cast gets none of these.
void validate_value_cast(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Zip/scan exclusive, zip/filter exclusive, filter type.
void validate_array_comprehension(const ValidationContext& ctx, const syntax::SyntaxNode& node);

}  // namespace vesk::core::validate
