#include "core/validate/statements.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/ast_ext.h"
#include "core/local_scope.h"
#include "core/types/assign.h"
#include "core/types/subtype.h"
#include "core/validate/statements_rules.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

namespace {

using types::TypeId;
using types::TypeKind;

bool unknown(const ValidationContext& ctx, TypeId t) { return ctx.infer.table().is_unknown(t); }
std::string show(const ValidationContext& ctx, TypeId t) { return ctx.infer.display(t); }
const types::TypeContext& context(const ValidationContext& ctx) { return ctx.infer.context(); }

void report_at(const ValidationContext& ctx, const SyntaxNode& node, MessageId id,
               std::initializer_list<MessageArg> args) {
    report(ctx.out, id, meaningful_range(node), args);
}

// --- bindings

// Calls `visit` with each name a let pattern binds, in order. A plain name
// (nearly every let) needs no list; tuples nest without bound, so their
// walk keeps its own stack.
template <typename Visit>
void for_each_pattern_name(const ast::LetPattern& pattern, Visit&& visit) {
    if (auto ident = pattern.as<ast::IdentBinding>()) {
        if (auto name = name_text(ident->name())) visit(*name);
        return;
    }
    std::vector<ast::LetPattern> stack{pattern};
    while (!stack.empty()) {
        const ast::LetPattern p = stack.back();
        stack.pop_back();
        if (auto ident = p.as<ast::IdentBinding>()) {
            if (auto name = name_text(ident->name())) visit(*name);
        } else if (auto tuple = p.as<ast::TuplePattern>()) {
            const size_t mark = stack.size();
            for (ast::LetPattern element : tuple->let_patterns()) stack.push_back(element);
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        } else if (auto typed = p.as<ast::TypedBinding>()) {
            if (auto inner = typed->let_pattern()) stack.push_back(*inner);
        }
    }
}

// Whether a binding visible at `statement` (from an enclosing scope or an
// earlier statement) has `name`. The lookups share the run's scopes: a block
// of many lets is indexed once, and the path to the statement is kept from
// the previous question.
bool bound_in_scope(const ValidationContext& ctx, const SyntaxNode& statement, std::string_view name) {
    return find_local_binding(ctx.scopes.path_to(statement), name, ctx.scopes.cache()).has_value();
}

// What the statements of a scope bind for the statements after them, for
// the scopes whose earlier statements are read directly.
enum class ScopeRule : uint8_t {
    Lets,             // blocks and statement lists: each let's pattern
    LocalStatements,  // local protocol bodies: let, var, and the names a send or receive binds
    Other,            // every other scope: asked of the run's scope tables
};

ScopeRule scope_rule(SyntaxKind kind) {
    if (kind == SyntaxKind::BlockExpr || kind == SyntaxKind::StmtList || kind == SyntaxKind::ContractBody) {
        return ScopeRule::Lets;
    }
    if (kind == SyntaxKind::LocalProtocolDecl || kind == SyntaxKind::InBlock || kind == SyntaxKind::BranchArm ||
        kind == SyntaxKind::LoopBlock) {
        return ScopeRule::LocalStatements;
    }
    return ScopeRule::Other;
}

template <typename Visit>
void for_each_optional_pattern_name(const std::optional<ast::LetPattern>& pattern, Visit&& visit) {
    if (pattern) for_each_pattern_name(*pattern, visit);
}

template <typename Visit>
void visit_name(const std::optional<ast::Name>& bound, Visit&& visit) {
    if (!bound) return;
    if (const std::optional<std::string_view> text = name_text(*bound)) visit(*text);
}

template <typename Visit>
void visit_ident_binding(const std::optional<ast::IdentBinding>& binding, Visit&& visit) {
    if (binding) visit_name(binding->name(), visit);
}

// Calls `visit` with each name that `statement`, a child of a scope read by
// `rule`, binds for the statements after it.
template <typename Visit>
void for_each_statement_name(const SyntaxNode& statement, ScopeRule rule, Visit&& visit) {
    if (rule == ScopeRule::Lets) {
        if (const auto let = ast::LetStatement::cast(statement)) {
            for_each_optional_pattern_name(let->let_pattern(), visit);
        }
        return;
    }
    if (auto let = ast::ProtocolLetStatement::cast(statement)) return visit_ident_binding(let->ident_binding(), visit);
    if (auto var = ast::VarStatement::cast(statement)) return visit_ident_binding(var->ident_binding(), visit);
    if (auto send = ast::SendStatement::cast(statement)) {
        const auto what = send->send_what();
        if (!what) return;
        if (auto bind = what->as<ast::SendAnyBind>()) return visit_name(bind->name(), visit);
        if (auto let = what->as<ast::SendLet>()) return for_each_optional_pattern_name(let->let_pattern(), visit);
        return;
    }
    if (auto recv = ast::RecvStatement::cast(statement)) {
        const auto what = recv->recv_what();
        if (!what) return;
        if (auto bind = what->as<ast::RecvAnyBind>()) return visit_name(bind->name(), visit);
        if (auto let = what->as<ast::RecvLet>()) return for_each_optional_pattern_name(let->let_pattern(), visit);
    }
}

// Earlier statements of a scope that are read directly before its scope
// table is built: most scopes hold a few statements, and reading those
// costs less than indexing the scope.
constexpr size_t kEarlierStatementsScanned = 16;

bool statement_binds(const SyntaxNode& statement, ScopeRule rule, std::string_view name) {
    bool found = false;
    for_each_statement_name(statement, rule, [&](std::string_view bound) { found = found || bound == name; });
    return found;
}

// Whether one of the kEarlierStatementsScanned statements nearest before
// `statement` binds `name`; none when none does and there are more.
std::optional<bool> bound_by_nearest_statements(const SyntaxNode& statement, ScopeRule rule, std::string_view name) {
    size_t scanned = 0;
    for (std::optional<SyntaxNode> earlier = statement.prev_sibling(); earlier; earlier = earlier->prev_sibling()) {
        if (++scanned > kEarlierStatementsScanned) return std::nullopt;
        if (statement_binds(*earlier, rule, name)) return true;
    }
    return false;
}

// Whether an earlier statement of `scope`, the scope `statement` stands in,
// binds `name`; none when there are too many earlier statements to read and
// the nearest of them do not. While a scope has few statements, those
// before `statement` are read once per scope into the run's prefix of it
// (its statements are checked in order) instead of again for every let.
std::optional<bool> bound_by_earlier_statement(const ValidationContext& ctx, const SyntaxNode& scope,
                                               const SyntaxNode& statement, ScopeRule rule, std::string_view name) {
    ScopePrefix& prefix = ctx.scopes.prefix_of(scope);
    if (prefix.last && prefix.last->index() >= statement.index()) {
        prefix.last.reset();  // asked out of order: read again from the start
        prefix.read = 0;
        prefix.names.clear();
    }
    std::optional<SyntaxNode> next = prefix.last ? prefix.last->next_sibling() : scope.first_child();
    while (next && !(*next == statement) && prefix.read <= kEarlierStatementsScanned) {
        for_each_statement_name(*next, rule, [&](std::string_view bound) { prefix.names.push_back(bound); });
        ++prefix.read;
        prefix.last = next;
        next = next->next_sibling();
    }
    if (prefix.read > kEarlierStatementsScanned) return bound_by_nearest_statements(statement, rule, name);
    return std::find(prefix.names.begin(), prefix.names.end(), name) != prefix.names.end();
}

// The same question as bound_in_scope: a small enclosing scope is read
// directly, and then only the scopes around it are asked.
bool name_in_scope(const ValidationContext& ctx, const SyntaxNode& statement, std::string_view name) {
    const std::optional<SyntaxNode> scope = statement.parent();
    if (scope) {
        const ScopeRule rule = scope_rule(scope->kind());
        if (rule != ScopeRule::Other) {
            if (const std::optional<bool> earlier = bound_by_earlier_statement(ctx, *scope, statement, rule, name)) {
                return *earlier || bound_in_scope(ctx, *scope, name);
            }
        }
    }
    return bound_in_scope(ctx, statement, name);
}

void report_shadowing(const ValidationContext& ctx, const SyntaxNode& statement, std::string_view name) {
    report_at(ctx, statement, MessageId::IllegalShadowing, {{"name", name}});
}

void check_let_no_shadowing(const ValidationContext& ctx, const ast::LetStatement& let) {
    const auto pattern = let.let_pattern();
    if (!pattern) return;
    for_each_pattern_name(*pattern, [&](std::string_view name) {
        if (name != "_" && name_in_scope(ctx, let.syntax(), name)) report_shadowing(ctx, let.syntax(), name);
    });
}

void check_let_tuple_arity(const ValidationContext& ctx, const ast::LetStatement& let) {
    const auto pattern = let.let_pattern();
    const auto value = let.expr();
    if (!pattern || !value) return;
    const auto tuple = pattern->as<ast::TuplePattern>();
    if (!tuple) return;
    const TypeId v = ctx.infer.infer_expr(value->syntax());
    if (!ctx.infer.table().is(v, TypeKind::Tuple)) return;
    const size_t n = ctx.infer.table().elements(v).size();
    size_t k = 0;
    for ([[maybe_unused]] ast::LetPattern element : tuple->let_patterns()) ++k;
    if (k == n) return;
    report_at(ctx, let.syntax(), MessageId::TuplePatternArity,
              {{"pattern", std::to_string(k)}, {"value", std::to_string(n)}});
}

void check_protocol_let_no_shadowing(const ValidationContext& ctx, const ast::ProtocolLetStatement& let) {
    const auto binding = let.ident_binding();
    if (!binding) return;
    const auto name = name_text(binding->name());
    if (!name || *name == "_" || !name_in_scope(ctx, let.syntax(), *name)) return;
    report_shadowing(ctx, let.syntax(), *name);
}

// Only a name bound by `var` may be assigned; the resolver records what the
// statement's path names on the statement itself.
void check_set_target_is_var(const ValidationContext& ctx, const ast::SetStatement& set) {
    const auto path = set.path();
    if (!path) return;
    const std::optional<ResolvedRef> ref = ctx.resolution.resolutions.get(NodePtr::of(set.syntax()));
    if (!ref || !ref->is_resolved()) return;
    const std::optional<SyntaxNode> binding = ctx.decl_node(ref->target);
    if (binding) {
        const std::optional<SyntaxNode> parent = binding->parent();
        if (parent && parent->kind() == SyntaxKind::VarStatement) return;
    }
    const auto name = path_first_ident(*path);
    if (!name) return;
    report_at(ctx, path->syntax(), MessageId::SetTargetNotVar, {{"name", *name}});
}

// --- conditions and indices

void check_assert_condition_expr(const ValidationContext& ctx, const SyntaxNode& statement) {
    const auto condition = ast::support::child<ast::Expr>(statement);
    if (!condition) return;
    const TypeId c = ctx.infer.infer_expr(condition->syntax());
    if (unknown(ctx, c) || types::is_bit_descriptor(ctx.infer.table(), c)) return;
    report_at(ctx, condition->syntax(), MessageId::AssertConditionNotBit, {{"condition", show(ctx, c)}});
}

void check_integer_index(const ValidationContext& ctx, const std::optional<ast::Expr>& index, MessageId id,
                         std::string_view hole) {
    if (!index) return;
    const TypeId i = ctx.infer.infer_expr(index->syntax());
    if (unknown(ctx, i) || types::is_integer_descriptor(ctx.infer.table(), i)) return;
    report_at(ctx, index->syntax(), id, {{hole, show(ctx, i)}});
}

void check_array_access_index_type(const ValidationContext& ctx, const ast::ArrayAccessExpr& access) {
    check_integer_index(ctx, access.index(), MessageId::ArrayIndexNotInteger, "index");
    check_integer_index(ctx, access.end(), MessageId::ArraySliceEndNotInteger, "end");
}

// --- member access

// Whether a child of the declaring node (a constructor or an enum member)
// is named `member`; none when the node is not there to read.
template <typename Node>
std::optional<bool> names_a_child(const std::optional<SyntaxNode>& decl_node, std::string_view member) {
    const auto decl = decl_node ? Node::cast(*decl_node) : std::nullopt;
    if (!decl) return std::nullopt;
    for (SyntaxNode child : decl->syntax().children()) {
        if (child.kind() != SyntaxKind::VariantConstructor && child.kind() != SyntaxKind::EnumMember) continue;
        if (decl_simple_name(child) == member) return true;
    }
    return false;
}

// Whether the access is what a call calls (`Shape.Circle(1.0)`).
bool is_callee(const SyntaxNode& access) {
    const std::optional<SyntaxNode> parent = access.parent();
    if (!parent || parent->kind() != SyntaxKind::CallExpr) return false;
    const auto callee = ast::support::child<ast::Expr>(*parent);
    return callee && callee->syntax() == access;
}

// A constructor with a payload names a function of it, not a value: used
// without a call it lacks all of its arguments.
void check_constructor_called(const ValidationContext& ctx, const SyntaxNode& access) {
    if (is_callee(access)) return;
    const std::optional<DeclId> target = ctx.infer.resolve_member_target(access);
    if (!target || context(ctx).decl(*target).kind != DeclKind::VariantConstructor) return;
    const std::optional<SyntaxNode> node = ctx.decl_node(*target);
    const auto constructor = node ? ast::VariantConstructor::cast(*node) : std::nullopt;
    if (!constructor) return;
    size_t payload = 0;
    for ([[maybe_unused]] ast::Type t : constructor->tys()) ++payload;
    if (payload == 0) return;
    report_at(ctx, access, MessageId::CallArgCount, {{"expected", std::to_string(payload)}, {"actual", "0"}});
}

// Whether the enum or variant `owner` (what the access's receiver names) has
// a member `member`: a member the table holds resolves at once; otherwise
// the declaring node's children are read, and without a node the table's
// answer stands.
template <typename Node>
bool has_member(const ValidationContext& ctx, const SyntaxNode& access, DeclId owner, std::string_view member) {
    if (ctx.infer.resolve_member_target(access)) return true;
    return names_a_child<Node>(ctx.decl_node(owner), member).value_or(false);
}

void check_variant_member(const ValidationContext& ctx, const SyntaxNode& access, DeclId variant,
                          std::string_view member, TextRange at) {
    if (!has_member<ast::VariantDecl>(ctx, access, variant, member)) {
        report(ctx.out, MessageId::NotAVariantConstructor, at,
               {{"member", member}, {"variant", context(ctx).decl(variant).name}});
        return;
    }
    check_constructor_called(ctx, access);
}

void check_enum_member(const ValidationContext& ctx, const SyntaxNode& access, DeclId enumeration,
                       std::string_view member, TextRange at) {
    if (has_member<ast::EnumDecl>(ctx, access, enumeration, member)) return;
    report(ctx.out, MessageId::NotAnEnumMember, at, {{"member", member}, {"enum", context(ctx).decl(enumeration).name}});
}

enum class FieldLookup : uint8_t { Found, Absent, Incomplete };

// Whether the struct or an ancestor along `extends` declares `member`.
// Incomplete when an ancestor cannot be read (an unresolved `extends`, a
// struct without its node): then no field is known to be missing. A chain
// that loops or reaches a non-struct ends complete.
FieldLookup struct_field_lookup(const ValidationContext& ctx, DeclId id, std::string_view member) {
    const types::TypeContext& tc = context(ctx);
    types::VisitedIds visited;
    DeclId current = tc.canonical(id);
    while (visited.insert(current)) {
        const std::optional<SyntaxNode> node = ctx.decl_node(current);
        const auto decl = node ? ast::StructDecl::cast(*node) : std::nullopt;
        if (!decl) return FieldLookup::Incomplete;
        for (ast::StructField field : decl->struct_fields()) {
            if (struct_field_name(field) == member) return FieldLookup::Found;
        }
        const types::SupertypeStep step = types::struct_supertype_step(current, tc);
        switch (step.kind) {
            case types::SupertypeStep::Kind::Parent:
                current = tc.canonical(step.parent);
                break;
            case types::SupertypeStep::Kind::Root:
                return FieldLookup::Absent;
            case types::SupertypeStep::Kind::Undetermined:
                return FieldLookup::Incomplete;
        }
    }
    return FieldLookup::Absent;
}

void check_named_member(const ValidationContext& ctx, TypeId receiver, std::string_view member, TextRange at) {
    const std::optional<DeclId> id = ctx.infer.table().decl(receiver);
    if (!id) return;
    const std::optional<SyntaxNode> node = ctx.decl_node(*id);
    if (!node) return;
    const std::string_view owner = ctx.infer.table().text(receiver);
    if (auto newtype = ast::NewtypeDecl::cast(*node)) {
        const auto field = newtype->newtype_field();
        if (!field) return;  // a syntax error, reported by the parser
        const auto name = name_text(field->name());
        if (!name || *name == member) return;
        report(ctx.out, MessageId::NotANewtypeField, at, {{"member", member}, {"newtype", owner}});
        return;
    }
    if (node->kind() != SyntaxKind::StructDecl) return;
    if (struct_field_lookup(ctx, *id, member) != FieldLookup::Absent) return;
    report(ctx.out, MessageId::NotAStructField, at, {{"member", member}, {"struct", owner}});
}

void check_tuple_member(const ValidationContext& ctx, TypeId receiver, std::string_view member, TextRange at) {
    const std::optional<uint64_t> index = tuple_field_index(member);
    if (!index) {
        report(ctx.out, MessageId::TupleAccessSyntax, at, {});
        return;
    }
    const size_t length = ctx.infer.table().elements(receiver).size();
    if (*index < length) return;
    report(ctx.out, MessageId::TupleIndexOutOfRange, at,
           {{"index", std::to_string(*index)}, {"length", std::to_string(length)}});
}

// What the receiver names, when it is a name or a resolvable member chain.
std::optional<DeclId> receiver_decl(const ValidationContext& ctx, const SyntaxNode& receiver) {
    if (receiver.kind() == SyntaxKind::RefExpr) return context(ctx).target(NodePtr::of(receiver));
    if (receiver.kind() == SyntaxKind::MemberAccessExpr) return ctx.infer.resolve_member_target(receiver);
    return std::nullopt;
}

// The declaration-member rules (alias, variant, enum members).
void check_declaration_member(const ValidationContext& ctx, const ast::MemberAccessExpr& access, DeclId owner,
                              std::string_view member, TextRange at) {
    const Decl& d = context(ctx).decl(owner);
    switch (d.kind) {
        case DeclKind::Module:  // an import alias
            if (ctx.infer.resolve_member_target(access.syntax())) return;
            report(ctx.out, MessageId::MemberDoesNotExist, at, {{"member", member}, {"owner", d.name}});
            return;
        case DeclKind::Variant:
            check_variant_member(ctx, access.syntax(), owner, member, at);
            return;
        case DeclKind::Enum:
            check_enum_member(ctx, access.syntax(), owner, member, at);
            return;
        case DeclKind::Annotation:
        case DeclKind::Const:
        case DeclKind::EnumMember:
        case DeclKind::Function:
        case DeclKind::Transform:
        case DeclKind::Contract:
        case DeclKind::Struct:
        case DeclKind::Newtype:
        case DeclKind::VariantConstructor:
        case DeclKind::TypeAlias:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Builtin:
        case DeclKind::Local:
            return;
    }
}

// Members of a named declaration (alias, variant, enum) first; otherwise
// the receiver's value type decides. Only a name of an enum, a variant or
// an import alias has a Namespace type, so the receiver's declaration is
// looked up only then.
// The receiver (first expression child) and member (first identifier
// token) of an access, read in one pass over its children.
struct AccessParts {
    std::optional<ast::Expr> receiver;
    std::optional<SyntaxToken> ident;
};

AccessParts read_access_parts(const ast::MemberAccessExpr& access) {
    AccessParts parts;
    for (syntax::SyntaxElement element : access.syntax().children_with_tokens()) {
        if (element.is_token()) {
            if (!parts.ident && element.kind() == SyntaxKind::Ident) parts.ident = element.as_token();
        } else if (!parts.receiver) {
            parts.receiver = ast::Expr::cast(*element.as_node());
        }
        if (parts.ident && parts.receiver) break;
    }
    return parts;
}

// The member's text and range are read only where a check needs them: most
// accesses are typed members, which need neither.
void check_member_access(const ValidationContext& ctx, const ast::MemberAccessExpr& access) {
    const auto [receiver, ident] = read_access_parts(access);
    if (!ident || !receiver) return;
    const TypeId r = ctx.infer.infer_expr(receiver->syntax());
    switch (ctx.infer.table().kind(r)) {
        case TypeKind::Namespace:
            if (const std::optional<DeclId> owner = receiver_decl(ctx, receiver->syntax())) {
                const DeclKind kind = context(ctx).decl(*owner).kind;
                if (kind == DeclKind::Module || kind == DeclKind::Variant || kind == DeclKind::Enum) {
                    check_declaration_member(ctx, access, *owner, ident->text(), ident->text_range());
                    return;
                }
            }
            // A namespace below a member that named nothing has had its one
            // diagnostic at that member.
            if (receiver->syntax().kind() == SyntaxKind::MemberAccessExpr) return;
            report(ctx.out, MessageId::MemberDoesNotExist, ident->text_range(),
                   {{"member", ident->text()}, {"owner", ctx.infer.table().text(r)}});
            return;
        case TypeKind::Named:
            // A member that inference typed exists: only an untyped one is looked up.
            if (!unknown(ctx, ctx.infer.infer_expr(access.syntax()))) return;
            check_named_member(ctx, r, ident->text(), ident->text_range());
            return;
        case TypeKind::Tuple:
            if (!unknown(ctx, ctx.infer.infer_expr(access.syntax()))) return;
            check_tuple_member(ctx, r, ident->text(), ident->text_range());
            return;
        case TypeKind::Primitive:
        case TypeKind::Array:
        case TypeKind::Optional:
        case TypeKind::Enum:
        case TypeKind::Unknown:
            return;
    }
}

// --- casts

struct CastTypes {
    std::optional<ast::Expr> source;
    std::optional<ast::Type> target;
    TypeId s;
    TypeId t;
    // The source is a sized value: known and not a literal type, whose
    // width the cast's target gives it rather than converts.
    bool sized_source = false;
};

// An infallible cast's own type is its converted target type, which
// inference has already worked out; reading it spares a second conversion.
CastTypes cast_types(const ValidationContext& ctx, const ast::ValueCastExpr& cast) {
    CastTypes c{cast.expr(), cast.ty(), types::TypeTable::kUnknown, types::TypeTable::kUnknown};
    if (c.source) c.s = ctx.infer.infer_expr(c.source->syntax());
    if (c.target) c.t = ctx.infer.infer_expr(cast.syntax());
    c.sized_source = !unknown(ctx, c.s) && !types::is_unresolved_literal(ctx.infer.table(), c.s);
    return c;
}

bool numeric(const ValidationContext& ctx, TypeId t) { return types::is_numeric_descriptor(ctx.infer.table(), t); }

void check_value_cast_source_type(const ValidationContext& ctx, const CastTypes& c) {
    if (!c.source || !c.sized_source || numeric(ctx, c.s)) return;
    report_at(ctx, c.source->syntax(), MessageId::ValueCastSourceNotNumeric, {{"source", show(ctx, c.s)}});
}

void check_value_cast_target_type(const ValidationContext& ctx, const CastTypes& c) {
    if (!c.target || unknown(ctx, c.t)) return;
    if (!numeric(ctx, c.t)) {
        report_at(ctx, c.target->syntax(), MessageId::ValueCastTargetNotNumeric, {{"target", show(ctx, c.t)}});
        return;
    }
    // Numeric types are primitives, whose display form is their name.
    const types::TypeTable& table = ctx.infer.table();
    if (c.sized_source && table.is(c.s, TypeKind::Primitive) && table.text(c.s) == "float64" &&
        table.text(c.t) == "float32") {
        report_at(ctx, c.target->syntax(), MessageId::ValueCastFloat64To32, {});
    }
}

void check_value_cast_widening(const ValidationContext& ctx, const CastTypes& c) {
    if (!c.target || !c.sized_source || unknown(ctx, c.t)) return;
    if (!numeric(ctx, c.s) || !numeric(ctx, c.t)) return;
    // Numeric types are primitives, whose display form is their name.
    const std::string_view s = ctx.infer.table().text(c.s);
    const std::string_view t = ctx.infer.table().text(c.t);
    switch (classify_cast(s, t)) {
        case CastClass::Widening:
            return;
        case CastClass::Same:
            report_at(ctx, c.target->syntax(), MessageId::ValueCastUnnecessary, {{"source", s}, {"target", t}});
            return;
        case CastClass::MayFail:
            report_at(ctx, c.target->syntax(), MessageId::ValueCastMayFail, {{"source", s}, {"target", t}});
            return;
    }
}

// --- comprehensions

bool has_zip_clause(const ast::ArrayComprehensionExpr& comprehension) {
    for (ast::CompClause clause : comprehension.comp_clauses()) {
        if (clause.as<ast::ZipClause>()) return true;
    }
    return false;
}

// `zip` walks its sources in lockstep; a scan's running state and a
// filter's dropped elements have no meaning across the paired sources.
void check_comprehension_zip_exclusive(const ValidationContext& ctx,
                                       const ast::ArrayComprehensionExpr& comprehension, SyntaxKind clause_kind,
                                       MessageId id) {
    for (ast::CompClause clause : comprehension.comp_clauses()) {
        if (clause.syntax().kind() == clause_kind) report_at(ctx, clause.syntax(), id, {});
    }
}

void check_comprehension_filter_type(const ValidationContext& ctx,
                                     const ast::ArrayComprehensionExpr& comprehension) {
    for (ast::CompClause clause : comprehension.comp_clauses()) {
        const auto filter = clause.as<ast::FilterClause>();
        if (!filter) continue;
        const auto condition = filter->expr();
        if (!condition) continue;
        const TypeId f = ctx.infer.infer_expr(condition->syntax());
        if (unknown(ctx, f) || types::is_bit_descriptor(ctx.infer.table(), f)) continue;
        report_at(ctx, condition->syntax(), MessageId::ComprehensionFilterNotBit, {{"filter", show(ctx, f)}});
    }
}

}  // namespace

