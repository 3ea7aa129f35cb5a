#pragma once
// Local scopes: which bindings (parameters, lets, pattern variables, protocol
// variables, ...) are in effect at a node, found by walking its ancestors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ast_ext.h"
#include "core/decl.h"
#include "core/global_scope.h"
#include "core/node_ptr.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

struct LocalBinding {
    std::string_view name;    // a view into the tree's text
    NodePtr ptr;              // the binding node's pointer...
    syntax::SyntaxNode node;  // ...and the node itself
    friend bool operator==(const LocalBinding&, const LocalBinding&) = default;
};

using BindingList = std::vector<LocalBinding>;

// The chain of ancestors from the root down to one node, with their kinds
// and the positions of those that matter to scoping (every kind that puts
// names in scope, plus scan clauses, exchanges and transforms). The resolver
// keeps one up to date through its preorder walk, so a lookup visits only the
// few ancestors that can bind and never climbs parent by parent (an
// `a + a + ... + a` chain nests as deep as it is long).
class AncestorPath {
public:
    // The path from the root down to `node`, found by climbing its parents.
    static AncestorPath of(const syntax::SyntaxNode& node);

    void push(const syntax::SyntaxNode& node);
    void pop();
    bool empty() const { return nodes_.empty(); }
    size_t size() const { return nodes_.size(); }
    const syntax::SyntaxNode& node(size_t i) const { return nodes_[i]; }
    syntax::SyntaxKind kind(size_t i) const { return kinds_[i]; }
    const syntax::SyntaxNode& last() const { return nodes_.back(); }
    // Positions of the ancestors that matter to scoping, outermost first
    // (the last node itself included when it matters).
    const std::vector<uint32_t>& scoping() const { return scoping_; }

private:
    std::vector<syntax::SyntaxNode> nodes_;
    std::vector<syntax::SyntaxKind> kinds_;
    std::vector<uint32_t> scoping_;
};

// Remembers, for the scopes of one tree whose statements bind in order (a
// block of thousands of lets), the bindings each statement makes, so that
// the lookups of many references do not rescan earlier siblings. Answers
// exactly what a rescan would.
class ScopeCache {
public:
    // The bindings a scope's statements make, each with the position of
    // the child statement that makes it, in source order.
    struct OrderedScope {
        std::vector<uint32_t> children;                           // child node indices, ascending = position order
        std::vector<std::pair<uint32_t, LocalBinding>> bindings;  // (position, binding)
        std::unordered_map<std::string_view, uint32_t> first;     // name -> first entry; only for large scopes
        std::optional<uint32_t> first_expr;                       // position of the first expression child
        std::vector<std::pair<uint32_t, syntax::SyntaxNode>> in_blocks;  // (position, `in` block child)

        uint32_t position_of(const syntax::SyntaxNode& child) const;
        // The index in `bindings` of the first binding named `name`.
        std::optional<uint32_t> first_named(std::string_view name) const;
    };
    const OrderedScope& ordered(const syntax::SyntaxNode& scope);

    // The bindings of a scope whose bindings do not depend on where below
    // it the reference lies (parameters, fields, a match arm's pattern, ...).
    const BindingList& fixed(const syntax::SyntaxNode& scope, syntax::SyntaxKind kind);

    // The bindings of a global protocol's `in` blocks, each with the
    // position of its block and the block's component, in source order.
    struct InBlockGroup {
        struct Entry {
            uint32_t position;           // the block's position among the protocol's children
            std::string_view component;  // the first identifier of the block's path
            LocalBinding binding;
        };
        std::vector<Entry> bindings;
        // name -> component -> index in `bindings` of the first such entry
        std::unordered_map<std::string_view, std::unordered_map<std::string_view, uint32_t>> first;
    };
    const InBlockGroup& in_block_group(const syntax::SyntaxNode& protocol);

    // The component names an exchange or choice involves.
    const std::vector<std::string>& participants(const syntax::SyntaxNode& site);

private:
    void use_tree(const syntax::SyntaxNode& node);
    const syntax::SyntaxTree* tree_ = nullptr;
    std::unordered_map<uint32_t, OrderedScope> ordered_;  // keyed by scope node index
    std::unordered_map<uint32_t, BindingList> fixed_;     // keyed by scope node index
    std::unordered_map<uint32_t, InBlockGroup> in_block_groups_;          // keyed by protocol node index
    std::unordered_map<uint32_t, std::vector<std::string>> participants_;  // keyed by site node index
    std::optional<ConnectionEndpoints> connections_;                       // built on first need
    // Scratch lists for building a scope, reused from one scope to the next.
    BindingList made_;
    std::vector<uint32_t> children_scratch_;
    std::vector<std::pair<uint32_t, LocalBinding>> bindings_scratch_;
};

// The bindings in scope at `reference`, innermost scope first; within one
// scope in source order.
BindingList collect_local_bindings(const syntax::SyntaxNode& reference);

// The first binding of collect_local_bindings named `name`, found without
// building the whole list.
std::optional<LocalBinding> find_local_binding(const syntax::SyntaxNode& reference, std::string_view name,
                                               ScopeCache& cache);
// The same for the last node of `path`.
std::optional<LocalBinding> find_local_binding(const AncestorPath& path, std::string_view name, ScopeCache& cache);

// The contextual parameter named `name` of the transform nearest above
// `reference` (only the nearest transform is searched).
std::optional<syntax::SyntaxNode> find_context_param(const syntax::SyntaxNode& reference, std::string_view name);
std::optional<syntax::SyntaxNode> find_context_param(const AncestorPath& path, std::string_view name);

// The Local declaration of a binding, interned on first use so that every
// reference to one binding shares one declaration. `enclosing` is the name of
// the nearest top-level declaration at or above the reference, if it has one.
DeclId intern_local_in(const LocalBinding& binding, std::optional<std::string_view> enclosing, ModelIndex& index);
// The position in `path` of the nearest top-level declaration at or above
// its last node.
std::optional<size_t> enclosing_decl_position(const AncestorPath& path);

}  // namespace vesk::core
