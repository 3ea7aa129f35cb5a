#include "core/validate/match_patterns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ast_ext.h"
#include "core/types/assign.h"
#include "core/types/subtype.h"

namespace vesk::core::validate {

namespace {

using types::TypeId;
using types::TypeKind;
using types::TypeTable;

// The pattern to check next and the type it must match.
struct PatternStep {
    ast::MatchPattern pattern;
    TypeId value;
};

// Checks one pattern against one type; answers the nested pattern the
// check continues with, if any.
class PatternCheck {
public:
    PatternCheck(const ValidationContext& ctx, TypeId value) : ctx_(ctx), v_(value) {}

    std::optional<PatternStep> operator()(ast::LiteralPattern p) const {
        const auto token = p.value_token();
        if (!token || unknown(v_)) return std::nullopt;
        const TypeTable& t = table();
        const SyntaxKind k = token->kind();
        std::string_view literal;
        bool accepted = false;
        if (k == SyntaxKind::Integer) {
            // An integer literal also matches a float value (1 matches 1.0).
            literal = "integer";
            accepted = types::is_numeric_descriptor(t, v_);
        } else if (k == SyntaxKind::Float) {
            literal = "float";
            accepted = types::is_float_descriptor(t, v_);
        } else if (k == SyntaxKind::String) {
            literal = "string";
            accepted = t.is(v_, TypeKind::Primitive) && t.text(v_) == "string";
        } else {
            literal = "bit";  // true or false
            accepted = types::is_bit_descriptor(t, v_);
        }
        if (accepted) return std::nullopt;
        const std::string shown = ctx_.infer.display(v_);
        report(ctx_.out, MessageId::LiteralPatternMismatch, token->text_range(),
               {{"literal", literal}, {"type", shown}});
        return std::nullopt;
    }

    std::optional<PatternStep> operator()(ast::SomePattern p) const {
        const auto inner = p.match_pattern();
        if (table().is(v_, TypeKind::Optional)) {
            if (inner) return PatternStep{*inner, table().inner(v_)};
            return std::nullopt;
        }
        if (unknown(v_)) return std::nullopt;
        report_type(MessageId::OptionalPatternMismatch, inner ? inner->syntax() : p.syntax());
        return std::nullopt;
    }

    std::optional<PatternStep> operator()(ast::NonePattern p) const {
        if (!unknown(v_) && !table().is(v_, TypeKind::Optional)) {
            report_type(MessageId::OptionalPatternMismatch, p.syntax());
        }
        return std::nullopt;
    }

    std::optional<PatternStep> operator()(ast::QualifiedPattern p) const;

    // Element patterns are not followed: only the tuple's length is checked.
    std::optional<PatternStep> operator()(ast::TupleMatchPattern p) const {
        if (unknown(v_) || !pattern_list_complete(p.syntax())) return std::nullopt;
        if (!table().is(v_, TypeKind::Tuple)) {
            report_type(MessageId::TuplePatternMismatch, p.syntax());
            return std::nullopt;
        }
        const size_t n = table().elements(v_).size();
        size_t k = 0;
        for (ast::MatchPattern element : p.match_patterns()) {
            (void)element;
            ++k;
        }
        if (k != n) {
            report(ctx_.out, MessageId::TupleMatchPatternArity, meaningful_range(p.syntax()),
                   {{"pattern", std::to_string(k)}, {"value", std::to_string(n)}});
        }
        return std::nullopt;
    }

    std::optional<PatternStep> operator()(ast::ArrayMatchPattern p) const {
        if (!unknown(v_) && !table().is(v_, TypeKind::Array)) report_type(MessageId::ArrayPatternMismatch, p.syntax());
        return std::nullopt;
    }

    std::optional<PatternStep> operator()(ast::StructMatchPattern p) const {
        return check_type_ascribed_pattern(p.match_pattern(), p.ty());
    }
    std::optional<PatternStep> operator()(ast::TypeMatchPattern p) const {
        return check_type_ascribed_pattern(p.match_pattern(), p.ty());
    }

    std::optional<PatternStep> operator()(ast::DiscardPattern) const { return std::nullopt; }
    std::optional<PatternStep> operator()(ast::IdentPattern) const { return std::nullopt; }

private:
    TypeTable& table() const { return ctx_.infer.table(); }
    bool unknown(TypeId t) const { return table().is_unknown(t); }

    void report_type(MessageId id, const SyntaxNode& at) const {
        const std::string shown = ctx_.infer.display(v_);
        report(ctx_.out, id, meaningful_range(at), {{"type", shown}});
    }

    std::optional<PatternStep> check_type_ascribed_pattern(const std::optional<ast::MatchPattern>& inner,
                                                           const std::optional<ast::Type>& type) const;
    bool is_struct(TypeId t) const;

