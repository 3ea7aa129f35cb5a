// Global and local protocol bodies: statements, blocks, arms, message forms
// and connection clauses.
//
// Blocks nest through bodies and arms (a loop inside a choice arm inside a
// parallel block, ...), so every rule that opens a nested body holds a
// NestingGuard; the recursion per level is body -> statement -> block rule.
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {

using K = SyntaxKind;
using parser::NestingGuard;
using parser::TokenSet;

namespace {

// The same sets choose the statement rule, end arm bodies, and tell the bodies' recover_run where
// to stop.
constexpr TokenSet kGlobalStatementStart{K::BreakKw, K::ChoiceKw, K::DoKw,       K::ExchKw,
                                         K::InKw,    K::LoopKw,   K::ParallelKw, K::At};
constexpr TokenSet kLocalStatementStart{K::BranchKw, K::BreakKw, K::DoKw, K::LetKw, K::ListenKw, K::LoopKw,
                                        K::RecvKw,   K::SendKw,  K::SetKw, K::VarKw, K::At};

// A block nested past the bound is skipped up to the statement or arm (`|`)
// after it.
constexpr parser::Nested kNestedGlobal = parser::Nested::statement(kGlobalStatementStart | TokenSet{K::Pipe});
constexpr parser::Nested kNestedLocal = parser::Nested::statement(kLocalStatementStart | TokenSet{K::Pipe});

bool at_global_statement_start(const Parser& p) { return p.at_any(kGlobalStatementStart); }
bool at_local_statement_start(const Parser& p) { return p.at_any(kLocalStatementStart); }

void global_statement(Parser& p);
void local_statement(Parser& p);

// Arms have no recovery of their own: they end at the first token that
// cannot start a statement, which is normally the next `|` or the `end`.
void global_arm_body(Parser& p) {
    // There is no nesting guard here. Depth is counted by the block rules that open arms and
    // bodies.
    while (at_global_statement_start(p)) {
        global_statement(p);
        p.step();
    }
}

void local_arm_body(Parser& p) {
    while (at_local_statement_start(p)) {
        local_statement(p);
        p.step();
    }
}

// `{` body `}` of a nested block.
void braced_global_body(Parser& p) {
    // global_body stops at `}` without consuming it, so the closing brace is taken here.
    p.expect(K::LBrace);
    global_body(p);
    p.expect(K::RBrace);
}

void braced_local_body(Parser& p) {
    p.expect(K::LBrace);
    local_body(p);
    p.expect(K::RBrace);
}

// `else` or a guard expression, then `=>`.
void arm_guard(Parser& p) {
    // `| else =>` is the catch-all arm. Otherwise a guard expression is read before `=>`.
    if (!p.eat(K::ElseKw)) expr(p);
    p.expect(K::FatArrow);
}

void optional_label(Parser& p) {
    // The label is read only when an `Ident` follows, as in `loop outer { ... }` or `break
    // outer;`.
    if (p.at(K::Ident)) name(p);
}

// ---------------------------------------------------------------- message forms

void send_any_bind(Parser& p) {
    // Here the `where` clause is required. In send_let it is optional.
    auto m = p.start();
    p.bump(K::AnyKw);
    name(p);
    p.expect(K::Colon);
    type(p);
    p.expect(K::WhereKw);
    expr(p);
    m.complete(p, K::SendAnyBind);
}

void send_any(Parser& p) {
    auto m = p.start();
    p.bump(K::AnyKw);
    type(p);
    m.complete(p, K::SendAny);
}

void send_let(Parser& p) {
    auto m = p.start();
    p.bump(K::LetKw);
    primary_let_pattern(p);
    p.expect(K::Colon);
    type(p);
    if (p.eat(K::WhereKw)) expr(p);
    m.complete(p, K::SendLet);
}

void send_expression(Parser& p) {
    auto m = p.start();
    expr(p);
    m.complete(p, K::SendExpression);
}

void send_what(Parser& p) {
    // Three tokens of lookahead: `any x : T` binds the message, while `any T` names only its type.
    // Any other token falls through to a plain expression.
    if (p.at(K::AnyKw)) {
        // `any x : T where ...` binds the message; `any T` only names its type.
        if (p.nth(1) == K::Ident && p.nth(2) == K::Colon) {
            send_any_bind(p);
        } else {
            send_any(p);
        }
    } else if (p.at(K::LetKw)) {
        send_let(p);
    } else {
        send_expression(p);
    }
}

void recv_any_bind(Parser& p) {
    auto m = p.start();
    p.bump(K::AnyKw);
    name(p);
    p.expect(K::Colon);
    type(p);
    p.expect(K::AssumingKw);
    expr(p);
    m.complete(p, K::RecvAnyBind);
}

void recv_let(Parser& p) {
    auto m = p.start();
    p.bump(K::LetKw);
    primary_let_pattern(p);
    p.expect(K::Colon);
    type(p);
    if (p.eat(K::AssumingKw)) expr(p);
    m.complete(p, K::RecvLet);
}

void recv_discard(Parser& p) {
    auto m = p.start();
    p.bump(K::Underscore);
    if (p.eat(K::Colon)) type(p);
    m.complete(p, K::RecvDiscard);
}

void recv_var(Parser& p) {
    auto m = p.start();
    path(p);
    if (p.eat(K::AssumingKw)) expr(p);
    m.complete(p, K::RecvVar);
}

void recv_what(Parser& p) {
    // `any` always takes the binding form, with no lookahead, unlike send_what. Anything not
    // matched is read as a path target with an optional `assuming`.
    if (p.at(K::AnyKw)) {
        recv_any_bind(p);
    } else if (p.at(K::LetKw)) {
        recv_let(p);
    } else if (p.at(K::Underscore)) {
        recv_discard(p);
    } else {
        recv_var(p);
    }
}

// `from A [to B] [on C]`, `to B [on C]` or `on C`. A missing clause still
// leaves an (empty) node so the statement's shape does not change.
void connection_clause(Parser& p) {
    // The node is completed even after the error, so a missing clause still leaves a node.
    auto m = p.start();
    if (p.at(K::FromKw)) {
        p.bump(K::FromKw);
        path(p);
        if (p.eat(K::ToKw)) path(p);
        if (p.eat(K::OnKw)) path(p);
    } else if (p.at(K::ToKw)) {
        p.bump(K::ToKw);
        path(p);
        if (p.eat(K::OnKw)) path(p);
    } else if (p.at(K::OnKw)) {
        p.bump(K::OnKw);
        path(p);
    } else {
        p.error("expected a connection clause (`from`/`to`/`on`)");
    }
    m.complete(p, K::ConnectionClause);
}

// ---------------------------------------------------------------- statements shared by both bodies

void break_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::BreakKw);
    optional_label(p);
    p.expect(K::Semicolon);
    m.complete(p, K::BreakStatement);
}

