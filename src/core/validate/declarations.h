#pragma once
// Validators: top-level names, imports, type references and aliases, structs, variants, enums, newtypes.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include "core/validate.h"

namespace vesk::core::validate {

// Unique declaration names, reserved built-in names, import conflicts.
void validate_file_declarations(const ValidationContext& ctx);
// Duplicate import elements, for one import of the root.
void validate_import_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Cyclic type alias.
void validate_type_alias_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Type reference target.
void validate_named_type(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Abstract requires extensible, extends target, unique fields, inherited
// field collision, cyclic inheritance.
void validate_struct_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Minimum constructors, unique constructors.
void validate_variant_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Minimum members, unique members, backing type.
void validate_enum_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Newtype declaration.
void validate_newtype_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);

}  // namespace vesk::core::validate
