#include "core/resolve.h"

#include "core/ast_ext.h"
#include "core/local_scope.h"

namespace vesk::core {

namespace {

bool is_global_path_parent(SyntaxKind k) {
    return k == SyntaxKind::AnnotationUse || k == SyntaxKind::AnnotationConstRef || k == SyntaxKind::ConnectionDecl ||
           k == SyntaxKind::ConnectionClause;
}

// A reference site as the walk finds it: the text is a view into the tree
// unless it joins several identifiers, and the reporting range (a walk over
// the node's tokens) is computed only for a site that is reported. Filled in
// place and reused, since `text` may view `dotted`.
struct SiteDraft {
    std::string_view text;
    std::string dotted;  // storage for a text of several identifiers
    LookupSpace space = LookupSpace::Value;
    NodePtr ptr;
    SyntaxNode range_node;                // reported at its meaningful range...
    std::optional<TextRange> exact_range;  // ...unless this is set

    TextRange range() const { return exact_range ? *exact_range : meaningful_range(range_node); }
};

// The path's identifiers joined with "."; false without any.
bool take_dotted_text(const ast::Path& path, SiteDraft& out) {
    std::optional<std::string_view> first;
    bool joined = false;
    for (SyntaxToken t : path.segments()) {
        if (!first) {
            first = t.text();
            continue;
        }
        if (!joined) {
            out.dotted.assign(*first);
            joined = true;
        }
        out.dotted += '.';
        out.dotted += t.text();
    }
    if (!first) return false;
    out.text = joined ? std::string_view(out.dotted) : *first;
    return true;
}

void set_site(SiteDraft& out, LookupSpace space, const NodePtr& ptr, const SyntaxNode& range_node) {
    out.space = space;
    out.ptr = ptr;
    out.range_node = range_node;
    out.exact_range.reset();
}

// A Global site for `path`, keyed by the path itself.
bool draft_global_path(const std::optional<ast::Path>& path, SiteDraft& out) {
    if (!path || !take_dotted_text(*path, out)) return false;
    const SyntaxNode p = path->syntax();
    set_site(out, LookupSpace::Global, NodePtr{p.text_range(), SyntaxKind::Path}, p);
    return true;
}

// Every kind some rule of draft_site reads: most nodes are none of them,
// and one set test turns those away before the rules' kind tests.
constexpr ast::KindSet kSiteKinds{
    SyntaxKind::RefExpr,           SyntaxKind::NamedType,     SyntaxKind::QualifiedPattern,
    SyntaxKind::DoStatement,       SyntaxKind::InBlock,       SyntaxKind::LocalProtocolDecl,
    SyntaxKind::SyncExpr,          SyntaxKind::SystemProtocolRef, SyntaxKind::ChoiceComponent,
    SyntaxKind::ContextParamRefExpr, SyntaxKind::RecvVar,     SyntaxKind::SetStatement,
    SyntaxKind::Path,
};

// The site `node` (of kind `k`, under a parent of kind `parent`; Root for
// the root itself, which no rule reads) yields, by the first rule that
// applies; false for none.
bool draft_site(const SyntaxNode& node, SyntaxKind k, SyntaxKind parent, SiteDraft& out) {
    if (!kSiteKinds.contains(k)) return false;
    // One kind test per rule (no casts): this runs for every node of every file.
    if (k == SyntaxKind::RefExpr) {
        auto first = path_first_ident(ast::RefExpr::cast(node)->path());
        if (!first) return false;
        out.text = *first;
        set_site(out, LookupSpace::Value, NodePtr{node.text_range(), k}, node);
        return true;
    }
    if (k == SyntaxKind::NamedType) {
        auto path = ast::NamedType::cast(node)->path();
        if (!path || !take_dotted_text(*path, out)) return false;
        set_site(out, LookupSpace::Global, NodePtr{node.text_range(), k}, node);
        return true;
    }
    if (k == SyntaxKind::QualifiedPattern) {
        auto path = ast::QualifiedPattern::cast(node)->path();
        if (!path || !take_dotted_text(*path, out)) return false;
        set_site(out, LookupSpace::Member, NodePtr{node.text_range(), k}, path->syntax());
        return true;
    }
    if (k == SyntaxKind::DoStatement || k == SyntaxKind::InBlock || k == SyntaxKind::LocalProtocolDecl ||
        k == SyntaxKind::SyncExpr || k == SyntaxKind::SystemProtocolRef || k == SyntaxKind::ChoiceComponent) {
        return draft_global_path(ast::support::child<ast::Path>(node), out);
    }
    if (k == SyntaxKind::ContextParamRefExpr) {
        auto ident = ast::ContextParamRefExpr::cast(node)->ident_token();
        if (!ident) return false;
        out.text = ident->text();
        set_site(out, LookupSpace::ContextParam, NodePtr{node.text_range(), k}, node);
        out.exact_range = ident->text_range();
        return true;
    }
    if (k == SyntaxKind::RecvVar || k == SyntaxKind::SetStatement) {
        auto path = ast::support::child<ast::Path>(node);
        if (!path || !take_dotted_text(*path, out)) return false;
        set_site(out, LookupSpace::Value, NodePtr{node.text_range(), k}, path->syntax());
        return true;
    }
    if (k == SyntaxKind::Path && is_global_path_parent(parent)) {
        return draft_global_path(ast::Path::cast(node), out);
    }
    return false;
}

class Resolver {
public:
    Resolver(ModelIndex index, const BuiltinMap& builtins, std::vector<NamedTypeNode>* named_types)
        : builtins_(builtins), named_types_(named_types) {
        out_.index = std::move(index);
    }

