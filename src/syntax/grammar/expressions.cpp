// Expressions, block bodies and statements.
//
// Every expression goes through `unary_expr`, which holds the nesting guard:
// parentheses, blocks, arrays, calls and keyword forms all nest by calling
// back into it, so one guard bounds the native recursion of the whole
// expression grammar.
#include <cstddef>
#include <optional>

#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {

using K = SyntaxKind;
using parser::NestingGuard;
using parser::TokenSet;

namespace {

using Result = std::optional<CompletedMarker>;

// unary_expr, block and block_expr_or_missing are called by rules defined above them (binary_expr,
// match_arm, collection_op, primary_expr), so they are declared first to allow the mutual
// recursion.
Result unary_expr(Parser& p);
CompletedMarker block(Parser& p);
void block_expr_or_missing(Parser& p);

// --- binary operators

struct BinaryOp {
    // A higher power binds tighter. binary_expr compares this value with its min_power, and a
    // default BinaryOp with power 0 ends its loop.
    int power = 0;          // 0: not a binary operator
    // The number of tokens binary_expr bumps for the operator. It is 2 only for `>>`, which is
    // read as two adjacent `Gt` tokens.
    std::size_t tokens = 0;  // >> is two `Gt` tokens
};

// Levels run from loosest (1) to tightest (7). current_binary_op returns each set's index as the
// power.
constexpr TokenSet kPower1{K::Pipe, K::PipePipe};
constexpr TokenSet kPower2{K::Caret};
constexpr TokenSet kPower3{K::AmpAmp, K::Amp};
constexpr TokenSet kPower4{K::EqEq, K::Neq, K::Lt, K::Le, K::Gt, K::Ge, K::LtLt};
constexpr TokenSet kPower5{K::PlusPlus};
constexpr TokenSet kPower6{K::Plus, K::Minus};
constexpr TokenSet kPower7{K::Star, K::Slash, K::Percent};

// `>>` is tested before the sets because kPower4 also holds a single `Gt`. Tested later, `a >> b`
// would take one `>` as a comparison, and the second `>` would reach primary_expr as "expected an
// expression". `>>` shares power 4 with the comparisons, so `a < b >> c` groups as `(a < b) >> c`.
BinaryOp current_binary_op(const Parser& p) {
    if (p.at(K::Gt) && p.nth(1) == K::Gt) return {4, 2};
    if (p.at_any(kPower1)) return {1, 1};
    if (p.at_any(kPower2)) return {2, 1};
    if (p.at_any(kPower3)) return {3, 1};
    if (p.at_any(kPower4)) return {4, 1};
    if (p.at_any(kPower5)) return {5, 1};
    if (p.at_any(kPower6)) return {6, 1};
    if (p.at_any(kPower7)) return {7, 1};
    return {};
}

// Left associative: the right operand only takes operators that bind
// strictly tighter than the one just read.
Result binary_expr(Parser& p, int min_power) {
    // Example: `a - b - c` with min_power 0. lhs is `a`. `-` (power 6) passes, and the right
    // operand is parsed with min_power 7, so it takes only `b`, since the next `-` has 6 < 7. The
    // loop then wraps `(a - b)` and reads `- c`. For `a + b * c` the right operand at min 7 takes
    // `b * c`, because `*` is 7.
    Result lhs = unary_expr(p);
    if (!lhs) return std::nullopt;
    for (BinaryOp op = current_binary_op(p); op.power != 0 && op.power >= min_power; op = current_binary_op(p)) {
        // precede makes the new BinaryExpr the parent of the already completed lhs without
        // re-reading it.
        auto m = lhs->precede(p);
        for (std::size_t i = 0; i < op.tokens; ++i) p.bump_any();
        // The result is not checked. A missing right operand still yields a BinaryExpr holding lhs
        // and the operator.
        binary_expr(p, op.power + 1);
        lhs = m.complete(p, K::BinaryExpr);
        p.step();
    }
    return lhs;
}

// --- small helpers

// `(` [ Expr { `,` Expr } [ `,` if trailing ] ] `)`.
void expr_list_body(Parser& p, bool trailing_comma) {
    // For `()` no expression is read. With trailing_comma, `)` is passed as closer, so `(a, b,)`
    // stops at the last comma. Without it, a comma before `)` makes expr run on `)` and report a
    // missing expression.
    p.expect(K::LParen);
    if (!p.at(K::RParen)) {
        expr(p);
        comma_list_tail(p, [&] { expr(p); }, trailing_comma ? std::optional(K::RParen) : std::nullopt);
    }
    p.expect(K::RParen);
}

// The node spans both parentheses as well as the elements.
void expr_list(Parser& p, SyntaxKind node, bool trailing_comma) {
    auto m = p.start();
    expr_list_body(p, trailing_comma);
    m.complete(p, node);
}

// `(` Expr `)` of some, try, value_cast and the match scrutinee.
void parenthesised_operand(Parser& p) {
    p.expect(K::LParen);
    expr(p);
    p.expect(K::RParen);
}

// The current token is bumped unchecked, whatever its kind. Each caller tests the kind first.
CompletedMarker single_token(Parser& p, SyntaxKind node) {
    auto m = p.start();
    p.bump_any();
    return m.complete(p, node);
}

// A statement's expression ends at `;`; anything before it is skipped as one
// run so the statement still ends where the writer meant.
void statement_terminator(Parser& p) {
    // The test skips the recovery run, and its error, whenever the `;` is already the current
    // token.
    if (!p.at(K::Semicolon)) p.recover_until("unexpected tokens in statement", TokenSet{K::Semicolon});
    p.expect(K::Semicolon);
}

// --- primary expressions

CompletedMarker ref_expr(Parser& p) {
    // The token is bumped unchecked because primary_expr calls this only at `Ident` or `zip`. The
    // name becomes a one-segment Path inside the RefExpr.
    auto m = p.start();
    auto path_marker = p.start();
    p.bump_any();  // `Ident`, or `zip` used as a name
    path_marker.complete(p, K::Path);
    return m.complete(p, K::RefExpr);
}

// `?` is bumped because primary_expr already saw it. The name uses expect, so a lone `?` still
// gives a node, plus an error.
CompletedMarker context_param_ref(Parser& p) {
    auto m = p.start();
    p.bump(K::Question);
    p.expect(K::Ident);
    return m.complete(p, K::ContextParamRefExpr);
}

// One ParenExpr covers both `(e)` and tuples. Every element after the first gets its own
// TupleElement node, but the first does not. Struct literals are switched back on inside the
// parentheses, so an `if` condition can still hold one when it is wrapped in `( )`.
CompletedMarker paren_expr(Parser& p) {
    auto m = p.start();
    p.bump(K::LParen);
    p.with_struct_literals([&] {
        expr(p);
        while (p.at(K::Comma)) {
            p.bump(K::Comma);
            auto element = p.start();
            expr(p);
            element.complete(p, K::TupleElement);
            p.step();
        }
    });
    p.expect(K::RParen);
    return m.complete(p, K::ParenExpr);
}

// The condition is read without struct literals, so in `if c { ... } else ...` the `{` is not
// taken as a struct literal on the name `c`. `then` is optional, and `else` with its branch is
// required.
CompletedMarker if_expr(Parser& p) {
    auto m = p.start();
    p.bump(K::IfKw);
    p.without_struct_literals([&] { expr(p); });
    p.eat(K::ThenKw);
    expr(p);
    p.expect(K::ElseKw);
    expr(p);
    return m.complete(p, K::IfExpr);
}

// These are the first tokens primary_match_pattern accepts. match_expr uses the predicate both to
// pick between an arm and recovery, and as the predicate it passes to recover_run.
bool at_match_pattern_start(const Parser& p) {
    static constexpr TokenSet kStart{K::Ident,  K::Integer, K::Float,  K::String,   K::TrueKw,    K::FalseKw,
                                     K::NoneKw, K::SomeKw,  K::LParen, K::LBracket, K::Underscore};
    return p.at_any(kStart);
}

// A block body makes the trailing `;` optional. An expression body must end with `;`.
void match_arm(Parser& p) {
    auto m = p.start();
    match_pattern(p);
    p.expect(K::FatArrow);
    if (p.at(K::LBrace)) {
        block(p);
        p.eat(K::Semicolon);
    } else {
        expr(p);
        p.expect(K::Semicolon);
    }
    m.complete(p, K::MatchArm);
}

// Arms are read until `}` or end of input. Each token that cannot begin a pattern leads to
// recover_run instead of match_arm.
CompletedMarker match_expr(Parser& p) {
    auto m = p.start();
    p.bump(K::MatchKw);
    parenthesised_operand(p);
    p.expect(K::LBrace);
    while (!p.at_end() && !p.at(K::RBrace)) {
        if (at_match_pattern_start(p)) {
            match_arm(p);
        } else {
            p.recover_run("expected a match arm", false, true, at_match_pattern_start);
        }
        p.step();
    }
    p.expect(K::RBrace);
    return m.complete(p, K::MatchExpr);
}

// Used for `some` and `try`. The keyword is bumped unchecked because primary_expr chose the node
// kind from it.
CompletedMarker keyword_call(Parser& p, SyntaxKind node) {
    auto m = p.start();
    p.bump_any();
    parenthesised_operand(p);
    return m.complete(p, node);
}

// Reads `value_cast`, an optional `?`, then `<` Type `>` and the parenthesised operand.
CompletedMarker value_cast_expr(Parser& p) {
    auto m = p.start();
    p.bump(K::ValueCastKw);
    p.eat(K::Question);
    p.expect(K::Lt);
    type(p);
    if (!p.eat(K::Gt)) p.error("expected `>`");
    parenthesised_operand(p);
    return m.complete(p, K::ValueCastExpr);
}

// map, filter and flatmap: `(` LetPattern `in` Expr `)` block.
CompletedMarker collection_op(Parser& p, SyntaxKind node) {
    // The keyword is bumped unchecked: the caller picked the node kind from it.
    auto m = p.start();
    p.bump_any();
    p.expect(K::LParen);
    let_pattern(p);
    p.expect(K::InKw);
    expr(p);
    p.expect(K::RParen);
    block_expr_or_missing(p);
    return m.complete(p, node);
}

// primary_let_pattern is used instead of let_pattern, so a `:` after the name is read here as the
// accumulator's own type. It is not wrapped in a TypedBinding. scan_clause and let_statement
// follow the same rule.
void fold_accumulator(Parser& p) {
    auto m = p.start();
    primary_let_pattern(p);
    if (p.eat(K::Colon)) type(p);
    p.expect(K::Eq);
    expr(p);
    m.complete(p, K::FoldAccumulator);
}

// Shape: `fold(acc [: T] = init; pattern in source) { ... }`.
CompletedMarker fold_expr(Parser& p) {
    auto m = p.start();
    p.bump(K::FoldKw);
    p.expect(K::LParen);
    fold_accumulator(p);
    p.expect(K::Semicolon);
    let_pattern(p);
    p.expect(K::InKw);
    expr(p);
    p.expect(K::RParen);
    block_expr_or_missing(p);
    return m.complete(p, K::FoldExpr);
}

// --- array literals and comprehensions

void for_clause(Parser& p) {
    // Shape: `for pattern in source`.
    auto m = p.start();
    p.bump(K::ForKw);
    let_pattern(p);
    p.expect(K::InKw);
    expr(p);
    m.complete(p, K::ForClause);
}

void zip_clause(Parser& p) {
    // Shape: `zip for pattern in source`. Both keywords are required.
    auto m = p.start();
    p.bump(K::ZipKw);
    p.expect(K::ForKw);
    let_pattern(p);
    p.expect(K::InKw);
    expr(p);
    m.complete(p, K::ZipClause);
}

void filter_clause(Parser& p) {
    // Shape: `if condition`. There is no `then` or `else`, unlike if_expr.
    auto m = p.start();
    p.bump(K::IfKw);
    expr(p);
    m.complete(p, K::FilterClause);
}

void let_clause(Parser& p) {
    auto m = p.start();
    p.bump(K::LetKw);
    let_pattern(p);
    p.expect(K::Eq);
    expr(p);
    m.complete(p, K::LetClause);
}

void scan_clause(Parser& p) {
    // Shape: `scan acc [: T] = init in source`.
    auto m = p.start();
    p.bump(K::ScanKw);
    primary_let_pattern(p);
    if (p.eat(K::Colon)) type(p);
    p.expect(K::Eq);
    expr(p);
    p.expect(K::InKw);
    expr(p);
    m.complete(p, K::ScanClause);
}

// Returns false when the current token starts no clause.
bool comprehension_clause(Parser& p) {
    // Dispatches on the clause keyword. A false result ends the loop in comprehension_clauses.
    if (p.at(K::ForKw)) for_clause(p);
    else if (p.at(K::ZipKw)) zip_clause(p);
    else if (p.at(K::IfKw)) filter_clause(p);
    else if (p.at(K::LetKw)) let_clause(p);
    else if (p.at(K::ScanKw)) scan_clause(p);
    else return false;
    return true;
}

void comprehension_clauses(Parser& p) {
    while (comprehension_clause(p)) p.step();
}

// Called only when the head expression is parsed and the current token is `for`, so the first
// clause is a for clause. Clauses after it may come in any order. A token that starts no clause
// sends the rest up to `]` into recovery.
CompletedMarker finish_comprehension(Parser& p, parser::Marker m) {
    comprehension_clauses(p);
    if (!p.at(K::RBracket)) p.recover_until("unexpected tokens in array comprehension", TokenSet{K::RBracket});
    p.expect(K::RBracket);
    return m.complete(p, K::ArrayComprehensionExpr);
}

// After an element only `,` or `]` may follow; anything else is skipped up to
// the closing bracket.
CompletedMarker finish_array_literal(Parser& p, parser::Marker m) {
    // The first element is already parsed. For `[a, b,]` the second comma is followed by `]`, so
    // the loop breaks and the trailing comma is accepted. For `[a b]`, `b` is not a comma, so `b`
    // is skipped up to `]`.
    while (!p.at(K::RBracket)) {
        if (!p.at(K::Comma)) {
            p.recover_until("unexpected tokens in array literal", TokenSet{K::RBracket});
            break;
        }
        p.bump(K::Comma);
        if (p.at(K::RBracket)) break;
        expr(p);
        p.step();
    }
    p.expect(K::RBracket);
    return m.complete(p, K::ArrayLitExpr);
}

// `[]` is an empty literal. Otherwise one expression is read before the kind is known, and a
// following `for` makes it a comprehension head. For example, `[x * 2 for x in xs if x > 0]`.
CompletedMarker array_expr(Parser& p) {
    auto m = p.start();
    p.bump(K::LBracket);
    if (p.eat(K::RBracket)) return m.complete(p, K::ArrayLitExpr);
    expr(p);
    if (p.at(K::ForKw)) return finish_comprehension(p, m);
    return finish_array_literal(p, m);
}

Result primary_expr(Parser& p) {
    // `zip` is a plain name here, because zip clauses are only read after a comprehension's head.
    // When nothing matches, no token is consumed and nullopt stops postfix_expr and binary_expr.
    if (p.at(K::Ident) || p.at(K::ZipKw)) return ref_expr(p);
    if (p.at(K::Question)) return context_param_ref(p);
    if (p.at(K::Integer)) return single_token(p, K::IntegerLiteral);
    if (p.at(K::Float)) return single_token(p, K::FloatLiteral);
    if (p.at(K::String)) return single_token(p, K::StringLiteral);
    if (p.at(K::TrueKw) || p.at(K::FalseKw)) return single_token(p, K::BitLiteral);
    if (p.at(K::LParen)) return paren_expr(p);
    if (p.at(K::LBrace)) return block(p);
    if (p.at(K::IfKw)) return if_expr(p);
    if (p.at(K::MatchKw)) return match_expr(p);
    if (p.at(K::SomeKw)) return keyword_call(p, K::SomeExpr);
    if (p.at(K::NoneKw)) return single_token(p, K::NoneExpr);
    if (p.at(K::TryKw)) return keyword_call(p, K::TryExpr);
    if (p.at(K::ValueCastKw)) return value_cast_expr(p);
    if (p.at(K::MapKw)) return collection_op(p, K::MapExpr);
    if (p.at(K::FilterKw)) return collection_op(p, K::FilterExpr);
    if (p.at(K::FlatmapKw)) return collection_op(p, K::FlatmapExpr);
    if (p.at(K::FoldKw)) return fold_expr(p);
    if (p.at(K::LBracket)) return array_expr(p);
    p.error("expected an expression");
    return std::nullopt;
}

// --- postfix forms

// Calls and struct literals apply to names only: a reference, a context
// parameter reference, or a member access (m.f(x), m.Point { ... }).
bool is_callee(SyntaxKind kind) {
    // Tested against the current lhs on each turn of postfix_expr's loop.
    return kind == K::RefExpr || kind == K::ContextParamRefExpr || kind == K::MemberAccessExpr;
}

CompletedMarker call_expr(Parser& p, CompletedMarker callee) {
    // The argument list allows a trailing comma, but the list after `giving` does not: `f(a, b,)
    // giving (c)`.
    auto m = callee.precede(p);
    expr_list(p, K::CallArgList, /*trailing_comma=*/true);
    if (p.at(K::GivingKw)) {
        auto giving = p.start();
        p.bump(K::GivingKw);
        expr_list_body(p, /*trailing_comma=*/false);
        giving.complete(p, K::GivingArgList);
    }
    return m.complete(p, K::CallExpr);
}

void struct_field_binding(Parser& p) {
    // Each binding ends with its own `;`: `x = e;`.
    auto m = p.start();
    p.expect(K::Ident);
    p.expect(K::Eq);
    expr(p);
    p.expect(K::Semicolon);
    m.complete(p, K::StructFieldBinding);
}

// Two tokens of lookahead separate `Point { x = 1; }` from `Point { x }` or `Point { p with ...
// }`. `x == y` starts with `EqEq`, not `Eq`, so it counts as a value.
bool at_field_binding(const Parser& p) { return p.at(K::Ident) && p.nth(1) == K::Eq; }

void field_bindings(Parser& p) {
    while (at_field_binding(p)) {
        struct_field_binding(p);
        p.step();
    }
}

// `Point { p with x = 1; }` or `Meters { 5 }`: one expression, then the
// `with` decides which of the two the node is.
void value_or_update_body(Parser& p) {
    // After `with`, bindings are read for as long as the current token is an `Ident`.
    auto m = p.start();
    expr(p);
    if (!p.at(K::WithKw)) {
        m.complete(p, K::NewtypeLitValue);
        return;
    }
    p.bump(K::WithKw);
    while (p.at(K::Ident)) {
        struct_field_binding(p);
        p.step();
    }
    m.complete(p, K::StructUpdateBody);
}

CompletedMarker struct_lit_expr(Parser& p, CompletedMarker type_ref) {
    // `Point {}` gives an empty StructLitExpr. Otherwise the body is a field list, a newtype value
    // or an update.
    auto m = type_ref.precede(p);
    p.bump(K::LBrace);
    if (p.at(K::RBrace)) {
        p.bump(K::RBrace);
        return m.complete(p, K::StructLitExpr);
    }
    if (at_field_binding(p)) field_bindings(p);
    else value_or_update_body(p);
    p.expect(K::RBrace);
    return m.complete(p, K::StructLitExpr);
}

CompletedMarker array_access_expr(Parser& p, CompletedMarker base) {
    // Reads `a[i]`, or the slice `a[i..j]`. Once `..` is eaten, the end expression is read as
    // well.
    auto m = base.precede(p);
    p.bump(K::LBracket);
    expr(p);
    if (p.eat(K::DotDot)) expr(p);
    p.expect(K::RBracket);
    return m.complete(p, K::ArrayAccessExpr);
}

CompletedMarker member_access_expr(Parser& p, CompletedMarker base) {
    auto m = base.precede(p);
    p.bump(K::Dot);
    p.expect(K::Ident);
    return m.complete(p, K::MemberAccessExpr);
}

// After a call, struct literal or index neither a call nor a struct literal
// may follow directly; a member access makes the result a name again.
Result postfix_expr(Parser& p) {
    Result lhs = primary_expr(p);
    if (!lhs) return std::nullopt;
    while (true) {
        bool callee = is_callee(lhs->kind());
        if (callee && p.at(K::LParen)) lhs = call_expr(p, *lhs);
        else if (callee && p.at(K::LBrace) && !p.no_struct_literals()) lhs = struct_lit_expr(p, *lhs);
        else if (p.at(K::LBracket)) lhs = array_access_expr(p, *lhs);
        else if (p.at(K::Dot)) lhs = member_access_expr(p, *lhs);
        else break;
        p.step();
    }
    return lhs;
}

// All prefix operators share one level that is tighter than every binary operator, since
// binary_expr reads its operands here: `-a * b` is `(-a) * b`.
constexpr TokenSet kUnaryOps{K::Minus, K::Bang, K::Tilde};
// Shared by at_statement_start and stmt_list's nesting guard.
constexpr TokenSet kStatementStart{K::LetKw, K::AssertKw, K::IfKw};

Result unary_expr(Parser& p) {
    // The guard lives until the whole operand, postfix chain included, is parsed. Depth therefore
    // grows with every nested expression, and a refusal returns nullopt without consuming
    // anything.
    NestingGuard guard(p);
    if (!guard) return std::nullopt;
    if (!p.at_any(kUnaryOps)) return postfix_expr(p);
    auto m = p.start();
    p.bump_any();
    // The operator nests to the right: `- ! x` becomes UnaryExpr(-, UnaryExpr(!, x)). A missing
    // operand still leaves the UnaryExpr.
    unary_expr(p);
    return m.complete(p, K::UnaryExpr);
}

// --- blocks

// Decides whether `if` in a block body starts a statement or the result
// expression. Parentheses and brackets are skipped as one; braces are not,
// so the `{` of a then-branch ends the scan.
bool if_starts_statement(const Parser& p) {
    constexpr std::size_t kLookahead = 511;
    int depth = 0;
    // The scan starts at 1 to pass the `if` itself. For `if c then let x = 1; else ...` it reaches
    // `then` followed by `let`, giving true. For `if c then a else b;` the token after `then` is
    // `a`, giving false. End of input or running out of lookahead also gives false, so the `if` is
    // read as an expression.
    for (std::size_t i = 1; i <= kLookahead; ++i) {
        SyntaxKind k = p.nth(i);
        if (k == K::Eof) return false;
        if (k == K::LParen || k == K::LBracket) {
            ++depth;
            continue;
        }
        if (k == K::RParen || k == K::RBracket) {
            --depth;
            continue;
        }
        if (depth != 0) continue;
        if (k == K::LetKw || k == K::AssertKw) return true;
        if (k == K::ElseKw || k == K::LBrace) return false;
        if (k == K::ThenKw) {
            SyntaxKind next = p.nth(i + 1);
            return next == K::LetKw || next == K::AssertKw || next == K::IfKw;
        }
    }
    return false;
}

// Statements, then exactly one result expression with its `;`.
void block_body(Parser& p) {
    // Example: `{ let x = 1; x + 1; }` reads one statement, then `x + 1;` as the result. `{ let x
    // = 1; }` reports at `}` and reads no result. In `{ a; b; }`, `b;` is skipped up to `}`.
    bool has_result = true;
    while (!p.at_end()) {
        if (p.at(K::LetKw) || p.at(K::AssertKw) || (p.at(K::IfKw) && if_starts_statement(p))) {
            statement(p);
            p.step();
            continue;
        }
        if (p.at(K::RBrace)) {
            p.error("a block must end with a result expression `value;`");
            has_result = false;
        }
        break;
    }
    if (has_result) {
        expr(p);
        statement_terminator(p);
    }
    if (!p.at_end() && !p.at(K::RBrace)) p.recover_until("unexpected tokens in block", TokenSet{K::RBrace});
}

CompletedMarker block(Parser& p) {
    auto m = p.start();
    p.bump(K::LBrace);
    // Struct literals are allowed again inside the braces, even when the block is inside an `if`
    // condition that disables them.
    p.with_struct_literals([&] { block_body(p); });
    p.expect(K::RBrace);
    return m.complete(p, K::BlockExpr);
}

// The bodies of map, filter, flatmap and fold: without a `{` there is no
// block to read, and reading one anyway would swallow what follows.
void block_expr_or_missing(Parser& p) {
    if (p.at(K::LBrace)) block(p);
    else p.expect(K::LBrace);
}

// --- statements

void let_statement(Parser& p) {
    // `let (a, b) = t;` is accepted because the primary pattern may be a tuple. A `: T` after it
    // belongs to the statement.
    auto m = p.start();
    p.bump(K::LetKw);
    primary_let_pattern(p);
    if (p.eat(K::Colon)) type(p);
    p.expect(K::Eq);
    expr(p);
    statement_terminator(p);
    m.complete(p, K::LetStatement);
}

void assert_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::AssertKw);
    expr(p);
    statement_terminator(p);
    m.complete(p, K::AssertStatement);
}

