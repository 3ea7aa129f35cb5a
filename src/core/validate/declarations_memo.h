#pragma once
// What the alias and inheritance checks learn about chains during one run of
// the validators over a file. Every alias and every struct of a chain starts
// a walk along it; remembering each walked declaration's answer keeps a file
// of long chains linear instead of quadratic in their length.
#include <unordered_map>

#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

struct DeclarationMemo {
    // Declaring node (of any file of the program) -> whether the chain from it
    // comes back to a declaration already on it.
    std::unordered_map<syntax::SyntaxNode, bool> alias_cycles;
    std::unordered_map<syntax::SyntaxNode, bool> inheritance_cycles;
};

}  // namespace vesk::core::validate
