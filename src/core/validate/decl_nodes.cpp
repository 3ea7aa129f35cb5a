#include "core/validate/decl_nodes.h"

namespace vesk::core::validate {

std::optional<syntax::SyntaxNode> DeclNodes::of(const types::TypeContext& context, DeclId id) {
    const size_t count = context.decls().size();
    // An id outside the table goes to the context, which stops the process.
    if (id.value >= count) return context.decl_node(id);
    if (state_.size() != count) {
        state_.assign(count, State::Unknown);
        nodes_.assign(count, syntax::SyntaxNode());
    }
    switch (state_[id.value]) {
        case State::Present:
            return nodes_[id.value];
        case State::Absent:
            return std::nullopt;
        case State::Unknown:
            break;
    }
    const std::optional<syntax::SyntaxNode> node = context.decl_node(id);
    state_[id.value] = node ? State::Present : State::Absent;
    if (node) nodes_[id.value] = *node;
    return node;
}

}  // namespace vesk::core::validate