void validate_let_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::LetStatement let = *ast::LetStatement::cast(node);
    check_let_no_shadowing(ctx, let);
    check_let_tuple_arity(ctx, let);
}

void validate_protocol_let_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_protocol_let_no_shadowing(ctx, *ast::ProtocolLetStatement::cast(node));
}

void validate_set_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_set_target_is_var(ctx, *ast::SetStatement::cast(node));
}

void validate_assertion(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_assert_condition_expr(ctx, node);
}

void validate_array_access(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_array_access_index_type(ctx, *ast::ArrayAccessExpr::cast(node));
}

void validate_member_access(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_member_access(ctx, *ast::MemberAccessExpr::cast(node));
}

void validate_value_cast(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::ValueCastExpr cast = *ast::ValueCastExpr::cast(node);
    // `value_cast?` answers an Optional and may fail by design.
    if (cast.fallible_token()) return;
    const CastTypes types = cast_types(ctx, cast);
    check_value_cast_source_type(ctx, types);
    check_value_cast_target_type(ctx, types);
    check_value_cast_widening(ctx, types);
}

void validate_array_comprehension(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::ArrayComprehensionExpr comprehension = *ast::ArrayComprehensionExpr::cast(node);
    if (has_zip_clause(comprehension)) {
        check_comprehension_zip_exclusive(ctx, comprehension, SyntaxKind::ScanClause, MessageId::ZipWithScan);
        check_comprehension_zip_exclusive(ctx, comprehension, SyntaxKind::FilterClause, MessageId::ZipWithFilter);
    }
    check_comprehension_filter_type(ctx, comprehension);
}

}  // namespace vesk::core::validate
