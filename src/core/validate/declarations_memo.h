#pragma once
// What the alias and inheritance checks learn about chains during one run of
// the validators over a file. Every alias and every struct of a chain starts
// a walk along it; remembering the answers along long chains keeps a file of
// long chains linear instead of quadratic in their length.
#include <unordered_map>
#include <unordered_set>

#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

// The fields of the file's structs that redeclare an ancestor's field,
// found for the whole file at once on the first struct that asks.
struct InheritedFields {
    bool computed = false;
    // Two declarations of one path take part in the chains (a duplicate
    // name): each struct then walks its own chain, which keeps the rule that
    // a walk stops at any path it has seen, the struct's own included.
    bool by_walk = false;
    std::unordered_set<syntax::SyntaxNode> colliding;  // StructField nodes
};

struct DeclarationMemo {
    // Declaring node (of any file of the program) on a chain longer than a
    // short walk -> whether the chain from it comes back to a path already
    // on it.
    std::unordered_map<syntax::SyntaxNode, bool> alias_cycles;
    std::unordered_map<syntax::SyntaxNode, bool> inheritance_cycles;
    InheritedFields inherited_fields;
};

}  // namespace vesk::core::validate
