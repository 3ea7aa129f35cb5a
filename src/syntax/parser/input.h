#pragma once
// What the parser reads: the non-trivia token kinds and, for each, its index
// in the full token list.
#include <cstdint>
#include <vector>

#include "syntax/lexer.h"

namespace vesk::syntax::parser {

struct ParserInput {
    std::vector<SyntaxKind> kinds;
    std::vector<uint32_t> raw_index;

    static ParserInput from_tokens(const std::vector<LexedToken>& tokens);
};

}  // namespace vesk::syntax::parser
