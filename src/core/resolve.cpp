#include "core/resolve.h"

#include "core/ast_ext.h"
#include "core/local_scope.h"

namespace vesk::core {

namespace {

std::optional<ReferenceSite> site_of_path_child(const SyntaxNode& node) {
    auto path = ast::support::child<ast::Path>(node);
    if (!path) return std::nullopt;
    return global_ref(*path);
}

bool is_global_path_parent(SyntaxKind k) {
    return k == SyntaxKind::AnnotationUse || k == SyntaxKind::AnnotationConstRef || k == SyntaxKind::ConnectionDecl ||
           k == SyntaxKind::ConnectionClause;
}

class Resolver {
public:
    Resolver(ModelIndex index, const BuiltinMap& builtins) : builtins_(builtins) { out_.index = std::move(index); }

    void resolve_site(const SyntaxNode& node, const ReferenceSite& site) {
        switch (site.space) {
            case LookupSpace::Value: return resolve_value(node, site);
            case LookupSpace::Global: return record_or_report(site, out_.index.globals.get(site.text));
            case LookupSpace::Member: return record_or_report(site, out_.index.members.get(site.text));
            case LookupSpace::ContextParam: return resolve_context_param(node, site);
        }
    }

    Resolution finish() { return std::move(out_); }

private:
    void resolve_value(const SyntaxNode& node, const ReferenceSite& site) {
        if (auto binding = find_local_binding(node, site.text, scopes_)) {
            record(site, intern_local(binding->name, binding->ptr, node, out_.index));
            return;
        }
        if (auto global = out_.index.globals.get(site.text)) return record(site, *global);
        record_or_report(site, builtins_.get(site.text));
    }

    void resolve_context_param(const SyntaxNode& node, const ReferenceSite& site) {
        auto param = find_context_param(node, site.text, scopes_);
        if (!param) return record_or_report(site, std::nullopt);
        record(site, intern_local(site.text, NodePtr::of(*param), node, out_.index));
    }

    void record(const ReferenceSite& site, DeclId id) { out_.resolutions.record(site.ptr, ResolvedRef::resolved(id)); }

    void record_or_report(const ReferenceSite& site, std::optional<DeclId> id) {
        if (id) return record(site, *id);
        out_.resolutions.record(site.ptr, ResolvedRef::unresolved());
        push(out_.diagnostics, SemanticErrorKind::UnresolvedReference, site.range,
             "could not resolve reference `" + site.text + "`");
    }

    const BuiltinMap& builtins_;
    ScopeCache scopes_;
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
    const SyntaxKind k = node.kind();
    if (auto ref = ast::RefExpr::cast(node)) {
        auto first = path_first_ident(ref->path());
        if (!first) return std::nullopt;
        return ReferenceSite{std::string(*first), meaningful_range(node), LookupSpace::Value, NodePtr::of(node)};
    }
    if (auto named = ast::NamedType::cast(node)) {
        auto path = named->path();
        auto text = path ? path_dotted_text(*path) : std::nullopt;
        if (!text) return std::nullopt;
        return ReferenceSite{std::move(*text), meaningful_range(node), LookupSpace::Global, NodePtr::of(node)};
    }
    if (auto pattern = ast::QualifiedPattern::cast(node)) {
        auto path = pattern->path();
        auto text = path ? path_dotted_text(*path) : std::nullopt;
        if (!text) return std::nullopt;
        return ReferenceSite{std::move(*text), meaningful_range(path->syntax()), LookupSpace::Member,
                             NodePtr::of(node)};
    }
    if (k == SyntaxKind::DoStatement || k == SyntaxKind::InBlock || k == SyntaxKind::LocalProtocolDecl ||
        k == SyntaxKind::SyncExpr || k == SyntaxKind::SystemProtocolRef || k == SyntaxKind::ChoiceComponent) {
        return site_of_path_child(node);
    }
    if (auto context = ast::ContextParamRefExpr::cast(node)) {
        auto ident = context->ident_token();
        if (!ident) return std::nullopt;
        return ReferenceSite{std::string(ident->text()), ident->text_range(), LookupSpace::ContextParam,
                             NodePtr::of(node)};
    }
    if (k == SyntaxKind::RecvVar || k == SyntaxKind::SetStatement) {
        auto path = ast::support::child<ast::Path>(node);
        if (!path) return std::nullopt;
        return global_ref_as(*path, node);
    }
    if (auto path = ast::Path::cast(node)) {
        auto parent = node.parent();
        if (parent && is_global_path_parent(parent->kind())) return global_ref(*path);
    }
    return std::nullopt;
}

Resolution resolve_prepared(const SyntaxNode& root, ModelIndex index, const BuiltinMap& builtins) {
    Resolver resolver(std::move(index), builtins);
    for (auto event : root.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter) continue;
        // Import declarations hold no sites: their module paths are tokens.
        if (auto site = reference_site(event.item)) resolver.resolve_site(event.item, *site);
    }
    return resolver.finish();
}

}  // namespace vesk::core
