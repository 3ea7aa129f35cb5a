/*
 * Finds the local bindings visible at a syntax node by walking its ancestors from innermost to
 * outermost. At each scope-making ancestor it asks what that ancestor puts in scope for the child
 * on the way up. A BindingSink either collects every binding in that order
 * (collect_local_bindings) or keeps the first one with a wanted name, which is the innermost and
 * so the shadowing one (find_local_binding). ScopeCache stores, per node index of one tree, the
 * bindings of fixed scopes, the position-tagged bindings of ordered scopes, and the in-block
 * groups of global protocols, so repeated lookups in one file reread little of the tree. Bindings
 * from a global protocol's in blocks are added last, after every lexical scope.
 */
#include "core/local_scope.h"

#include <algorithm>
#include <limits>

#include "core/ast_ext.h"
#include "core/fatal.h"

namespace vesk::core {

namespace {

// Receives bindings in scope order. In find mode it keeps only the first
// binding with the wanted name and the walk stops once it has one.
class BindingSink {
public:
    // List mode: every binding is appended to `list`, which the sink only points to.
    explicit BindingSink(BindingList* list) : list_(list) {}
    // Find mode: `wanted` is a view, so the string it views must outlive the sink.
    explicit BindingSink(std::string_view wanted) : wanted_(wanted) {}

