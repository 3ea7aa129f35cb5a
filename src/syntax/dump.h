#pragma once
// Readable text forms of trees and diagnostics, for tests and debugging.
//
//   Root@0..24
//     ModuleDecl@0..13
//       ModuleKw@0..6 "module"
//       Whitespace@6..7 " "
//
// Nodes show kind and range, tokens also their debug-quoted text; each level
// indents by two spaces.
#include <string>
#include <vector>

#include "syntax/diagnostic.h"
#include "syntax/syntax_tree.h"

namespace vesk::syntax {

std::string dump_tree(const SyntaxNode& root);
// One line per diagnostic: "<start>..<end> <code>: <message>".
std::string dump_diagnostics(const std::vector<Diagnostic>& diagnostics);

}  // namespace vesk::syntax