void do_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::DoKw);
    // Shape: `do [tail] path;`.
    p.eat(K::TailKw);
    path(p);
    p.expect(K::Semicolon);
    m.complete(p, K::DoStatement);
}

void state_annotation_statement(Parser& p) {
    auto m = p.start();
    // annotation_use starts at `@`, the token global_statement and local_statement dispatch on.
    annotation_use(p);
    m.complete(p, K::StateAnnotationStatement);
}

// ---------------------------------------------------------------- global statements

void exch_statement(Parser& p) {
    // Shape: `exch` message `[into` receive`]` connection annotations `;`.
    auto m = p.start();
    p.bump(K::ExchKw);
    send_what(p);
    if (p.eat(K::IntoKw)) recv_what(p);
    connection_clause(p);
    annotation_uses(p);
    p.expect(K::Semicolon);
    m.complete(p, K::ExchStatement);
}

void choice_component(Parser& p) {
    auto m = p.start();
    path(p);
    m.complete(p, K::ChoiceComponent);
}

void sync_expr(Parser& p) {
    auto m = p.start();
    p.expect(K::InKw);
    path(p);
    p.expect(K::LBrace);
    expr(p);
    p.expect(K::RBrace);
    m.complete(p, K::SyncExpr);
}

// `x = in A { e }, in B { e } ...`: one value per participant, at least two.
void sync_var_def(Parser& p) {
    auto m = p.start();
    name(p);
    p.expect(K::Eq);
    sync_expr(p);
    // The required comma forces at least two values, and comma_list_tail reads any more.
    p.expect(K::Comma);
    sync_expr(p);
    comma_list_tail(p, [&] { sync_expr(p); });
    m.complete(p, K::SyncVarDef);
}

