#include "core/node_ptr.h"

namespace vesk::core {

using syntax::SyntaxNode;
using syntax::WalkEventKind;

std::optional<SyntaxNode> NodePtr::to_node(const SyntaxNode& root) const {
    const syntax::TextRange bounds = root.text_range();
    if (range.start < bounds.start || bounds.end < range.end) return std::nullopt;

    // Fast path: the covering element is usually the node itself.
    const syntax::SyntaxElement covering = root.covering_element(range);
    if (auto node = covering.as_node(); node && node->kind() == kind && node->text_range() == range) return node;

    // The covering element is the innermost of nested elements sharing one
    // range, so a wrapper of the requested kind is among its ancestors of
    // that same range; the outermost one is the one a preorder walk meets
    // first. Climbing keeps this linear in depth: features look up local
    // bindings per reference, and a walk of the whole file each time made
    // that quadratic.
    std::optional<SyntaxNode> found;
    for (std::optional<SyntaxNode> n = covering.is_node() ? covering.as_node() : covering.parent();
         n && n->text_range() == range; n = n->parent()) {
        if (n->kind() == kind) found = n;
    }
    if (found) return found;

    // Nodes of an empty range need not lie on the covering element's
    // chain (empty siblings share one offset): those are found by walking.
    for (auto event : root.preorder()) {
        if (event.kind != WalkEventKind::Enter) continue;
        const SyntaxNode& n = event.item;
        if (n.kind() == kind && n.text_range() == range) return n;
    }
    return std::nullopt;
}

}  // namespace vesk::core
