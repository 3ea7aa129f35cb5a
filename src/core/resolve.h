#pragma once
// Name resolution of one file: every reference site is classified into a
// lookup space, looked up in the local and global scopes that apply, and
// recorded; unresolved sites are reported.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/diagnostic.h"
#include "core/global_scope.h"
#include "core/node_ptr.h"
#include "core/resolution.h"
#include "core/types/descriptor.h"
#include "syntax/ast/ast.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

// Which scopes a reference searches.
enum class LookupSpace : uint8_t {
    Value = 0,         // locals, then globals, then built-ins
    Global = 1,        // globals only
    Member = 2,        // qualified member names only
    ContextParam = 3,  // the contextual parameters of the enclosing transform
};

struct ReferenceSite {
    std::string text;          // the name looked up
    syntax::TextRange range;   // where an unresolved name is reported
    LookupSpace space = LookupSpace::Value;
    NodePtr ptr;               // the key of the recorded outcome
};

// Everything the pipeline knows about one file.
struct Resolution {
    Diagnostics diagnostics;  // resolution and program-level, sorted by start
    ModelIndex index;
    Resolutions resolutions;
    types::SolvedTypes types;  // filled by type solving; empty until then
};

// A Global site for a path: its dotted text at its meaningful range, keyed by the path.
std::optional<ReferenceSite> global_ref(const syntax::ast::Path& path);
// A Value site with the path's text and range, keyed by `site`.
std::optional<ReferenceSite> global_ref_as(const syntax::ast::Path& path, const syntax::SyntaxNode& site);

// The reference site `node` yields, if any (at most one per node).
std::optional<ReferenceSite> reference_site(const syntax::SyntaxNode& node);

// A NamedType node with its range.
struct NamedTypeNode {
    syntax::TextRange range;
    syntax::SyntaxNode node;
};

// Resolves every site of the file in preorder. Takes the prepared index
// (own declarations, injections, built-ins) and extends it with locals.
// When `named_types` is given, every NamedType node of the tree is appended
// to it in preorder (the program reads imported declarations' type
// references from it instead of walking their subtrees again).
Resolution resolve_prepared(const syntax::SyntaxNode& root, ModelIndex index, const BuiltinMap& builtins,
                            std::vector<NamedTypeNode>* named_types = nullptr);

}  // namespace vesk::core
