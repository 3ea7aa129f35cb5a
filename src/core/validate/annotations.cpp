#include "core/validate/annotations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ast_ext.h"
#include "core/small_set.h"
#include "core/program.h"
#include "core/types/assign.h"
#include "core/validate/struct_fields.h"

namespace vesk::core::validate {

namespace {

using Ctx = ValidationContext;
using types::TypeId;
using types::TypeKind;

// --- annotation scopes

struct ScopeRow {
    std::string_view name;
    std::array<SyntaxKind, 5> kinds;
    uint8_t count;  // how many of `kinds` it admits
};

constexpr std::array<ScopeRow, 22> kScopes = {{
    {"Struct", {SyntaxKind::StructDecl}, 1},
    {"Field", {SyntaxKind::StructField}, 1},
    {"Enum", {SyntaxKind::EnumDecl}, 1},
    {"EnumValue", {SyntaxKind::EnumMember}, 1},
    {"Variant", {SyntaxKind::VariantDecl}, 1},
    {"VariantConstructor", {SyntaxKind::VariantConstructor}, 1},
    {"TypeAlias", {SyntaxKind::TypeAliasDecl}, 1},
    {"Newtype", {SyntaxKind::NewtypeDecl}, 1},
    {"NewType", {SyntaxKind::NewtypeDecl}, 1},
    {"Const", {SyntaxKind::ConstDecl}, 1},
    {"Function", {SyntaxKind::FunctionDecl}, 1},
    {"Transform", {SyntaxKind::TransformDecl}, 1},
    {"Contract", {SyntaxKind::ContractDecl}, 1},
    {"Component", {SyntaxKind::ComponentDecl}, 1},
    {"Connection", {SyntaxKind::ConnectionDecl}, 1},
    {"System", {SyntaxKind::SystemDecl}, 1},
    {"LocalProtocol", {SyntaxKind::LocalProtocolDecl}, 1},
    {"GlobalProtocol", {SyntaxKind::GlobalProtocolDecl}, 1},
    {"DeclAnnotation", {SyntaxKind::AnnotationDecl}, 1},
    {"ProtocolStmt",
     {SyntaxKind::SendStatement, SyntaxKind::RecvStatement, SyntaxKind::ListenArm,
      SyntaxKind::StateAnnotationStatement, SyntaxKind::ExchStatement},
     5},
    {"ProtocolState",
     {SyntaxKind::SendStatement, SyntaxKind::RecvStatement, SyntaxKind::ListenArm,
      SyntaxKind::StateAnnotationStatement, SyntaxKind::ExchStatement},
     5},
    // Marks the annotation for the once-per-package rule; admits no node.
    {"Unique", {}, 0},
}};

const ScopeRow* scope_row(std::string_view name) {
    for (const ScopeRow& row : kScopes) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

bool scope_admits(std::string_view name, SyntaxKind kind) {
    const ScopeRow* row = scope_row(name);
    if (row == nullptr) return false;
    for (uint8_t k = 0; k < row->count; ++k) {
        if (row->kinds[k] == kind) return true;
    }
    return false;
}

// Names seen so far (parameters, field bindings).
using SeenNames = SmallSet<std::string_view, 16>;

void check_annotation_unique_params(const Ctx& ctx, const ast::AnnotationDecl& decl) {
    const auto params = decl.annotation_param_list();
    if (!params) return;
    SeenNames seen;
    for (const ast::AnnotationParam& param : params->annotation_params()) {
        const auto name = param.name();
        const auto text = name_text(name);
        if (!text) continue;
        if (seen.insert(*text)) continue;
        report(ctx.out, MessageId::DuplicateAnnotationParam, meaningful_range(name->syntax()), {{"name", *text}});
    }
}

void check_annotation_valid_scopes(const Ctx& ctx, const ast::AnnotationDecl& decl) {
    const auto scopes = decl.annotation_scope_list();
    if (!scopes) return;
    for (const ast::Name& name : scopes->names()) {
        const auto text = name_text(name);
        if (!text || scope_row(*text) != nullptr) continue;
        report(ctx.out, MessageId::InvalidAnnotationScope, meaningful_range(name.syntax()), {{"name", *text}});
    }
}

// --- annotation uses

// A use's parts, read in one pass over its children.
struct UseParts {
    std::optional<ast::Path> path;
    std::optional<ast::AnnotationArgList> args;
};

UseParts read_use_parts(const ast::AnnotationUse& use) {
    UseParts parts;
    for (const SyntaxNode& child : use.syntax().children()) {
        const SyntaxKind k = child.kind();
        if (k == SyntaxKind::Path && !parts.path) parts.path = ast::Path::cast(child);
        else if (k == SyntaxKind::AnnotationArgList && !parts.args) parts.args = ast::AnnotationArgList::cast(child);
    }
    return parts;
}

// What a use's path resolved to; absent when it did not resolve or was
// never looked up (resolution has reported that).
std::optional<DeclId> annotation_use_target(const UseParts& use, const Resolution& resolution) {
    if (!use.path) return std::nullopt;
    return resolution.resolutions.target(NodePtr::of(use.path->syntax()));
}

AnnotationShape read_annotation_shape(const ast::AnnotationDecl& decl) {
    AnnotationShape shape;
    if (const auto params = decl.annotation_param_list()) {
        shape.has_params = true;
        for (const ast::AnnotationParam& param : params->annotation_params()) shape.param_types.push_back(param.ty());
    }
    if (const auto scopes = decl.annotation_scope_list()) {
        shape.has_scopes = true;
        for (const ast::Name& scope : scopes->names()) shape.scope_names.push_back(name_text(scope).value_or(""));
    }
    return shape;
}

// The shape of the annotation declaration a use names, when its target is
// one; read once per declaration and run.
const AnnotationShape* annotation_shape_of(const Ctx& ctx, DeclId target) {
    if (ctx.resolution.index.decls[target].kind != DeclKind::Annotation) return nullptr;
    if (const auto known = ctx.annotation_shapes.find(target.value); known != ctx.annotation_shapes.end()) {
        return known->second ? &*known->second : nullptr;
    }
    const auto node = ctx.decl_node(target);
    const auto decl = node ? ast::AnnotationDecl::cast(*node) : std::nullopt;
    auto& slot = ctx.annotation_shapes[target.value];
    if (decl) slot = read_annotation_shape(*decl);
    return slot ? &*slot : nullptr;
}

void check_annotation_use_target(const Ctx& ctx, const ast::AnnotationUse& use, DeclId target,
                                 std::string_view name) {
    if (ctx.resolution.index.decls[target].kind == DeclKind::Annotation) return;
    report(ctx.out, MessageId::NotAnAnnotationDeclaration, meaningful_range(use.syntax()), {{"name", name}});
}

size_t arg_count(const UseParts& use) {
    if (!use.args) return 0;
    size_t n = 0;
    for ([[maybe_unused]] const ast::AnnotationArg& a : use.args->annotation_args()) ++n;
    return n;
}

void check_annotation_use_arg_count(const Ctx& ctx, const ast::AnnotationUse& use, const UseParts& parts,
                                    const AnnotationShape& decl) {
    const size_t p = decl.param_types.size();
    const size_t a = arg_count(parts);
    if (p == a) return;
    report(ctx.out, MessageId::AnnotationArgCount, meaningful_range(use.syntax()),
           {{"expected", std::to_string(p)}, {"actual", std::to_string(a)}});
}

// An argument's type: a literal's literal type, a constant's written type,
// Unknown for anything else.
TypeId annotation_arg_type(const Ctx& ctx, const ast::AnnotationArg& arg) {
    types::TypeTable& table = ctx.infer.table();
    const auto value = arg.annotation_const_ref();
    if (!value) return table.unknown();
    if (const auto path = value->path()) {
        const auto target = ctx.resolution.resolutions.target(NodePtr::of(path->syntax()));
        if (!target || ctx.resolution.index.decls[*target].kind != DeclKind::Const) return table.unknown();
        const auto node = ctx.decl_node(*target);
        const auto constant = node ? ast::ConstDecl::cast(*node) : std::nullopt;
        const auto type = constant ? constant->ty() : std::nullopt;
        return type ? ctx.infer.infer_type_node(type->syntax()) : table.unknown();
    }
    for (const syntax::SyntaxElement& child : value->syntax().children_with_tokens()) {
        if (!child.is_token()) continue;
        const SyntaxKind kind = child.kind();
        if (kind == SyntaxKind::Integer) return table.integer_literal();
        if (kind == SyntaxKind::Float) return table.float_literal();
        if (kind == SyntaxKind::String) return table.string();
        if (kind == SyntaxKind::TrueKw || kind == SyntaxKind::FalseKw) return table.bit();
    }
    return table.unknown();
}

// Display texts decide, not assignability: an integer literal fits any
// sized integer (whatever its range), a float literal a float type, and
// anything else only its own type. The integer rule asks for a primitive
// type, so that a struct whose name starts with "int" takes no integer.
bool annotation_arg_fits(const types::Inference& infer, TypeId arg, TypeId param) {
    const std::string a = infer.display(arg);
    const std::string p = infer.display(param);
    if (a == "integer" && infer.table().is(param, TypeKind::Primitive) &&
        (p.starts_with("int") || p.starts_with("uint"))) {
        return true;
    }
    if (a == "float" && (p == "float32" || p == "float64")) return true;
    return a == p;
}

// An unsigned parameter, also when its type is written through an alias.
bool is_unsigned_param(const types::Inference& infer, const ast::Type& type, TypeId param) {
    if (const auto primitive = ast::PrimitiveType::cast(type.syntax())) {
        const auto token = primitive->kind_token();
        return token && token->text().size() >= 4 && token->text().starts_with("uint");
    }
    return infer.table().is(param, TypeKind::Primitive) && infer.table().text(param).starts_with("uint");
}

void check_annotation_arg(const Ctx& ctx, const ast::AnnotationArg& arg, const ast::Type& param_type, size_t k) {
    const TypeId p = ctx.infer.infer_type_node(param_type.syntax());
    const TypeId a = annotation_arg_type(ctx, arg);
    const types::TypeTable& table = ctx.infer.table();
    if (!table.is_unknown(a) && !table.is_unknown(p) && !annotation_arg_fits(ctx.infer, a, p)) {
        const auto value = arg.annotation_const_ref();
        report(ctx.out, MessageId::AnnotationArgTypeMismatch,
               meaningful_range(value ? value->syntax() : arg.syntax()),
               {{"position", std::to_string(k)}, {"arg", ctx.infer.display(a)}, {"param", ctx.infer.display(p)}});
    }
    // A minus without a value is the parser's to report.
    const auto minus = arg.minus_token();
    if (!minus || !arg.annotation_const_ref()) return;
    const std::string shown = ctx.infer.display(a);
    if (shown != "integer" && shown != "float") {
        report(ctx.out, MessageId::AnnotationMinusNonNumeric, minus->text_range(), {});
    } else if (is_unsigned_param(ctx.infer, param_type, p)) {
        report(ctx.out, MessageId::AnnotationMinusUnsigned, minus->text_range(), {});
    }
}

void check_annotation_use_arg_types(const Ctx& ctx, const UseParts& use, const AnnotationShape& decl) {
    if (!decl.has_params || !use.args) return;
    size_t k = 0;
    for (const ast::AnnotationArg& arg : use.args->annotation_args()) {
        if (k == decl.param_types.size()) break;
        const std::optional<ast::Type>& type = decl.param_types[k];
        ++k;
        if (type) check_annotation_arg(ctx, arg, *type, k);
    }
}

void check_annotation_use_scope(const Ctx& ctx, const ast::AnnotationUse& use, const AnnotationShape& decl,
                                std::string_view name) {
    if (!decl.has_scopes) return;
    const bool any = !decl.scope_names.empty();
    const bool only_unique = std::all_of(decl.scope_names.begin(), decl.scope_names.end(),
                                         [](std::string_view scope) { return scope == "Unique"; });
    if (!any || only_unique) return;
    const auto annotated = use.syntax().parent();
    if (!annotated) return;
    for (const std::string_view scope : decl.scope_names) {
        if (scope_admits(scope, annotated->kind())) return;
    }
    report(ctx.out, MessageId::AnnotationScopeMismatch, meaningful_range(use.syntax()), {{"name", name}});
}

// --- constants

// Declaring nodes identify constants across files: a constant imported
// from another file has another id there, but the same node.
struct NodeKey {
    const syntax::SyntaxTree* tree;
    uint32_t index;
    friend bool operator==(const NodeKey&, const NodeKey&) = default;
};
struct NodeKeyHash {
    size_t operator()(const NodeKey& k) const noexcept {
        return std::hash<const void*>{}(k.tree) ^ (std::hash<uint32_t>{}(k.index) * 0x9E3779B97F4A7C15ull);
    }
};
NodeKey key_of(const SyntaxNode& node) { return NodeKey{node.tree_ptr(), node.index()}; }

// The context through which the references inside `node` are read: the
// analysed file's for its own nodes, the file holding it for another file's
// (whose resolutions record its sites); absent when that file is not known
// (one file analysed on its own).
std::optional<types::TypeContext> reading_context(const types::TypeContext& context, const SyntaxNode& node) {
    if (context.is_own(node)) return context;
    if (context.program() == nullptr) return std::nullopt;
    const auto file = context.program()->file_of(node);
    if (!file) return std::nullopt;
    return types::TypeContext(*context.program(), *file);
}

// The constants an expression names, as their declaring nodes, in the order
// met; only the expression kinds below are looked into, so a constant named
// inside a collection expression, a cast or through a member access does not
// count. Walked with an explicit stack, since expressions nest as deep as
// the parser allows.
template <typename F>
void for_each_const_ref(const SyntaxNode& expr, const types::TypeContext& context, std::vector<SyntaxNode>& stack,
                        std::vector<SyntaxNode>& parts, F&& found) {
    stack.assign(1, expr);
    auto expr_children = [&](const SyntaxNode& node) {
        for (const SyntaxNode& child : node.children()) {
            if (ast::Expr::can_cast(child.kind())) parts.push_back(child);
        }
    };
    auto push_opt = [&](const auto& child) {
        if (child) parts.push_back(child->syntax());
    };
    while (!stack.empty()) {
        const SyntaxNode node = stack.back();
        stack.pop_back();
        parts.clear();
        const SyntaxKind kind = node.kind();
        if (kind == SyntaxKind::RefExpr) {
            const auto target = context.target(NodePtr::of(node));
            if (target && context.decl(*target).kind == DeclKind::Const) found(*target);
            continue;
        }
        if (kind == SyntaxKind::ParenExpr) {
            const auto paren = ast::ParenExpr::cast(node);
            push_opt(paren->expr());
            for (const ast::TupleElement& element : paren->tuple_elements()) push_opt(element.expr());
        } else if (kind == SyntaxKind::BinaryExpr || kind == SyntaxKind::IfExpr ||
                   kind == SyntaxKind::ArrayAccessExpr || kind == SyntaxKind::ArrayLitExpr) {
            expr_children(node);
        } else if (kind == SyntaxKind::UnaryExpr) {
            push_opt(ast::UnaryExpr::cast(node)->expr());
        } else if (kind == SyntaxKind::TypeAscriptionExpr) {
            push_opt(ast::TypeAscriptionExpr::cast(node)->expr());
        } else if (kind == SyntaxKind::SomeExpr) {
            push_opt(ast::SomeExpr::cast(node)->expr());
        } else if (kind == SyntaxKind::MemberAccessExpr) {
            push_opt(ast::MemberAccessExpr::cast(node)->expr());  // the receiver only
        } else if (kind == SyntaxKind::CallExpr) {
            const auto call = ast::CallExpr::cast(node);
            push_opt(call->expr());
            if (const auto args = call->call_arg_list()) {
                for (const ast::Expr& arg : args->args()) parts.push_back(arg.syntax());
            }
        } else if (kind == SyntaxKind::StructLitExpr) {
            const auto literal = ast::StructLitExpr::cast(node);
            for (const ast::StructFieldBinding& binding : literal->struct_field_bindings()) push_opt(binding.expr());
            if (const auto update = literal->struct_update_body()) {
                for (const ast::StructFieldBinding& binding : update->struct_field_bindings()) push_opt(binding.expr());
            }
        } else if (kind == SyntaxKind::MatchExpr) {
            const auto match = ast::MatchExpr::cast(node);
            push_opt(match->expr());
            for (const ast::MatchArm& arm : match->match_arms()) push_opt(arm.expr());
        } else if (kind == SyntaxKind::BlockExpr) {
            for (const SyntaxNode& child : node.children()) {
                if (const auto let = ast::LetStatement::cast(child)) push_opt(let->expr());
            }
            push_opt(ast::BlockExpr::cast(node)->expr());
        } else {
            continue;  // literals, casts, collection expressions and the rest are not looked into
        }
        // Pushed in reverse, so that references come out in source order.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) stack.push_back(*it);
    }
}

// One constant of the reference graph: its node, the context its value is
// read through, and the constants its value names (none when it has no
// value or its file is unknown).
struct ConstVertex {
    SyntaxNode node;
    std::vector<uint32_t> refs;
    bool expanded = false;
};

// The graph of constants reachable from the file's own constants, across
// files, built as it is explored.
class ConstGraph {
public:
    explicit ConstGraph(const types::TypeContext& context) : context_(context) {}

    // The vertex of a constant's declaring node, added when new.
    uint32_t vertex(const SyntaxNode& node) {
        const auto [it, inserted] = ids_.try_emplace(key_of(node), static_cast<uint32_t>(vertices_.size()));
        if (inserted) vertices_.push_back(ConstVertex{node, {}, false});
        return it->second;
    }

    // The constants vertex `v`'s value names, in order (duplicates kept).
    const std::vector<uint32_t>& refs(uint32_t v) {
        if (!vertices_[v].expanded) expand(v);
        return vertices_[v].refs;
    }

    size_t size() const { return vertices_.size(); }

private:
    void expand(uint32_t v) {
        vertices_[v].expanded = true;
        const SyntaxNode node = vertices_[v].node;
        const auto decl = ast::ConstDecl::cast(node);
        const auto value = decl ? decl->expr() : std::nullopt;
        if (!value) return;
        const auto reading = reading_context(context_, node);
        if (!reading) return;
        std::vector<uint32_t> found;
        for_each_const_ref(value->syntax(), *reading, stack_, parts_, [&](DeclId id) {
            if (const auto target = reading->decl_node(id)) found.push_back(vertex(*target));
        });
        vertices_[v].refs = std::move(found);
    }

    const types::TypeContext& context_;
    std::vector<SyntaxNode> stack_, parts_;  // the expression walk's, reused
    std::unordered_map<NodeKey, uint32_t, NodeKeyHash> ids_;
    std::vector<ConstVertex> vertices_;
};

// The strongly connected components of the constant graph, by Tarjan's
// algorithm with an explicit stack (reference chains are as long as the
// input). A constant whose value names another constant of its own
// component lies on a cycle through that one: the search along simple paths
// that the rule describes finds exactly these, and the components answer
// for every constant of a file in one pass over the graph.
class ConstComponents {
public:
    explicit ConstComponents(ConstGraph& graph) : graph_(graph) {}

    uint32_t component(uint32_t v) {
        if (!visited(v)) explore(v);
        return component_[v];
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    bool visited(uint32_t v) const { return v < order_.size() && order_[v] != kNone; }

    void grow() {
        const size_t n = graph_.size();
        if (order_.size() >= n) return;
        order_.resize(n, kNone);
        low_.resize(n, kNone);
        on_stack_.resize(n, 0);
        component_.resize(n, kNone);
    }

    void enter(uint32_t v) {
        grow();
        order_[v] = low_[v] = next_order_++;
        on_stack_[v] = 1;
        stack_.push_back(v);
        frames_.push_back(Frame{v, 0});
    }

    void explore(uint32_t root) {
        enter(root);
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            const uint32_t v = frame.vertex;
            const std::vector<uint32_t>& refs = graph_.refs(v);  // may add vertices
            grow();
            if (frame.next < refs.size()) {
                const uint32_t w = refs[frame.next++];
                if (!visited(w)) {
                    enter(w);  // invalidates `frame` and `refs`
                } else if (on_stack_[w]) {
                    low_[v] = std::min(low_[v], order_[w]);
                }
                continue;
            }
            frames_.pop_back();
            if (!frames_.empty()) {
                const uint32_t parent = frames_.back().vertex;
                low_[parent] = std::min(low_[parent], low_[v]);
            }
            if (low_[v] != order_[v]) continue;
            for (;;) {
                const uint32_t w = stack_.back();
                stack_.pop_back();
                on_stack_[w] = 0;
                component_[w] = v;
                if (w == v) break;
            }
        }
    }

    struct Frame {
        uint32_t vertex;
        size_t next;
    };

    ConstGraph& graph_;
    std::vector<uint32_t> order_, low_, component_;
    std::vector<char> on_stack_;
    std::vector<uint32_t> stack_;
    std::vector<Frame> frames_;
    uint32_t next_order_ = 0;
};

// Self reference, then cyclic constant, for one constant with a value.
void check_const(const Ctx& ctx, const ast::ConstDecl& decl, ConstGraph& graph, ConstComponents& components) {
    const auto value = decl.expr();
    if (!value || !ctx.resolution.index.decls.by_ptr(NodePtr::of(decl.syntax()))) return;
    const std::string_view name = name_text(decl.name()).value_or("");
    const uint32_t self = graph.vertex(decl.syntax());
    bool self_reference = false;
    bool cyclic = false;
    const uint32_t own = components.component(self);
    // Everything reachable from `self` is explored now: the list stays put.
    for (const uint32_t r : graph.refs(self)) {
        if (r == self) {
            self_reference = true;
        } else if (!cyclic && components.component(r) == own) {
            cyclic = true;
        }
    }
    const TextRange at = meaningful_range(value->syntax());
    if (self_reference) report(ctx.out, MessageId::ConstSelfReference, at, {{"name", name}});
    if (cyclic) report(ctx.out, MessageId::CyclicConst, at, {{"name", name}});
}

// The constants of the root are checked together, when the walk meets the
// first of them, so that the graph of their references is built and searched
// once per file rather than once per constant. Each constant's diagnostics
// lie inside its own range, where no node before it in the walk reports, so
// the order after sorting is the one checking each constant in its turn gives.
void check_const_decl(const Ctx& ctx, const ast::ConstDecl& decl) {
    const SyntaxNode node = decl.syntax();
    const auto parent = node.parent();
    if (!parent || parent->kind() != SyntaxKind::Root) {
        ConstGraph graph(ctx.infer.context());
        ConstComponents components(graph);
        check_const(ctx, decl, graph, components);
        return;
    }
    // The root's children are the run's top-level nodes.
    const std::vector<SyntaxNode>& top = ctx.top_level();
    const auto first = std::find_if(top.begin(), top.end(),
                                    [](const SyntaxNode& child) { return child.kind() == SyntaxKind::ConstDecl; });
    if (first == top.end() || !(*first == node)) return;
    ConstGraph graph(ctx.infer.context());
    ConstComponents components(graph);
    for (auto it = first; it != top.end(); ++it) {
        if (const auto constant = ast::ConstDecl::cast(*it)) check_const(ctx, *constant, graph, components);
    }
}

// --- struct and newtype literals

// The name a literal's messages use: the member of a member access, the
// first identifier of a reference, as written.
std::string_view struct_lit_ref_name(const ast::StructLitExpr& literal) {
    const auto type_name = literal.expr();
    if (!type_name) return {};
    if (const auto access = ast::MemberAccessExpr::cast(type_name->syntax())) {
        const auto member = access->ident_token();
        return member ? member->text() : std::string_view();
    }
    if (const auto ref = ast::RefExpr::cast(type_name->syntax())) return path_first_ident(ref->path()).value_or("");
    return {};
}

std::optional<DeclId> struct_lit_target(const Ctx& ctx, const ast::StructLitExpr& literal) {
    const auto type_name = literal.expr();
    if (!type_name) return std::nullopt;
    const SyntaxNode node = type_name->syntax();
    if (node.kind() == SyntaxKind::RefExpr) return ctx.infer.context().target(NodePtr::of(node));
    if (node.kind() == SyntaxKind::MemberAccessExpr) return ctx.infer.resolve_member_target(node);
    return std::nullopt;
}

struct LiteralTarget {
    DeclId id;
    DeclKind kind;
    std::optional<SyntaxNode> node;
};

void check_struct_literal_target(const Ctx& ctx, const ast::StructLitExpr& literal, const LiteralTarget& target,
                                 std::string_view name) {
    if (target.kind == DeclKind::Struct || target.kind == DeclKind::Newtype) return;
    report(ctx.out, MessageId::NotAStructOrNewtype, meaningful_range(literal.syntax()), {{"name", name}});
}

std::optional<ast::StructDecl> struct_decl_of(const LiteralTarget& target) {
    if (target.kind != DeclKind::Struct || !target.node) return std::nullopt;
    return ast::StructDecl::cast(*target.node);
}

void check_struct_literal_abstract(const Ctx& ctx, const ast::StructLitExpr& literal, const LiteralTarget& target,
                                   std::string_view name) {
    const auto decl = struct_decl_of(target);
    if (!decl) return;
    std::optional<bool>& abstract = ctx.literal_structs[target.id.value].abstract;
    if (!abstract) abstract = decl->abstract_token().has_value();
    if (!*abstract) return;
    report(ctx.out, MessageId::AbstractStructInstantiation, meaningful_range(literal.syntax()), {{"name", name}});
}

struct BindingCheck {
    const SeenNames& known;
    bool complete;
    SeenNames& seen;
    std::string_view struct_name;
};

void check_field_binding(const Ctx& ctx, const ast::StructFieldBinding& binding, const BindingCheck& check) {
    const auto ident = binding.ident_token();
    if (!ident) return;
    const std::string_view name = ident->text();
    if (!check.seen.insert(name)) {
        report(ctx.out, MessageId::DuplicateFieldBinding, ident->text_range(), {{"name", name}});
        return;
    }
    if (!check.complete || check.known.contains(name)) return;
    report(ctx.out, MessageId::NotAStructField, ident->text_range(), {{"member", name}, {"struct", check.struct_name}});
}

void check_struct_literal_fields(const Ctx& ctx, const ast::StructLitExpr& literal, const LiteralTarget& target,
                                 std::string_view name) {
    if (literal.newtype_lit_value()) return;
    const auto decl = struct_decl_of(target);
    if (!decl) return;
    std::optional<StructFieldNames>& collected = ctx.literal_structs[target.id.value].fields;
    if (!collected) collected = collect_all_struct_field_names(*decl, ctx.infer.context());
    const StructFieldNames& fields = *collected;
    SeenNames known;
    for (const std::string_view field : fields.names) known.insert(field);
    SeenNames seen;
    const BindingCheck check{known, fields.complete, seen, name};
    if (const auto update = literal.struct_update_body()) {
        for (const ast::StructFieldBinding& binding : update->struct_field_bindings()) {
            check_field_binding(ctx, binding, check);
        }
        return;
    }
    for (const ast::StructFieldBinding& binding : literal.struct_field_bindings()) check_field_binding(ctx, binding, check);
    if (!fields.complete) return;
    const TextRange at = meaningful_range(literal.syntax());
    for (const std::string_view field : fields.names) {
        if (!seen.contains(field)) report(ctx.out, MessageId::MissingField, at, {{"name", field}});
    }
}

void check_newtype_value_target(const Ctx& ctx, const ast::StructLitExpr& literal, const LiteralTarget& target,
                                std::string_view name) {
    const auto lit_value = literal.newtype_lit_value();
    const bool value_syntax = lit_value.has_value();
    const bool newtype = target.kind == DeclKind::Newtype;
    // Braces around no value at all are what the parser makes of a binding
    // without a name; it has reported that.
    if (value_syntax && !newtype && lit_value->expr()) {
        report(ctx.out, MessageId::ValueSyntaxOnNonNewtype, meaningful_range(literal.syntax()), {{"name", name}});
    } else if (!value_syntax && newtype) {
        report(ctx.out, MessageId::NewtypeRequiresValueSyntax, meaningful_range(literal.syntax()), {{"name", name}});
    }
}

void check_newtype_value_type(const Ctx& ctx, const ast::StructLitExpr& literal, const LiteralTarget& target) {
    const auto lit_value = literal.newtype_lit_value();
    const auto value = lit_value ? lit_value->expr() : std::nullopt;
    if (!value || target.kind != DeclKind::Newtype || !target.node) return;
    const auto decl = ast::NewtypeDecl::cast(*target.node);
    const auto field = decl ? decl->newtype_field() : std::nullopt;
    const auto type = field ? field->ty() : std::nullopt;
    if (!type) return;
    const TypeId v = ctx.infer.infer_expr(value->syntax());
    const TypeId f = ctx.infer.infer_type_node(type->syntax());
    const types::TypeTable& table = ctx.infer.table();
    if (table.is_unknown(v) || table.is_unknown(f)) return;
    if (types::is_assignable_to(ctx.infer.table(), v, f, ctx.infer.context())) return;
    report(ctx.out, MessageId::NewtypeValueMismatch, meaningful_range(value->syntax()),
           {{"newtype", ctx.infer.context().decl(target.id).name},
            {"field", ctx.infer.display(f)},
            {"value", ctx.infer.display(v)}});
}

}  // namespace

void validate_annotation_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::AnnotationDecl decl = *ast::AnnotationDecl::cast(node);
    check_annotation_unique_params(ctx, decl);
    check_annotation_valid_scopes(ctx, decl);
}

void validate_annotation_use(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::AnnotationUse use = *ast::AnnotationUse::cast(node);
    const UseParts parts = read_use_parts(use);
    const auto target = annotation_use_target(parts, ctx.resolution);
    if (!target) return;
    const std::string_view name = path_first_ident(parts.path).value_or("");
    check_annotation_use_target(ctx, use, *target, name);
    const AnnotationShape* decl = annotation_shape_of(ctx, *target);
    if (decl == nullptr) return;
    check_annotation_use_arg_count(ctx, use, parts, *decl);
    check_annotation_use_arg_types(ctx, parts, *decl);
    check_annotation_use_scope(ctx, use, *decl, name);
}

void validate_const_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    check_const_decl(ctx, *ast::ConstDecl::cast(node));
}

void validate_struct_lit_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const ast::StructLitExpr literal = *ast::StructLitExpr::cast(node);
    const auto id = struct_lit_target(ctx, literal);
    if (!id) return;
    const types::TypeContext& context = ctx.infer.context();
    const LiteralTarget target{*id, context.decl(*id).kind, ctx.decl_node(*id)};
    const std::string_view name = struct_lit_ref_name(literal);
    check_struct_literal_target(ctx, literal, target, name);
    check_struct_literal_abstract(ctx, literal, target, name);
    check_struct_literal_fields(ctx, literal, target, name);
    check_newtype_value_target(ctx, literal, target, name);
    check_newtype_value_type(ctx, literal, target);
}

}  // namespace vesk::core::validate