void sync_where_clause(Parser& p) {
    auto m = p.start();
    p.bump(K::WhereKw);
    // Definitions have no separator: each one ends at the first token after its values that is not
    // a comma, and the next starts if an `Ident` follows.
    while (p.at(K::Ident)) {
        sync_var_def(p);
        p.step();
    }
    m.complete(p, K::SyncWhereClause);
}

void choice_arm(Parser& p) {
    auto m = p.start();
    // The arm's body ends at the first token that cannot start a global statement, normally the
    // next `|` or `end`.
    p.bump(K::Pipe);
    arm_guard(p);
    global_arm_body(p);
    m.complete(p, K::ChoiceArm);
}

void choice_block(Parser& p) {
    // The guard is taken before the node starts, so a refused block opens no node.
    NestingGuard g(p, kNestedGlobal);
    if (!g) return;
    auto m = p.start();
    p.bump(K::ChoiceKw);
    // Shape: `choice in A, B [where ...] | guard => ... | else => ... end`.
    p.expect(K::InKw);
    choice_component(p);
    comma_list_tail(p, [&] { choice_component(p); });
    if (p.at(K::WhereKw)) sync_where_clause(p);
    while (p.at(K::Pipe)) {
        choice_arm(p);
        p.step();
    }
    p.expect(K::EndKw);
    m.complete(p, K::ChoiceBlock);
}

void parallel_with_branch(Parser& p) {
    auto m = p.start();
    p.bump(K::WithKw);
    braced_global_body(p);
    m.complete(p, K::ParallelWithBranch);
}

void parallel_block(Parser& p) {
    NestingGuard g(p, kNestedGlobal);
    if (!g) return;
    auto m = p.start();
    // Shape: `parallel { ... } with { ... } ...`. There is no `end`, and the block ends at the
    // first token after a body that is not `with`.
    p.bump(K::ParallelKw);
    braced_global_body(p);
    while (p.at(K::WithKw)) {
        parallel_with_branch(p);
        p.step();
    }
    m.complete(p, K::ParallelBlock);
}

// A block of one participant's local statements inside a global protocol.
void in_block(Parser& p) {
    // The body switches to local_body, so global and local blocks count depth through the same
    // parser. The recovery set is the global one, because this block is a global statement.
    NestingGuard g(p, kNestedGlobal);
    if (!g) return;
    auto m = p.start();
    p.bump(K::InKw);
    path(p);
    braced_local_body(p);
    m.complete(p, K::InBlock);
}

void global_loop_block(Parser& p) {
    NestingGuard g(p, kNestedGlobal);
    if (!g) return;
    auto m = p.start();
    p.bump(K::LoopKw);
    optional_label(p);
    braced_global_body(p);
    m.complete(p, K::LoopBlock);
}

void global_statement(Parser& p) {
    if (p.at(K::ExchKw)) return exch_statement(p);
    if (p.at(K::ChoiceKw)) return choice_block(p);
    if (p.at(K::ParallelKw)) return parallel_block(p);
    if (p.at(K::InKw)) return in_block(p);
    if (p.at(K::LoopKw)) return global_loop_block(p);
    if (p.at(K::BreakKw)) return break_statement(p);
    if (p.at(K::DoKw)) return do_statement(p);
    if (p.at(K::At)) return state_annotation_statement(p);
    p.err_and_bump("expected a global protocol statement");
}

// ---------------------------------------------------------------- local statements

void send_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::SendKw);
    send_what(p);
    connection_clause(p);
    annotation_uses(p);
    p.expect(K::Semicolon);
    m.complete(p, K::SendStatement);
}

void recv_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::RecvKw);
    recv_what(p);
    connection_clause(p);
    annotation_uses(p);
    p.expect(K::Semicolon);
    m.complete(p, K::RecvStatement);
}

// `name [: T] = expr;` after `let` or `var`.
void binding_tail(Parser& p) {
    // Only a single name is allowed here, not the tuple or `_` patterns of expression `let`. The
    // IdentBinding node is built around it in this rule.
    auto b = p.start();
    name(p);
    b.complete(p, K::IdentBinding);
    if (p.eat(K::Colon)) type(p);
    p.expect(K::Eq);
    expr(p);
    p.expect(K::Semicolon);
}

