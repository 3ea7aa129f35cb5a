#include "core/types/validators.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ast_ext.h"
#include "core/flat_map.h"
#include "core/types/assign.h"
#include "core/types/subtype.h"
#include "syntax/ast/ast.h"

namespace vesk::core::types {

namespace {

constexpr uint32_t kNoStart = UINT32_MAX;

// What every check reads: the file's inference (its types, table and context).
class TypeChecks {
public:
    TypeChecks(Inference& inference, Diagnostics& out) : inf_(inference), out_(out) {}

    // One per node kind of the pass (see kVisits).
    void visit_const(const SyntaxNode& node);
    void visit_let(const SyntaxNode& node);
    void visit_protocol_let(const SyntaxNode& node);
    void visit_var(const SyntaxNode& node);
    void visit_struct_lit(const SyntaxNode& node);
    void visit_binary(const SyntaxNode& node);
    void visit_unary(const SyntaxNode& node);
    void visit_ascription(const SyntaxNode& node);
    void check_function_return(const SyntaxNode& node);
    void check_transform_body(const SyntaxNode& node);
    void visit_array_lit(const SyntaxNode& node);
    void visit_if_expr(const SyntaxNode& node);
    void visit_if_statement(const SyntaxNode& node);
    void visit_match(const SyntaxNode& node);
    void visit_typed_binding(const SyntaxNode& node);
    void check_comprehension_source(const SyntaxNode& node);

private:
    TypeTable& table() { return inf_.table(); }
    const TypeContext& context() const { return inf_.context(); }
    bool unknown(TypeId t) const { return inf_.table().is_unknown(t); }
    std::string show(TypeId t) const { return inf_.display(t); }
    TypeId type_of(const SyntaxNode& expr) { return inf_.infer_expr(expr); }
    bool assignable(TypeId value, TypeId target) {
        return is_assignable_to(table(), value, target, context());
    }
    bool compatible(TypeId a, TypeId b) { return descriptors_compatible(table(), a, b, context()); }
    // A primitive name is interned once, so `string` is one id.
    bool is_string(TypeId t) const { return t == inf_.table().string(); }

    void annotated_assignable(const SyntaxNode& value, const SyntaxNode& type);
    void ambiguous_check(const SyntaxNode& value);
    void check_let(const std::optional<ast::Type>& type, const std::optional<ast::Expr>& value);
    void check_ascription(const ast::TypeAscriptionExpr& node);
    void check_typed_binding(const ast::TypedBinding& node);
    void check_condition(const std::optional<ast::Expr>& condition);
    void check_if_branches(const ast::IfExpr& node);
    void check_match_arms(const ast::MatchExpr& node);
    void check_array_homogeneous(const ast::ArrayLitExpr& node);
    void body_assignable_to_return(const std::optional<ast::Type>& ret, const std::optional<ast::Expr>& body,
                                   std::string_view label);
    void check_struct_literal_fields(const ast::StructLitExpr& node);
    void check_binary(const SyntaxNode& node);
    void check_concat(const SyntaxNode& node, TypeId left, TypeId right);
    void check_shift_amount_overflow(const SyntaxNode& left, const SyntaxNode& right);
    void check_unary(const ast::UnaryExpr& node);

    void report_at(const SyntaxNode& node, MessageId id, std::initializer_list<MessageArg> args) {
        report(out_, id, range_of(node), args);
    }
    TextRange range_of(const SyntaxNode& node);
    std::optional<uint32_t> meaningful_start(const SyntaxNode& node);

