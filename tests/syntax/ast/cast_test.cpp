// Casting syntax nodes to typed nodes and categories, on hand-built trees
// (independent of the grammar).
#include <gtest/gtest.h>

#include <string>

#include "syntax/ast/ast.h"
#include "tree_text.h"

namespace vesk::syntax::testing {
namespace {

namespace ast = vesk::syntax::ast;

TEST(AstCast, EveryNodeKindCastsToItsTypeAndExactlyItsCategories) {
    // One empty node of every node kind, Error included, under a Root.
    std::string text = "(Root";
    // Builds one empty child per raw kind from ModuleDecl up to kSyntaxKindCount, e.g. "(Root
    // (ModuleDecl) ...)", naming each with kind_name so that build_tree can read it back.
    for (uint16_t raw = to_raw(SyntaxKind::ModuleDecl); raw < kSyntaxKindCount; ++raw) {
        text += " (";
        text += kind_name(from_raw(raw));
        text += ")";
    }
    text += ")";
    BuiltTree t = build_tree(text);
    // The walk also checks the Root node itself as well as every child.
    check_casts(t.root());
}

TEST(AstCast, BinaryExprIsAnExprAndStmtListIsNot) {
    BuiltTree t = build_tree(
        "(IfStatement IfKw (BinaryExpr (RefExpr (Path Ident:a)) Plus (RefExpr (Path Ident:b)))"
        " (StmtList LBrace RBrace) ElseKw (StmtList LBrace RBrace))");
    SyntaxNode binary = find_node(t.root(), SyntaxKind::BinaryExpr);
    std::optional<ast::Expr> expr = ast::Expr::cast(binary);
    ASSERT_TRUE(expr);
    EXPECT_TRUE(std::holds_alternative<ast::BinaryExpr>(expr->variant()));
    EXPECT_TRUE(expr->as<ast::BinaryExpr>());
    EXPECT_FALSE(expr->as<ast::RefExpr>());
    EXPECT_EQ(expr->kind(), SyntaxKind::BinaryExpr);

    SyntaxNode stmt_list = find_node(t.root(), SyntaxKind::StmtList);
    // The root of this tree is the IfStatement, which casts to Stmt, while its StmtList children
    // cast only to StmtList.
    EXPECT_FALSE(ast::Expr::cast(stmt_list));
    EXPECT_FALSE(ast::Stmt::cast(stmt_list)) << "a statement list is not itself a statement";
    EXPECT_TRUE(ast::StmtList::cast(stmt_list));
    EXPECT_TRUE(ast::Stmt::cast(t.root())) << "the if statement is";
    check_casts(t.root());
}

// Kinds that belong to both protocol categories must cast to each; ExchStatement belongs only to
// GlobalStmt.
TEST(AstCast, NodesSharedByBothProtocolStatementCategories) {
    for (SyntaxKind kind : {SyntaxKind::LoopBlock, SyntaxKind::BreakStatement, SyntaxKind::DoStatement,
                            SyntaxKind::StateAnnotationStatement}) {
        BuiltTree t = build_tree("(" + std::string(kind_name(kind)) + ")");
        auto local = ast::LocalStmt::cast(t.root());
        auto global = ast::GlobalStmt::cast(t.root());
        ASSERT_TRUE(local && global) << kind_name(kind);
        // The same handle, whichever category it was reached through.
        EXPECT_TRUE(local->syntax() == global->syntax());
        EXPECT_EQ(local->kind(), kind);
    }
    BuiltTree exch = build_tree("(ExchStatement)");
    EXPECT_TRUE(ast::GlobalStmt::cast(exch.root()));
    EXPECT_FALSE(ast::LocalStmt::cast(exch.root()));
}

TEST(AstCast, VisitDispatchesOnTheMember) {
    BuiltTree t = build_tree("(MatchArm (SomePattern SomeKw LParen (IdentPattern (Name Ident:x)) RParen) FatArrow"
                             " (RefExpr (Path Ident:x)) Semicolon)");
    auto arm = ast::MatchArm::cast(t.root());
    ASSERT_TRUE(arm);
    auto pattern = arm->match_pattern();
    ASSERT_TRUE(pattern);
    // visit calls the generic lambda with the concrete member, here a SomePattern, and returns
    // what the lambda returns.
    std::string seen = pattern->visit([](auto member) { return std::string(kind_name(member.KIND)); });
    EXPECT_EQ(seen, "SomePattern");
    // The nested pattern is the one inside the SomePattern's parentheses.
    auto inner = pattern->as<ast::SomePattern>()->match_pattern();
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->as<ast::IdentPattern>());
}

TEST(AstCast, HandlesAreTheSyntaxNodeAndNothingMore) {
    // Compile-time checks: typed handles and categories are the same size as a SyntaxNode, and
    // child sequences are trivially copyable.
    static_assert(sizeof(ast::Root) == sizeof(SyntaxNode));
    static_assert(sizeof(ast::Expr) == sizeof(SyntaxNode));
    static_assert(std::is_trivially_copyable_v<ast::AstChildren<ast::Expr>>);
    BuiltTree t = build_tree("(Name Ident:n)");
    auto name = ast::Name::cast(t.root());
    ASSERT_TRUE(name);
    auto copy = *name;
    // A copied handle compares equal and still refers to the root node.
    EXPECT_TRUE(copy == *name);
    EXPECT_TRUE(copy.syntax() == t.root());
}

}  // namespace
}  // namespace vesk::syntax::testing
