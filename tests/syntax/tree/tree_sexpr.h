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

// "module a;\nconst a=1;\n": the Name node `a` occurs twice, so the builder
// shares one green subtree between two places; an empty Error node sits at
// 20, between the last declaration and the trailing newline.
inline constexpr std::string_view kModuleAndConst = R"(
(Root
  (ModuleDecl ModuleKw"module" Whitespace" " (Path (Name Ident"a")) Semicolon";")
  Whitespace"\n"
  (ConstDecl ConstKw"const" Whitespace" " (Name Ident"a") Eq"=" (IntegerLiteral Integer"1") Semicolon";")
  (Error)
  Whitespace"\n"))";

}  // namespace vesk::syntax::testing
