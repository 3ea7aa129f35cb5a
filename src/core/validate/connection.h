#pragma once
// Which components a connection clause joins: the endpoints written in it,
// and those implied by the connection it names. Declaration ids are of the
// analysed file's table and canonical, so an imported copy and the own
// declaration compare equal.
#include <optional>
#include <utility>

#include "core/ast_ext.h"
#include "core/decl.h"
#include "core/types/context.h"
#include "core/validate/decl_nodes.h"

namespace vesk::core::validate {

// The component a path resolved to (canonical), absent for anything else.
std::optional<DeclId> resolve_component(const types::TypeContext& context, const std::optional<ast::Path>& path);
// The connection a path resolved to (canonical), absent for anything else.
std::optional<DeclId> resolve_connection(const types::TypeContext& context, const std::optional<ast::Path>& path);

// The (sender, receiver) components of a connection, when both are known
// components: imported connections through the map the program assembly
// fills, the file's own through their declaration (read through `nodes`).
std::optional<std::pair<DeclId, DeclId>> connection_endpoints(const types::TypeContext& context, DeclNodes& nodes,
                                                              DeclId connection);

struct ResolvedEndpoints {
    std::optional<DeclId> from;        // the sender
    std::optional<DeclId> to;          // the receiver
    std::optional<DeclId> connection;  // named by the on path
    bool from_implied = false;         // taken from the connection, not written
    bool to_implied = false;
    // The connection's own (sender, receiver), when it resolved and they are
    // known; kept so that later checks of the statement need not look again.
    std::optional<std::pair<DeclId, DeclId>> connection_ends;
};
// A written path that does not name a component counts as missing; a
// missing endpoint is taken from the connection when it is known.
ResolvedEndpoints resolve_endpoints(const types::TypeContext& context, const ClausePaths& paths);

// What a clause's paths resolved to, of any kind (absent: not written or
// not resolved), for callers that read them for other checks as well.
struct ClauseTargets {
    std::optional<DeclId> from;
    std::optional<DeclId> to;
    std::optional<DeclId> on;
};
ClauseTargets clause_targets(const types::TypeContext& context, const ClausePaths& paths);
ResolvedEndpoints resolve_endpoints(const types::TypeContext& context, DeclNodes& nodes, const ClauseTargets& targets);

// The component a statement is written for: the nearest local protocol's or
// `in` block's, when it names a component.
std::optional<DeclId> enclosing_component(const types::TypeContext& context, const SyntaxNode& statement);
// The same, with the answer for the statement's protocol or block kept in
// `nodes` for the next statement of it.
std::optional<DeclId> enclosing_component(const types::TypeContext& context, DeclNodes& nodes,
                                          const SyntaxNode& statement);

// A local protocol's component, identified across files by its path (the
// protocol may be declared in another file, whose table the analysed file
// need not share). Absent unless the `in` path resolved to a component.
struct ProtocolComponent {
    SemanticPath path;
    std::string_view name;  // views the declaring table, which outlives the check
};
std::optional<ProtocolComponent> local_protocol_component(const types::TypeContext& context,
                                                          const ast::LocalProtocolDecl& decl);

}  // namespace vesk::core::validate