    void enter(const SyntaxNode& node) {
        path_.push(node);
        const size_t last = path_.size() - 1;
        const SyntaxKind k = path_.kind(last);
        const SyntaxKind parent = last > 0 ? path_.kind(last - 1) : SyntaxKind::Root;
        const bool is_site = kSiteKinds.contains(k) && draft_site(node, k, parent, site_);
        if (named_types_ != nullptr && k == SyntaxKind::NamedType) {
            named_types_->push_back(NamedTypeNode{is_site ? site_.ptr.range : node.text_range(), node});
        }
        if (is_site) resolve_site();
    }
    void leave() { path_.pop(); }
    // Whether `node` is the innermost node entered and not left.
    bool at(const SyntaxNode& node) const { return !path_.empty() && path_.last() == node; }

    Resolution finish() {
        // Recorded in one go, sized once: the map holds exactly what recording
        // each site as it was met would have left (first position, last outcome).
        if (!recorded_.empty()) out_.resolutions.reserve(recorded_.size());
        for (const auto& [ptr, ref] : recorded_) out_.resolutions.record(ptr, ref);
        recorded_ = {};
        return std::move(out_);
    }

private:
    void resolve_site() {
        switch (site_.space) {
            case LookupSpace::Value: return resolve_value();
            case LookupSpace::Global: return record_or_report(out_.index.globals.get(site_.text));
            case LookupSpace::Member: return record_or_report(out_.index.members.get(site_.text));
            case LookupSpace::ContextParam: return resolve_context_param();
        }
    }

    void resolve_value() {
        if (auto binding = find_local_binding(path_, site_.text, scopes_)) {
            record(intern_local_here(*binding));
            return;
        }
        if (auto global = out_.index.globals.get(site_.text)) return record(*global);
        record_or_report(builtins_.get(site_.text));
    }

    void resolve_context_param() {
        auto param = find_context_param(path_, site_.text);
        if (!param) return record_or_report(std::nullopt);
        record(intern_local_here(LocalBinding{site_.text, NodePtr::of(*param), *param}));
    }

    // intern_local for the current node, remembering the enclosing
    // declaration's name across the many locals of one declaration.
    DeclId intern_local_here(const LocalBinding& binding) {
        if (auto existing = out_.index.decls.by_ptr(binding.ptr)) return *existing;
        std::optional<std::string_view> enclosing;
        if (auto at = enclosing_decl_position(path_)) {
            const SyntaxNode& decl = path_.node(*at);
            if (!enclosing_memo_ || enclosing_memo_->first != decl) {
                enclosing_memo_.emplace(decl, decl_simple_name(decl));
            }
            enclosing = enclosing_memo_->second;
        }
        return intern_local_in(binding, enclosing, out_.index);
    }

    void record(DeclId id) { recorded_.emplace_back(site_.ptr, ResolvedRef::resolved(id)); }

    void record_or_report(std::optional<DeclId> id) {
        if (id) return record(*id);
        recorded_.emplace_back(site_.ptr, ResolvedRef::unresolved());
        report(out_.diagnostics, MessageId::CouldNotResolveReference, site_.range(), {{"name", site_.text}});
    }

    const BuiltinMap& builtins_;
    std::vector<NamedTypeNode>* named_types_;
    ScopeCache scopes_;
    AncestorPath path_;
    SiteDraft site_;
    std::optional<std::pair<SyntaxNode, std::optional<std::string_view>>> enclosing_memo_;
    // The outcome of each site in the order met, moved into the map at the end.
    std::vector<std::pair<NodePtr, ResolvedRef>> recorded_;
    Resolution out_;
};

}  // namespace

std::optional<ReferenceSite> global_ref(const ast::Path& path) {
    auto text = path_dotted_text(path);
    if (!text) return std::nullopt;
    return ReferenceSite{std::move(*text), meaningful_range(path.syntax()), LookupSpace::Global,
                         NodePtr::of(path.syntax())};
}

std::optional<ReferenceSite> global_ref_as(const ast::Path& path, const SyntaxNode& site) {
    auto ref = global_ref(path);
    if (!ref) return std::nullopt;
    ref->space = LookupSpace::Value;
    ref->ptr = NodePtr::of(site);
    return ref;
}

std::optional<ReferenceSite> reference_site(const SyntaxNode& node) {
    SiteDraft draft;
    auto parent = node.parent();
    if (!draft_site(node, node.kind(), parent ? parent->kind() : SyntaxKind::Root, draft)) {
        return std::nullopt;
    }
    return ReferenceSite{std::string(draft.text), draft.range(), draft.space, draft.ptr};
}

Resolution resolve_prepared(const SyntaxNode& root, ModelIndex index, const BuiltinMap& builtins,
                            std::vector<NamedTypeNode>* named_types) {
    Resolver resolver(std::move(index), builtins, named_types);
    // The preorder list of nodes is a plain scan of the tree's index, much
    // cheaper than stepping from child to sibling; the ancestor path is kept
    // by leaving every node that is not the next node's parent.
    for (const SyntaxNode& node : root.descendants()) {
        if (node != root) {
            const SyntaxNode parent = *node.parent();
            while (!resolver.at(parent)) resolver.leave();
        }
        // Import declarations hold no sites: their module paths are tokens.
        resolver.enter(node);
    }
    return resolver.finish();
}

}  // namespace vesk::core
