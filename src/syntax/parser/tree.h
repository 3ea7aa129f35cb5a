#pragma once
// Turns parse events and the full token list into the lossless tree.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parser/event.h"
#include "syntax/syntax_tree.h"

namespace vesk::syntax::parser {

// Trivia between two tokens go to the node that is innermost when the second
// token is added; trailing trivia and unconsumed tokens go to Root.
// `node_count` is the number of Start events (completed markers); the tree's
// columns are sized from it and the token count up front. `events` is
// consumed (forward parents are resolved in place).
// The tree shares `text` (non-null) with the caller.
std::shared_ptr<const SyntaxTree> build_tree(std::vector<Event> events, uint32_t node_count,
                                             const std::vector<LexedToken>& tokens,
                                             std::shared_ptr<const std::string> text);

}  // namespace vesk::syntax::parser
