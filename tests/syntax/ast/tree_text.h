#pragma once
// Hand-built trees for the typed-tree tests, written as S-expressions so a
// case reads like the tree it builds:
//
//   (BinaryExpr (RefExpr (Path Ident:a)) Gt Gt (RefExpr (Path Ident:b)))
//
// `(Kind ...)` is a node; a bare kind name is a token with the kind's fixed
// text (keywords, punctuation); `Kind:text` is a token with that text (no
// spaces or parentheses in it). Tokens are separated by one space of
// whitespace, as a parse of the same text would hold them.
#include <memory>
#include <string_view>

#include "syntax/syntax_tree.h"

namespace vesk::syntax::testing {

struct BuiltTree {
    std::shared_ptr<const SyntaxTree> tree;
    SyntaxNode root() const { return tree->root(); }
};

BuiltTree build_tree(std::string_view sexpr);

// The first node of `kind` in preorder; fails the test when there is none.
SyntaxNode find_node(SyntaxNode root, SyntaxKind kind);

// Every node under `root` (itself included) must cast to its own typed node
// and to nothing else, and to exactly the categories it belongs to, each
// category yielding the variant alternative for its kind.
void check_casts(SyntaxNode root);

}  // namespace vesk::syntax::testing