void protocol_let_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::LetKw);
    binding_tail(p);
    m.complete(p, K::ProtocolLetStatement);
}

void var_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::VarKw);
    binding_tail(p);
    m.complete(p, K::VarStatement);
}

void set_statement(Parser& p) {
    auto m = p.start();
    p.bump(K::SetKw);
    // Shape: `set path = expr;`.
    path(p);
    p.expect(K::Eq);
    expr(p);
    p.expect(K::Semicolon);
    m.complete(p, K::SetStatement);
}

void branch_arm(Parser& p) {
    auto m = p.start();
    // The body ends at the first token that cannot start a local statement.
    p.bump(K::Pipe);
    arm_guard(p);
    local_arm_body(p);
    m.complete(p, K::BranchArm);
}

void branch_block(Parser& p) {
    NestingGuard g(p, kNestedLocal);
    if (!g) return;
    auto m = p.start();
    p.bump(K::BranchKw);
    while (p.at(K::Pipe)) {
        branch_arm(p);
        p.step();
    }
    p.expect(K::EndKw);
    m.complete(p, K::BranchBlock);
}

void listen_arm(Parser& p) {
    auto m = p.start();
    p.bump(K::Pipe);
    // Shape: `| recv` target connection annotations `=>` statements.
    p.expect(K::RecvKw);
    recv_what(p);
    connection_clause(p);
    annotation_uses(p);
    p.expect(K::FatArrow);
    local_arm_body(p);
    m.complete(p, K::ListenArm);
}

void listen_block(Parser& p) {
    NestingGuard g(p, kNestedLocal);
    if (!g) return;
    auto m = p.start();
    p.bump(K::ListenKw);
    while (p.at(K::Pipe)) {
        listen_arm(p);
        p.step();
    }
    p.expect(K::EndKw);
    m.complete(p, K::ListenBlock);
}

void local_loop_block(Parser& p) {
    // The guard is taken before the node starts, so a refused loop opens no node.
    NestingGuard g(p, kNestedLocal);
    if (!g) return;
    auto m = p.start();
    p.bump(K::LoopKw);
    optional_label(p);
    // `loop invariant x { ... }`: the brace opens the body, not a struct literal.
    if (p.eat(K::InvariantKw)) p.without_struct_literals([&] { return expr(p); });
    braced_local_body(p);
    m.complete(p, K::LoopBlock);
}

void local_statement(Parser& p) {
    if (p.at(K::SendKw)) return send_statement(p);
    if (p.at(K::RecvKw)) return recv_statement(p);
    if (p.at(K::LetKw)) return protocol_let_statement(p);
    if (p.at(K::VarKw)) return var_statement(p);
    if (p.at(K::SetKw)) return set_statement(p);
    if (p.at(K::BranchKw)) return branch_block(p);
    if (p.at(K::ListenKw)) return listen_block(p);
    if (p.at(K::LoopKw)) return local_loop_block(p);
    if (p.at(K::BreakKw)) return break_statement(p);
    if (p.at(K::DoKw)) return do_statement(p);
    if (p.at(K::At)) return state_annotation_statement(p);
    p.err_and_bump("expected a local protocol statement");
}

}  // namespace

void global_body(Parser& p) {
    // The loop runs until `}` or end of input and leaves `}` for the caller. Tokens that start no
    // statement go to recover_run with at_global_statement_start as its predicate.
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (at_global_statement_start(p)) {
            global_statement(p);
        } else {
            p.recover_run("expected a global protocol statement", /*stop_after_terminator=*/false,
                          /*stop_at_closer=*/true, at_global_statement_start);
        }
        p.step();
    }
}

void local_body(Parser& p) {
    // The same loop as global_body, with the local start set for dispatch and recovery.
    while (!p.at(K::RBrace) && !p.at_end()) {
        if (at_local_statement_start(p)) {
            local_statement(p);
        } else {
            p.recover_run("expected a local protocol statement", /*stop_after_terminator=*/false,
                          /*stop_at_closer=*/true, at_local_statement_start);
        }
        p.step();
    }
}

}  // namespace vesk::syntax::grammar
