/*
 * Computes the type of an expression, a named binding or a declaration in one file's tree, using
 * the resolution's name targets and solver answers. infer_expr is the entry point: it answers an
 * own-file node from the solver, bounds recursion depth and calls compute_expr, which has one rule
 * per expression kind. In cached mode it stores results in expr_types_, indexed by node index,
 * holding type value plus one. Bindings are typed by climbing to what binds them and descending
 * the resulting type. prime may fill the cache children-first before queries.
 */
#include "core/types/infer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "core/types/convert.h"
#include "core/types/subtype.h"
#include "syntax/ast/ast.h"

namespace vesk::core::types {

namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;
namespace ast = syntax::ast;

// The n-th (from 0) direct child that is an expression.
std::optional<SyntaxNode> nth_expr(const SyntaxNode& node, size_t n) {
    // nth_child counts only children that cast to Expr, so tokens and non-expression nodes (a
    // type, a name) do not shift n.
    auto e = ast::support::nth_child<ast::Expr>(node, n);
    if (!e) return std::nullopt;
    return e->syntax();
}

std::optional<SyntaxNode> first_expr(const SyntaxNode& node) { return nth_expr(node, 0); }

// `outer.member`: how a module's declarations and a namespace's members are
// named, both in the globals index and in namespace types.
std::string qualified_name(std::string_view outer, std::string_view member) {
    // For example, outer "net" and member "Packet" give "net.Packet". Namespace member access
    // chains these, so two steps of access give a name with two dots.
    std::string name(outer);
    name += '.';
    name += member;
    return name;
}

std::optional<SyntaxNode> type_child(const SyntaxNode& node) {
    auto t = ast::support::child<ast::Type>(node);
    if (!t) return std::nullopt;
    return t->syntax();
}

bool is_comparison(SyntaxKind k) {
    // `>` is among these tokens, so a shift written as two `>` tokens must be recognised before
    // this test decides.
    return k == SyntaxKind::EqEq || k == SyntaxKind::Neq || k == SyntaxKind::Lt || k == SyntaxKind::Gt ||
           k == SyntaxKind::Le || k == SyntaxKind::Ge;
}

bool is_statement_with_value(SyntaxKind k) {
    return k == SyntaxKind::LetStatement || k == SyntaxKind::VarStatement || k == SyntaxKind::ProtocolLetStatement;
}

bool is_param_like(SyntaxKind k) {
    return k == SyntaxKind::FunctionParam || k == SyntaxKind::TransformParam || k == SyntaxKind::ContextParam ||
           k == SyntaxKind::ContractParam || k == SyntaxKind::SendAnyBind || k == SyntaxKind::RecvAnyBind;
}

bool is_collection_operation(SyntaxKind k) {
    return k == SyntaxKind::MapExpr || k == SyntaxKind::FilterExpr || k == SyntaxKind::FlatmapExpr;
}

// "_3" -> 3; anything else (no digits, a sign, trailing text, overflow) -> none.
std::optional<size_t> tuple_member_index(std::string_view name) {
    // For example, "_0" gives 0 and "_12" gives 12. infer_member_access uses the result as an
    // index into a tuple's elements.
    if (name.size() < 2 || name[0] != '_') return std::nullopt;
    size_t value = 0;
    const char* first = name.data() + 1;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

// The result is none when the name node or its identifier token is absent. Callers compare it
// against a member name, and a none result never equals one.
std::optional<std::string_view> ident_text(const std::optional<ast::Name>& name) {
    if (!name) return std::nullopt;
    auto ident = name->ident_token();
    if (!ident) return std::nullopt;
    return ident->text();
}

// The part of a member's recorded name ("Parent.Member") before the first dot.
std::string_view parent_part(std::string_view name) { return name.substr(0, name.find('.')); }

// The position of `child` among the direct children of `parent` that are `T`.
template <typename T>
std::optional<size_t> position_among(const SyntaxNode& parent, const SyntaxNode& child) {
    // Only children of type T are counted, so separators and other nodes do not shift the
    // position. The result is none when `child` is not among them.
    size_t i = 0;
    for (T c : ast::support::children<T>(parent)) {
        if (c.syntax() == child) return i;
        ++i;
    }
    return std::nullopt;
}

}  // namespace

// Splits a collection operation into its source expression and body block. The source is the first
// expression child before the closing parenthesis, and the body is the first block after it.
// Either part stays empty when it is missing from the tree.
OperationParts operation_parts(const SyntaxNode& op) {
    OperationParts parts;
    bool past_source = false;
    for (syntax::SyntaxElement e : op.children_with_tokens()) {
        if (e.is_token()) {
            // Reaching `)` with no source yet also ends the search for one, so an operation with
            // empty parentheses gets only a body.
            if (e.kind() == SyntaxKind::RParen) past_source = true;
            continue;
        }
        const SyntaxNode node = *e.as_node();
        if (past_source) {
            if (node.kind() == SyntaxKind::BlockExpr) {
                parts.body = node;
                break;
            }
        } else if (ast::Expr::can_cast(node.kind())) {
            parts.source = node;
            // Setting past_source here means a second expression before `)` is not taken. After
            // this point only a block can be recorded, as the body.
            past_source = true;
        }
    }
    return parts;
}

Inference::Inference(TypeContext context, bool cached)
    : context_(std::move(context)), table_(context_.resolution().types.table), cached_(cached) {
    if (cached_) {
        // Sized for every element of the tree up front; the last token is the
        // last element unless empty nodes trail it, which `remember` handles.
        const SyntaxNode root = context_.root();
        const auto last = root.last_token();
        // Slots are indexed by element index. A tree whose last token has index 41 gets 42 slots,
        // each 0, meaning no answer yet.
        expr_types_.assign((last ? last->index() : root.index()) + 1u, 0u);
        // What the solver fixed wins over the rules, and is never computed
        // again: its answers go straight into the slots (the table started
        // as a copy of the solver's, so the ids are this table's).
        for (const SolvedTypes::Entry& e : context_.resolution().types.types) {
            // A solved node past the sized range, such as an empty trailing node, grows the vector
            // instead of being dropped.
            if (e.node >= expr_types_.size()) expr_types_.resize(e.node + 1u, 0u);
            // Stored as value plus one, so Unknown (value 0) is a real answer, distinct from an
            // empty slot.
            expr_types_[e.node] = e.type.value + 1u;
        }
    }
}

void Inference::prime() {
    // Without the cache nothing is kept, so typing the tree ahead of time would be wasted work.
    if (!cached_) return;
    // Children before parents, so that each expression finds its operands
    // answered and recurses one level. The nodes come from a plain scan of
    // the tree's index in preorder; an expression is typed once the scan
    // has left it, which a stack of the open expressions tells by range
    // (an open expression whose range does not hold the next one is left).
    // The order only saves work: any order gives the same answers.
    std::vector<std::pair<SyntaxNode, syntax::TextRange>> open;
    auto holds = [](syntax::TextRange outer, syntax::TextRange inner) {
        return outer.start <= inner.start && inner.end <= outer.end;
    };
    for (const SyntaxNode& node : context_.root().descendants()) {
        if (!ast::Expr::can_cast(node.kind())) continue;
        const syntax::TextRange range = node.text_range();
        // Trace for `a + (b * c)` in preorder: sum, a, paren, product, b, c. `a` is typed when the
        // paren starts outside its range, and `b` when `c` starts. The final drain then types c,
        // the product, the paren and the sum, in that order. Equal ranges count as held, so a
        // wrapper and a child that spans it nest.
        while (!open.empty() && !holds(open.back().second, range)) {
            infer_expr(open.back().first);
            open.pop_back();
        }
        open.emplace_back(node, range);
    }
    // What stays open at the end is nested innermost on top, so popping still types children
    // before their parents.
    while (!open.empty()) {
        infer_expr(open.back().first);
        open.pop_back();
    }
}

TypeId Inference::infer_expr(const SyntaxNode& expr) {
    const bool own = context_.is_own(expr);
    if (own) {
        // The cache holds the solved answers from the start (see the
        // constructor); without it they are looked up.
        if (cached_) {
            // A node beyond the vector has no slot yet and falls through to computing.
            if (expr.index() < expr_types_.size() && expr_types_[expr.index()] != 0) {
                return TypeId{expr_types_[expr.index()] - 1};
            }
        } else if (const std::optional<TypeId> solved = context_.resolution().types.get(expr.index())) {
            return *solved;
        }
    }
    if (depth_ >= kMaxInferDepth) {
        // Each cut is counted so that every enclosing call can see that its answer rests on a
        // truncated one.
        ++cuts_;
        return table_.unknown();
    }
    const uint64_t cuts_before = cuts_;
    ++depth_;
    const TypeId out = compute_expr(expr);
    --depth_;
    // An answer that met the bound is partial: a later question, with more of
    // the tree answered, can do better.
    if (cached_ && own && cuts_ == cuts_before) remember(expr, out);
    return out;
}

void Inference::remember(const SyntaxNode& expr, TypeId t) {
    // Type nodes and nodes after the last token can lie past the sized vector, so the vector grows
    // with empty (zero) slots.
    if (expr.index() >= expr_types_.size()) expr_types_.resize(expr.index() + 1u, 0u);
    expr_types_[expr.index()] = t.value + 1u;
}

TypeId Inference::infer_opt(const std::optional<SyntaxNode>& expr) {
    return expr ? infer_expr(*expr) : table_.unknown();
}

TypeId Inference::convert_opt(const std::optional<SyntaxNode>& type) {
    // Calls the member overload, so written types here share its caches.
    return type ? infer_type_node(*type) : table_.unknown();
}

std::optional<DeclId> Inference::target_of(const SyntaxNode& site) const {
    // Pointers only identify nodes within one tree: another file's node is
    // never looked up in this file's resolutions.
    if (!context_.is_own(site)) return std::nullopt;
    return context_.target(NodePtr::of(site));
}

std::optional<SyntaxNode> Inference::decl_node(DeclId id) {
    // Finding a declaring node from its pointer walks down from the root;
    // every reference to a local would pay that walk again.
    if (id.value >= decl_nodes_.size()) decl_nodes_.resize(context_.decls().size());
    if (id.value >= decl_nodes_.size()) return context_.decl_node(id);  // reports the bad id
    DeclNode& slot = decl_nodes_[id.value];
    // looked_up and found are kept apart so that a failed lookup is also remembered and not
    // repeated.
    if (!slot.looked_up) {
        const std::optional<SyntaxNode> node = context_.decl_node(id);
        slot.looked_up = true;
        slot.found = node.has_value();
        if (node) slot.node = *node;
    }
    if (!slot.found) return std::nullopt;
    return slot.node;
}

// --- expressions

TypeId Inference::compute_expr(const SyntaxNode& expr) {
    auto typed = ast::Expr::cast(expr);
    // A node that is not an expression kind gets Unknown.
    if (!typed) return table_.unknown();
    // One overload per expression kind: visit picks the overload for the node's kind, and each
    // returns an id built in the shared table.
    struct Rules {
        Inference& in;
        TypeTable& t;
        TypeId operator()(ast::BitLiteral) { return t.bit(); }
        TypeId operator()(ast::StringLiteral) { return t.string(); }
        TypeId operator()(ast::IntegerLiteral) { return t.integer_literal(); }
        TypeId operator()(ast::FloatLiteral) { return t.float_literal(); }
        // A plain name takes the value type of its target, and an unresolved name is Unknown.
        TypeId operator()(ast::RefExpr e) {
            auto id = in.target_of(e.syntax());
            return id ? in.decl_value_type(*id) : t.unknown();
        }
        // A context parameter reference takes the parameter's written type directly, skipping the
        // value rules of decl_value_type.
        TypeId operator()(ast::ContextParamRefExpr e) {
            auto id = in.target_of(e.syntax());
            return id ? in.decl_declared_type(*id) : t.unknown();
        }
        TypeId operator()(ast::ParenExpr e) { return in.infer_paren(e.syntax()); }
        TypeId operator()(ast::BinaryExpr e) { return in.infer_binary(e.syntax()); }
        TypeId operator()(ast::UnaryExpr e) {
            // A unary expression keeps its operand's type; a node missing its operator token is
            // Unknown.
            if (!e.op_token()) return t.unknown();
            return in.infer_opt(first_expr(e.syntax()));
        }
        TypeId operator()(ast::TypeAscriptionExpr e) { return in.convert_opt(type_child(e.syntax())); }
        TypeId operator()(ast::MemberAccessExpr e) { return in.infer_member_access(e.syntax()); }
        TypeId operator()(ast::ArrayAccessExpr e) {
            const TypeId base = in.infer_opt(nth_expr(e.syntax(), 0));
            if (!t.is(base, TypeKind::Array)) return t.unknown();
            // Either a `..` token or an end bound makes a slice, which keeps the array type; a
            // plain index gives the element. With xs: int32[], xs[i] is int32 and a slice of xs is
            // int32[]. Indexing anything but an array is Unknown.
            const bool slice = e.dot_dot_token().has_value() || e.end().has_value();
            return slice ? base : t.inner(base);
        }
        TypeId operator()(ast::CallExpr e) { return in.infer_call(e.syntax()); }
        TypeId operator()(ast::StructLitExpr e) {
            auto name = first_expr(e.syntax());
            auto id = name ? in.resolve_expr_target(*name) : std::nullopt;
            if (!id) return t.unknown();
            const Decl& d = in.context_.decl(*id);
            // Only struct and newtype literals have a type; any other target, a variant for
            // instance, gives Unknown.
            if (d.kind != DeclKind::Struct && d.kind != DeclKind::Newtype) return t.unknown();
            // As written types do: one declaration reached under two ids is one type.
            return t.named(in.context_.canonical(*id), d.name);
        }
        TypeId operator()(ast::IfExpr e) {
            // Expression children 1 and 2 are the branches, and child 0 is the condition. When
            // join finds no common type, the whole if is Unknown.
            const TypeId then_type = in.infer_opt(nth_expr(e.syntax(), 1));
            const TypeId else_type = in.infer_opt(nth_expr(e.syntax(), 2));
            return join(t, then_type, else_type, in.context_).value_or(t.unknown());
        }
        TypeId operator()(ast::MatchExpr e) {
            std::vector<TypeId> arms;
            for (ast::MatchArm arm : e.match_arms()) {
                arms.push_back(in.infer_opt(first_expr(arm.syntax())));
            }
            // A match with no arms gives Unknown, since join_all has nothing to start from.
            return in.join_all(arms).value_or(t.unknown());
        }
        TypeId operator()(ast::SomeExpr e) { return t.optional(in.infer_opt(first_expr(e.syntax()))); }
        // `none` alone does not say what it lacks, so its inner type is Unknown.
        TypeId operator()(ast::NoneExpr) { return t.optional(t.unknown()); }
        TypeId operator()(ast::TryExpr e) { return t.optional(in.infer_opt(first_expr(e.syntax()))); }
        TypeId operator()(ast::ValueCastExpr e) {
            auto type = type_child(e.syntax());
            if (!type) return t.unknown();
            const TypeId target = in.infer_type_node(*type);
            // A fallible cast gives Optional of the target, so a fallible cast to uint8 is
            // Optional<uint8>.
            return e.fallible_token() ? t.optional(target) : target;
        }
        TypeId operator()(ast::FoldExpr e) {
            auto acc = e.fold_accumulator();
            // A fold has its accumulator's written type, and is Unknown without an accumulator.
            return acc ? in.convert_opt(type_child(acc->syntax())) : t.unknown();
        }
        TypeId operator()(ast::MapExpr e) {
            const OperationParts parts = operation_parts(e.syntax());
            const TypeId body = in.infer_opt(parts.body);
            if (!parts.source) return t.array(body);
            const TypeId source = in.infer_expr(*parts.source);
            // Mapping keeps the source's shape: an Optional source gives Optional<body>, and any
            // other source, or none, gives an array of the body's type.
            return t.is(source, TypeKind::Optional) ? t.optional(body) : t.array(body);
        }
        TypeId operator()(ast::FilterExpr e) {
            const OperationParts parts = operation_parts(e.syntax());
            const TypeId source = in.infer_opt(parts.source);
            std::optional<TypeId> pinned;
            if (auto pattern = e.let_pattern(); pattern && pattern->as<ast::TypedBinding>()) {
                pinned = in.ascribed_binding_type(pattern->syntax());
            }
            // A binding with a written type replaces the element type: filtering an int32[]
            // through a binding written as uint8 gives uint8[]. A result that is neither an array
            // nor an Optional becomes an array of Unknown.
            const TypeId out = in.pinned_source_type(source, pinned);
            if (t.is(out, TypeKind::Array) || t.is(out, TypeKind::Optional)) return out;
            return t.array(t.unknown());
        }
        TypeId operator()(ast::FlatmapExpr e) {
            const TypeId body = in.infer_opt(operation_parts(e.syntax()).body);
            // A body that is already an array or an Optional is flattened one level into that
            // type, and any other body type T gives T[].
            if (t.is(body, TypeKind::Array) || t.is(body, TypeKind::Optional)) return body;
            return t.array(body);
        }
        TypeId operator()(ast::ArrayComprehensionExpr e) { return t.array(in.infer_opt(first_expr(e.syntax()))); }
        TypeId operator()(ast::ArrayLitExpr e) {
            std::vector<TypeId> elements;
            for (ast::Expr element : e.exprs()) elements.push_back(in.infer_expr(element.syntax()));
            // The element type is the join of all element types. An empty literal, or elements
            // with no common type, give an array of Unknown.
            return t.array(in.join_all(elements).value_or(t.unknown()));
        }
        // A block has the type of its first expression child.
        TypeId operator()(ast::BlockExpr e) { return in.infer_opt(first_expr(e.syntax())); }
    };
    return typed->visit(Rules{*this, table_});
}

TypeId Inference::infer_paren(const SyntaxNode& paren) {
    auto typed = ast::ParenExpr::cast(paren);
    auto elements = typed->tuple_elements();
    auto head = first_expr(paren);
    // Without tuple elements this is plain grouping and has its inner expression's type. With
    // them, the head and each element's expression form a tuple, so (1, "a") gives (integer,
    // string).
    if (elements.empty()) return infer_opt(head);
    std::vector<TypeId> types;
    if (head) types.push_back(infer_expr(*head));
    for (ast::TupleElement element : elements) {
        if (auto e = first_expr(element.syntax())) types.push_back(infer_expr(*e));
    }
    return table_.tuple(types);
}

bool Inference::is_right_shift(const SyntaxNode& binary) const {
    // The parser keeps `>>` as two `>` tokens; one `>` is a comparison.
    int gts = 0;
    for (syntax::SyntaxElement e : binary.children_with_tokens()) {
        if (e.is_token() && e.kind() == SyntaxKind::Gt) ++gts;
    }
    return gts == 2;
}

TypeId Inference::infer_binary(const SyntaxNode& binary) {
    // One pass over the direct children: the operator tokens and the left
    // operand (the first expression child).
    int gts = 0;
    bool comparison = false;
    std::optional<SyntaxNode> lhs;
    for (syntax::SyntaxElement e : binary.children_with_tokens()) {
        if (e.is_token()) {
            const SyntaxKind k = e.kind();
            if (k == SyntaxKind::Gt) ++gts;
            if (is_comparison(k)) comparison = true;
        } else if (!lhs && ast::Expr::can_cast(e.kind())) {
            lhs = e.as_node();
        }
    }
    // `>>` is two `>` tokens and shifts the left operand; it is told apart
    // before the comparisons, which `>` is one of.
    if (gts == 2) return infer_opt(lhs);
    if (comparison) return table_.bit();
    return infer_opt(lhs);
}

TypeId Inference::infer_member_access(const SyntaxNode& access) {
    // Names that resolve through a member chain, such as a module's constant or an enum member,
    // are typed by their declaration before the receiver is looked at.
    if (auto id = resolve_member_target(access)) {
        const Decl& d = context_.decl(*id);
        switch (d.kind) {
            case DeclKind::Const:
            case DeclKind::Function:
                return decl_value_type(*id);
            case DeclKind::EnumMember: {
                // The member's value has its enum's type; the enum is the
                // declaration the member's name starts with, in its module.
                const std::string_view enum_name = parent_part(d.name);
                // A member recorded as "Color.Red" is typed as the enum Color, found by path in
                // the member's own module. If that lookup fails, the enum type carries no
                // declaration but keeps the same name.
                auto enum_id = context_.decls().by_path(SemanticPath::decl(d.path.module_text(), enum_name));
                return table_.enum_type(enum_id, enum_name);
            }
            case DeclKind::VariantConstructor:
                // A constructor's value has its variant's Named type, built without a declaration,
                // so it is keyed by name alone.
                return table_.named(std::nullopt, parent_part(d.name));
            case DeclKind::Annotation:
            case DeclKind::Enum:
            case DeclKind::Transform:
            case DeclKind::Contract:
            case DeclKind::Struct:
            case DeclKind::Newtype:
            case DeclKind::Variant:
            case DeclKind::TypeAlias:
            case DeclKind::Component:
            case DeclKind::Connection:
            case DeclKind::System:
            case DeclKind::GlobalProtocol:
            case DeclKind::LocalProtocol:
            case DeclKind::Builtin:
            case DeclKind::Module:
            case DeclKind::Local:
                // Every other resolved kind falls through to typing by the receiver.
                break;
        }
    }
    const TypeId receiver = infer_opt(first_expr(access));
    auto ident = ast::MemberAccessExpr::cast(access)->ident_token();
    if (!ident) return table_.unknown();
    const std::string_view member = ident->text();
    switch (table_.kind(receiver)) {
        case TypeKind::Tuple: {
            auto i = tuple_member_index(member);
            auto elements = table_.elements(receiver);
            // With a receiver of type (int32, string), `._1` gives string, while `._2` or a
            // non-numeric member gives Unknown.
            return (i && *i < elements.size()) ? elements[*i] : table_.unknown();
        }
        case TypeKind::Namespace:
            // Access into a namespace yields a deeper namespace named by the joined path, so Color
            // followed by Red gives the namespace "Color.Red".
            return table_.namespace_type(qualified_name(table_.text(receiver), member));
        case TypeKind::Named:
            return field_type(receiver, member);
        case TypeKind::Primitive:
        case TypeKind::Array:
        case TypeKind::Optional:
        case TypeKind::Enum:
        case TypeKind::Unknown:
            return table_.unknown();
    }
    return table_.unknown();
}

TypeId Inference::field_type(TypeId named, std::string_view member) {
    // One answer per type and member name: finding a field re-finds the
    // struct's node (and its parents') from the root each time, and the same
    // few fields are read all over a file.
    if (!cached_) return compute_field_type(named, member);
    // FieldKeyView lets the lookup use the member's view without building a string; a string key
    // is made only when a new answer is stored.
    if (auto it = field_types_.find(FieldKeyView{named.value, member}); it != field_types_.end()) return it->second;
    const TypeId t = compute_field_type(named, member);
    field_types_.emplace(FieldKey{named.value, std::string(member)}, t);
    return t;
}

std::optional<TypeId> Inference::struct_field_type(DeclId id, std::string_view member) {
    auto compute = [&]() -> std::optional<TypeId> {
        const std::optional<SyntaxNode> type = find_struct_field(id, member, context_);
        if (!type) return std::nullopt;
        return infer_type_node(*type);
    };
    // This works from the struct's declaration id, and reports a field that is not found as none
    // rather than Unknown.
    if (!cached_) return compute();
    if (auto it = struct_fields_.find(FieldKeyView{id.value, member}); it != struct_fields_.end()) {
        // Stored as value plus one, with 0 meaning the field was looked for and not found, so
        // absences are cached too.
        if (it->second == 0) return std::nullopt;
        return TypeId{it->second - 1};
    }
    const std::optional<TypeId> t = compute();
    struct_fields_.emplace(FieldKey{id.value, std::string(member)}, t ? t->value + 1 : 0);
    return t;
}

TypeId Inference::compute_field_type(TypeId named, std::string_view member) {
    auto id = table_.decl(named);
    // A Named type without a declaration, such as an unresolved name or a constructor's value, has
    // no fields to read.
    if (!id) return table_.unknown();
    auto node = decl_node(*id);
    if (!node) return table_.unknown();
    if (node->kind() == SyntaxKind::StructDecl) {
        // Inherited fields count: the nearest struct along `extends` that has it.
        auto type = find_struct_field(*id, member, context_);
        return convert_opt(type);
    }
    if (auto newtype = ast::NewtypeDecl::cast(*node)) {
        auto field = newtype->newtype_field();
        // A newtype has one field, so any other member name is Unknown.
        if (!field || ident_text(field->name()) != member) return table_.unknown();
        return convert_opt(type_child(field->syntax()));
    }
    return table_.unknown();
}

std::optional<DeclId> Inference::resolve_member_target(const SyntaxNode& member_access) {
    // Only a name's own members resolve: an import alias names declarations
    // and enum members and variant constructors sit one level below those,
    // so a resolvable chain has at most two steps (alias.Enum.Member).
    // Longer chains (a.b.b.b..., without bound) are known to name nothing
    // without walking down to their innermost receiver.
    constexpr size_t kMaxResolvableSteps = 2;
    std::array<SyntaxNode, kMaxResolvableSteps> chain;
    size_t steps = 0;
    std::optional<SyntaxNode> node = member_access;
    while (node && node->kind() == SyntaxKind::MemberAccessExpr) {
        // For `m.Color.Red` there are two accesses and the innermost receiver is the reference
        // `m`. A third access returns at once, without walking further down.
        if (steps == kMaxResolvableSteps) return std::nullopt;
        chain[steps++] = *node;
        node = first_expr(*node);
    }
    // The innermost receiver must be a plain name reference; a call or a literal there names
    // nothing.
    if (steps == 0 || !node || node->kind() != SyntaxKind::RefExpr) return std::nullopt;
    std::optional<DeclId> current = target_of(*node);
    while (current && steps > 0) {
        // chain[0] is the outermost access, so the steps are undone from the inside out: m, then
        // Color, then Red.
        auto ident = ast::MemberAccessExpr::cast(chain[--steps])->ident_token();
        if (!ident) return std::nullopt;
        current = member_of(*current, ident->text());
    }
    return current;
}

std::optional<DeclId> Inference::member_of(DeclId receiver, std::string_view member) const {
    const Decl& d = context_.decl(receiver);
    switch (d.kind) {
        case DeclKind::Enum:
        case DeclKind::Variant: {
            auto segments = d.path.segments();
            if (segments.empty()) return std::nullopt;
            // Members are looked up by the declaration's first path segment within its module, so
            // segments [Color] and member Red give the path of Color.Red.
            return context_.decls().by_path(SemanticPath::member(d.path.module_text(), segments.front(), member));
        }
        case DeclKind::Module:
            // A module's declarations sit in the globals index under "module.member".
            return context_.resolution().index.globals.get(qualified_name(d.name, member));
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
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DeclId> Inference::resolve_expr_target(const SyntaxNode& expr) {
    if (expr.kind() == SyntaxKind::MemberAccessExpr) return resolve_member_target(expr);
    if (expr.kind() == SyntaxKind::RefExpr) return target_of(expr);
    return std::nullopt;
}

TypeId Inference::infer_call(const SyntaxNode& call) {
    auto callee = first_expr(call);
    if (!callee) return table_.unknown();
    if (callee->kind() == SyntaxKind::RefExpr) {
        // `zip` is a keyword that may also be called; it has no resolution.
        for (syntax::SyntaxToken token : callee->tokens()) {
            // zip is recognised by its keyword token before resolution is asked, since the keyword
            // has no target.
            if (token.kind() == SyntaxKind::ZipKw) return infer_builtin_call("zip", call);
        }
    }
    auto id = resolve_expr_target(*callee);
    if (!id) return table_.unknown();
    const Decl& d = context_.decl(*id);
    switch (d.kind) {
        case DeclKind::Function:
            return function_return_type(*id);
        case DeclKind::Transform: {
            auto node = decl_node(*id);
            auto transform = node ? ast::TransformDecl::cast(*node) : std::nullopt;
            // A transform call has the transform's written result type, which is its type child.
            return transform ? convert_opt(type_child(transform->syntax())) : table_.unknown();
        }
        case DeclKind::Builtin:
            return infer_builtin_call(d.name, call);
        case DeclKind::Annotation:
        case DeclKind::Const:
        case DeclKind::Enum:
        case DeclKind::EnumMember:
        case DeclKind::Contract:
        case DeclKind::Struct:
        case DeclKind::Newtype:
        case DeclKind::Variant:
        case DeclKind::VariantConstructor:
        case DeclKind::TypeAlias:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Module:
        case DeclKind::Local:
            return table_.unknown();
    }
    return table_.unknown();
}

TypeId Inference::infer_builtin_call(std::string_view name, const SyntaxNode& call) {
    // Only the first two argument nodes are kept, which is all these builtins read. count keeps
    // rising so that arity checks see the full number.
    std::array<std::optional<SyntaxNode>, 2> args;
    size_t count = 0;
    auto typed = ast::CallExpr::cast(call);
    if (auto list = typed ? typed->call_arg_list() : std::nullopt) {
        for (ast::Expr arg : list->args()) {
            if (count < args.size()) args[count] = arg.syntax();
            ++count;
        }
    }
    auto element_of = [&](size_t i) {
        const TypeId t = infer_opt(args[i]);
        return table_.is(t, TypeKind::Array) ? table_.inner(t) : table_.unknown();
    };
    if (name == "length") return table_.primitive("uint32");
    if (name == "last") {
        if (count == 0) return table_.unknown();
        return element_of(0);
    }
    // range takes its first argument's type, so a range starting from an integer literal is
    // integer[].
    if (name == "range") return table_.array(count == 0 ? table_.unknown() : infer_expr(*args[0]));
    if (name == "enumerate") {
        if (count == 0) return table_.array(table_.unknown());
        const std::array<TypeId, 2> pair{table_.primitive("uint32"), element_of(0)};
        // enumerate(xs) with xs: string[] gives (uint32, string)[].
        return table_.array(table_.tuple(pair));
    }
    if (name == "zip") {
        if (count < 2) return table_.array(table_.unknown());
        const TypeId first = element_of(0);
        // zip pairs the two element types, so zip of int32[] and string[] gives (int32, string)[].
        // A non-array argument contributes Unknown.
        const std::array<TypeId, 2> pair{first, element_of(1)};
        return table_.array(table_.tuple(pair));
    }
    if (name == "float64to32") return table_.primitive("float32");
    // floor and ceil give Optional<int64> whatever their argument is.
    if (name == "floor" || name == "ceil") return table_.optional(table_.primitive("int64"));
    if (name == "abs") return count == 0 ? table_.unknown() : infer_expr(*args[0]);
    if (name == "sin" || name == "cos" || name == "tan" || name == "asin" || name == "acos" || name == "atan" ||
        name == "atan2" || name == "sqrt" || name == "pow") {
        return table_.primitive("float64");
    }
    if (name == "serialize") return table_.array(table_.primitive("uint8"));
    if (name == "substring") return table_.string();
    if (name == "getOrElse") {
        // With no arguments, args[0] is empty and infer_opt gives Unknown. An Optional first
        // argument yields its inner type; otherwise the second argument's type is used.
        const TypeId first = infer_opt(args[0]);
        if (table_.is(first, TypeKind::Optional)) return table_.inner(first);
        return count < 2 ? table_.unknown() : infer_expr(*args[1]);
    }
    // Any other builtin name is Unknown.
    return table_.unknown();
}

// --- declarations and written types

TypeId Inference::infer_type_node(const SyntaxNode& type) {
    // A written type converts the same way every time in one analysis; the
    // parameter types of a function are converted again for every call and
    // every reference otherwise. Type nodes are never expressions, so the
    // analysed file's conversions share the expressions' slots.
    if (!cached_) return types::infer_type_node(table_, type, context_);
    // Own-file type nodes reuse the expression slots by node index. Other files' nodes are keyed
    // by their tree and index, because their indices could repeat this tree's.
    if (context_.is_own(type)) {
        const uint32_t i = type.index();
        if (i < expr_types_.size() && expr_types_[i] != 0) return TypeId{expr_types_[i] - 1};
        const TypeId t = types::infer_type_node(table_, type, context_);
        remember(type, t);
        return t;
    }
    const ForeignNode key{type.tree_ptr(), type.index()};
    if (auto it = foreign_types_.find(key); it != foreign_types_.end()) return it->second;
    const TypeId t = types::infer_type_node(table_, type, context_);
    foreign_types_.emplace(key, t);
    return t;
}

TypeId Inference::decl_value_type(DeclId id) {
    const Decl& d = context_.decl(id);
    switch (d.kind) {
        case DeclKind::Const:
            return decl_declared_type(id);
        case DeclKind::Function:
            return function_return_type(id);
        case DeclKind::Enum:
        case DeclKind::Variant:
        case DeclKind::Module:
            // Naming an enum, variant or module gives a namespace that carries its name, which
            // member access then extends.
            return table_.namespace_type(d.name);
        case DeclKind::Local: {
            auto node = decl_node(id);
            return node ? local_value_type(*node) : table_.unknown();
        }
        case DeclKind::Annotation:
        case DeclKind::EnumMember:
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
            return table_.unknown();
    }
    return table_.unknown();
}

TypeId Inference::local_value_type(const SyntaxNode& binding) {
    const SyntaxKind k = binding.kind();
    // A local is typed by the kind of its declaring node: a parameter, a fold accumulator, an
    // identifier in a pattern, a match binding or a bare name.
    if (is_param_like(k)) return declared_type_of_node(binding);
    if (k == SyntaxKind::FoldAccumulator) return convert_opt(type_child(binding));
    if (k == SyntaxKind::IdentBinding) return infer_ident_binding_type(binding);
    if (k == SyntaxKind::IdentPattern) return infer_match_pattern_binding_type(binding);
    if (k == SyntaxKind::Name) return infer_named_binding_type(binding);
    return table_.unknown();
}

TypeId Inference::decl_declared_type(DeclId id) {
    auto node = decl_node(id);
    return node ? declared_type_of_node(*node) : table_.unknown();
}

TypeId Inference::declared_type_of_node(const SyntaxNode& node) {
    const SyntaxKind k = node.kind();
    if (k == SyntaxKind::ConstDecl || is_param_like(k) || k == SyntaxKind::StructField ||
        k == SyntaxKind::NewtypeField) {
        return convert_opt(type_child(node));
    }
    return table_.unknown();
}

TypeId Inference::function_return_type(DeclId id) {
    auto node = decl_node(id);
    if (!node || node->kind() != SyntaxKind::FunctionDecl) return table_.unknown();
    return convert_opt(type_child(*node));
}

// --- bindings

TypeId Inference::statement_binding_type(const SyntaxNode& statement) {
    const SyntaxKind k = statement.kind();
    if (is_statement_with_value(k)) {
        // A written type on the statement wins over its initializer, so a binding written as uint8
        // with an initial value of 5 is uint8, not integer.
        if (auto type = type_child(statement)) return infer_type_node(*type);
        return infer_opt(first_expr(statement));
    }
    // Send and receive lets are typed only by their written type, and are Unknown without it.
    if (k == SyntaxKind::SendLet || k == SyntaxKind::RecvLet) return convert_opt(type_child(statement));
    return table_.unknown();
}

TypeId Inference::infer_ident_binding_type(const SyntaxNode& binding) {
    auto parent = binding.parent();
    if (!parent) return table_.unknown();
    const SyntaxKind pk = parent->kind();
    if (pk == SyntaxKind::TypedBinding) return convert_opt(type_child(*parent));
    if (is_statement_with_value(pk)) return statement_binding_type(*parent);
    // A name inside a tuple pattern stands for its own element of what the
    // pattern receives, not for the whole value.
    if (pk == SyntaxKind::TuplePattern) return pattern_incoming_type(binding);
    // A received or sent value has the message's written type. Only the
    // let's own pattern binds it: a name bound inside its `where` or
    // `assuming` condition (a comprehension, a map) has its own source.
    if (pk == SyntaxKind::RecvLet || pk == SyntaxKind::SendLet) return statement_binding_type(*parent);
    // Any other parent is a clause or operation that binds the name; a kind that function does not
    // know gives Unknown.
    return infer_comprehension_clause_binding_type(*parent);
}

TypeId Inference::pattern_incoming_type(const SyntaxNode& pattern) {
    // Tuple patterns nest without bound: climb to the pattern's owner,
    // noting the position taken at each tuple, then descend the type.
    std::vector<std::optional<size_t>> positions;
    // In let ((a, b), c) = v with v: ((int32, string), bit), climbing from b records position 1,
    // then 0. Descending from v's type takes element 0, then element 1, which gives string.
    SyntaxNode current = pattern;
    std::optional<SyntaxNode> parent = current.parent();
    while (parent && parent->kind() == SyntaxKind::TuplePattern) {
        positions.push_back(position_among<ast::LetPattern>(*parent, current));
        current = *parent;
        parent = current.parent();
    }
    if (!parent) return table_.unknown();
    const SyntaxKind pk = parent->kind();
    TypeId t = table_.unknown();
    if (is_statement_with_value(pk) || pk == SyntaxKind::SendLet || pk == SyntaxKind::RecvLet) {
        t = statement_binding_type(*parent);
    } else if (pk == SyntaxKind::TypedBinding) {
        // The pattern a typed binding wraps receives the written type.
        t = convert_opt(type_child(*parent));
    } else {
        t = infer_comprehension_clause_binding_type(*parent);
    }
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        // A level whose type is not a tuple, or a position that was not found, makes the whole
        // answer Unknown rather than a wrong element.
        if (!table_.is(t, TypeKind::Tuple) || !*it) return table_.unknown();
        auto elements = table_.elements(t);
        if (**it >= elements.size()) return table_.unknown();
        t = elements[**it];
    }
    return t;
}

TypeId Inference::infer_named_binding_type(const SyntaxNode& name) {
    auto parent = name.parent();
    if (!parent) return table_.unknown();
    const SyntaxKind pk = parent->kind();
    if (is_param_like(pk) || pk == SyntaxKind::StructField || pk == SyntaxKind::NewtypeField) {
        return declared_type_of_node(*parent);
    }
    // A name bound by map, filter or flatmap stands for an element of the source array or for the
    // inner type of an Optional source.
    if (is_collection_operation(pk)) return array_element_or_optional_inner_opt(operation_parts(*parent).source);
    if (pk == SyntaxKind::FoldAccumulator) return convert_opt(type_child(*parent));
    // A fold's element name iterates over the source array; an Optional source gives Unknown here.
    if (pk == SyntaxKind::FoldExpr) return array_element_type_opt(operation_parts(*parent).source);
    return table_.unknown();
}

TypeId Inference::infer_comprehension_clause_binding_type(const SyntaxNode& node) {
    const SyntaxKind k = node.kind();
    // for and zip clauses bind the element type of their expression's array.
    if (k == SyntaxKind::ForClause || k == SyntaxKind::ZipClause) return array_element_type_opt(first_expr(node));
    if (k == SyntaxKind::ScanClause) {
        // A scan clause takes its written type if it has one, and otherwise its expression's type;
        // fold accumulators below follow the same rule.
        if (auto type = type_child(node)) return infer_type_node(*type);
        return infer_opt(first_expr(node));
    }
    if (k == SyntaxKind::LetClause) return infer_opt(first_expr(node));
    if (is_collection_operation(k)) return array_element_or_optional_inner_opt(operation_parts(node).source);
    if (k == SyntaxKind::FoldExpr) return array_element_type_opt(operation_parts(node).source);
    if (k == SyntaxKind::FoldAccumulator) {
        if (auto type = type_child(node)) return infer_type_node(*type);
        return infer_opt(first_expr(node));
    }
    return table_.unknown();
}

TypeId Inference::infer_match_pattern_binding_type(const SyntaxNode& pattern) {
    // The patterns from the binding up to its arm, innermost first.
    std::vector<SyntaxNode> path;
    std::optional<SyntaxNode> arm;
    for (std::optional<SyntaxNode> n = pattern; n; n = n->parent()) {
        if (n->kind() == SyntaxKind::MatchArm) {
            arm = n;
            break;
        }
        path.push_back(*n);
    }
    if (!arm) return table_.unknown();
    auto match = arm->parent();
    if (!match || match->kind() != SyntaxKind::MatchExpr) return table_.unknown();
    TypeId t = infer_opt(first_expr(*match));
    // The walk goes back down from the scrutinee's type, outermost pattern first. Matching
    // Optional<(int32, string)> with a some-pattern around a tuple pattern whose second element
    // binds s gives string for s: Optional is stripped first, then element 1 is taken.
    for (size_t i = path.size(); i-- > 0;) {
        const SyntaxNode& node = path[i];
        const bool is_binding = i == 0;
        const std::optional<SyntaxNode> child = is_binding ? std::nullopt : std::optional<SyntaxNode>(path[i - 1]);
        const SyntaxKind k = node.kind();
        if (k == SyntaxKind::SomePattern) {
            if (!table_.is(t, TypeKind::Optional)) return table_.unknown();
            t = table_.inner(t);
        } else if (k == SyntaxKind::QualifiedPattern) {
            // A qualified pattern that is itself the binding keeps the type. One that wraps a
            // sub-pattern switches to the constructor's payload type at that position, and stops
            // at Unknown.
            if (is_binding) continue;
            t = constructor_payload_type(node, *child);
            if (table_.is_unknown(t)) return t;
        } else if (k == SyntaxKind::TupleMatchPattern) {
            if (is_binding || !table_.is(t, TypeKind::Tuple)) return table_.unknown();
            auto position = position_among<ast::MatchPattern>(node, *child);
            auto elements = table_.elements(t);
            if (!position || *position >= elements.size()) return table_.unknown();
            t = elements[*position];
        } else if (k == SyntaxKind::ArrayMatchPattern) {
            if (!table_.is(t, TypeKind::Array)) return table_.unknown();
            t = table_.inner(t);
        } else if (k == SyntaxKind::StructMatchPattern || k == SyntaxKind::TypeMatchPattern) {
            // Struct and type patterns replace the type with the one written in them.
            if (auto type = type_child(node)) t = infer_type_node(*type);
        }
        // Any other node (the binding itself, literal patterns) leaves T as it is.
    }
    return t;
}

TypeId Inference::constructor_payload_type(const SyntaxNode& qualified, const SyntaxNode& child) {
    auto id = target_of(qualified);
    if (!id || context_.decl(*id).kind != DeclKind::VariantConstructor) return table_.unknown();
    // The sub-pattern's position among the MatchPattern children picks the payload Type at the
    // same position, so the second sub-pattern takes the second payload type.
    auto k = position_among<ast::MatchPattern>(qualified, child);
    auto node = decl_node(*id);
    auto ctor = node ? ast::VariantConstructor::cast(*node) : std::nullopt;
    if (!k || !ctor) return table_.unknown();
    auto payload = ast::support::nth_child<ast::Type>(ctor->syntax(), *k);
    return payload ? infer_type_node(payload->syntax()) : table_.unknown();
}

std::optional<TypeId> Inference::ascribed_binding_type(const SyntaxNode& node) {
    // The type written on the binding: the node is a typed binding, or the
    // pattern a typed binding wraps.
    std::optional<SyntaxNode> typed;
    if (node.kind() == SyntaxKind::TypedBinding) typed = node;
    else if (auto parent = node.parent(); parent && parent->kind() == SyntaxKind::TypedBinding) typed = parent;
    if (!typed) return std::nullopt;
    auto type = type_child(*typed);
    if (!type) return std::nullopt;
    return infer_type_node(*type);
}

// --- helpers

TypeId Inference::array_element_type(const SyntaxNode& expr) {
    const TypeId t = infer_expr(expr);
    return table_.is(t, TypeKind::Array) ? table_.inner(t) : table_.unknown();
}

TypeId Inference::array_element_or_optional_inner(const SyntaxNode& expr) {
    const TypeId t = infer_expr(expr);
    if (table_.is(t, TypeKind::Array) || table_.is(t, TypeKind::Optional)) return table_.inner(t);
    return table_.unknown();
}

TypeId Inference::array_element_type_opt(const std::optional<SyntaxNode>& expr) {
    return expr ? array_element_type(*expr) : table_.unknown();
}

TypeId Inference::array_element_or_optional_inner_opt(const std::optional<SyntaxNode>& expr) {
    return expr ? array_element_or_optional_inner(*expr) : table_.unknown();
}

// Keeps the source's shape but swaps in the written element type. Without a pinned type, or for a
// source that is neither an array nor an Optional, the source is returned as it is.
TypeId Inference::pinned_source_type(TypeId source, std::optional<TypeId> pinned) {
    if (!pinned) return source;
    if (table_.is(source, TypeKind::Array)) return table_.array(*pinned);
    if (table_.is(source, TypeKind::Optional)) return table_.optional(*pinned);
    return source;
}

std::optional<TypeId> Inference::join_all(std::span<const TypeId> types) {
    // An empty list has no join, which is reported as none; callers turn that into Unknown.
    if (types.empty()) return std::nullopt;
    TypeId acc = types.front();
    for (size_t i = 1; i < types.size(); ++i) {
        auto joined = join(table_, acc, types[i], context_);
        // The fold stops at the first pair without a join, so a single mismatched element makes
        // the whole list none.
        if (!joined) return std::nullopt;
        acc = *joined;
    }
    return acc;
}

}  // namespace vesk::core::types
