// Binding patterns (let, for, zip, map, filter, flatmap, fold, scan) and
// match patterns.
#include <optional>

#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {

using K = SyntaxKind;
using parser::NestingGuard;
using parser::TokenSet;

namespace {

// --- binding patterns

std::optional<CompletedMarker> primary_let_pattern_inner(Parser& p);

void let_pattern_inner(Parser& p) {
    // The annotation is read once, after the primary: `(a: T, _)` annotates the first element
    // inside the tuple. When the guard refuses, nullopt is returned and no `:` is read.
    std::optional<CompletedMarker> inner = primary_let_pattern_inner(p);
    if (!inner || !p.at(K::Colon)) return;
    auto m = inner->precede(p);
    p.bump(K::Colon);
    type(p);
    m.complete(p, K::TypedBinding);
}

// At least two elements: the first comma is required, later ones may trail.
CompletedMarker tuple_pattern(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    let_pattern_inner(p);
    p.expect(K::Comma);
    let_pattern_inner(p);
    comma_list_tail(p, [&] { let_pattern_inner(p); }, K::RParen);
    p.expect(K::RParen);
    return m.complete(p, K::TuplePattern);
}

CompletedMarker discard_binding(Parser& p) {
    auto m = p.start();
    p.bump(K::Underscore);
    return m.complete(p, K::DiscardBinding);
}

// Any token other than `(` and `_` is read as a name, so a missing name is
// reported as a missing `Ident`.
CompletedMarker ident_binding(Parser& p) {
    auto m = p.start();
    name(p);
    return m.complete(p, K::IdentBinding);
}

std::optional<CompletedMarker> primary_let_pattern_inner(Parser& p) {
    // Only tuple patterns recurse, so only they take a nesting guard.
    if (p.at(K::LParen)) {
        NestingGuard guard(p);
        if (!guard) return std::nullopt;
        return tuple_pattern(p);
    }
    if (p.at(K::Underscore)) return discard_binding(p);
    return ident_binding(p);
}

// --- match patterns

constexpr TokenSet kLiteralPatternTokens{K::Integer, K::Float, K::String, K::TrueKw, K::FalseKw};

CompletedMarker qualified_pattern(Parser& p) {
    // Shape: `A.B` or `A.B(p, q)`. The argument list takes no trailing comma, because no closer is
    // passed.
    auto m = p.start();
    path(p);
    if (p.at(K::LParen)) {
        p.bump(K::LParen);
        if (!p.at(K::RParen)) {
            match_pattern(p);
            comma_list_tail(p, [&] { match_pattern(p); });
        }
        p.expect(K::RParen);
    }
    return m.complete(p, K::QualifiedPattern);
}

CompletedMarker ident_pattern(Parser& p) {
    auto m = p.start();
    name(p);
    return m.complete(p, K::IdentPattern);
}

CompletedMarker single_token_pattern(Parser& p, SyntaxKind kind) {
    auto m = p.start();
    p.bump_any();
    return m.complete(p, kind);
}

CompletedMarker some_pattern(Parser& p) {
    auto m = p.start();
    p.bump(K::SomeKw);
    p.expect(K::LParen);
    match_pattern(p);
    p.expect(K::RParen);
    return m.complete(p, K::SomePattern);
}

// At least two elements: the first comma is required, later ones may trail.
CompletedMarker tuple_match_pattern(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    match_pattern(p);
    p.expect(K::Comma);
    match_pattern(p);
    comma_list_tail(p, [&] { match_pattern(p); }, K::RParen);
    p.expect(K::RParen);
    return m.complete(p, K::TupleMatchPattern);
}

CompletedMarker array_match_pattern(Parser& p) {
    auto m = p.start();
    p.bump(K::LBracket);
    if (!p.at(K::RBracket)) {
        match_pattern(p);
        comma_list_tail(p, [&] { match_pattern(p); }, K::RBracket);
    }
    p.expect(K::RBracket);
    return m.complete(p, K::ArrayMatchPattern);
}

std::optional<CompletedMarker> primary_match_pattern(Parser& p) {
    // An `Ident` followed by `.` or `(` is a qualified pattern, as in `Circle(r)`. A bare `x` is
    // an IdentPattern. When nothing matches, the error is reported without consuming a token.
    if (p.at(K::Ident)) {
        SyntaxKind next = p.nth(1);
        if (next == K::Dot || next == K::LParen) return qualified_pattern(p);
        return ident_pattern(p);
    }
    if (p.at_any(kLiteralPatternTokens)) return single_token_pattern(p, K::LiteralPattern);
    if (p.at(K::NoneKw)) return single_token_pattern(p, K::NonePattern);
    if (p.at(K::Underscore)) return single_token_pattern(p, K::DiscardPattern);
    if (p.at(K::SomeKw)) return some_pattern(p);
    if (p.at(K::LParen)) return tuple_match_pattern(p);
    if (p.at(K::LBracket)) return array_match_pattern(p);
    p.error("expected a pattern");
    return std::nullopt;
}

// `as` and `:` wrap the primary pattern; only one suffix is taken.
void match_pattern_suffix(Parser& p, CompletedMarker primary) {
    // `p as T` gives a StructMatchPattern and `p : T` gives a TypeMatchPattern. In `p as T : U`
    // the `: U` is left unread.
    SyntaxKind kind;
    if (p.at(K::AsKw)) kind = K::StructMatchPattern;
    else if (p.at(K::Colon)) kind = K::TypeMatchPattern;
    else return;
    auto m = primary.precede(p);
    p.bump_any();
    type(p);
    m.complete(p, kind);
}

}  // namespace

void let_pattern(Parser& p) { let_pattern_inner(p); }

void primary_let_pattern(Parser& p) { primary_let_pattern_inner(p); }

void match_pattern(Parser& p) {
    // Every recursive pattern form (`some`, tuples, arrays, qualified arguments) comes back
    // through here, so one guard bounds them all.
    NestingGuard guard(p);
    if (!guard) return;
    if (std::optional<CompletedMarker> primary = primary_match_pattern(p)) match_pattern_suffix(p, *primary);
}

}  // namespace vesk::syntax::grammar
