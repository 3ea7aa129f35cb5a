/*
 * Checks the protocol layer of a program: connection, local and global protocol, system and
 * contract declarations, `do`, `loop`, `break`, choice and branch blocks, and send, receive,
 * exchange and listen statements, each reported through `ctx.out`. Each public `validate_*` entry
 * dereferences the cast of its node without a test, so it must be given a node of the matching
 * kind. Send, receive, exchange and listen statements share a path: `written_clause` resolves the
 * connection clause once, then the clause's targets, endpoints and direction are checked, then
 * each side's message data. For an exchange, the two sides' `SideOutcome`s then feed the type
 * comparison. Unresolved names and unknown types are skipped throughout, so one fault is not
 * reported twice.
 */
#include "core/validate/protocols.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/ast_ext.h"
#include "core/program.h"
#include "core/types/assign.h"
#include "core/validate/connection.h"
#include "core/validate/messaging.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

namespace {

using Ctx = ValidationContext;
using types::TypeId;

const types::TypeContext& types_of(const Ctx& ctx) { return ctx.infer.context(); }

TextRange range_of(const SyntaxNode& node) { return meaningful_range(node); }

// Reads name resolution's table directly. It is empty for a site with no resolved target, and
// every caller in this file then skips its check.
std::optional<DeclId> target_of(const Ctx& ctx, const SyntaxNode& site) {
    return ctx.resolution.resolutions.target(NodePtr::of(site));
}

const Decl& decl_of(const Ctx& ctx, DeclId id) { return types_of(ctx).decl(id); }

// --- kind names, as messages say them

// By DeclKind value.
constexpr std::array<std::string_view, 20> kKindNames = {
    "annotation", "const",     "enum",         "enum member",    "function",          "transform",
    "contract",   "struct",    "newtype",      "variant",        "variant constructor", "type alias",
    "component",  "connection", "system",      "global protocol", "local protocol",    "built-in function",
    "import alias", "local binding",
};
// Holds only while Local is DeclKind's last enumerator. A kind inserted before it changes Local's
// value and stops the build until a name is added. The order of the names must still follow the
// enumerators by hand.
static_assert(static_cast<size_t>(DeclKind::Local) + 1 == kKindNames.size());

// The name sits at the enumerator's numeric value, so the table's order is the enum's order.
std::string_view kind_name(DeclKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

// Decided by the first letter alone: "enum member" and "import alias" get "an", "struct" gets "a".
// An empty noun gets "a", and upper-case letters are not treated as vowels.
std::string_view article_for(std::string_view noun) {
    const char c = noun.empty() ? '\0' : noun.front();
    return (c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u') ? "an" : "a";
}

// --- small readings

bool is_bit(const Ctx& ctx, TypeId t) {
    // Only the primitive spelled "bit" counts. Callers test for an unknown type first, so an
    // unknown predicate never reaches this as a failure.
    const types::TypeTable& table = ctx.infer.table();
    return table.is(t, types::TypeKind::Primitive) && table.text(t) == "bit";
}

// A local declared by a `let` or `var` binding (an IdentBinding).
bool is_ident_bound_local(const Ctx& ctx, DeclId id) {
    // Tests the kind of the declaring pointer, so a local without a pointer, or one declared by
    // another kind of node, does not count.
    const Decl& d = decl_of(ctx, id);
    return d.kind == DeclKind::Local && d.ptr && d.ptr->kind == SyntaxKind::IdentBinding;
}

// A clause the source wrote, with what its paths resolved to, looked up
// once for every check of the statement.
struct WrittenClause {
    ast::ConnectionClause node;
    // `paths` are the from, to and on paths as written; `targets` are what each resolved to,
    // computed from `paths` in `written_clause`.
    ClausePaths paths;
    ClauseTargets targets;
};

// The parser leaves an empty clause node where none was written, which
// counts as none.
std::optional<WrittenClause> written_clause(const Ctx& ctx, const std::optional<ast::ConnectionClause>& clause) {
    if (!clause) return std::nullopt;
    // Only direct children are scanned. The first from, to or on keyword found is enough, and
    // paths and targets are computed only then, once per statement.
    for (syntax::SyntaxElement e : clause->syntax().children_with_tokens()) {
        const SyntaxKind k = e.kind();
        if (k == SyntaxKind::FromKw || k == SyntaxKind::ToKw || k == SyntaxKind::OnKw) {
            const ClausePaths paths = clause_paths(*clause);
            return WrittenClause{*clause, paths, clause_targets(types_of(ctx), paths)};
        }
    }
    // A clause node holding none of the three keywords is treated as absent, so an exchange with
    // one is reported at the statement as missing both endpoints.
    return std::nullopt;
}

// Whether `node` is the last statement of its parent: only siblings after
// it are looked at, and the first statement among them ends the look, so
// the statements of one body cost one pass over the body in all.
bool is_last_statement(const SyntaxNode& node, bool local) {
    // `local` picks which statements count: LocalStmt inside local protocols and branch or listen
    // arms, GlobalStmt inside global protocols and choice arms. Sibling nodes of the other sorts
    // are passed over.
    for (std::optional<SyntaxNode> next = node.next_sibling(); next; next = next->next_sibling()) {
        if (local ? ast::LocalStmt::can_cast(next->kind()) : ast::GlobalStmt::can_cast(next->kind())) return false;
    }
    return true;
}

// Tail position: the last statement of a protocol body, or of an arm whose
// block is itself in tail position. Climbs one block per step, so the walk
// is bounded by depth.
bool is_tail_position(const SyntaxNode& statement) {
    SyntaxNode at = statement;
    // Example: a `do` that is last in a branch arm. Its parent is the BranchArm (local), it is
    // last there, so the walk moves to the branch block. That block's parent is the
    // LocalProtocolDecl, and if it is last there the answer is true.
    for (;;) {
        const std::optional<SyntaxNode> parent = at.parent();
        // A statement with no parent, or one outside any protocol body, is never in tail position.
        if (!parent) return false;
        const SyntaxKind k = parent->kind();
        const bool local = k == SyntaxKind::LocalProtocolDecl || k == SyntaxKind::BranchArm ||
                           k == SyntaxKind::ListenArm;
        const bool global = k == SyntaxKind::GlobalProtocolDecl || k == SyntaxKind::ChoiceArm;
        if (!local && !global) return false;  // loops, `in` blocks, parallel blocks
        if (!is_last_statement(at, local)) return false;
        if (k == SyntaxKind::LocalProtocolDecl || k == SyntaxKind::GlobalProtocolDecl) return true;
        // From the arm to the block holding it, which is then tested as a statement against its
        // own parent.
        const std::optional<SyntaxNode> block = parent->parent();
        if (!block) return false;
        at = *block;
    }
}

// --- connection clauses

void check_clause_targets(const Ctx& ctx, const WrittenClause& clause) {
    // `path` refers into `clause.paths`, so the slots must not outlive `clause`; they live only
    // within this call.
    struct Slot {
        const std::optional<ast::Path>& path;
        std::optional<DeclId> target;
        std::string_view keyword;
        DeclKind expected;
    };
    const std::array<Slot, 3> slots = {{
        {clause.paths.from, clause.targets.from, "from", DeclKind::Component},
        {clause.paths.to, clause.targets.to, "to", DeclKind::Component},
        {clause.paths.on, clause.targets.on, "on", DeclKind::Connection},
    }};
    for (const Slot& slot : slots) {
        // An unresolved path is left alone; only a resolved target of the wrong kind is reported.
        if (!slot.target) continue;
        const Decl& d = decl_of(ctx, *slot.target);
        if (d.kind == slot.expected) continue;
        // Example: `from` naming a struct gives expected "component", kind "struct", article "a";
        // `on` naming an enum member gives article "an" and kind "enum member".
        const std::string_view kind = kind_name(d.kind);
        report(ctx.out, MessageId::ClauseTargetWrongKind, range_of(slot.path->syntax()),
               {{"keyword", slot.keyword},
                {"expected", kind_name(slot.expected)},
                {"name", d.name},
                {"article", article_for(kind)},
                {"kind", kind}});
    }
}

// Written endpoints against the connection the clause names. Yields the
// connection's (sender, receiver) when they are known and nothing written
// contradicts them.
std::optional<std::pair<DeclId, DeclId>> check_connection_endpoints(const Ctx& ctx, const ClausePaths& paths,
                                                                    const ResolvedEndpoints& ends) {
    // Nothing to compare without an `on` path or without a connection whose own endpoints are
    // known.
    if (!paths.on || !ends.connection_ends) return std::nullopt;
    const auto known = ends.connection_ends;
    // The connection is named in messages by the first identifier of its path, or by an empty name
    // when it has none.
    const std::string_view connection = path_first_ident(paths.on).value_or("");
    const TextRange at = range_of(paths.on->syntax());
    bool contradicted = false;
    // Only endpoints written in the clause are compared; those marked implied are not. Example:
    // `from B to A on C`, where C connects A to B, gives two reports (sender A, receiver B) and
    // returns nothing.
    if (ends.from && !ends.from_implied && *ends.from != known->first) {
        report(ctx.out, MessageId::ConnectionSpecifiesEndpoint, at,
               {{"connection", connection}, {"component", decl_of(ctx, known->first).name}, {"role", "sender"}});
        contradicted = true;
    }
    if (ends.to && !ends.to_implied && *ends.to != known->second) {
        report(ctx.out, MessageId::ConnectionSpecifiesEndpoint, at,
               {{"connection", connection}, {"component", decl_of(ctx, known->second).name}, {"role", "receiver"}});
        contradicted = true;
    }
    // Returning nothing after a contradiction keeps the caller's check of the connection against
    // the enclosing component silent.
    if (contradicted) return std::nullopt;
    return known;
}

// Which side of the connection a local statement stands on.
enum class Side : uint8_t { Sends, Receives };

// A send or receive against the component it is written for: the written
// endpoint of its side, then the connection's. When the written endpoint
// already disagrees with the component, the connection agreeing with the
// written endpoint is the same fault, reported once.
void check_side_directionality(const Ctx& ctx, const SyntaxNode& statement, const WrittenClause& clause,
                               Side side) {
    const ClausePaths& paths = clause.paths;
    // Endpoints and the enclosing component are worked out anew on each call; the enclosing
    // component comes from the statement's position in the tree.
    const ResolvedEndpoints ends = resolve_endpoints(types_of(ctx), ctx.decl_nodes, clause.targets);
    const std::optional<DeclId> enclosing = enclosing_component(types_of(ctx), ctx.decl_nodes, statement);
    const bool sends = side == Side::Sends;
    const std::optional<DeclId>& written = sends ? ends.from : ends.to;
    const bool implied = sends ? ends.from_implied : ends.to_implied;
    const std::optional<ast::Path>& written_path = sends ? paths.from : paths.to;
    bool reported = false;
    // First check: the endpoint written for this side against the component the statement is
    // written in.
    if (enclosing && written && !implied && *written != *enclosing) {
        report(ctx.out, sends ? MessageId::StatementSendsFromOther : MessageId::StatementReceivesAtOther,
               range_of(written_path->syntax()),
               {{"component", decl_of(ctx, *written).name}, {"enclosing", decl_of(ctx, *enclosing).name}});
        reported = true;
    }
    // Runs even after the report above, so a connection that contradicts the written endpoints is
    // still reported; only the comparison below is skipped.
    const auto known = check_connection_endpoints(ctx, paths, ends);
    if (!known || !enclosing || !paths.on || reported) return;
    // Example: a connection from A to B, with a send written inside component B. The sending
    // endpoint A differs from B, so ConnectionSendsFromOther names sender A.
    const DeclId endpoint = sends ? known->first : known->second;
    if (endpoint == *enclosing) return;
    if (sends) {
        report(ctx.out, MessageId::ConnectionSendsFromOther, range_of(paths.on->syntax()),
               {{"sender", decl_of(ctx, endpoint).name}, {"enclosing", decl_of(ctx, *enclosing).name}});
    } else {
        report(ctx.out, MessageId::ConnectionReceivesAtOther, range_of(paths.on->syntax()),
               {{"receiver", decl_of(ctx, endpoint).name}, {"enclosing", decl_of(ctx, *enclosing).name}});
    }
}

// An exchange names both of its endpoints, written or implied by its
// connection. Without a written clause the statement itself is what is
// missing them; a connection whose endpoints are unknown was reported
// where it is declared (or its name where it is used).
void check_exch_endpoints_required(const Ctx& ctx, const ast::ExchStatement& exch,
                                   const std::optional<WrittenClause>& clause) {
    // With no written clause, both endpoints are reported as required at the whole statement.
    if (!clause) {
        const TextRange at = range_of(exch.syntax());
        report(ctx.out, MessageId::ExchEndpointRequired, at, {{"endpoint", "from"}});
        report(ctx.out, MessageId::ExchEndpointRequired, at, {{"endpoint", "to"}});
        return;
    }
    const ClausePaths& paths = clause->paths;
    if (paths.on) return;
    const TextRange at = range_of(clause->node.syntax());
    // With only `from` written and no `on`, only the missing `to` is reported, at the clause.
    if (!paths.from) report(ctx.out, MessageId::ExchEndpointNotImplied, at, {{"endpoint", "from"}});
    if (!paths.to) report(ctx.out, MessageId::ExchEndpointNotImplied, at, {{"endpoint", "to"}});
}

// --- message data

constexpr std::string_view kSendSide = "send";
constexpr std::string_view kRecvSide = "recv";

// `reported` stops the exchange's type comparison. `message_type` is set only for a written named
// type with a declaration, and `var_type` only for a receiving variable whose reference resolved.
struct SideOutcome {
    bool reported = false;
    std::optional<TypeId> message_type;  // a written type naming message data
    std::optional<TypeId> var_type;      // the value type of a receiving variable
};

// A written message type. Converted, so an alias counts as what it names;
// an unresolved or wrongly kinded name is reported where it is written.
SideOutcome check_written_message_type(const Ctx& ctx, const std::optional<ast::Type>& type, std::string_view side) {
    SideOutcome out;
    if (!type) return out;
    const TypeId t = ctx.infer.infer_type_node(type->syntax());
    // Unknown and namespace types pass `type_may_be_message`, so only a known type that is not
    // message data is reported.
    if (!type_may_be_message(ctx.infer, ctx.decl_nodes, t)) {
        report(ctx.out, MessageId::MessageDataNotMessage, range_of(type->syntax()), {{"side", side}});
        out.reported = true;
    } else if (ctx.infer.table().is(t, types::TypeKind::Named) && ctx.infer.table().decl(t)) {
        out.message_type = t;
    }
    return out;
}

SideOutcome check_send_side(const Ctx& ctx, const std::optional<ast::SendWhat>& what, std::string_view side) {
    if (!what) return {};
    if (auto any = what->as<ast::SendAny>()) return check_written_message_type(ctx, any->ty(), side);
    if (auto bind = what->as<ast::SendAnyBind>()) return check_written_message_type(ctx, bind->ty(), side);
    if (auto let = what->as<ast::SendLet>()) return check_written_message_type(ctx, let->ty(), side);
    SideOutcome out;
    // Any other form is read as an expression send. Such sends never set `message_type`, so an
    // exchange never compares their type.
    const auto expr = what->as<ast::SendExpression>()->expr();
    if (!expr) return out;
    const SyntaxNode e = expr->syntax();
    // Names decide first. For `Point{...}`, the struct literal leads to its type reference and
    // then to the struct Point, whose declaration is judged. Only when names tell nothing is the
    // inferred type judged, and unknown then passes.
    const std::optional<DeclId> nominal = expr_nominal_type_decl(ctx.infer, e);
    const bool ok = nominal ? decl_is_message_data(types_of(ctx), ctx.decl_nodes, *nominal)
                            : type_may_be_message(ctx.infer, ctx.decl_nodes, ctx.infer.infer_expr(e));
    if (!ok) {
        report(ctx.out, MessageId::MessageDataNotMessage, range_of(e), {{"side", side}});
        out.reported = true;
    }
    return out;
}

SideOutcome check_recv_side(const Ctx& ctx, const std::optional<ast::RecvWhat>& what) {
    if (!what) return {};
    if (auto bind = what->as<ast::RecvAnyBind>()) return check_written_message_type(ctx, bind->ty(), kRecvSide);
    if (auto let = what->as<ast::RecvLet>()) return check_written_message_type(ctx, let->ty(), kRecvSide);
    if (auto discard = what->as<ast::RecvDiscard>()) return check_written_message_type(ctx, discard->ty(), kRecvSide);
    SideOutcome out;
    const ast::RecvVar var = *what->as<ast::RecvVar>();
    const std::optional<DeclId> target = target_of(ctx, var.syntax());
    if (!target) return out;
    // Stored before the message check so `check_exch_type_match` has the variable's type even when
    // the check below passes.
    out.var_type = ctx.infer.decl_value_type(*target);
    // Returns nothing for a target that is not a Local, so such a target is judged by its value
    // type.
    const std::optional<DeclId> nominal = binding_nominal_type_decl(ctx.infer, *target);
    const bool ok = nominal ? decl_is_message_data(types_of(ctx), ctx.decl_nodes, *nominal)
                            : type_may_be_message(ctx.infer, ctx.decl_nodes, *out.var_type);
    if (!ok) {
        // Reported at the variable's path when it has one, otherwise at the whole receiving part.
        const auto path = var.path();
        report(ctx.out, MessageId::MessageDataNotMessage, range_of(path ? path->syntax() : var.syntax()),
               {{"side", kRecvSide}});
        out.reported = true;
    }
    return out;
}

// The exchanged message must fit where the receiver puts it. Only a send
// written with a message type is compared, and only against a receiver that
// passed its own check (one fault, one report).
void check_exch_type_match(const Ctx& ctx, const ast::ExchStatement& exch, const SideOutcome& send,
                           const SideOutcome& recv) {
    if (!send.message_type || recv.reported) return;
    const auto what = exch.recv_what();
    if (!what) return;
    std::optional<TypeId> target;
    SyntaxNode at = what->syntax();
    // A receiving variable is compared through its value type and reported at the variable. Other
    // forms use their written type and are reported at that Type child when one exists.
    if (auto var = what->as<ast::RecvVar>()) {
        target = recv.var_type;
        at = var->syntax();
    } else {
        target = recv.message_type;
        if (auto t = ast::support::child<ast::Type>(what->syntax())) at = t->syntax();
    }
    // A receiving side with no type, or with an unknown one, is not compared.
    if (!target || ctx.infer.table().is_unknown(*target)) return;
    if (types::is_assignable_to(ctx.infer.table(), *send.message_type, *target, types_of(ctx))) return;
    report(ctx.out, MessageId::ExchSendNotAssignableToInto, range_of(at), {});
}

void check_exch_into_target(const Ctx& ctx, const std::optional<ast::RecvWhat>& what) {
    if (!what) return;
    const auto var = what->as<ast::RecvVar>();
    if (!var) return;
    const std::optional<DeclId> target = target_of(ctx, var->syntax());
    // Only a local bound by `let` or `var` may take the received value. An unresolved target is
    // left to resolution; any other declaration is reported.
    if (!target || is_ident_bound_local(ctx, *target)) return;
    const auto path = var->path();
    report(ctx.out, MessageId::ExchIntoTargetNotVar, range_of(path ? path->syntax() : var->syntax()), {});
}

// --- predicates

void check_predicate(const Ctx& ctx, const std::optional<ast::Expr>& predicate, MessageId message) {
    if (!predicate) return;
    const TypeId t = ctx.infer.infer_expr(predicate->syntax());
    // Only a known type other than bit is reported, naming the type as inference displays it.
    if (ctx.infer.table().is_unknown(t) || is_bit(ctx, t)) return;
    report(ctx.out, message, range_of(predicate->syntax()), {{"type", ctx.infer.display(t)}});
}

void check_send_predicate(const Ctx& ctx, const std::optional<ast::SendWhat>& what) {
    if (!what) return;
    // Only these two send forms have their predicate checked.
    if (auto bind = what->as<ast::SendAnyBind>()) check_predicate(ctx, bind->expr(), MessageId::WherePredicateNotBit);
    else if (auto let = what->as<ast::SendLet>()) check_predicate(ctx, let->expr(), MessageId::WherePredicateNotBit);
}

void check_recv_assumption(const Ctx& ctx, const std::optional<ast::RecvWhat>& what) {
    if (!what) return;
    const MessageId id = MessageId::AssumingPredicateNotBit;
    // Only these three receive forms have their assumption checked; a discarding receive is not.
    if (auto var = what->as<ast::RecvVar>()) check_predicate(ctx, var->expr(), id);
    else if (auto bind = what->as<ast::RecvAnyBind>()) check_predicate(ctx, bind->expr(), id);
    else if (auto let = what->as<ast::RecvLet>()) check_predicate(ctx, let->expr(), id);
}

// --- declarations and blocks

void check_connection_targets(const Ctx& ctx, const ast::ConnectionDecl& decl) {
    // Each path is labelled by the keyword written before it, so a missing
    // from path does not make the to path read as the sender.
    std::string_view keyword;
    // Tokens only set the pending keyword; each Path node consumes it.
    for (syntax::SyntaxElement e : decl.syntax().children_with_tokens()) {
        if (e.is_token()) {
            if (e.kind() == SyntaxKind::FromKw) keyword = "from";
            else if (e.kind() == SyntaxKind::ToKw) keyword = "to";
            continue;
        }
        const SyntaxNode node = *e.as_node();
        if (node.kind() != SyntaxKind::Path || keyword.empty()) continue;
        // Clearing the keyword means a path that follows no keyword is not checked. In `connection
        // C to B`, B is labelled "to" rather than taken as the sender.
        const std::string_view endpoint = std::exchange(keyword, std::string_view());
        const std::optional<DeclId> target = target_of(ctx, node);
        if (!target || decl_of(ctx, *target).kind == DeclKind::Component) continue;
        report(ctx.out, MessageId::ConnectionEndpointNotComponent, range_of(node), {{"endpoint", endpoint}});
    }
}

void check_do_component(const Ctx& ctx, const ast::DoStatement& stmt) {
    const auto path = stmt.path();
    if (!path) return;
    const std::optional<DeclId> target = target_of(ctx, path->syntax());
    // Only a `do` whose path names a local protocol is compared with its enclosing protocol.
    if (!target || decl_of(ctx, *target).kind != DeclKind::LocalProtocol) return;
    std::optional<ast::LocalProtocolDecl> enclosing;
    // Climbs to the nearest enclosing local protocol. Reaching a top-level declaration first ends
    // the check.
    for (std::optional<SyntaxNode> at = stmt.syntax().parent(); at; at = at->parent()) {
        if ((enclosing = ast::LocalProtocolDecl::cast(*at))) break;
        if (is_top_level_decl(at->kind())) return;  // a global protocol's `do` is not checked
    }
    if (!enclosing) return;
    const std::optional<SyntaxNode> target_node = ctx.decl_node(*target);
    if (!target_node) return;
    const auto target_decl = ast::LocalProtocolDecl::cast(*target_node);
    if (!target_decl) return;
    const auto mine = local_protocol_component(types_of(ctx), *enclosing);
    const auto theirs = local_protocol_component(types_of(ctx), *target_decl);
    // Components are compared by semantic path; when either protocol's component is unknown,
    // nothing is reported.
    if (!mine || !theirs || mine->path == theirs->path) return;
    report(ctx.out, MessageId::DoOtherComponent, range_of(path->syntax()), {});
}

void check_do_tail(const Ctx& ctx, const ast::DoStatement& stmt) {
    const std::optional<SyntaxToken> tail = stmt.tail_token();
    // Only a `do` written with its tail token must stand in tail position.
    if (!tail || is_tail_position(stmt.syntax())) return;
    report(ctx.out, MessageId::DoTailNotInTail, tail->text_range(), {});
}

void check_in_block_bindings(const Ctx& ctx, const ast::GlobalProtocolDecl& decl) {
    // One set covers every `in` block of the protocol, so a name repeated in a second block is
    // reported there too. Only direct children of each block are read.
    std::unordered_set<std::string_view> seen;
    for (ast::GlobalStmt stmt : decl.global_stmts()) {
        const auto block = stmt.as<ast::InBlock>();
        if (!block) continue;
        for (SyntaxNode child : block->syntax().children()) {
            std::optional<ast::IdentBinding> binding;
            if (auto let = ast::ProtocolLetStatement::cast(child)) binding = let->ident_binding();
            else if (auto var = ast::VarStatement::cast(child)) binding = var->ident_binding();
            if (!binding) continue;
            const auto name = binding->name();
            const auto text = name_text(name);
            // `insert` answers false on a repeat, so the first binding of a name is never
            // reported; each later one is.
            if (!text || seen.insert(*text).second) continue;
            report(ctx.out, MessageId::DuplicateInBlockName, range_of(name->syntax()), {{"name", *text}});
        }
    }
}

// A leading reference: the invariant's first operand, through parentheses,
// binary left operands and ascriptions, names a let or var binding.
void check_loop_invariant(const Ctx& ctx, const ast::LoopBlock& loop) {
    const auto invariant = loop.expr();
    if (!invariant) return;
    // Without its `{` the loop's body was read as the invariant (`loop
    // invariant { ... }`): the syntax error is the one fault there.
    if (!ast::support::token(loop.syntax(), SyntaxKind::LBrace)) return;
    std::optional<SyntaxNode> at = invariant->syntax();
    // Iterative: a left-deep `a + b + ...` is as deep as it is long.
    while (at) {
        const SyntaxKind k = at->kind();
        if (k == SyntaxKind::RefExpr) {
            const auto entry = ctx.resolution.resolutions.get(NodePtr::of(*at));
            if (!entry || !entry->is_resolved()) return;  // reported by name resolution
            // A leading reference to a `let` or `var` binding passes. A reference to anything else
            // leaves the loop and is reported.
            if (is_ident_bound_local(ctx, entry->target)) return;
            break;
        }
        std::optional<ast::Expr> first;
        if (k == SyntaxKind::ParenExpr) first = ast::ParenExpr::cast(*at)->expr();
        else if (k == SyntaxKind::BinaryExpr) first = ast::BinaryExpr::cast(*at)->lhs();
        else if (k == SyntaxKind::TypeAscriptionExpr) first = ast::TypeAscriptionExpr::cast(*at)->expr();
        else break;
        if (!first) return;  // a piece the parser could not read
        at = first->syntax();
    }
    report(ctx.out, MessageId::LoopInvariantNotLeadingReference, range_of(invariant->syntax()), {});
}

void check_break_inside_loop(const Ctx& ctx, const ast::BreakStatement& stmt) {
    const auto label_name = stmt.name();
    const std::optional<std::string_view> label = name_text(label_name);
    // A labelled break searches every enclosing loop for its label. Having seen a loop but no
    // match gives BreakLabelNotFound; seeing no loop at all gives BreakOutsideLoop, labelled or
    // not.
    bool inside_loop = false;
    for (std::optional<SyntaxNode> at = stmt.syntax(); at; at = at->parent()) {
        const auto loop = ast::LoopBlock::cast(*at);
        if (!loop) continue;
        // An unlabelled break is satisfied by the innermost loop.
        if (!label) return;
        inside_loop = true;
        if (name_text(loop->name()) == label) return;
    }
    if (label && inside_loop) {
        report(ctx.out, MessageId::BreakLabelNotFound, range_of(label_name->syntax()), {{"label", *label}});
        return;
    }
    report(ctx.out, MessageId::BreakOutsideLoop, range_of(stmt.syntax()), {});
}

bool is_sync_variable(const Ctx& ctx, DeclId id, const std::unordered_set<std::string_view>& names) {
    const Decl& d = decl_of(ctx, id);
    // The name test is a cheap filter; the parent test below confirms the local was bound by a
    // SyncVarDef and is not another local of the same name.
    if (d.kind != DeclKind::Local || !d.ptr || !names.contains(d.name)) return false;
    const std::optional<SyntaxNode> node = d.ptr->to_node(ctx.root);
    if (!node) return false;
    const std::optional<SyntaxNode> parent = node->parent();
    return parent && parent->kind() == SyntaxKind::SyncVarDef;
}

void check_sync_guard_references(const Ctx& ctx, const SyntaxNode& guard,
                                 const std::unordered_set<std::string_view>& names) {
    // Every reference anywhere in the guard is tested, nested ones included; unresolved references
    // are skipped.
    for (const SyntaxNode& node : guard.descendants()) {
        if (node.kind() != SyntaxKind::RefExpr) continue;
        const std::optional<DeclId> target = target_of(ctx, node);
        if (!target || is_sync_variable(ctx, *target, names)) continue;
        // The reported name is the first identifier of the reference's path, or empty when there
        // is none.
        const std::string_view name = path_first_ident(ast::RefExpr::cast(node)->path()).value_or("");
        report(ctx.out, MessageId::SyncGuardReference, range_of(node), {{"name", name}});
    }
}

void check_guard_type(const Ctx& ctx, const SyntaxNode& guard, MessageId message) {
    const TypeId t = ctx.infer.infer_expr(guard);
    if (ctx.infer.table().is_unknown(t) || is_bit(ctx, t)) return;
    report(ctx.out, message, range_of(guard), {{"type", ctx.infer.display(t)}});
}

void check_sync_choice_guards(const Ctx& ctx, const ast::ChoiceBlock& choice) {
    const auto where = choice.sync_where_clause();
    if (!where) return;
    // Only the variables of this choice's own where clause are allowed in its guards.
    std::unordered_set<std::string_view> names;
    for (ast::SyncVarDef def : where->sync_var_defs()) {
        if (auto text = name_text(def.name())) names.insert(*text);
    }
    for (ast::ChoiceArm arm : choice.choice_arms()) {
        // An `else` arm has no guard to check.
        if (arm.else_kw_token()) continue;
        const auto guard = arm.expr();
        if (!guard) continue;
        check_sync_guard_references(ctx, guard->syntax(), names);
        // Both checks run on each guard, so one guard may give two reports.
        check_guard_type(ctx, guard->syntax(), MessageId::ChoiceGuardNotBit);
    }
}

void check_branch_arms(const Ctx& ctx, const ast::BranchBlock& branch) {
    // An `else` is misplaced when another arm follows it: reported when that
    // arm is met, so the arms are read once and in order.
    std::optional<SyntaxToken> pending_else;
    // Example: arms `a`, `else`, `b` report the `else` when `b` is met. An `else` that is last is
    // never reported; in two `else`s in a row, only the first is reported.
    for (ast::BranchArm arm : branch.branch_arms()) {
        if (pending_else) {
            report(ctx.out, MessageId::BranchElseNotLast, pending_else->text_range(), {});
            pending_else.reset();
        }
        if (auto else_kw = arm.else_kw_token()) {
            pending_else = else_kw;
            continue;
        }
        // An `else` arm's guard, if any, is not type-checked.
        if (auto guard = arm.expr()) check_guard_type(ctx, guard->syntax(), MessageId::BranchGuardNotBit);
    }
}

void check_system_protocol_targets(const Ctx& ctx, const ast::SystemDecl& system) {
    for (ast::SystemProtocolRef ref : system.system_protocol_refs()) {
        const auto path = ref.path();
        if (!path) continue;
        const std::optional<DeclId> target = target_of(ctx, path->syntax());
        // Unresolved references are left to resolution; anything resolved that is not a local
        // protocol is reported.
        if (!target || decl_of(ctx, *target).kind == DeclKind::LocalProtocol) continue;
        report(ctx.out, MessageId::SystemProtocolNotLocal, range_of(path->syntax()), {});
    }
}

void check_system_duplicate_components(const Ctx& ctx, const ast::SystemDecl& system) {
    // Keyed by the component's semantic path. References that are not local protocols are skipped
    // here, since the check above covers them.
    std::unordered_set<SemanticPath> seen;
    for (ast::SystemProtocolRef ref : system.system_protocol_refs()) {
        const auto path = ref.path();
        if (!path) continue;
        const std::optional<DeclId> target = target_of(ctx, path->syntax());
        if (!target || decl_of(ctx, *target).kind != DeclKind::LocalProtocol) continue;
        const std::optional<SyntaxNode> node = ctx.decl_node(*target);
        if (!node) continue;
        const auto protocol = ast::LocalProtocolDecl::cast(*node);
        if (!protocol) continue;
        const auto component = local_protocol_component(types_of(ctx), *protocol);
        // The second and each later protocol for the same component is reported, at its own
        // reference.
        if (!component || seen.insert(component->path).second) continue;
        report(ctx.out, MessageId::SystemDuplicateComponent, range_of(path->syntax()),
               {{"component", component->name}});
    }
}

void check_contract_params(const Ctx& ctx, const ast::ContractDecl& contract) {
    std::unordered_set<std::string_view> seen;
    for (ast::ContractParam param : contract.contract_params()) {
        const auto name = param.name();
        const auto text = name_text(name);
        // A repeated parameter name is reported at each occurrence after the first.
        if (!text || seen.insert(*text).second) continue;
        report(ctx.out, MessageId::DuplicateContractParamName, range_of(name->syntax()), {{"name", *text}});
    }
}

}  // namespace

void validate_connection_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_connection_targets(ctx, *ast::ConnectionDecl::cast(node));
}

void validate_local_protocol_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    // The path a local protocol is declared for must resolve to a component; an unresolved path is
    // left to resolution.
    const auto path = ast::LocalProtocolDecl::cast(node)->path();
    if (!path) return;
    const std::optional<DeclId> target = target_of(ctx, path->syntax());
    if (!target || decl_of(ctx, *target).kind == DeclKind::Component) return;
    report(ctx.out, MessageId::LocalProtocolInNotComponent, range_of(path->syntax()), {});
}

