/*
 * Resolves the components and connections that clause paths name, and the component that a
 * protocol statement is written for. A path goes through the type context's target table, and
 * of_kind then filters by declaration kind and canonicalizes the id. A connection's two endpoint
 * components come from the assembly's recorded table when it has them. Otherwise they come from
 * the connection's own paths if it is declared in the analysed file, or else from its home file
 * through home_endpoint_targets, mapped into this file's table by path. DeclNodes remembers
 * endpoint and enclosing-component answers, while the overloads without a DeclNodes argument keep
 * nothing between calls.
 */
#include "core/validate/connection.h"

#include "core/program.h"

namespace vesk::core::validate {

namespace {

// The kind is tested on the id as resolved, before context.canonical maps it. A missing id or a
// different kind gives none.
std::optional<DeclId> of_kind(const types::TypeContext& context, std::optional<DeclId> id, DeclKind kind) {
    if (!id || context.decl(*id).kind != kind) return std::nullopt;
    return context.canonical(*id);
}

std::optional<DeclId> target_of_path(const types::TypeContext& context, const std::optional<ast::Path>& path) {
    if (!path) return std::nullopt;
    // Targets are looked up by the path's syntax node.
    return context.target(NodePtr::of(path->syntax()));
}

std::optional<DeclId> resolve_as(const types::TypeContext& context, const std::optional<ast::Path>& path,
                                 DeclKind kind) {
    return of_kind(context, target_of_path(context, path), kind);
}

// The resolution tables of the file whose tree holds `node`: the analysed
// file's for its own nodes, the home file's for a node of another file
// (absent when the context knows no program to find it in).
const Resolution* resolution_of(const types::TypeContext& context, const SyntaxNode& node) {
    // The analysed file's own nodes use the context's resolution directly, without needing a
    // program.
    if (context.is_own(node)) return &context.resolution();
    if (context.program() == nullptr) return nullptr;
    const std::optional<FileIndex> home = context.program()->file_of(node);
    if (!home) return nullptr;
    return &context.program()->files()[*home].resolution;
}

// A connection declared in the analysed file: its own paths' resolutions.
std::optional<std::pair<DeclId, DeclId>> own_endpoints(const types::TypeContext& context,
                                                       const ast::ConnectionDecl& decl) {
    const auto from = resolve_as(context, decl.from(), DeclKind::Component);
    const auto to = resolve_as(context, decl.to(), DeclKind::Component);
    // Both paths must resolve to components; if either fails, the whole pair is dropped.
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
}

// An imported connection the assembly could not record: the same reading
// the assembly makes (home_endpoint_targets), mapped into this file's table.
std::optional<std::pair<DeclId, DeclId>> imported_endpoints(const types::TypeContext& context, DeclId connection,
                                                            const SyntaxNode& node) {
    const types::ProgramView* program = context.program();
    if (program == nullptr) return std::nullopt;
    const std::optional<FileIndex> home = program->file_of(node);
    // Both the connection's home file and the analysed file, found from the context root, must be
    // known to the program.
    const std::optional<FileIndex> file = program->file_of(context.root());
    if (!home || !file) return std::nullopt;
    const DeclTable& home_table = program->files()[*home].resolution.index.decls;
    std::optional<DeclId> ids[2];
    size_t n = 0;
    for (const EndpointTarget& target : home_endpoint_targets(program->files(), connection, *home, *file)) {
        // A third target, or any target that is not a component, aborts the whole read. Kinds are
        // looked up in the home table because target.id is an id of the home file.
        if (n == 2 || home_table[target.id].kind != DeclKind::Component) return std::nullopt;
        // The declaration is found in this file's table by its path. A path unknown here leaves
        // the slot empty, and the check after the loop then gives none.
        ids[n++] = context.decls().by_path(target.path);
    }
    // Fewer than two targets, for example only one, also gives none.
    if (n != 2 || !ids[0] || !ids[1]) return std::nullopt;
    return std::pair{*ids[0], *ids[1]};
}

}  // namespace

std::optional<DeclId> resolve_component(const types::TypeContext& context, const std::optional<ast::Path>& path) {
    return resolve_as(context, path, DeclKind::Component);
}

std::optional<DeclId> resolve_connection(const types::TypeContext& context, const std::optional<ast::Path>& path) {
    return resolve_as(context, path, DeclKind::Connection);
}

namespace {

// What connection_endpoints answers, found without the run's memo.
std::optional<std::pair<DeclId, DeclId>> read_connection_endpoints(const types::TypeContext& context,
                                                                   DeclId connection) {
    // The assembly's recorded endpoints take precedence over reading the connection's syntax.
    const auto& recorded = context.resolution().index.connection_endpoints;
    if (auto it = recorded.find(connection); it != recorded.end()) {
        // The assembly records whatever the home file's paths named; an
        // endpoint that is no component was reported there already.
        const auto [from, to] = it->second;
        if (context.decl(from).kind != DeclKind::Component || context.decl(to).kind != DeclKind::Component) {
            return std::nullopt;
        }
        return std::pair{context.canonical(from), context.canonical(to)};
    }
    // Not recorded, so the declaration's syntax is read instead. A connection with no node, or
    // whose node is not a ConnectionDecl, gives none.
    const std::optional<SyntaxNode> node = context.decl_node(connection);
    if (!node) return std::nullopt;
    const auto decl = ast::ConnectionDecl::cast(*node);
    if (!decl) return std::nullopt;
    if (context.is_own(*node)) return own_endpoints(context, *decl);
    return imported_endpoints(context, connection, *node);
}

}  // namespace

std::optional<std::pair<DeclId, DeclId>> connection_endpoints(const types::TypeContext& context, DeclNodes& nodes,
                                                              DeclId connection) {
    // A remembered answer is returned without reading again, and that includes a remembered none.
    if (const DeclNodes::Endpoints* known = nodes.connection_ends(connection)) return *known;
    const DeclNodes::Endpoints ends = read_connection_endpoints(context, connection);
    nodes.remember_connection_ends(connection, ends);
    return ends;
}

ResolvedEndpoints resolve_endpoints(const types::TypeContext& context, const ClausePaths& paths) {
    // A fresh DeclNodes is made for each call, so this overload shares no memo across calls.
    DeclNodes nodes;
    return resolve_endpoints(context, nodes, clause_targets(context, paths));
}

ClauseTargets clause_targets(const types::TypeContext& context, const ClausePaths& paths) {
    return ClauseTargets{target_of_path(context, paths.from), target_of_path(context, paths.to),
                         target_of_path(context, paths.on)};
}

ResolvedEndpoints resolve_endpoints(const types::TypeContext& context, DeclNodes& nodes, const ClauseTargets& targets) {
    ResolvedEndpoints out;
    // From, to and connection resolve independently, and a path naming the wrong kind leaves its
    // slot empty.
    out.from = of_kind(context, targets.from, DeclKind::Component);
    out.to = of_kind(context, targets.to, DeclKind::Component);
    out.connection = of_kind(context, targets.on, DeclKind::Connection);
    // Without a connection, the endpoints stay as written and neither implied flag is set.
    if (!out.connection) return out;
    out.connection_ends = connection_endpoints(context, nodes, *out.connection);
    if (const auto& ends = out.connection_ends) {
        // Only missing endpoints are filled from the connection's ends and marked implied; an
        // explicit endpoint is kept as is. Example: `from A on C`, where C connects A to B, gives
        // from A (not implied) and to B with to_implied true.
        if (!out.from) {
            out.from = ends->first;
            out.from_implied = true;
        }
        if (!out.to) {
            out.to = ends->second;
            out.to_implied = true;
        }
    }
    return out;
}

namespace {

// The local protocol or `in` block whose component `statement` is written
// for. Local protocols are top-level and `in` blocks sit in global
// protocols, so the first of either is the only one; the walk is bounded by
// depth.
std::optional<SyntaxNode> component_owner(const SyntaxNode& statement) {
    // Walks from the statement up through its parents until the root.
    for (std::optional<SyntaxNode> at = statement; at; at = at->parent()) {
        const SyntaxKind k = at->kind();
        if (k == SyntaxKind::LocalProtocolDecl || k == SyntaxKind::InBlock) return at;
        // Reaching any other top-level declaration first means the statement is in neither kind of
        // owner.
        if (is_top_level_decl(k)) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DeclId> owner_component(const types::TypeContext& context, const SyntaxNode& owner) {
    if (auto local = ast::LocalProtocolDecl::cast(owner)) return resolve_component(context, local->path());
    // The owner is one of the two kinds component_owner returns, so when it is not a local
    // protocol, the InBlock cast is dereferenced without a check.
    return resolve_component(context, ast::InBlock::cast(owner)->path());
}

}  // namespace

std::optional<DeclId> enclosing_component(const types::TypeContext& context, const SyntaxNode& statement) {
    const std::optional<SyntaxNode> owner = component_owner(statement);
    return owner ? owner_component(context, *owner) : std::nullopt;
}

std::optional<DeclId> enclosing_component(const types::TypeContext& context, DeclNodes& nodes,
                                          const SyntaxNode& statement) {
    const std::optional<SyntaxNode> owner = component_owner(statement);
    if (!owner) return std::nullopt;
    // The memo is keyed by the owner node, so every statement in one block shares one resolution,
    // and a remembered none is reused too.
    if (const std::optional<DeclId>* known = nodes.component_of(*owner)) return *known;
    const std::optional<DeclId> component = owner_component(context, *owner);
    nodes.remember_component(*owner, component);
    return component;
}

std::optional<ProtocolComponent> local_protocol_component(const types::TypeContext& context,
                                                          const ast::LocalProtocolDecl& decl) {
    // Using the resolution of the declaration's own file lets this work for local protocols
    // declared in other files.
    const Resolution* resolution = resolution_of(context, decl.syntax());
    if (resolution == nullptr) return std::nullopt;
    const std::optional<DeclId> id = local_protocol_component_id(decl, *resolution);
    if (!id) return std::nullopt;
    const Decl& component = resolution->index.decls[*id];
    // An id that names something other than a component gives none. Path and name are returned
    // instead of the id because the id indexes the home file's table.
    if (component.kind != DeclKind::Component) return std::nullopt;
    return ProtocolComponent{component.path, component.name};
}

}  // namespace vesk::core::validate
