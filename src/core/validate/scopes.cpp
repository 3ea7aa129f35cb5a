#include "core/validate/scopes.h"

#include <algorithm>

namespace vesk::core::validate {

// A path's nodes are a chain of ancestors, so their indices in the tree's
// preorder numbering rise strictly from the root down: a binary search
// finds a node, or tells it is not there.
bool LocalScopes::on_path(const syntax::SyntaxNode& node) const {
    size_t low = 0;
    size_t high = path_.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const syntax::SyntaxNode& at = path_.node(mid);
        if (at.index() < node.index()) low = mid + 1;
        else high = mid;
    }
    return low < path_.size() && path_.node(low) == node;
}

// Climbs from `node` only to the nearest ancestor already on the path. In
// preorder every node climbed is new to the path and a left subtree is never
// re-entered, so a whole walk climbs each node at most once.
const AncestorPath& LocalScopes::path_to(const syntax::SyntaxNode& node) {
    climbed_.clear();
    std::optional<syntax::SyntaxNode> at = node;
    while (at && (path_.empty() || at->tree_ptr() != path_.last().tree_ptr() || !on_path(*at))) {
        climbed_.push_back(*at);
        at = at->parent();
    }
    if (!at) {
        while (!path_.empty()) path_.pop();
    } else {
        while (!(path_.last() == *at)) path_.pop();
    }
    for (auto it = climbed_.rbegin(); it != climbed_.rend(); ++it) path_.push(*it);
    return path_;
}

// Scopes nest only as deep as statements nest in expressions, and a scope
// not kept is read again from its start (at most a few statements, see the
// caller), so a few slots keep the usual nesting without a search of many.
constexpr size_t kKeptPrefixes = 8;

ScopePrefix& LocalScopes::prefix_of(const syntax::SyntaxNode& scope) {
    for (ScopePrefix& prefix : prefixes_) {
        if (prefix.scope == scope) return prefix;
    }
    if (prefixes_.size() < kKeptPrefixes) {
        prefixes_.push_back(ScopePrefix{scope, std::nullopt, 0, {}});
        return prefixes_.back();
    }
    ScopePrefix& slot = prefixes_[next_prefix_];
    next_prefix_ = (next_prefix_ + 1) % kKeptPrefixes;
    slot.scope = scope;
    slot.last.reset();
    slot.read = 0;
    slot.names.clear();
    return slot;
}

}  // namespace vesk::core::validate
