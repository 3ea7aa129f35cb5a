/*
 * Checks the collection expressions `match`, `fold`, `map`, `filter` and `flatmap` by inferring
 * the types of their source, body and accumulator and reporting when one has the wrong kind. Each
 * public validator splits its node into parts with operation_parts and then runs its checks in a
 * fixed order. A check stops without a message when its part is absent or its inferred type is
 * unknown. Match checking is handed to the exhaustiveness and pattern-compatibility helpers. Fold
 * converts the written accumulator type once and shares it between the initializer check and the
 * body check.
 */
#include "core/validate/collections.h"

#include <optional>
#include <string>

#include "core/ast_ext.h"
#include "core/types/assign.h"
#include "core/validate/exhaustiveness.h"
#include "core/validate/match_patterns.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

namespace {

using types::TypeId;
using types::TypeKind;

using types::operation_parts;
using types::OperationParts;

TypeId type_of(const ValidationContext& ctx, const SyntaxNode& expr) { return ctx.infer.infer_expr(expr); }

bool is_kind(const ValidationContext& ctx, TypeId t, TypeKind kind) { return ctx.infer.table().is(t, kind); }

bool is_unknown(const ValidationContext& ctx, TypeId t) { return ctx.infer.table().is_unknown(t); }

// Reports `id` over the node's meaningful range, filling the message hole named `hole` with the
// type as the inferencer displays it.
void report_type(const ValidationContext& ctx, MessageId id, const SyntaxNode& at, std::string_view hole, TypeId t) {
    const std::string shown = ctx.infer.display(t);
    report(ctx.out, id, meaningful_range(at), {{hole, shown}});
}

// map, filter and flatmap take an array or an Optional (a present value is a
// one-element collection).
void check_array_or_optional_source(const ValidationContext& ctx, const std::optional<SyntaxNode>& source,
                                    MessageId id) {
    if (!source) return;
    const TypeId s = type_of(ctx, *source);
    // Unknown types pass, so an expression whose type could not be inferred gets no message from
    // this check.
    if (is_unknown(ctx, s) || is_kind(ctx, s, TypeKind::Array) || is_kind(ctx, s, TypeKind::Optional)) return;
    report_type(ctx, id, *source, "source", s);
}

void check_map_source(const ValidationContext& ctx, const OperationParts& parts) {
    check_array_or_optional_source(ctx, parts.source, MessageId::MapSourceNotCollection);
}

void check_filter_source_is_array(const ValidationContext& ctx, const OperationParts& parts) {
    check_array_or_optional_source(ctx, parts.source, MessageId::FilterSourceNotCollection);
}

void check_flatmap_source_is_array(const ValidationContext& ctx, const OperationParts& parts) {
    check_array_or_optional_source(ctx, parts.source, MessageId::FlatmapSourceNotCollection);
}

// A fold walks elements in order; an Optional has no order to fold along.
void check_fold_source_is_array(const ValidationContext& ctx, const OperationParts& parts) {
    if (!parts.source) return;
    const TypeId s = type_of(ctx, *parts.source);
    if (is_unknown(ctx, s) || is_kind(ctx, s, TypeKind::Array)) return;
    report_type(ctx, MessageId::FoldSourceNotArray, *parts.source, "source", s);
}

void check_filter_body_type(const ValidationContext& ctx, const OperationParts& parts) {
    if (!parts.body) return;
    const TypeId b = type_of(ctx, *parts.body);
    // The body must be a bit descriptor, which is tested through types::is_bit_descriptor rather
    // than by a single TypeKind.
    if (is_unknown(ctx, b) || types::is_bit_descriptor(ctx.infer.table(), b)) return;
    report_type(ctx, MessageId::FilterBodyNotBit, *parts.body, "body", b);
}

void check_flatmap_body_is_array(const ValidationContext& ctx, const OperationParts& parts) {
    if (!parts.body) return;
    const TypeId b = type_of(ctx, *parts.body);
    if (is_unknown(ctx, b)) return;
    // The body must first be one of the two collection kinds. The shape check below runs only
    // after that passes, so a non-collection body gets one message, not two.
    const bool body_array = is_kind(ctx, b, TypeKind::Array);
    const bool body_optional = is_kind(ctx, b, TypeKind::Optional);
    if (!body_array && !body_optional) {
        report_type(ctx, MessageId::FlatmapBodyNotCollection, *parts.body, "body", b);
        return;
    }
    // The shape check needs the source. A source of neither kind matches neither branch below and
    // adds nothing here.
    if (!parts.source) return;
    const TypeId s = type_of(ctx, *parts.source);
    // The result keeps the source's shape, so the body must produce that shape.
    if (is_kind(ctx, s, TypeKind::Array) && body_optional) {
        report(ctx.out, MessageId::FlatmapArrayBodyOptional, meaningful_range(*parts.body), {});
    } else if (is_kind(ctx, s, TypeKind::Optional) && body_array) {
        report(ctx.out, MessageId::FlatmapOptionalBodyArray, meaningful_range(*parts.body), {});
    }
}

// The accumulator's written type, converted once for both fold checks; the
// messages quote it as written (an alias keeps its own name).
struct Accumulator {
    // The accumulator type as written, kept so exact_type_name can quote it.
    ast::Type type;
    // The inferred type, used for the assignability tests.
    TypeId converted;
};

// Returns none when the fold has no accumulator or the accumulator has no written type. Both fold
// type checks then skip.
std::optional<Accumulator> fold_accumulator_type(const ValidationContext& ctx, const ast::FoldExpr& fold) {
    const auto acc = fold.fold_accumulator();
    const auto type = acc ? acc->ty() : std::nullopt;
    if (!type) return std::nullopt;
    return Accumulator{*type, ctx.infer.infer_type_node(type->syntax())};
}

void check_fold_init_type(const ValidationContext& ctx, const ast::FoldExpr& fold,
                          const std::optional<Accumulator>& acc) {
    // The initializer is read only when an accumulator type exists, so `acc` is engaged whenever
    // `init` is, and the dereferences below rely on that.
    const auto init = acc ? fold.fold_accumulator()->expr() : std::nullopt;
    if (!init) return;
    const TypeId i = type_of(ctx, init->syntax());
    if (is_unknown(ctx, i) || is_unknown(ctx, acc->converted)) return;
    // Assignable rather than equal: the initializer only has to fit the accumulator under the type
    // context's assignability rules.
    if (types::is_assignable_to(ctx.infer.table(), i, acc->converted, ctx.infer.context())) return;
    const std::string init_shown = ctx.infer.display(i);
    const std::string written = exact_type_name(acc->type);
    report(ctx.out, MessageId::FoldInitMismatch, meaningful_range(init->syntax()),
           {{"init", init_shown}, {"accumulator", written}});
}

void check_fold_body_type(const ValidationContext& ctx, const std::optional<Accumulator>& acc,
                          const OperationParts& parts) {
    if (!acc || !parts.body) return;
    const TypeId b = type_of(ctx, *parts.body);
    if (is_unknown(ctx, b) || is_unknown(ctx, acc->converted)) return;
    if (types::is_assignable_to(ctx.infer.table(), b, acc->converted, ctx.infer.context())) return;
    const std::string body_shown = ctx.infer.display(b);
    const std::string written = exact_type_name(acc->type);
    report(ctx.out, MessageId::FoldBodyMismatch, meaningful_range(*parts.body),
           {{"body", body_shown}, {"accumulator", written}});
}

}  // namespace