    Inference& inf_;
    Diagnostics& out_;
    // Node range (start << 32 | end) -> start of its first meaningful token
    // (kNoStart: only trivia). A node's range fixes its tokens, so the range
    // is key enough.
    FlatMap<uint64_t, uint32_t> starts_;
    std::vector<SyntaxNode> spine_;  // scratch of meaningful_start, kept for its capacity
};

// What meaningful_range gives, with the start found in time independent of
// nesting. A node's first token is found by scanning past every node that
// opens before it, so along a left-deep chain (`a + b + c ...`, each `+` the
// left operand of the next) the plain scan costs the chain's length per
// node; here a node whose first element is a node takes that node's start,
// remembered, so the whole chain costs one step per node.
TextRange TypeChecks::range_of(const SyntaxNode& node) {
    const TextRange full = node.text_range();
    const std::optional<uint32_t> start = meaningful_start(node);
    if (!start) return full;
    // The last token is the last element of the node's subtree: no scan.
    std::optional<SyntaxToken> last = node.last_token();
    while (last && syntax::is_trivia(last->kind())) {
        last = last->prev_token();
        if (last && last->text_range().end <= full.start) last.reset();
    }
    if (!last) return full;
    return TextRange{*start, last->text_range().end};
}

// The start of the first token of `node` that is not trivia, by the plain
// scan; kNoStart when there is none.
uint32_t plain_meaningful_start(const SyntaxNode& node) {
    const TextRange r = meaningful_range(node);
    if (r != node.text_range()) return r.start;
    // The full range comes back both when the first token is meaningful and
    // when no token is.
    const std::optional<SyntaxToken> first = node.first_token();
    return first && !syntax::is_trivia(first->kind()) ? r.start : kNoStart;
}

std::optional<uint32_t> TypeChecks::meaningful_start(const SyntaxNode& node) {
    const auto key = [](const SyntaxNode& n) {
        const TextRange r = n.text_range();
        return (uint64_t{r.start} << 32) | r.end;
    };
    // Down the first-child spine to a node whose start is known or whose
    // first element is not a non-empty node; the answer holds for the
    // whole spine above it.
    std::vector<SyntaxNode>& spine = spine_;
    spine.clear();
    SyntaxNode at = node;
    uint32_t start = kNoStart;
    for (;;) {
        if (const auto known = starts_.find(key(at)); known != starts_.end()) {
            start = known->second;
            break;
        }
        const std::optional<syntax::SyntaxElement> first = at.first_child_or_token();
        if (first && !first->is_token() && !first->text_range().is_empty()) {
            spine.push_back(at);
            at = *first->as_node();
            continue;
        }
        start = plain_meaningful_start(at);  // stops within the first element
        starts_.emplace(key(at), start);
        break;
    }
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        // A first child of nothing but trivia leaves the start to a later one.
        if (start == kNoStart) start = plain_meaningful_start(*it);
        starts_.emplace(key(*it), start);
    }
    if (start == kNoStart) return std::nullopt;
    return start;
}

void TypeChecks::annotated_assignable(const SyntaxNode& value, const SyntaxNode& type) {
    const TypeId v = type_of(value);
    const TypeId t = inf_.infer_type_node(type);
    if (unknown(v) || unknown(t) || assignable(v, t)) return;
    report_at(value, MessageId::AnnotatedNotAssignable, {{"value", show(v)}, {"target", show(t)}});
}

void TypeChecks::ambiguous_check(const SyntaxNode& value) {
    if (!is_ambiguous_inferred(table(), type_of(value))) return;
    report_at(value, MessageId::AmbiguousInitializer, {});
}

// A let with a written type checks its value against it; without one, the
// value alone must fix the type.
void TypeChecks::check_let(const std::optional<ast::Type>& type, const std::optional<ast::Expr>& value) {
    if (!value) return;
    if (type) annotated_assignable(value->syntax(), type->syntax());
    else ambiguous_check(value->syntax());
}

// Compatibility rather than assignability: an ascription may narrow a struct
// to a descendant as well as widen it to an ancestor.
void TypeChecks::check_ascription(const ast::TypeAscriptionExpr& node) {
    const auto inner = node.expr();
    const auto type = node.ty();
    if (!inner || !type) return;
    const TypeId e = type_of(inner->syntax());
    const TypeId t = inf_.infer_type_node(type->syntax());
    if (compatible(e, t)) return;
    report_at(type->syntax(), MessageId::AscriptionMismatch,
              {{"expr", show(e)}, {"type", show(t)}});
}

void TypeChecks::check_typed_binding(const ast::TypedBinding& node) {
    const auto type = node.ty();
    if (!type) return;
    const TypeId declared = inf_.infer_type_node(type->syntax());
    const TypeId source = inf_.pattern_incoming_type(node.syntax());
    if (unknown(declared) || unknown(source) || assignable(source, declared)) return;
    report_at(type->syntax(), MessageId::BindingAscriptionMismatch,
              {{"declared", show(declared)}, {"source", show(source)}});
}

void TypeChecks::check_condition(const std::optional<ast::Expr>& condition) {
    if (!condition) return;
    const TypeId c = type_of(condition->syntax());
    if (unknown(c) || is_bit_descriptor(table(), c)) return;
    report_at(condition->syntax(), MessageId::IfConditionNotBit, {{"condition", show(c)}});
}

void TypeChecks::check_if_branches(const ast::IfExpr& node) {
    const auto then_branch = node.then_branch();
    const auto else_branch = node.else_branch();
    if (!then_branch || !else_branch) return;
    const TypeId t = type_of(then_branch->syntax());
    const TypeId f = type_of(else_branch->syntax());
    if (unknown(t) || unknown(f) || join(table(), t, f, context())) return;
    report_at(else_branch->syntax(), MessageId::IfBranchesIncompatible,
              {{"then", show(t)}, {"else", show(f)}});
}

// Every arm is compared with the first, not with the running join, so each
// message names the same reference type.
void TypeChecks::check_match_arms(const ast::MatchExpr& node) {
    std::optional<TypeId> first;
    uint32_t k = 0;
    for (ast::MatchArm arm : node.match_arms()) {
        ++k;
        const auto value = arm.expr();
        if (k == 1) {
            if (!value) return;
            first = type_of(value->syntax());
            if (unknown(*first)) return;
            continue;
        }
        if (!value) continue;
        const TypeId a = type_of(value->syntax());
        if (unknown(a) || join(table(), *first, a, context())) continue;
        report_at(value->syntax(), MessageId::MatchArmIncompatible,
                  {{"k", std::to_string(k)}, {"arm", show(a)}, {"first", show(*first)}});
    }
}

void TypeChecks::check_array_homogeneous(const ast::ArrayLitExpr& node) {
    std::optional<TypeId> first;
    uint32_t i = 0;
    for (ast::Expr element : node.exprs()) {
        const TypeId e = type_of(element.syntax());
        if (i++ == 0) {
            if (unknown(e)) return;
            first = e;
            continue;
        }
        if (unknown(e) || join(table(), *first, e, context())) continue;
        report_at(element.syntax(), MessageId::ArrayElementIncompatible,
                  {{"i", std::to_string(i - 1)}, {"element", show(e)}, {"first", show(*first)}});
    }
}

// The body is the expression after `=` or the block; either is one
// expression child of the declaration.
void TypeChecks::body_assignable_to_return(const std::optional<ast::Type>& ret, const std::optional<ast::Expr>& body,
                                           std::string_view label) {
    if (!ret || !body) return;
    const TypeId b = type_of(body->syntax());
    const TypeId r = inf_.infer_type_node(ret->syntax());
    if (unknown(b) || unknown(r) || assignable(b, r)) return;
    report_at(ret->syntax(), MessageId::BodyNotAssignableToReturn,
              {{"label", label}, {"body", show(b)}, {"ret", show(r)}});
}

void TypeChecks::check_comprehension_source(const SyntaxNode& node) {
    const auto source = ast::support::child<ast::Expr>(node);
    if (!source || !is_ambiguous_inferred(table(), type_of(source->syntax()))) return;
    report_at(source->syntax(), MessageId::AmbiguousComprehensionSource, {});
}

// Only the literal's own bindings: those of an update body (`S { base with
// f = v }`) are not visited here.
void TypeChecks::check_struct_literal_fields(const ast::StructLitExpr& node) {
    const TypeId t = type_of(node.syntax());
    if (!table().is(t, TypeKind::Named)) return;
    const std::optional<DeclId> decl = table().decl(t);
    if (!decl || context().decl(*decl).kind != DeclKind::Struct) return;
    for (ast::StructFieldBinding binding : node.struct_field_bindings()) {
        const auto name = binding.ident_token();
        const auto value = binding.expr();
        if (!name || !value) continue;
        const auto field_type = find_struct_field(*decl, name->text(), context());
        if (!field_type) continue;
        const TypeId v = type_of(value->syntax());
        const TypeId f = inf_.infer_type_node(*field_type);
        if (unknown(v) || unknown(f) || assignable(v, f)) continue;
        report_at(value->syntax(), MessageId::FieldValueMismatch,
                  {{"name", name->text()}, {"field", show(f)}, {"value", show(v)}});
    }
}

// --- operators

enum class BinaryClass : uint8_t { Bitwise, Arithmetic, Ordering, Shift, Equality, Concat };

constexpr std::array<std::pair<SyntaxKind, BinaryClass>, 18> kBinaryClasses = {{
    {SyntaxKind::Amp, BinaryClass::Bitwise},
    {SyntaxKind::AmpAmp, BinaryClass::Bitwise},
    {SyntaxKind::Caret, BinaryClass::Bitwise},
    {SyntaxKind::Pipe, BinaryClass::Bitwise},
    {SyntaxKind::PipePipe, BinaryClass::Bitwise},
    {SyntaxKind::Plus, BinaryClass::Arithmetic},
    {SyntaxKind::Minus, BinaryClass::Arithmetic},
    {SyntaxKind::Star, BinaryClass::Arithmetic},
    {SyntaxKind::Slash, BinaryClass::Arithmetic},
    {SyntaxKind::Percent, BinaryClass::Arithmetic},
    {SyntaxKind::Lt, BinaryClass::Ordering},
    {SyntaxKind::Le, BinaryClass::Ordering},
    {SyntaxKind::Ge, BinaryClass::Ordering},
    {SyntaxKind::Gt, BinaryClass::Ordering},
    {SyntaxKind::LtLt, BinaryClass::Shift},
    {SyntaxKind::EqEq, BinaryClass::Equality},
    {SyntaxKind::Neq, BinaryClass::Equality},
    {SyntaxKind::PlusPlus, BinaryClass::Concat},
}};

// Kind -> its class + 1 (0: not a binary operator), computed at compile
// time, since every token of every binary expression is asked.
constexpr std::array<uint8_t, syntax::kSyntaxKindCount> kBinaryClassOfKind = [] {
    std::array<uint8_t, syntax::kSyntaxKindCount> table{};
    for (const auto& [kind, cls] : kBinaryClasses) table[syntax::to_raw(kind)] = static_cast<uint8_t>(cls) + 1;
    return table;
}();

// The class of a binary operator token; a right shift is told apart from `>`
// by the caller. Absent for any token that is not a binary operator.
std::optional<BinaryClass> binary_class(SyntaxKind op) {
    const uint8_t cls = kBinaryClassOfKind[syntax::to_raw(op)];
    if (cls == 0) return std::nullopt;
    return static_cast<BinaryClass>(cls - 1);
}

// The operands and operator of a binary expression, read in one pass over
// its children (each accessor would walk them again): the first two
// expression children, the first operator token, and how many `>` tokens
// there are (the parser keeps `>>` as two of them).
struct BinaryParts {
    std::optional<SyntaxNode> lhs;
    std::optional<SyntaxNode> rhs;
    std::optional<syntax::SyntaxToken> op;
    uint32_t greater_thans = 0;
};

BinaryParts binary_parts(const SyntaxNode& node) {
    BinaryParts parts;
    uint32_t exprs = 0;
    for (syntax::SyntaxElement e : node.children_with_tokens()) {
        if (e.is_token()) {
            const SyntaxKind k = e.kind();
            if (k == SyntaxKind::Gt) ++parts.greater_thans;
            if (!parts.op && binary_class(k)) parts.op = e.as_token();
            continue;
        }
        const std::optional<SyntaxNode> child = e.as_node();
        if (!child || !ast::Expr::can_cast(child->kind())) continue;
        if (exprs == 0) parts.lhs = child;
        else if (exprs == 1) parts.rhs = child;
        ++exprs;
    }
    return parts;
}

void TypeChecks::check_concat(const SyntaxNode& node, TypeId left, TypeId right) {
    if (is_string(left) || is_string(right)) {
        if (is_string(left) && is_string(right)) return;
        report_at(node, MessageId::ConcatRequiresStrings, {{"left", show(left)}, {"right", show(right)}});
        return;
    }
    if (!table().is(left, TypeKind::Array)) {
        report_at(node, MessageId::ConcatRequiresArrayOrString, {{"operand", show(left)}});
        return;
    }
    if (!table().is(right, TypeKind::Array)) {
        report_at(node, MessageId::ConcatRequiresArrayOrString, {{"operand", show(right)}});
        return;
    }
    if (compatible(left, right)) return;
    report_at(node, MessageId::ConcatRequiresSameElement, {{"left", show(left)}, {"right", show(right)}});
}

void TypeChecks::check_binary(const SyntaxNode& whole) {
    const BinaryParts parts = binary_parts(whole);
    const auto& lhs = parts.lhs;
    const auto& rhs = parts.rhs;
    const auto& op = parts.op;
    if (!lhs || !rhs || !op) return;
    std::optional<BinaryClass> cls = binary_class(op->kind());
    if (!cls) return;
    const bool right_shift = op->kind() == SyntaxKind::Gt && parts.greater_thans == 2;
    if (right_shift) cls = BinaryClass::Shift;

    const TypeId l = type_of(*lhs);
    const TypeId r = type_of(*rhs);
    if (unknown(l) || unknown(r)) return;
    if (*cls == BinaryClass::Concat) {
        check_concat(whole, l, r);
        return;
    }
    const std::string_view op_text = op->text();
    if (!compatible(l, r)) {
        report_at(whole, MessageId::OperatorRequiresMatchingTypes,
                  {{"op", op_text}, {"left", show(l)}, {"right", show(r)}});
        return;
    }
    // The operand that decides: a literal adapts to the other side.
    const TypeId e = is_unresolved_literal(table(), l) ? r : l;
    const bool both_literals = is_unresolved_literal(table(), l) && is_unresolved_literal(table(), r);
    switch (*cls) {
    case BinaryClass::Bitwise:
        if (both_literals) return;
        if (is_float_descriptor(table(), e)) {
            report_at(whole, MessageId::OperatorNotForFloat, {{"op", op_text}});
        } else if (!is_bit_descriptor(table(), e) && !is_integer_descriptor(table(), e)) {
            report_at(whole, MessageId::OperatorRequiresBitOrInteger, {{"op", op_text}, {"operand", show(e)}});
        }
        return;
    case BinaryClass::Arithmetic:
    case BinaryClass::Ordering:
        if (both_literals || is_numeric_descriptor(table(), e)) return;
        report_at(whole, MessageId::OperatorRequiresNumeric, {{"op", op_text}, {"operand", show(e)}});
        return;
    case BinaryClass::Shift:
        // A right shift is two `>` tokens; its messages name the whole operator.
        if (!both_literals && !is_integer_descriptor(table(), e)) {
            report_at(whole, MessageId::ShiftRequiresInteger,
                      {{"op", right_shift ? ">>" : "<<"}, {"operand", show(e)}});
            return;
        }
        check_shift_amount_overflow(*lhs, *rhs);
        return;
    case BinaryClass::Equality:
    case BinaryClass::Concat:
        return;
    }
}

// The width of a sized integer type's display text (`int32` -> 32); absent
// for anything else, bare `int` / `uint` and the literal type `integer`.
std::optional<uint32_t> integer_width(std::string_view text) {
    if (text.starts_with("uint")) text.remove_prefix(4);
    else if (text.starts_with("int")) text.remove_prefix(3);
    else return std::nullopt;
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t width = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        width = width * 10 + static_cast<uint64_t>(c - '0');
        if (width > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(width);
}

// Amounts are read up to 128 bits; wider literals are left alone.
__extension__ typedef unsigned __int128 U128;

// A decimal literal's value (an optional leading `+`); absent for other
// notations and for values beyond 128 bits.
std::optional<U128> decimal_value(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    U128 value = 0;
    const U128 max = ~U128{0};
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<unsigned>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string decimal_text(U128 value) {
    std::string out;
    do {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return out;
}

void TypeChecks::check_shift_amount_overflow(const SyntaxNode& left, const SyntaxNode& right) {
    const std::optional<uint32_t> width = integer_width(show(type_of(left)));
    if (!width) return;
    const auto literal = ast::IntegerLiteral::cast(right);
    if (!literal) return;
    const auto token = literal->integer_token();
    if (!token) return;
    const std::optional<U128> amount = decimal_value(token->text());
    if (!amount || *amount < *width) return;
    report_at(right, MessageId::ShiftAmountTooLarge,
              {{"amount", decimal_text(*amount)}, {"width", std::to_string(*width)}});
}

void TypeChecks::check_unary(const ast::UnaryExpr& node) {
    const auto operand = node.expr();
    const auto op = node.op_token();
    if (!operand || !op) return;
    const TypeId t = type_of(operand->syntax());
    if (unknown(t)) return;
    const SyntaxNode& whole = node.syntax();
    if (op->kind() == SyntaxKind::Minus) {
        if (!is_numeric_descriptor(table(), t)) {
            report_at(whole, MessageId::UnaryMinusRequiresNumeric, {{"operand", show(t)}});
        } else if (table().has_trait(t, TypeTable::kUnsignedTrait)) {
            report_at(whole, MessageId::UnaryMinusUnsigned, {{"operand", show(t)}});
        }
        return;
    }
    if (op->kind() != SyntaxKind::Bang && op->kind() != SyntaxKind::Tilde) return;
    if (is_bit_descriptor(table(), t) || is_integer_descriptor(table(), t) || is_unresolved_literal(table(), t)) return;
    report_at(whole, MessageId::OperatorRequiresBitOrInteger, {{"op", op->text()}, {"operand", show(t)}});
}

void TypeChecks::visit_const(const SyntaxNode& node) {
    const auto decl = ast::ConstDecl::cast(node);
    const auto type = decl->ty();
    const auto value = decl->expr();
    if (type && value) annotated_assignable(value->syntax(), type->syntax());
}

void TypeChecks::visit_let(const SyntaxNode& node) {
    const auto let = ast::LetStatement::cast(node);
    check_let(let->ty(), let->expr());
}

void TypeChecks::visit_protocol_let(const SyntaxNode& node) {
    const auto let = ast::ProtocolLetStatement::cast(node);
    check_let(let->ty(), let->expr());
}

// A var with a written type gets nothing from this pass.
void TypeChecks::visit_var(const SyntaxNode& node) {
    const auto var = ast::VarStatement::cast(node);
    const auto value = var->expr();
    if (value && !var->ty()) ambiguous_check(value->syntax());
}

void TypeChecks::visit_struct_lit(const SyntaxNode& node) {
    check_struct_literal_fields(*ast::StructLitExpr::cast(node));
}
void TypeChecks::visit_binary(const SyntaxNode& node) { check_binary(node); }
void TypeChecks::visit_unary(const SyntaxNode& node) { check_unary(*ast::UnaryExpr::cast(node)); }
void TypeChecks::visit_ascription(const SyntaxNode& node) { check_ascription(*ast::TypeAscriptionExpr::cast(node)); }

void TypeChecks::check_function_return(const SyntaxNode& node) {
    const auto function = ast::FunctionDecl::cast(node);
    body_assignable_to_return(function->ty(), function->body(), "function body");
}

void TypeChecks::check_transform_body(const SyntaxNode& node) {
    const auto transform = ast::TransformDecl::cast(node);
    body_assignable_to_return(transform->ty(), transform->body(), "transform body");
}

void TypeChecks::visit_array_lit(const SyntaxNode& node) { check_array_homogeneous(*ast::ArrayLitExpr::cast(node)); }

void TypeChecks::visit_if_expr(const SyntaxNode& node) {
    const auto if_expr = ast::IfExpr::cast(node);
    check_condition(if_expr->condition());
    check_if_branches(*if_expr);
}

void TypeChecks::visit_if_statement(const SyntaxNode& node) {
    check_condition(ast::IfStatement::cast(node)->condition());
}

void TypeChecks::visit_match(const SyntaxNode& node) { check_match_arms(*ast::MatchExpr::cast(node)); }
void TypeChecks::visit_typed_binding(const SyntaxNode& node) { check_typed_binding(*ast::TypedBinding::cast(node)); }

using Visit = void (TypeChecks::*)(const SyntaxNode&);

struct VisitRow {
    SyntaxKind kind;
    Visit visit;
};

// The node kinds this pass looks at and what each runs; every other kind is
// passed over.
constexpr std::array<VisitRow, 21> kVisits = {{
    {SyntaxKind::ConstDecl, &TypeChecks::visit_const},
    {SyntaxKind::LetStatement, &TypeChecks::visit_let},
    {SyntaxKind::ProtocolLetStatement, &TypeChecks::visit_protocol_let},
    {SyntaxKind::VarStatement, &TypeChecks::visit_var},
    {SyntaxKind::StructLitExpr, &TypeChecks::visit_struct_lit},
    {SyntaxKind::BinaryExpr, &TypeChecks::visit_binary},
    {SyntaxKind::UnaryExpr, &TypeChecks::visit_unary},
    {SyntaxKind::TypeAscriptionExpr, &TypeChecks::visit_ascription},
    {SyntaxKind::FunctionDecl, &TypeChecks::check_function_return},
    {SyntaxKind::TransformDecl, &TypeChecks::check_transform_body},
    {SyntaxKind::ArrayLitExpr, &TypeChecks::visit_array_lit},
    {SyntaxKind::IfExpr, &TypeChecks::visit_if_expr},
    {SyntaxKind::IfStatement, &TypeChecks::visit_if_statement},
    {SyntaxKind::MatchExpr, &TypeChecks::visit_match},
    {SyntaxKind::TypedBinding, &TypeChecks::visit_typed_binding},
    {SyntaxKind::MapExpr, &TypeChecks::check_comprehension_source},
    {SyntaxKind::FilterExpr, &TypeChecks::check_comprehension_source},
    {SyntaxKind::FlatmapExpr, &TypeChecks::check_comprehension_source},
    {SyntaxKind::FoldExpr, &TypeChecks::check_comprehension_source},
    {SyntaxKind::ForClause, &TypeChecks::check_comprehension_source},
    {SyntaxKind::ZipClause, &TypeChecks::check_comprehension_source},
}};

// Kind -> its row (or none), computed once at compile time.
constexpr uint8_t kNoVisit = 0xFF;
constexpr std::array<uint8_t, syntax::kSyntaxKindCount> kVisitOfKind = [] {
    std::array<uint8_t, syntax::kSyntaxKindCount> table{};
    table.fill(kNoVisit);
    for (size_t r = 0; r < kVisits.size(); ++r) table[syntax::to_raw(kVisits[r].kind)] = static_cast<uint8_t>(r);
    return table;
}();

}  // namespace

Diagnostics run_type_validators(const syntax::SyntaxNode& root, Inference& inference) {
    Diagnostics out;
    TypeChecks checks(inference, out);
    // A plain scan of the tree's preorder index: parents before children,
    // children in source order, and no recursion however deep the tree.
    for (const SyntaxNode& node : root.descendants()) {
        const uint8_t row = kVisitOfKind[syntax::to_raw(node.kind())];
        if (row != kNoVisit) (checks.*kVisits[row].visit)(node);
    }
    sort_by_start(out);
    return out;
}

}  // namespace vesk::core::types
