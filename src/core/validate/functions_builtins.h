#pragma once
// The argument rules of the built-in functions.
#include <optional>

#include "core/validate.h"

namespace vesk::core::validate {

// Argument count and argument types of a call to a built-in (a callee that
// names one, or `zip`); any other call gets nothing. A wrong count is
// reported at the callee.
void check_builtin_function_call_args(const ValidationContext& ctx, const syntax::SyntaxNode& call,
                                      const std::optional<syntax::SyntaxNode>& callee);

}  // namespace vesk::core::validate
