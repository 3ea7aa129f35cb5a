#pragma once
// Builds trees by hand from a compact s-expression so tests read as the tree
// they check:  (Root (Name Ident"a") Whitespace" ")
// A node is `(Kind child...)`; a token is `Kind"text"`; the text takes the
// escapes backslash-n, backslash-t, backslash-quote and double backslash.
// Whitespace between items is ignored.
#include <memory>
#include <string>
#include <string_view>

#include "syntax/syntax_tree.h"

namespace vesk::syntax::testing {

GreenNode build_green(std::string_view sexpr);
// The green tree plus the text it spells, made navigable.
std::shared_ptr<const SyntaxTree> build_tree(std::string_view sexpr);
// One line per element in preorder: indentation, kind, range, token text.
std::string outline(const SyntaxNode& node);

}  // namespace vesk::syntax::testing
