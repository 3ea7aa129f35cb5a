#pragma once
// A pointer to one syntax node that outlives the tree view it was taken from:
// the node's kind and full range. Every semantic map is keyed by it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "syntax/syntax_kind.h"
#include "syntax/syntax_tree.h"
#include "syntax/text_range.h"

namespace vesk::core {

struct NodePtr {
    syntax::TextRange range;
    syntax::SyntaxKind kind = syntax::SyntaxKind::Error;

    // The pointer of `node`: its kind and its full text range (trivia included).
    static NodePtr of(const syntax::SyntaxNode& node) { return NodePtr{node.text_range(), node.kind()}; }

    // The node under `root` that this pointer names, or absent (a pointer
    // from another version of the text may also find a look-alike node).
    std::optional<syntax::SyntaxNode> to_node(const syntax::SyntaxNode& root) const;

    friend bool operator==(const NodePtr&, const NodePtr&) = default;
};

struct NodePtrHash {
    size_t operator()(const NodePtr& p) const noexcept {
        uint64_t h = (uint64_t{p.range.start} << 32) | p.range.end;
        h ^= uint64_t{syntax::to_raw(p.kind)} * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<size_t>(h);
    }
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::NodePtr> : vesk::core::NodePtrHash {};
