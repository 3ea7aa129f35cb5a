#pragma once
// Turns parse events and the full token list into the lossless green tree.
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parser/event.h"
#include "syntax/syntax_tree.h"

namespace vesk::syntax::parser {

// Trivia between two tokens go to the node that is innermost when the second
// token is added; trailing trivia and unconsumed tokens go to Root.
GreenNode build_tree(std::vector<Event> events, const std::vector<LexedToken>& tokens,
                     const std::vector<uint32_t>& raw_index, std::string_view text);

}  // namespace vesk::syntax::parser
