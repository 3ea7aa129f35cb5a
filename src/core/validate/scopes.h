#pragma once
// Local-scope lookups for the validators of one run over one file.
#include <vector>

#include "core/local_scope.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

// The validators see nodes in preorder, so the path from the root to the
// node being checked is kept from one question to the next and changed only
// where it differs, rather than climbed parent by parent per node (a chain
// `a - { ... } - { ... } ...` nests as deep as it is long). The scope tables
// are built once per run: a block of many statements is indexed once.
class LocalScopes {
public:
    // The path from the root down to `node`. Cheapest when nodes are asked
    // for in preorder; any order gives the right path.
    const AncestorPath& path_to(const syntax::SyntaxNode& node);
    ScopeCache& cache() { return cache_; }

private:
    // Whether `node` is one of the path's nodes.
    bool on_path(const syntax::SyntaxNode& node) const;

    AncestorPath path_;
    ScopeCache cache_;
    std::vector<syntax::SyntaxNode> climbed_;  // reused between calls
};

}  // namespace vesk::core::validate
