#pragma once
// Whether the arms of a `match` cover every value of the scrutinee's type.
// Its findings are warnings: an uncovered value is a likely mistake, not an
// ill-formed program.
#include <optional>

#include "core/validate.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

void check_match_exhaustiveness(const ValidationContext& ctx, const syntax::ast::MatchExpr& match);

// The first top-level declaration of `kind` (EnumDecl or VariantDecl) named
// `name` in the analysed file; declarations imported from other files are
// not looked at.
std::optional<syntax::SyntaxNode> find_top_level_decl(const ValidationContext& ctx, syntax::SyntaxKind kind,
                                                      std::string_view name);

}  // namespace vesk::core::validate
