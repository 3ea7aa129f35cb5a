// Names, paths and types.
#include <optional>

#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {

using K = SyntaxKind;
using parser::NestingGuard;
using parser::TokenSet;

namespace {

constexpr TokenSet kPrimitiveTypes{K::IntType, K::UintType, K::BitKw, K::Float32Kw, K::Float64Kw, K::StringKw};

CompletedMarker named_type(Parser& p) {
    auto m = p.start();
    path(p);
    return m.complete(p, K::NamedType);
}

CompletedMarker primitive_type(Parser& p) {
    auto m = p.start();
    p.bump_any();
    return m.complete(p, K::PrimitiveType);
}

// `>` gets its own wording: the closing angle is easy to lose in
// Optional<Optional<T>>, where it is shared with a shift in the reader's eye.
void expect_closing_angle(Parser& p) {
    if (!p.eat(K::Gt)) p.error("expected `>`");
}

CompletedMarker optional_type(Parser& p) {
    auto m = p.start();
    p.bump(K::OptionalKw);
    p.expect(K::Lt);
    type(p);
    expect_closing_angle(p);
    return m.complete(p, K::OptionalType);
}

// At least two elements: the first comma is required, later ones may trail.
CompletedMarker tuple_type(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    type(p);
    p.expect(K::Comma);
    type(p);
    comma_list_tail(p, [&] { type(p); }, K::RParen);
    p.expect(K::RParen);
    return m.complete(p, K::TupleType);
}

std::optional<CompletedMarker> primary_type(Parser& p) {
    if (p.at(K::Ident)) return named_type(p);
    if (p.at_any(kPrimitiveTypes)) return primitive_type(p);
    if (p.at(K::OptionalKw)) return optional_type(p);
    if (p.at(K::LParen)) return tuple_type(p);
    p.error("expected a type");
    return std::nullopt;
}

// `[` counts as an array suffix only when `]` follows at once, so an index
// or a slice after a type-like token is left alone.
bool at_array_suffix(const Parser& p) { return p.at(K::LBracket) && p.nth(1) == K::RBracket; }

std::optional<CompletedMarker> type_inner(Parser& p) {
    NestingGuard guard(p);
    if (!guard) return std::nullopt;
    std::optional<CompletedMarker> ty = primary_type(p);
    if (!ty) return std::nullopt;
    while (at_array_suffix(p)) {
        auto m = ty->precede(p);
        p.bump(K::LBracket);
        p.bump(K::RBracket);
        ty = m.complete(p, K::ArrayType);
        p.step();
    }
    return ty;
}

}  // namespace

void name(Parser& p) {
    auto m = p.start();
    p.expect(K::Ident);
    m.complete(p, K::Name);
}

// A dot is taken only with the identifier after it; a trailing dot is left
// for the caller (a module path, a member access).
void path(Parser& p) {
    auto m = p.start();
    p.expect(K::Ident);
    while (p.at(K::Dot) && p.nth(1) == K::Ident) {
        p.bump(K::Dot);
        p.bump(K::Ident);
        p.step();
    }
    m.complete(p, K::Path);
}

void type(Parser& p) { type_inner(p); }

}  // namespace vesk::syntax::grammar
