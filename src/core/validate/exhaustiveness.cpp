#include "core/validate/exhaustiveness.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ast_ext.h"
#include "core/types/assign.h"
#include "core/validate/match_patterns.h"

namespace vesk::core::validate {

namespace {

using types::TypeId;
using types::TypeKind;
using types::TypeTable;

// What every rule needs: where to warn, and the arms.
struct MatchView {
    const ValidationContext& ctx;
    ast::MatchExpr match;
    TextRange at;  // the scrutinee
};

bool is_wildcard_pattern(SyntaxKind kind) {
    // An identifier pattern binds the whole value, so it matches everything.
    return kind == SyntaxKind::DiscardPattern || kind == SyntaxKind::IdentPattern;
}

bool match_has_wildcard(const ast::MatchExpr& match) {
    for (ast::MatchArm arm : match.match_arms()) {
        if (auto pattern = arm.match_pattern(); pattern && is_wildcard_pattern(pattern->kind())) return true;
    }
    return false;
}

// Whether some arm's pattern (the arm's own, not one nested in it) is of `kind`.
bool has_arm_of_kind(const ast::MatchExpr& match, SyntaxKind kind) {
    for (ast::MatchArm arm : match.match_arms()) {
        if (auto pattern = arm.match_pattern(); pattern && pattern->kind() == kind) return true;
    }
    return false;
}

// Whether some arm's pattern is the literal `true` or `false` (`token`).
bool has_literal_arm(const ast::MatchExpr& match, SyntaxKind token) {
    for (ast::MatchArm arm : match.match_arms()) {
        const auto pattern = arm.match_pattern();
        const auto literal = pattern ? ast::LiteralPattern::cast(pattern->syntax()) : std::nullopt;
        const auto value = literal ? literal->value_token() : std::nullopt;
        if (value && value->kind() == token) return true;
    }
    return false;
}

// Whether `pattern` matches every value of type `type`. Tuple patterns are
// taken apart with a work list, not recursion: a pattern may nest as deep as
// the parser allows, and a tuple may have any number of elements.
bool covers_type(const TypeTable& table, const SyntaxNode& pattern, TypeId type) {
    if (is_wildcard_pattern(pattern.kind())) return true;
    if (pattern.kind() != SyntaxKind::TupleMatchPattern) return false;
    std::vector<std::pair<SyntaxNode, TypeId>> work{{pattern, type}};
    while (!work.empty()) {
        const auto [p, t] = work.back();
        work.pop_back();
        if (is_wildcard_pattern(p.kind())) continue;
        // A list the parser could not read whole is not held against the
        // match: the missing piece may have covered the rest.
        if (p.kind() == SyntaxKind::TupleMatchPattern && !pattern_list_complete(p)) continue;
        if (p.kind() != SyntaxKind::TupleMatchPattern || !table.is(t, TypeKind::Tuple)) return false;
        const std::span<const TypeId> elements = table.elements(t);
        size_t i = 0;
        for (ast::MatchPattern element : ast::TupleMatchPattern::cast(p)->match_patterns()) {
            if (i == elements.size()) return false;
            work.emplace_back(element.syntax(), elements[i++]);
        }
        if (i != elements.size()) return false;
    }
    return true;
}

std::string_view after_last_dot(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The member named by a qualified arm pattern that resolved to a declaration
// of `kind` (an enum member or a variant constructor): "Color.Red" gives Red.
std::optional<std::string_view> qualified_pattern_member(const ValidationContext& ctx, const ast::MatchPattern& pattern,
                                                         DeclKind kind) {
    if (pattern.kind() != SyntaxKind::QualifiedPattern) return std::nullopt;
    const auto id = ctx.infer.context().target(NodePtr::of(pattern.syntax()));
    if (!id) return std::nullopt;
    const Decl& decl = ctx.infer.context().decl(*id);
    if (decl.kind != kind) return std::nullopt;
    return after_last_dot(decl.name);
}

void report_missing(const MatchView& m, MessageId id, std::string_view hole,
                    const std::vector<std::string_view>& names) {
    std::string list;
    for (std::string_view name : names) {
        if (!list.empty()) list += ", ";
        list += '`';
        list += name;
        list += '`';
    }
    report(m.ctx.out, id, m.at, {{hole, list}});
}

// Members (enum members or variant constructors) no arm names, in declaration
// order. The covered names are sorted once and searched, so a match of many
// arms over a type of many members costs n log n, not n * m.
template <typename Member>
void check_members_covered(const MatchView& m, ast::AstChildren<Member> members, DeclKind member_kind,
                           MessageId id, std::string_view hole) {
    if (match_has_wildcard(m.match)) return;
    std::vector<std::string_view> covered;
    for (ast::MatchArm arm : m.match.match_arms()) {
        const auto pattern = arm.match_pattern();
        if (!pattern) continue;
        if (auto member = qualified_pattern_member(m.ctx, *pattern, member_kind)) covered.push_back(*member);
    }
    std::sort(covered.begin(), covered.end());
    std::vector<std::string_view> missing;
    for (Member member : members) {
        const auto name = name_text(member.name());
        if (!name || std::binary_search(covered.begin(), covered.end(), *name)) continue;
        missing.push_back(*name);
    }
    if (!missing.empty()) report_missing(m, id, hole, missing);
}

void check_enum_exhaustiveness(const MatchView& m, const SyntaxNode& enum_decl) {
    check_members_covered(m, ast::EnumDecl::cast(enum_decl)->enum_members(), DeclKind::EnumMember,
                          MessageId::MatchMissingEnumMembers, "members");
}

// Only the constructor an arm names counts: Shape.Circle(0) covers Circle.
void check_variant_exhaustiveness(const MatchView& m, const SyntaxNode& variant_decl) {
    check_members_covered(m, ast::VariantDecl::cast(variant_decl)->variant_constructors(),
                          DeclKind::VariantConstructor, MessageId::MatchMissingVariantConstructors, "constructors");
}

void check_bit_exhaustiveness(const MatchView& m) {
    if (match_has_wildcard(m.match)) return;
    if (has_literal_arm(m.match, SyntaxKind::TrueKw) && has_literal_arm(m.match, SyntaxKind::FalseKw)) return;
    report(m.ctx.out, MessageId::MatchMissingBitCase, m.at, {});
}

void check_optional_exhaustiveness(const MatchView& m) {
    if (match_has_wildcard(m.match)) return;
    if (has_arm_of_kind(m.match, SyntaxKind::SomePattern) && has_arm_of_kind(m.match, SyntaxKind::NonePattern)) return;
    report(m.ctx.out, MessageId::MatchMissingOptionalCase, m.at, {});
}

// Other modules may add descendants, so only a catch-all arm covers an
// extensible struct: a wildcard, or `_ as T`.
void check_extensible_struct_exhaustiveness(const MatchView& m) {
    for (ast::MatchArm arm : m.match.match_arms()) {
        const auto pattern = arm.match_pattern();
        if (!pattern) continue;
        if (is_wildcard_pattern(pattern->kind())) return;
        const auto as = ast::StructMatchPattern::cast(pattern->syntax());
        const auto inner = as ? as->match_pattern() : std::nullopt;
        if (inner && inner->kind() == SyntaxKind::DiscardPattern) return;
    }
    report(m.ctx.out, MessageId::MatchExtensibleStructNeedsWildcard, m.at, {});
}

void check_requires_covering_pattern(const MatchView& m, TypeId scrutinee) {
    const TypeTable& table = m.ctx.infer.table();
    for (ast::MatchArm arm : m.match.match_arms()) {
        const auto pattern = arm.match_pattern();
        if (pattern && covers_type(table, pattern->syntax(), scrutinee)) return;
    }
    const std::string shown = m.ctx.infer.display(scrutinee);
    report(m.ctx.out, MessageId::MatchNeedsCoveringArm, m.at, {{"type", shown}});
}

// A struct scrutinee: extensible ones need a catch-all, others a covering arm.
void check_struct_exhaustiveness(const MatchView& m, TypeId scrutinee) {
    const std::optional<DeclId> decl = m.ctx.infer.table().decl(scrutinee);
    if (!decl) return;
    const auto node = m.ctx.decl_node(*decl);
    const auto structure = node ? ast::StructDecl::cast(*node) : std::nullopt;
    if (!structure) return;
    if (structure->extensible_token()) check_extensible_struct_exhaustiveness(m);
    else check_requires_covering_pattern(m, scrutinee);
}

// An arm whose pattern a syntax error left out might have been the one that
// covered the rest.
bool has_arm_without_pattern(const ast::MatchExpr& match) {
    for (ast::MatchArm arm : match.match_arms()) {
        if (!arm.match_pattern()) return true;
    }
    return false;
}

std::optional<SyntaxNode> scan_top_level(const SyntaxNode& root, SyntaxKind kind, std::string_view name) {
    for (SyntaxNode child : root.children()) {
        if (child.kind() == kind && decl_simple_name(child) == name) return child;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SyntaxNode> find_top_level_decl(const ValidationContext& ctx, SyntaxKind kind, std::string_view name) {
    // The file's own top-level names enter its global scope first, in source
    // order, and the scope keeps the first: so its entry is the first
    // top-level declaration of that name, if the file has one. Only when that
    // one is of another kind (a clash reported elsewhere) is the root scanned.
    const ModelIndex& index = ctx.resolution.index;
    const std::optional<DeclId> first = index.globals.get(name);
    if (!first) return std::nullopt;
    const Decl& decl = index.decls[*first];
    if (!decl.ptr) return std::nullopt;  // imported: the file declares no such name
    if (decl.ptr->kind == kind) {
        if (auto node = decl.ptr->to_node(ctx.root); node && node->parent() == ctx.root) return node;
    }
    return scan_top_level(ctx.root, kind, name);
}

void check_match_exhaustiveness(const ValidationContext& ctx, const ast::MatchExpr& match) {
    const auto scrutinee = match.expr();
    if (!scrutinee || has_arm_without_pattern(match)) return;
    const TypeTable& table = ctx.infer.table();
    const TypeId s = ctx.infer.infer_expr(scrutinee->syntax());
    const MatchView m{ctx, match, meaningful_range(scrutinee->syntax())};
    const auto find = [&](SyntaxKind kind) { return find_top_level_decl(ctx, kind, table.text(s)); };
    switch (table.kind(s)) {
        case TypeKind::Primitive:
            if (types::is_bit_descriptor(table, s)) check_bit_exhaustiveness(m);
            else check_requires_covering_pattern(m, s);
            return;
        case TypeKind::Array:
        case TypeKind::Tuple:
            check_requires_covering_pattern(m, s);
            return;
        case TypeKind::Optional:
            check_optional_exhaustiveness(m);
            return;
        case TypeKind::Named:
            if (auto variant = find(SyntaxKind::VariantDecl)) check_variant_exhaustiveness(m, *variant);
            else check_struct_exhaustiveness(m, s);
            return;
        case TypeKind::Enum:
            // An enum imported from another file is not looked up: no warning.
            if (auto enum_decl = find(SyntaxKind::EnumDecl)) check_enum_exhaustiveness(m, *enum_decl);
            return;
        case TypeKind::Namespace:
            if (auto enum_decl = find(SyntaxKind::EnumDecl)) check_enum_exhaustiveness(m, *enum_decl);
            else if (auto variant = find(SyntaxKind::VariantDecl)) check_variant_exhaustiveness(m, *variant);
            return;
        case TypeKind::Unknown:
            return;
    }
}

}  // namespace vesk::core::validate