void validate_do_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::DoStatement stmt = *ast::DoStatement::cast(node);
    check_do_component(ctx, stmt);
    check_do_tail(ctx, stmt);
}

void validate_global_protocol_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_in_block_bindings(ctx, *ast::GlobalProtocolDecl::cast(node));
}

void validate_loop_block(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_loop_invariant(ctx, *ast::LoopBlock::cast(node));
}

void validate_break_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_break_inside_loop(ctx, *ast::BreakStatement::cast(node));
}

void validate_choice_block(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_sync_choice_guards(ctx, *ast::ChoiceBlock::cast(node));
}

void validate_branch_block(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_branch_arms(ctx, *ast::BranchBlock::cast(node));
}

void validate_system_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::SystemDecl system = *ast::SystemDecl::cast(node);
    check_system_protocol_targets(ctx, system);
    check_system_duplicate_components(ctx, system);
}

void validate_contract_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_contract_params(ctx, *ast::ContractDecl::cast(node));
}

void validate_exch_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::ExchStatement exch = *ast::ExchStatement::cast(node);
    // The clause is resolved once and shared by the clause, endpoint and connection checks below.
    const std::optional<WrittenClause> clause = written_clause(ctx, exch.connection_clause());
    if (clause) check_clause_targets(ctx, *clause);
    check_exch_endpoints_required(ctx, exch, clause);
    if (clause) {
        // Called only for its reports; the endpoints it answers are not needed by an exchange.
        check_connection_endpoints(ctx, clause->paths, resolve_endpoints(types_of(ctx), ctx.decl_nodes, clause->targets));
    }
    const auto send_what = exch.send_what();
    const auto recv_what = exch.recv_what();
    // Both sides are checked before the comparison, which needs both outcomes.
    const SideOutcome send = check_send_side(ctx, send_what, kSendSide);
    const SideOutcome recv = check_recv_side(ctx, recv_what);
    check_exch_type_match(ctx, exch, send, recv);
    check_exch_into_target(ctx, recv_what);
    check_send_predicate(ctx, send_what);
    check_recv_assumption(ctx, recv_what);
}

