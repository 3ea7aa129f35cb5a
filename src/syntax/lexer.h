#pragma once
// The lexer: any text becomes a gap-free token sequence plus the lexical
// diagnostics met on the way. It never fails.
#include <string_view>
#include <vector>

#include "syntax/diagnostic.h"
#include "syntax/syntax_kind.h"
#include "syntax/text_range.h"

namespace vesk::syntax {

struct LexedToken {
    TextRange range;
    SyntaxKind kind;  // a token kind, never Eof
};

struct LexResult {
    std::vector<LexedToken> tokens;
    std::vector<Diagnostic> diagnostics;
};

LexResult lex(std::string_view text);

}  // namespace vesk::syntax
