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
    // range (a Name is no wider than its identifier token): the wrapper of
    // the requested kind is one of its ancestors, found before they widen;
    // the outermost of that kind is the one a preorder walk meets first.
    std::optional<SyntaxNode> found;
    std::optional<SyntaxNode> up = covering.is_node() ? covering.as_node() : covering.parent();
    for (; up && up->text_range() == range; up = up->parent()) {
        if (up->kind() == kind) found = up;
    }
    if (found) return found;

    // Elements of no width can share a boundary without nesting; walk.
    for (auto event : root.preorder()) {
        if (event.kind != WalkEventKind::Enter) continue;
        const SyntaxNode& n = event.item;
        if (n.kind() == kind && n.text_range() == range) return n;
    }
    return std::nullopt;
}

}  // namespace vesk::core
