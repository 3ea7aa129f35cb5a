#pragma once
// Validators: annotation declarations and uses, constants, struct and newtype literals.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include "core/validate.h"

namespace vesk::core::validate {

// Unique parameters, valid scopes.
void validate_annotation_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Use target, argument count, argument types, use scope.
void validate_annotation_use(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Self reference, cyclic constant.
void validate_const_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Literal target, abstract literal, literal fields, newtype value target,
// newtype value type.
void validate_struct_lit_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node);

}  // namespace vesk::core::validate
