#pragma once
// Validators: `match`, `fold`, `map`, `filter` and `flatmap`.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include "core/validate.h"

namespace vesk::core::validate {

// Exhaustiveness, pattern compatibility.
void validate_match_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Source is an array, initializer type, body type.
void validate_fold_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Source.
void validate_map_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Source is an array, body type.
void validate_filter_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Source is an array, body is an array.
void validate_flatmap_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);

}  // namespace vesk::core::validate