    const ValidationContext& ctx_;
    TypeId v_;
};

// An enum member pattern must name a member of the matched enum; a variant
// pattern a constructor of the matched variant, binding one value per payload.
std::optional<PatternStep> PatternCheck::operator()(ast::QualifiedPattern p) const {
    const types::TypeContext& context = ctx_.infer.context();
    const auto id = context.target(NodePtr::of(p.syntax()));
    if (!id) return std::nullopt;  // unresolved: reported by resolution
    const Decl& decl = context.decl(*id);
    const std::string_view name = decl.name;
    const std::string_view owner = name.substr(0, name.find('.'));
    const size_t last_dot = name.rfind('.');
    const std::string_view member = last_dot == std::string_view::npos ? name : name.substr(last_dot + 1);
    const auto path = p.path();
    const TextRange at = meaningful_range(path ? path->syntax() : p.syntax());
    const TypeTable& t = table();
    if (decl.kind == DeclKind::EnumMember) {
        if ((t.is(v_, TypeKind::Named) || t.is(v_, TypeKind::Enum)) && t.text(v_) != owner) {
            const std::string shown = ctx_.infer.display(v_);
            report(ctx_.out, MessageId::EnumPatternMismatch, at, {{"owner", owner}, {"member", member}, {"type", shown}});
        }
        return std::nullopt;
    }
    if (decl.kind != DeclKind::VariantConstructor) return std::nullopt;
    if (t.is(v_, TypeKind::Named) && t.text(v_) != owner) {
        const std::string shown = ctx_.infer.display(v_);
        report(ctx_.out, MessageId::VariantPatternMismatch, at, {{"owner", owner}, {"member", member}, {"type", shown}});
        return std::nullopt;
    }
    if (!pattern_list_complete(p.syntax())) return std::nullopt;
    const auto node = context.decl_node(*id);
    const auto constructor = node ? ast::VariantConstructor::cast(*node) : std::nullopt;
    if (!constructor) return std::nullopt;
    size_t n = 0;
    for (ast::Type payload : constructor->tys()) {
        (void)payload;
        ++n;
    }
    size_t k = 0;
    for (ast::MatchPattern sub : p.match_patterns()) {
        (void)sub;
        ++k;
    }
    if (k != n) {
        report(ctx_.out, MessageId::VariantPatternArity, at,
               {{"owner", owner}, {"member", member}, {"bound", std::to_string(k)}, {"payload", std::to_string(n)}});
    }
    return std::nullopt;
}

bool PatternCheck::is_struct(TypeId t) const {
    const std::optional<DeclId> decl = table().decl(t);
    return table().is(t, TypeKind::Named) && decl && ctx_.infer.context().decl(*decl).kind == DeclKind::Struct;
}

// `p as T` and `p: T` narrow the value to T. A struct value may be narrowed
// to one of its descendants, never to an ancestor or an unrelated struct;
// other types must be assignable one way or the other. The inner pattern is
// then checked against T.
std::optional<PatternStep> PatternCheck::check_type_ascribed_pattern(const std::optional<ast::MatchPattern>& inner,
                                                                     const std::optional<ast::Type>& type) const {
    if (!type) return std::nullopt;
    const TypeId p = ctx_.infer.infer_type_node(type->syntax());
    const TextRange at = meaningful_range(type->syntax());
    TypeTable& t = table();
    const types::TypeContext& context = ctx_.infer.context();
    if (is_struct(p) && is_struct(v_)) {
        // Undetermined (an `extends` on the way did not resolve, which
        // resolution reported) is not a second fault to report.
        if (types::struct_subtyping(*t.decl(p), *t.decl(v_), context) == types::SubtypeAnswer::NotSubtype) {
            const std::string pattern_shown = ctx_.infer.display(p);
            const std::string value_shown = ctx_.infer.display(v_);
            report(ctx_.out, MessageId::TypePatternNotSubtype, at, {{"pattern", pattern_shown}, {"value", value_shown}});
        }
    } else if (!unknown(p) && !unknown(v_) && !types::is_assignable_to(t, p, v_, context) &&
               !types::is_assignable_to(t, v_, p, context)) {
        const std::string pattern_shown = ctx_.infer.display(p);
        const std::string value_shown = ctx_.infer.display(v_);
        report(ctx_.out, MessageId::TypePatternMismatch, at, {{"pattern", pattern_shown}, {"value", value_shown}});
    }
    if (inner) return PatternStep{*inner, p};
    return std::nullopt;
}

}  // namespace

bool pattern_list_complete(const SyntaxNode& pattern) {
    // A tuple pattern may end with a comma; a qualified pattern's list may
    // not, and the parser reported one that does.
    const bool trailing_allowed = pattern.kind() == SyntaxKind::TupleMatchPattern;
    bool open = false;
    bool expecting = false;  // the next element must be a pattern
    size_t patterns = 0;
    for (syntax::SyntaxElement e : pattern.children_with_tokens()) {
        const SyntaxKind k = e.kind();
        if (k == SyntaxKind::Error) return false;
        if (k == SyntaxKind::LParen) {
            open = expecting = true;
        } else if (k == SyntaxKind::Comma) {
            if (expecting) return false;  // an empty slot
            expecting = true;
        } else if (k == SyntaxKind::RParen) {
            return !expecting || patterns == 0 || trailing_allowed;
        } else if (!e.is_token() && ast::MatchPattern::can_cast(k)) {
            ++patterns;
            expecting = false;
        }
    }
    return !open;  // an opened list never closed is cut short
}

void check_pattern_against_type(const ValidationContext& ctx, const ast::MatchPattern& pattern, TypeId value) {
    std::optional<PatternStep> step = PatternStep{pattern, value};
    while (step) step = step->pattern.visit(PatternCheck(ctx, step->value));
}

void check_match_pattern_compatibility(const ValidationContext& ctx, const ast::MatchExpr& match) {
    const auto scrutinee = match.expr();
    if (!scrutinee) return;
    const TypeId s = ctx.infer.infer_expr(scrutinee->syntax());
    if (ctx.infer.table().is_unknown(s)) return;
    for (ast::MatchArm arm : match.match_arms()) {
        // Without its `=>` the arm is what the parser made of tokens it was
        // recovering past (the value of a broken arm read as a pattern).
        if (!ast::support::token(arm.syntax(), SyntaxKind::FatArrow)) continue;
        if (auto pattern = arm.match_pattern()) check_pattern_against_type(ctx, *pattern, s);
    }
}

}  // namespace vesk::core::validate
