#pragma once
// Whether each arm's pattern of a `match` can match a value of the
// scrutinee's type.
#include "core/types/descriptor.h"
#include "core/validate.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

void check_match_pattern_compatibility(const ValidationContext& ctx, const syntax::ast::MatchExpr& match);

// `pattern` against a value of type `value`, then whatever it leads to: the
// inner pattern of `some(...)` against the optional's inner type, the inner
// pattern of `p as T` / `p: T` against T. One step per nesting level, in a
// loop: patterns nest as deep as the parser allows.
void check_pattern_against_type(const ValidationContext& ctx, const syntax::ast::MatchPattern& pattern,
                                types::TypeId value);

// Whether the parenthesised list of a qualified or tuple pattern was parsed
// whole: its closing parenthesis, no skipped tokens, a pattern in every slot
// between commas. A list without parentheses is whole. Counting the patterns
// of a list that a syntax error cut short would report the parser's fault a
// second time.
bool pattern_list_complete(const syntax::SyntaxNode& pattern);

}  // namespace vesk::core::validate