void if_statement(Parser& p) {
    // Both branches are statement lists, and `else` is required. The node has no result
    // expression, unlike IfExpr.
    auto m = p.start();
    p.bump(K::IfKw);
    p.without_struct_literals([&] { expr(p); });
    p.eat(K::ThenKw);
    stmt_list(p);
    p.expect(K::ElseKw);
    stmt_list(p);
    m.complete(p, K::IfStatement);
}

}  // namespace

std::optional<CompletedMarker> expr(Parser& p) {
    // Ascription is looser than every binary operator: `a + b : T` ascribes the whole sum. Only
    // one `:` is taken. With no expression, nullopt is returned and no token is consumed.
    Result e = binary_expr(p, 0);
    if (!e || !p.at(K::Colon)) return e;
    auto m = e->precede(p);
    p.bump(K::Colon);
    type(p);
    return m.complete(p, K::TypeAscriptionExpr);
}

void block_expr(Parser& p) {
    if (p.at(K::LBrace)) block(p);
    else p.expect(K::LBrace);
}

bool at_statement_start(const Parser& p) { return p.at_any(kStatementStart); }

void statement(Parser& p) {
    // This reports without consuming. stmt_list and block_body call it only after testing for a
    // statement start.
    if (p.at(K::LetKw)) let_statement(p);
    else if (p.at(K::AssertKw)) assert_statement(p);
    else if (p.at(K::IfKw)) if_statement(p);
    else p.error("expected a statement or `{` block");
}

void stmt_list(Parser& p) {
    // Nested `if` statements recurse through stmt_list, statement and if_statement, outside
    // unary_expr, so this rule holds its own guard.
    NestingGuard guard(p, parser::Nested::statement(kStatementStart));
    if (!guard) return;
    // Braced form: `{ let a = 1; assert a > 0; }`. The loop stops at the first token that cannot
    // start a statement, and `}` is then expected.
    if (p.at(K::LBrace)) {
        auto m = p.start();
        p.bump(K::LBrace);
        p.with_struct_literals([&] {
            while (at_statement_start(p)) {
                statement(p);
                p.step();
            }
        });
        p.expect(K::RBrace);
        m.complete(p, K::StmtList);
        return;
    }
    // The unbraced form takes exactly one statement, as in `if c then let x = 1; else assert y;`.
    if (at_statement_start(p)) {
        auto m = p.start();
        statement(p);
        m.complete(p, K::StmtList);
        return;
    }
    p.error("expected a statement or `{` block");
}

}  // namespace vesk::syntax::grammar