void validate_match_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    // The cast is dereferenced without a check, so this must be called only on a MatchExpr node.
    const ast::MatchExpr match = *ast::MatchExpr::cast(node);
    check_match_exhaustiveness(ctx, match);
    check_match_pattern_compatibility(ctx, match);
}

void validate_fold_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    // As with match, the node must be a FoldExpr, because the cast is not checked.
    const ast::FoldExpr fold = *ast::FoldExpr::cast(node);
    const OperationParts parts = operation_parts(node);
    // Computed before the checks so that the initializer check and the body check share one
    // conversion of the accumulator type.
    const std::optional<Accumulator> acc = fold_accumulator_type(ctx, fold);
    // Messages append in check order: source, then initializer, then body.
    check_fold_source_is_array(ctx, parts);
    check_fold_init_type(ctx, fold, acc);
    check_fold_body_type(ctx, acc, parts);
}

void validate_map_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    // Map checks only its source; its body may have any type.
    check_map_source(ctx, operation_parts(node));
}

void validate_filter_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const OperationParts parts = operation_parts(node);
    check_filter_source_is_array(ctx, parts);
    check_filter_body_type(ctx, parts);
}

void validate_flatmap_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const OperationParts parts = operation_parts(node);
    check_flatmap_source_is_array(ctx, parts);
    check_flatmap_body_is_array(ctx, parts);
}

}  // namespace vesk::core::validate
