#pragma once
// The parser's entry point and its result.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/diagnostic.h"
#include "syntax/syntax_tree.h"

namespace vesk::syntax {

struct Parse {
    std::shared_ptr<const SyntaxTree> tree;
    // Lexer diagnostics in source order, then parser diagnostics as emitted.
    std::vector<Diagnostic> diagnostics;

    const GreenNode& green() const { return tree->green(); }
    // The root (kind Root, range 0..text length). Valid while `tree` lives.
    SyntaxNode syntax() const { return tree->root(); }
};

// Never fails: any text gives a tree whose text is exactly `text`.
Parse parse(std::string_view text);
// The same, with the tree sharing `text` instead of copying it (a null
// pointer parses as the empty text).
Parse parse(std::shared_ptr<const std::string> text);

}  // namespace vesk::syntax