void validate_send_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::SendStatement send = *ast::SendStatement::cast(node);
    // Send and receive statements are not required to name endpoints, unlike an exchange; their
    // clause is checked only when written.
    if (const auto clause = written_clause(ctx, send.connection_clause())) {
        check_clause_targets(ctx, *clause);
        check_side_directionality(ctx, node, *clause, Side::Sends);
    }
    check_send_side(ctx, send.send_what(), kSendSide);
    check_send_predicate(ctx, send.send_what());
}

void validate_recv_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::RecvStatement recv = *ast::RecvStatement::cast(node);
    if (const auto clause = written_clause(ctx, recv.connection_clause())) {
        check_clause_targets(ctx, *clause);
        check_side_directionality(ctx, node, *clause, Side::Receives);
    }
    check_recv_side(ctx, recv.recv_what());
    check_recv_assumption(ctx, recv.recv_what());
}

void validate_listen_arm(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::ListenArm arm = *ast::ListenArm::cast(node);
    // Unlike a receive statement, the received data is checked before the clause, so its reports
    // come first.
    check_recv_side(ctx, arm.recv_what());
    if (const auto clause = written_clause(ctx, arm.connection_clause())) {
        check_clause_targets(ctx, *clause);
        check_side_directionality(ctx, node, *clause, Side::Receives);
    }
    check_recv_assumption(ctx, arm.recv_what());
}

}  // namespace vesk::core::validate
