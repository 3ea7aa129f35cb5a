#pragma once
// Local scopes: which bindings (parameters, lets, pattern variables, protocol
// variables, ...) are in effect at a node, found by walking its ancestors.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decl.h"
#include "core/global_scope.h"
#include "core/node_ptr.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

struct LocalBinding {
    std::string_view name;  // a view into the tree's text
    NodePtr ptr;            // the binding node
    friend bool operator==(const LocalBinding&, const LocalBinding&) = default;
};

using BindingList = std::vector<LocalBinding>;

// Remembers, for the nodes of one tree, what the outward walks of many
// references would otherwise recompute: the nearest ancestor that can put
// names in scope (a + a + ... + a nests as deep as it is long), and the
// bindings of scopes whose statements bind in order (a block of thousands of
// lets). Answers exactly what a plain parent-by-parent walk would.
class ScopeCache {
public:
    struct Step {
        syntax::SyntaxNode ancestor;  // the nearest ancestor that matters to scoping
        syntax::SyntaxNode child;     // the ancestor's child on the way up
    };
    // The next step up from `node`; absent at the top.
    std::optional<Step> up(const syntax::SyntaxNode& node);

    // The bindings a scope's statements make, each with the position of
    // the child statement that makes it, in source order.
    struct OrderedScope {
        std::unordered_map<uint32_t, uint32_t> position;          // child node index -> position
        std::vector<std::pair<uint32_t, LocalBinding>> bindings;  // (position, binding)
        std::unordered_map<std::string_view, uint32_t> first;     // name -> its first entry in `bindings`
        std::optional<uint32_t> first_expr;                       // position of the first expression child
        std::vector<std::pair<uint32_t, syntax::SyntaxNode>> in_blocks;  // (position, `in` block child)
    };
    const OrderedScope& ordered(const syntax::SyntaxNode& scope);

private:
    void use_tree(const syntax::SyntaxNode& node);
    const syntax::SyntaxTree* tree_ = nullptr;
    std::unordered_map<uint32_t, std::optional<Step>> memo_;  // keyed by node index
    std::unordered_map<uint32_t, OrderedScope> ordered_;     // keyed by scope node index
};

// The bindings in scope at `reference`, innermost scope first; within one
// scope in source order.
BindingList collect_local_bindings(const syntax::SyntaxNode& reference);

// The first binding of collect_local_bindings named `name`, found without
// building the whole list.
std::optional<LocalBinding> find_local_binding(const syntax::SyntaxNode& reference, std::string_view name,
                                               ScopeCache& cache);

// The contextual parameter named `name` of the transform nearest above
// `reference` (only the nearest transform is searched).
std::optional<syntax::SyntaxNode> find_context_param(const syntax::SyntaxNode& reference, std::string_view name,
                                                     ScopeCache& cache);

// The Local declaration of a binding, interned on first use so that every
// reference to one binding shares one declaration.
DeclId intern_local(std::string_view name, const NodePtr& binding, const syntax::SyntaxNode& reference,
                    ModelIndex& index);

}  // namespace vesk::core