    // A binding already made (from a cache).
    void add(const LocalBinding& binding) {
        // Once a match is found, every later binding is ignored. In list mode found_ is never set,
        // so nothing is skipped.
        if (found_) return;
        if (list_) list_->push_back(binding);
        else if (binding.name == wanted_) found_ = binding;
    }
    // A binding read from the tree; its pointer is taken only when it is kept.
    void add(std::string_view name, const SyntaxNode& node) {
        if (found_) return;
        if (list_) list_->push_back(LocalBinding{name, NodePtr::of(node), node});
        else if (name == wanted_) found_ = LocalBinding{name, NodePtr::of(node), node};
    }
    // Only find mode can become done; walkers check this to stop early.
    bool done() const { return found_.has_value(); }
    const std::optional<LocalBinding>& found() const { return found_; }
    bool finding() const { return list_ == nullptr; }
    std::string_view wanted() const { return wanted_; }

private:
    BindingList* list_ = nullptr;
    std::string_view wanted_;
    std::optional<LocalBinding> found_;
};

void add_name(BindingSink& sink, const std::optional<ast::Name>& name) {
    if (!name) return;
    if (auto text = name_text(*name)) sink.add(*text, name->syntax());
}

// Let-style patterns, with an explicit stack since tuples nest without bound.
void add_let_pattern(BindingSink& sink, const std::optional<ast::LetPattern>& pattern) {
    if (!pattern) return;
    // Most patterns are one name, perhaps typed: those need no stack.
    ast::LetPattern first = *pattern;
    while (true) {
        if (auto ident = first.as<ast::IdentBinding>()) {
            if (auto text = name_text(ident->name())) sink.add(*text, ident->syntax());
            return;
        }
        auto typed = first.as<ast::TypedBinding>();
        if (!typed) break;
        auto inner = typed->let_pattern();
        if (!inner) return;
        first = *inner;
    }
    // Patterns that are neither names, typed names nor tuples bind nothing.
    if (!first.as<ast::TuplePattern>()) return;
    std::vector<ast::LetPattern> stack{first};
    while (!stack.empty()) {
        const ast::LetPattern p = stack.back();
        stack.pop_back();
        if (auto ident = p.as<ast::IdentBinding>()) {
            if (auto text = name_text(ident->name())) sink.add(*text, ident->syntax());
        } else if (auto tuple = p.as<ast::TuplePattern>()) {
            const size_t mark = stack.size();
            for (ast::LetPattern element : tuple->let_patterns()) stack.push_back(element);
            // Elements are pushed and then reversed so they pop left to right, which keeps source
            // order: (a, (b, c)) yields a, b, c.
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        } else if (auto typed = p.as<ast::TypedBinding>()) {
            if (auto inner = typed->let_pattern()) stack.push_back(*inner);
        }
    }
}

// Reverses the newly pushed children so the first child is popped first, keeping bindings in
// source order on the LIFO stack.
void push_reversed(std::vector<ast::MatchPattern>& stack, ast::AstChildren<ast::MatchPattern> children) {
    const size_t mark = stack.size();
    for (ast::MatchPattern c : children) stack.push_back(c);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
}

// Only identifier patterns bind. Some, qualified, tuple, array and struct patterns are descended
// into, and any other kind is ignored.
void add_match_pattern(BindingSink& sink, const std::optional<ast::MatchPattern>& pattern) {
    if (!pattern) return;
    std::vector<ast::MatchPattern> stack{*pattern};
    while (!stack.empty()) {
        const ast::MatchPattern p = stack.back();
        stack.pop_back();
        if (auto ident = p.as<ast::IdentPattern>()) {
            auto text = name_text(ident->name());
            // An identifier pattern named `_` binds nothing.
            if (text && *text != "_") sink.add(*text, ident->syntax());
        } else if (auto some = p.as<ast::SomePattern>()) {
            if (auto inner = some->match_pattern()) stack.push_back(*inner);
        } else if (auto qualified = p.as<ast::QualifiedPattern>()) {
            push_reversed(stack, qualified->match_patterns());
        } else if (auto tuple = p.as<ast::TupleMatchPattern>()) {
            push_reversed(stack, tuple->match_patterns());
        } else if (auto array = p.as<ast::ArrayMatchPattern>()) {
            push_reversed(stack, array->match_patterns());
        } else if (auto as_struct = p.as<ast::StructMatchPattern>()) {
            if (auto inner = as_struct->match_pattern()) stack.push_back(*inner);
        }
    }
}

void add_send(BindingSink& sink, const std::optional<ast::SendWhat>& what) {
    if (!what) return;
    if (auto bind = what->as<ast::SendAnyBind>()) add_name(sink, bind->name());
    else if (auto let = what->as<ast::SendLet>()) add_let_pattern(sink, let->let_pattern());
}

void add_recv(BindingSink& sink, const std::optional<ast::RecvWhat>& what) {
    if (!what) return;
    if (auto bind = what->as<ast::RecvAnyBind>()) add_name(sink, bind->name());
    else if (auto let = what->as<ast::RecvLet>()) add_let_pattern(sink, let->let_pattern());
}

void add_ident_binding(BindingSink& sink, const std::optional<ast::IdentBinding>& binding) {
    if (!binding) return;
    if (auto text = name_text(binding->name())) sink.add(*text, binding->syntax());
}

void add_local_statement(BindingSink& sink, const ast::LocalStmt& stmt) {
    if (auto let = stmt.as<ast::ProtocolLetStatement>()) add_ident_binding(sink, let->ident_binding());
    else if (auto var = stmt.as<ast::VarStatement>()) add_ident_binding(sink, var->ident_binding());
    else if (auto send = stmt.as<ast::SendStatement>()) add_send(sink, send->send_what());
    else if (auto recv = stmt.as<ast::RecvStatement>()) add_recv(sink, recv->recv_what());
}

// The bindings one child statement of an ordered scope makes.
void add_statement_bindings(BindingSink& sink, SyntaxKind scope_kind, const SyntaxNode& child) {
    // The statements that bind depend on the scope kind. In blocks, statement lists and contract
    // bodies, lets bind. In global protocols, choice arms and parallel blocks, exchanges bind,
    // with the send side before the receive side. In any other scope, local statements bind.
    if (scope_kind == SyntaxKind::BlockExpr || scope_kind == SyntaxKind::StmtList ||
        scope_kind == SyntaxKind::ContractBody) {
        if (auto let = ast::LetStatement::cast(child)) add_let_pattern(sink, let->let_pattern());
    } else if (scope_kind == SyntaxKind::GlobalProtocolDecl || scope_kind == SyntaxKind::ChoiceArm ||
               scope_kind == SyntaxKind::ParallelBlock) {
        if (auto exch = ast::ExchStatement::cast(child)) {
            add_send(sink, exch->send_what());
            add_recv(sink, exch->recv_what());
        }
    } else if (auto stmt = ast::LocalStmt::cast(child)) {
        add_local_statement(sink, *stmt);
    }
}

// The bindings of `scope`'s statements that come before `child` (all of them
// when `all`), through the cache.
void add_ordered(BindingSink& sink, const ScopeCache::OrderedScope& ordered, const SyntaxNode& child, bool all) {
    // The limit is the child's position in the scope, so the child's own bindings and all later
    // ones are excluded: a reference in the statement at position 2 sees bindings from positions 0
    // and 1 only.
    const uint32_t limit = all ? std::numeric_limits<uint32_t>::max() : ordered.position_of(child);
    if (sink.finding()) {
        // The earliest binding of the name; later ones never win.
        auto first = ordered.first_named(sink.wanted());
        // Bindings are stored in position order. If the earliest binding of the name is not before
        // the limit, no later one is either.
        if (!first) return;
        const auto& [position, binding] = ordered.bindings[*first];
        if (position < limit) sink.add(binding);
        return;
    }
    for (const auto& [position, binding] : ordered.bindings) {
        // Position order lets the scan stop at the first binding at or past the limit.
        if (position >= limit) break;
        sink.add(binding);
    }
}

void add_ordered(BindingSink& sink, ScopeCache& cache, const SyntaxNode& scope, const SyntaxNode& child, bool all) {
    add_ordered(sink, cache.ordered(scope), child, all);
}

template <typename Param>
void add_param_names(BindingSink& sink, ast::AstChildren<Param> params) {
    for (Param p : params) add_name(sink, p.name());
}

// Filter clauses, and any clause kind not listed, give no pattern.
std::optional<ast::LetPattern> clause_pattern(const ast::CompClause& clause) {
    if (auto c = clause.as<ast::ForClause>()) return c->let_pattern();
    if (auto c = clause.as<ast::ZipClause>()) return c->let_pattern();
    if (auto c = clause.as<ast::LetClause>()) return c->let_pattern();
    if (auto c = clause.as<ast::ScanClause>()) return c->let_pattern();
    return std::nullopt;
}

// `child` is the comprehension's child on the way up and `below` the child
// of `child` on the way up (null when unknown or when the reference is
// `child` itself).
void add_comprehension(BindingSink& sink, const ast::ArrayComprehensionExpr& comp, const SyntaxNode& child,
                       const SyntaxNode* below) {
    // A reference in the element expression sees every clause's pattern. A reference inside a
    // clause sees only the patterns of earlier clauses, plus a scan clause's own pattern when the
    // reference lies within that clause's source.
    auto element = comp.expr();
    if (element && element->syntax() == child) {
        for (ast::CompClause clause : comp.comp_clauses()) {
            if (!clause.as<ast::FilterClause>()) add_let_pattern(sink, clause_pattern(clause));
        }
        return;
    }
    for (ast::CompClause clause : comp.comp_clauses()) {
        const bool contains = clause.syntax() == child;
        if (auto scan = clause.as<ast::ScanClause>(); scan && contains) {
            // A scan's pattern is visible in its source expression.
            auto source = scan->source();
            if (source && below != nullptr && source->syntax() == *below) add_let_pattern(sink, scan->let_pattern());
        }
        // The clause holding the reference, and every clause after it, binds nothing for it.
        if (contains) return;
        if (!clause.as<ast::FilterClause>()) add_let_pattern(sink, clause_pattern(clause));
    }
}

// Scopes whose bindings are the same wherever below them the reference lies.
bool is_fixed_scope(SyntaxKind k) {
    // ScopeCache::fixed caches the bindings of these kinds once per node, which is only correct
    // because they do not depend on the child. Each kind here has a branch in add_fixed_scope.
    return k == SyntaxKind::FunctionDecl || k == SyntaxKind::TransformDecl || k == SyntaxKind::ContractDecl ||
           k == SyntaxKind::StructDecl || k == SyntaxKind::NewtypeDecl || k == SyntaxKind::MatchArm ||
           k == SyntaxKind::MapExpr || k == SyntaxKind::FilterExpr || k == SyntaxKind::FlatmapExpr ||
           k == SyntaxKind::ChoiceBlock || k == SyntaxKind::SendAnyBind || k == SyntaxKind::RecvAnyBind ||
           k == SyntaxKind::SendLet || k == SyntaxKind::RecvLet;
}

// The bindings of a fixed scope `a` of kind `k`.
void add_fixed_scope(BindingSink& sink, const SyntaxNode& a, SyntaxKind k) {
    // Each cast is dereferenced directly, relying on `k` being `a`'s own kind.
    if (k == SyntaxKind::FunctionDecl) {
        add_param_names(sink, ast::FunctionDecl::cast(a)->function_params());
    } else if (k == SyntaxKind::TransformDecl) {
        add_param_names(sink, ast::TransformDecl::cast(a)->transform_params());
    } else if (k == SyntaxKind::ContractDecl) {
        add_param_names(sink, ast::ContractDecl::cast(a)->contract_params());
    } else if (k == SyntaxKind::StructDecl) {
        add_param_names(sink, ast::StructDecl::cast(a)->struct_fields());
    } else if (k == SyntaxKind::NewtypeDecl) {
        // A newtype binds the name of its single field, when it has one.
        add_name(sink, [&]() -> std::optional<ast::Name> {
            auto field = ast::NewtypeDecl::cast(a)->newtype_field();
            return field ? field->name() : std::nullopt;
        }());
    } else if (k == SyntaxKind::MatchArm) {
        add_match_pattern(sink, ast::MatchArm::cast(a)->match_pattern());
    } else if (k == SyntaxKind::MapExpr) {
        add_let_pattern(sink, ast::MapExpr::cast(a)->let_pattern());
    } else if (k == SyntaxKind::FilterExpr) {
        add_let_pattern(sink, ast::FilterExpr::cast(a)->let_pattern());
    } else if (k == SyntaxKind::FlatmapExpr) {
        add_let_pattern(sink, ast::FlatmapExpr::cast(a)->let_pattern());
    } else if (k == SyntaxKind::ChoiceBlock) {
        // A choice block binds the names its sync where clause defines, if it has that clause.
        if (auto where = ast::ChoiceBlock::cast(a)->sync_where_clause()) {
            for (ast::SyncVarDef def : where->sync_var_defs()) add_name(sink, def.name());
        }
    } else if (k == SyntaxKind::SendAnyBind) {
        add_name(sink, ast::SendAnyBind::cast(a)->name());
    } else if (k == SyntaxKind::RecvAnyBind) {
        add_name(sink, ast::RecvAnyBind::cast(a)->name());
    } else if (k == SyntaxKind::SendLet) {
        add_let_pattern(sink, ast::SendLet::cast(a)->let_pattern());
    } else if (k == SyntaxKind::RecvLet) {
        add_let_pattern(sink, ast::RecvLet::cast(a)->let_pattern());
    }
}

// The bindings that ancestor `a` (of kind `k`) puts in scope for its child `child`.
void add_scope(BindingSink& sink, ScopeCache& cache, const SyntaxNode& a, SyntaxKind k, const SyntaxNode& child,
               const SyntaxNode* below) {
    // Cached fixed bindings are fed one at a time so a find stops at the first match.
    if (is_fixed_scope(k)) {
        for (const LocalBinding& b : cache.fixed(a, k)) {
            sink.add(b);
            if (sink.done()) return;
        }
    } else if (k == SyntaxKind::BlockExpr) {
        // In the result expression (the block's first expression child)
        // every let of the block is visible.
        const ScopeCache::OrderedScope& block = cache.ordered(a);
        // A first_expr that is empty compares unequal, so a block with no expression child never
        // lifts the limit. Every child other than the first expression sees only the lets before
        // it.
        add_ordered(sink, block, child, block.first_expr == block.position_of(child));
    } else if (k == SyntaxKind::StmtList || k == SyntaxKind::ContractBody) {
        add_ordered(sink, cache, a, child, false);
    } else if (k == SyntaxKind::ArrayComprehensionExpr) {
        add_comprehension(sink, *ast::ArrayComprehensionExpr::cast(a), child, below);
    } else if (k == SyntaxKind::FoldExpr && child.kind() == SyntaxKind::BlockExpr) {
        // Only the body block sees the fold's patterns.
        auto fold = *ast::FoldExpr::cast(a);
        auto body = fold_body(fold);
        // The accumulator pattern is added before the element pattern, so in find mode an
        // accumulator name shadows an element name that is the same.
        if (body && body->syntax() == child) {
            if (auto acc = fold.fold_accumulator()) add_let_pattern(sink, acc->let_pattern());
            add_let_pattern(sink, fold.let_pattern());
        }
    } else if (k == SyntaxKind::LocalProtocolDecl || k == SyntaxKind::InBlock || k == SyntaxKind::BranchArm ||
               k == SyntaxKind::LoopBlock) {
        add_ordered(sink, cache, a, child, false);
    } else if (k == SyntaxKind::ListenArm) {
        // The arm's received value is added before its earlier statements, so it wins a name clash
        // in find mode.
        add_recv(sink, ast::ListenArm::cast(a)->recv_what());
        add_ordered(sink, cache, a, child, false);
    } else if (k == SyntaxKind::GlobalProtocolDecl || k == SyntaxKind::ChoiceArm || k == SyntaxKind::ParallelBlock) {
        add_ordered(sink, cache, a, child, false);
    }
}

// The component names an exchange or choice involves.
std::vector<std::string> participants(const SyntaxNode& node, const ConnectionEndpoints& connections) {
    // An exchange without a connection clause involves no component.
    if (auto exch = ast::ExchStatement::cast(node)) {
        auto clause = exch->connection_clause();
        return clause ? clause_component_names(*clause, connections) : std::vector<std::string>{};
    }
    std::vector<std::string> names;
    // Any other node is treated as a choice block, and each component contributes the first
    // identifier of its path.
    for (ast::ChoiceComponent component : ast::ChoiceBlock::cast(node)->choice_components()) {
        if (auto first = path_first_ident(component.path())) names.emplace_back(*first);
    }
    return names;
}

// What the outward walk noticed for the in-block group.
struct GroupAnchor {
    std::optional<SyntaxNode> site;       // the nearest exchange or choice
    std::optional<SyntaxNode> protocol;   // the nearest global protocol
    std::optional<SyntaxNode> statement;  // the protocol's child on the way up
};

// Values bound inside an `in` block for a component are visible to later
// exchanges and choices of the same global protocol that involve it.
void add_in_block_group(BindingSink& sink, ScopeCache& cache, const GroupAnchor& anchor) {
    // Nothing is added unless the reference lies both under a global protocol and under an
    // exchange or choice.
    if (!anchor.site || !anchor.protocol) return;
    const ScopeCache::OrderedScope& protocol = cache.ordered(*anchor.protocol);
    // Only in blocks before the protocol statement that holds the reference count. The early
    // return avoids building the group and the participant list when none comes early enough.
    const uint32_t limit = protocol.position_of(*anchor.statement);
    if (protocol.in_blocks.empty() || protocol.in_blocks.front().first >= limit) return;
    const ScopeCache::InBlockGroup& group = cache.in_block_group(*anchor.protocol);
    const std::vector<std::string>& names = cache.participants(*anchor.site);
    if (sink.finding()) {
        // Entries are in source order, so the earliest entry of the name for
        // any participant is the one a full walk would meet first.
        auto by_component = group.first.find(sink.wanted());
        // Example: participants A and B with first["x"] = {A: 5, B: 2} pick entry 2, which is then
        // added only if its position is before the limit.
        if (by_component == group.first.end()) return;
        std::optional<uint32_t> earliest;
        for (const std::string& n : names) {
            auto it = by_component->second.find(n);
            if (it != by_component->second.end() && (!earliest || it->second < *earliest)) earliest = it->second;
        }
        if (!earliest) return;
        const ScopeCache::InBlockGroup::Entry& entry = group.bindings[*earliest];
        if (entry.position < limit) sink.add(entry.binding);
        return;
    }
    for (const ScopeCache::InBlockGroup::Entry& entry : group.bindings) {
        if (entry.position >= limit) break;
        // Only bindings of components that the site involves are visible.
        if (std::find(names.begin(), names.end(), entry.component) != names.end()) {
            sink.add(entry.binding);
        }
    }
}

// Scope ancestors are visited innermost first, so inner bindings come first in a list and win in
// find mode. The in-block group is consulted only after every lexical scope.
void walk_scopes(BindingSink& sink, const AncestorPath& path, ScopeCache& cache) {
    GroupAnchor anchor;
    const std::vector<uint32_t>& scoping = path.scoping();
    const size_t last = path.size() - 1;
    for (size_t s = scoping.size(); s-- > 0;) {
        const size_t i = scoping[s];
        if (i >= last) continue;  // the reference itself puts nothing in scope for itself
        const SyntaxNode& ancestor = path.node(i);
        const SyntaxNode& child = path.node(i + 1);
        // The child of `child` on the way up; only scan clauses need it.
        const SyntaxNode* below = i + 2 <= last ? &path.node(i + 2) : nullptr;
        add_scope(sink, cache, ancestor, path.kind(i), child, below);
        if (sink.done()) return;
        const SyntaxKind k = path.kind(i);
        // Only the innermost exchange or choice and the innermost global protocol are kept. The
        // protocol's child on the way up gives the statement position for the in-block limit.
        if (!anchor.site && (k == SyntaxKind::ExchStatement || k == SyntaxKind::ChoiceBlock)) anchor.site = ancestor;
        if (!anchor.protocol && k == SyntaxKind::GlobalProtocolDecl) {
            anchor.protocol = ancestor;
            anchor.statement = child;
        }
    }
    add_in_block_group(sink, cache, anchor);
}

// Kinds at which the outward walk may stop: every kind that puts names in
// scope, plus scan clauses (whose child on the way up matters), exchanges
// (the in-block group) and transforms (contextual parameters).
constexpr ast::KindSet kScopingKinds{
    SyntaxKind::BlockExpr,          SyntaxKind::StmtList,           SyntaxKind::ContractBody,
    SyntaxKind::FunctionDecl,       SyntaxKind::TransformDecl,      SyntaxKind::ContractDecl,
    SyntaxKind::StructDecl,         SyntaxKind::NewtypeDecl,        SyntaxKind::ArrayComprehensionExpr,
    SyntaxKind::ScanClause,         SyntaxKind::MatchArm,           SyntaxKind::FoldExpr,
    SyntaxKind::MapExpr,            SyntaxKind::FilterExpr,         SyntaxKind::FlatmapExpr,
    SyntaxKind::LocalProtocolDecl,  SyntaxKind::InBlock,            SyntaxKind::BranchArm,
    SyntaxKind::LoopBlock,          SyntaxKind::ListenArm,          SyntaxKind::GlobalProtocolDecl,
    SyntaxKind::ChoiceArm,          SyntaxKind::ParallelBlock,      SyntaxKind::ChoiceBlock,
    SyntaxKind::ExchStatement,      SyntaxKind::SendAnyBind,        SyntaxKind::RecvAnyBind,
    SyntaxKind::SendLet,            SyntaxKind::RecvLet,
};

bool matters_to_scoping(SyntaxKind k) { return kScopingKinds.contains(k); }

}  // namespace

// Gathers the node and its ancestors up to the root, then pushes them root first, so index 0 is
// the root and the last index is `node`.
AncestorPath AncestorPath::of(const SyntaxNode& node) {
    std::vector<SyntaxNode> up;
    for (std::optional<SyntaxNode> n = node; n; n = n->parent()) up.push_back(*n);
    AncestorPath path;
    for (size_t i = up.size(); i-- > 0;) path.push(up[i]);
    return path;
}

void AncestorPath::push(const SyntaxNode& node) {
    const SyntaxKind k = node.kind();
    // scoping_ holds the indices of scope-relevant nodes in increasing order, which lets walks
    // skip every other ancestor.
    if (matters_to_scoping(k)) scoping_.push_back(static_cast<uint32_t>(nodes_.size()));
    nodes_.push_back(node);
    kinds_.push_back(k);
}

void AncestorPath::pop() {
    // The last scoping index is removed only when it names the node being popped, which keeps
    // scoping_ in step with push.
    if (!scoping_.empty() && scoping_.back() + 1 == nodes_.size()) scoping_.pop_back();
    nodes_.pop_back();
    kinds_.pop_back();
}

void ScopeCache::use_tree(const SyntaxNode& node) {
    // Cache keys are node indices, which identify nodes only within one tree. Meeting a node of
    // another tree clears every table and the connection endpoints.
    if (tree_ == node.tree_ptr()) return;
    ordered_.clear();
    fixed_.clear();
    in_block_groups_.clear();
    participants_.clear();
    connections_.reset();
    tree_ = node.tree_ptr();
}

const BindingList& ScopeCache::fixed(const SyntaxNode& scope, SyntaxKind kind) {
    use_tree(scope);
    // Built only on first request for this node index; later calls return the stored list.
    auto [it, inserted] = fixed_.try_emplace(scope.index());
    if (inserted) {
        // Collected in the reused scratch list, then stored in one allocation.
        made_.clear();
        BindingSink sink(&made_);
        add_fixed_scope(sink, scope, kind);
        it->second.assign(made_.begin(), made_.end());
    }
    return it->second;
}

const ScopeCache::InBlockGroup& ScopeCache::in_block_group(const SyntaxNode& protocol) {
    // ordered runs first, so it also switches the cache to this protocol's tree.
    const OrderedScope& scope = ordered(protocol);
    auto [it, inserted] = in_block_groups_.try_emplace(protocol.index());
    if (!inserted) return it->second;
    InBlockGroup& out = it->second;
    BindingList made;
    for (const auto& [position, node] : scope.in_blocks) {
        const ast::InBlock block = *ast::InBlock::cast(node);
        auto component = path_first_ident(block.path());
        // An in block whose path has no first identifier contributes nothing.
        if (!component) continue;
        made.clear();
        BindingSink sink(&made);
        for (ast::LocalStmt stmt : block.local_stmts()) add_local_statement(sink, stmt);
        for (const LocalBinding& b : made) {
            const auto entry = static_cast<uint32_t>(out.bindings.size());
            out.bindings.push_back(InBlockGroup::Entry{position, *component, b});
            // Entries are appended in source order, so try_emplace keeps the earliest entry for
            // each name and component.
            out.first[b.name].try_emplace(*component, entry);
        }
    }
    return out;
}

const std::vector<std::string>& ScopeCache::participants(const SyntaxNode& site) {
    use_tree(site);
    auto [it, inserted] = participants_.try_emplace(site.index());
    if (!inserted) return it->second;
    // Connection endpoints are computed from the root once per tree and shared by every site.
    if (!connections_) connections_ = connection_endpoints(root_of(site));
    it->second = core::participants(site, *connections_);
    return it->second;
}

uint32_t ScopeCache::OrderedScope::position_of(const SyntaxNode& child) const {
    // Children are stored in child order, and lower_bound needs their indices ascending. A child
    // that is not found stops the process.
    auto it = std::lower_bound(children.begin(), children.end(), child.index());
    if (it == children.end() || *it != child.index()) stop_process("a scope's child is missing from its scope table");
    return static_cast<uint32_t>(it - children.begin());
}

std::optional<uint32_t> ScopeCache::OrderedScope::first_named(std::string_view name) const {
    // An empty `first` means the scope was not indexed, so a linear scan finds the earliest
    // binding. Both paths return the lowest binding index with that name.
    if (first.empty()) {
        for (uint32_t i = 0; i < bindings.size(); ++i) {
            if (bindings[i].second.name == name) return i;
        }
        return std::nullopt;
    }
    auto it = first.find(name);
    if (it == first.end()) return std::nullopt;
    return it->second;
}

// Scopes with more bindings than this get a name index; a linear scan is
// cheaper for the handful of lets of a typical body.
constexpr size_t kIndexedScopeBindings = 16;

const ScopeCache::OrderedScope& ScopeCache::ordered(const SyntaxNode& scope) {
    use_tree(scope);
    auto [it, inserted] = ordered_.try_emplace(scope.index());
    if (!inserted) return it->second;
    OrderedScope& out = it->second;
    // Collected in reused scratch lists, then stored in one allocation each:
    // a scope is built once, but a file has many of them.
    children_scratch_.clear();
    bindings_scratch_.clear();
    uint32_t position = 0;
    const SyntaxKind scope_kind = scope.kind();
    for (SyntaxNode child : scope.children()) {
        children_scratch_.push_back(child.index());
        const SyntaxKind k = child.kind();
        // first_expr counts all children, not just expressions: children let, let, expr give
        // first_expr 2.
        if (!out.first_expr && ast::Expr::can_cast(k)) out.first_expr = position;
        if (k == SyntaxKind::InBlock) out.in_blocks.emplace_back(position, child);
        made_.clear();
        BindingSink sink(&made_);
        add_statement_bindings(sink, scope_kind, child);
        for (const LocalBinding& b : made_) bindings_scratch_.emplace_back(position, b);
        ++position;
    }
    out.children.assign(children_scratch_.begin(), children_scratch_.end());
    out.bindings.assign(bindings_scratch_.begin(), bindings_scratch_.end());
    // A scope with 17 or more bindings gets a map from name to first binding index, and
    // try_emplace keeps the earliest.
    if (out.bindings.size() > kIndexedScopeBindings) {
        for (uint32_t i = 0; i < out.bindings.size(); ++i) out.first.try_emplace(out.bindings[i].second.name, i);
    }
    return out;
}

// Uses a fresh cache, so each call rebuilds the scope tables it needs. The list runs innermost
// scope first.
BindingList collect_local_bindings(const SyntaxNode& reference) {
    BindingList list;
    BindingSink sink(&list);
    ScopeCache cache;
    walk_scopes(sink, AncestorPath::of(reference), cache);
    return list;
}

// Returns the innermost visible binding named `name`, and within one scope the earliest, or
// nothing.
std::optional<LocalBinding> find_local_binding(const AncestorPath& path, std::string_view name, ScopeCache& cache) {
    BindingSink sink(name);
    walk_scopes(sink, path, cache);
    return sink.found();
}

std::optional<LocalBinding> find_local_binding(const SyntaxNode& reference, std::string_view name,
                                               ScopeCache& cache) {
    return find_local_binding(AncestorPath::of(reference), name, cache);
}

std::optional<SyntaxNode> find_context_param(const AncestorPath& path, std::string_view name) {
    const std::vector<uint32_t>& scoping = path.scoping();
    for (size_t s = scoping.size(); s-- > 0;) {
        const size_t i = scoping[s];
        // Only transforms that are strict ancestors of the reference are considered.
        if (i + 1 >= path.size() || path.kind(i) != SyntaxKind::TransformDecl) continue;
        for (ast::ContextParam param : ast::TransformDecl::cast(path.node(i))->context_params()) {
            if (name_text(param.name()) == name) return param.syntax();
        }
        // The search ends at the innermost enclosing transform even when it lacks the name; outer
        // transforms are not searched.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<SyntaxNode> find_context_param(const SyntaxNode& reference, std::string_view name) {
    return find_context_param(AncestorPath::of(reference), name);
}

DeclId intern_local_in(const LocalBinding& binding, std::optional<std::string_view> enclosing, ModelIndex& index) {
    // A binding already interned under the same pointer returns its existing id.
    if (auto existing = index.decls.by_ptr(binding.ptr)) return *existing;
    const std::string_view module = index.module ? std::string_view(index.module->text) : kNoModule;
    // The path combines the module (kNoModule when the file declares none), the enclosing name,
    // the binding name and the binding's start offset.
    SemanticPath path = SemanticPath::local(module, enclosing, binding.name, binding.ptr.range.start);
    const DeclId id = index.decls.intern(DeclKind::Local, binding.name, std::move(path), binding.ptr);
    index.set_decl_node(id, binding.node);
    return id;
}

std::optional<size_t> enclosing_decl_position(const AncestorPath& path) {
    // Searches from the node itself outward, so it returns the innermost position whose kind is a
    // top-level declaration, which may be the node's own.
    for (size_t i = path.size(); i-- > 0;) {
        if (is_top_level_decl(path.kind(i))) return i;
    }
    return std::nullopt;
}

}  // namespace vesk::core
