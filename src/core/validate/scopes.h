#pragma once
// Local-scope lookups for the validators of one run over one file.
#include <string_view>
#include <vector>

#include "core/local_scope.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

// The names the earlier statements of one scope bind, read forward as the
// scope's statements are checked in order, so a scope of n lets reads each
// earlier statement once rather than all of them again for every let.
struct ScopePrefix {
    syntax::SyntaxNode scope;
    std::optional<syntax::SyntaxNode> last;  // the last statement read, none before the first
    size_t read = 0;                         // statements read
    std::vector<std::string_view> names;     // what they bind, views into the tree's text
};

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
    // The prefix kept for `scope`; a new one (nothing read) when it is not
    // among the few kept, which are the scopes checked most recently.
    ScopePrefix& prefix_of(const syntax::SyntaxNode& scope);

private:
    // Whether `node` is one of the path's nodes.
    bool on_path(const syntax::SyntaxNode& node) const;

    AncestorPath path_;
    ScopeCache cache_;
    std::vector<syntax::SyntaxNode> climbed_;  // reused between calls
    // Nested scopes are checked in between the statements of the scope
    // around them, so a few are kept at once; `next_prefix_` is the slot
    // given to the next scope not kept.
    std::vector<ScopePrefix> prefixes_;
    size_t next_prefix_ = 0;
};

}  // namespace vesk::core::validate
