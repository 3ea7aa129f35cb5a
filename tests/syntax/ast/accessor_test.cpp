// Accessors on hand-built trees shaped as the grammar builds them: direct
// children only, first (or n-th) match, absent when the source omits a part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/ast/ast.h"
#include "tree_text.h"

namespace vesk::syntax::testing {
namespace {

namespace ast = vesk::syntax::ast;

// Casts the built tree's root to the typed node T; a failed cast is reported with the root's
// actual kind name.
template <typename T>
T cast_root(const BuiltTree& t) {
    std::optional<T> typed = T::cast(t.root());
    EXPECT_TRUE(typed) << "root is " << kind_name(t.root().kind());
    return *typed;
}

// Yields "<absent>" for a missing token, so optional children compare directly against the strings
// in the case tables.
std::string text_of(const std::optional<SyntaxToken>& token) { return token ? std::string(token->text()) : "<absent>"; }

// Same for typed nodes, using the text of the whole node.
template <typename T>
std::string text_of(const std::optional<T>& node) {
    return node ? std::string(node->syntax().text()) : "<absent>";
}

// Collects the text of every item in a child sequence; the item type decides at compile time
// whether it is a token or a typed node.
template <typename Range>
std::vector<std::string> texts(const Range& range) {
    std::vector<std::string> out;
    for (auto item : range) {
        // Tokens give their own text, and typed nodes give their syntax node's text.
        if constexpr (std::is_same_v<decltype(item), SyntaxToken>) {
            out.emplace_back(item.text());
        } else {
            out.emplace_back(item.syntax().text());
        }
    }
    return out;
}

// Offsets count the single spaces between token texts in the built tree: in "a - b - c" the left
// operand "a - b" covers offsets 0 to 4, offset 5 is a space, and the outer minus starts at 6.
TEST(AstAccessors, BinaryOperandsAndOperator) {
    struct Case {
        const char* tree;
        const char* lhs;
        const char* op;
        const char* rhs;
        uint32_t op_start;
    };
    const Case cases[] = {
        {"(BinaryExpr (RefExpr (Path Ident:a)) Plus (RefExpr (Path Ident:b)))", "a", "+", "b", 2},
        // >> is two Gt tokens; the operator is the first.
        {"(BinaryExpr (RefExpr (Path Ident:a)) Gt Gt (RefExpr (Path Ident:b)))", "a", ">", "b", 2},
        {"(BinaryExpr (BinaryExpr (RefExpr (Path Ident:a)) Minus (RefExpr (Path Ident:b))) Minus"
         " (RefExpr (Path Ident:c)))",
         "a - b", "-", "c", 6},
        // An operand missing in an erroneous tree.
        {"(BinaryExpr (IntegerLiteral Integer:1) Star)", "1", "*", "<absent>", 2},
    };
    for (const Case& c : cases) {
        BuiltTree t = build_tree(c.tree);
        auto e = cast_root<ast::BinaryExpr>(t);
        EXPECT_EQ(text_of(e.lhs()), c.lhs) << c.tree;
        EXPECT_EQ(text_of(e.rhs()), c.rhs) << c.tree;
        // ASSERT ends the test here, so the op_token() dereferences below never run on an absent
        // token.
        ASSERT_TRUE(e.op_token()) << c.tree;
        EXPECT_EQ(e.op_token()->text(), c.op) << c.tree;
        EXPECT_EQ(e.op_token()->text_range().start, c.op_start) << c.tree;
    }
}

// One node kind holds both forms: with a DotDot, the second expression is end(); without one,
// end() and the dot-dot token are both absent.
TEST(AstAccessors, IndexAndSlice) {
    BuiltTree slice = build_tree(
        "(ArrayAccessExpr (RefExpr (Path Ident:x)) LBracket (IntegerLiteral Integer:1) DotDot"
        " (IntegerLiteral Integer:3) RBracket)");
    auto s = cast_root<ast::ArrayAccessExpr>(slice);
    EXPECT_EQ(text_of(s.base()), "x");
    EXPECT_EQ(text_of(s.index()), "1");
    EXPECT_EQ(text_of(s.end()), "3");
    EXPECT_TRUE(s.dot_dot_token());

    BuiltTree index = build_tree("(ArrayAccessExpr (RefExpr (Path Ident:x)) LBracket (IntegerLiteral Integer:1) RBracket)");
    auto i = cast_root<ast::ArrayAccessExpr>(index);
    EXPECT_EQ(text_of(i.base()), "x");
    EXPECT_EQ(text_of(i.index()), "1");
    EXPECT_FALSE(i.end());
    EXPECT_FALSE(i.dot_dot_token());
}

// The value node stays an IntegerLiteral whatever literal token it holds; integer_token() is
// present only when that token is an Integer.
TEST(AstAccessors, EnumMemberValueHoldsAnyLiteral) {
    struct Case {
        const char* value_token;
        bool has_integer_token;
    };
    for (Case c : {Case{"Integer:7", true}, Case{"String:\"seven\"", false}, Case{"Float:2.5", false},
                   Case{"TrueKw", false}}) {
        // E.g. the first case builds "(EnumMember (Name Ident:A) Eq (IntegerLiteral Integer:7)
        // Semicolon)".
        BuiltTree t = build_tree(std::string("(EnumMember (Name Ident:A) Eq (IntegerLiteral ") + c.value_token +
                                 ") Semicolon)");
        auto member = cast_root<ast::EnumMember>(t);
        EXPECT_EQ(text_of(member.name()), "A");
        ASSERT_TRUE(member.value()) << c.value_token;
        EXPECT_EQ(member.value()->integer_token().has_value(), c.has_integer_token) << c.value_token;
    }
}

// The node ends after the return type, so body() is absent, and the return type must be taken from
// the node's direct children.
TEST(AstAccessors, FunctionWithMissingBody) {
    BuiltTree t = build_tree(
        "(FunctionDecl FunctionKw (Name Ident:f) LParen (FunctionParam (Name Ident:x) Colon"
        " (PrimitiveType IntType:int32)) Comma (FunctionParam (Name Ident:y) Colon (NamedType (Path Ident:T)))"
        " RParen Arrow (PrimitiveType UintType:uint8))");
    auto f = cast_root<ast::FunctionDecl>(t);
    EXPECT_FALSE(f.body());
    EXPECT_EQ(text_of(f.name()), "f");
    // The return type, not a parameter's type (those sit inside the params).
    EXPECT_EQ(text_of(f.ty()), "uint8");
    // Each parameter reads as its tokens joined by single spaces, hence "x : int32".
    EXPECT_EQ(texts(f.function_params()), (std::vector<std::string>{"x : int32", "y : T"}));
    EXPECT_TRUE(f.annotation_uses().empty());
}

// body() returns the block as a general expression; as<BlockExpr> narrows it to the concrete node.
TEST(AstAccessors, FunctionBodyIsTheBlockItself) {
    BuiltTree t = build_tree(
        "(FunctionDecl FunctionKw (Name Ident:f) LParen RParen Arrow (PrimitiveType BitKw)"
        " (BlockExpr LBrace (LetStatement LetKw (IdentBinding (Name Ident:v)) Eq (BitLiteral TrueKw) Semicolon)"
        " (RefExpr (Path Ident:v)) Semicolon RBrace))");
    auto f = cast_root<ast::FunctionDecl>(t);
    ASSERT_TRUE(f.body());
    auto block = f.body()->as<ast::BlockExpr>();
    ASSERT_TRUE(block);
    // Only the let statement counts as a statement; the RefExpr before the final Semicolon is
    // returned by expr().
    EXPECT_EQ(texts(block->stmts()), (std::vector<std::string>{"let v = true ;"}));
    EXPECT_EQ(text_of(block->expr()), "v");
}

// Top-level Error nodes are skipped, and ImportDecl is not in the Decl category, so decls() yields
// only the struct and the component; the import is read through import_decls().
TEST(AstAccessors, DeclsSkipErrorNodes) {
    BuiltTree t = build_tree(
        "(Root (Error Integer:1) (Error RParen) (StructDecl StructKw (Name Ident:S) LBrace RBrace)"
        " (Error Semicolon) (ImportDecl ImportKw Ident:a Dot Ident:b (ImportAlias AsKw (Name Ident:m)))"
        " (ComponentDecl ComponentKw (Name Ident:C) Semicolon))");
    auto root = cast_root<ast::Root>(t);
    // No ModuleDecl child is present, so module_decl() is absent.
    EXPECT_FALSE(root.module_decl());
    std::vector<SyntaxKind> kinds;
    for (ast::Decl d : root.decls()) kinds.push_back(d.kind());
    EXPECT_EQ(kinds, (std::vector<SyntaxKind>{SyntaxKind::StructDecl, SyntaxKind::ComponentDecl}));
    EXPECT_EQ(texts(root.import_decls()), (std::vector<std::string>{"import a . b as m"}));
}

// The struct's annotation_uses() returns only its direct AnnotationUse children, so the field's
// @key does not appear there; the field reports that annotation itself.
TEST(AstAccessors, AnnotationUsesAreTheNodesOwn) {
    BuiltTree t = build_tree(
        "(StructDecl (AnnotationUse At (Path Ident:doc) (AnnotationArgList LParen (AnnotationArg Minus"
        " (AnnotationConstRef Integer:1)) RParen)) MessageKw StructKw (Name Ident:S) ExtendsKw"
        " (NamedType (Path Ident:Base)) LBrace (StructField (AnnotationUse At (Path Ident:key)) (Name Ident:id)"
        " Colon (PrimitiveType UintType:uint32) Semicolon) (StructAssertion AssertKw (Name Ident:pos) Eq"
        " (BinaryExpr (RefExpr (Path Ident:id)) Gt (IntegerLiteral Integer:0)) Semicolon) RBrace)");
    auto s = cast_root<ast::StructDecl>(t);
    EXPECT_EQ(texts(s.annotation_uses()), (std::vector<std::string>{"@ doc ( - 1 )"}));
    EXPECT_TRUE(s.message_token());
    EXPECT_FALSE(s.abstract_token());
    EXPECT_FALSE(s.extensible_token());
    EXPECT_EQ(text_of(s.name()), "S");
    EXPECT_EQ(text_of(s.extends()), "Base");
    // A field's text includes its own annotation, since the AnnotationUse sits inside the
    // StructField node.
    EXPECT_EQ(texts(s.struct_fields()), (std::vector<std::string>{"@ key id : uint32 ;"}));
    auto field = *s.struct_fields().begin();
    EXPECT_EQ(texts(field.annotation_uses()), (std::vector<std::string>{"@ key"}));
    auto assertion = *s.struct_assertions().begin();
    EXPECT_EQ(text_of(assertion.name()), "pos");
    EXPECT_EQ(text_of(assertion.expr()), "id > 0");

    auto use = *s.annotation_uses().begin();
    // Walks from the struct's annotation into its argument list and takes the first argument; the
    // leading Minus is a token of the argument itself.
    auto arg = *use.annotation_arg_list()->annotation_args().begin();
    EXPECT_TRUE(arg.minus_token());
    EXPECT_EQ(text_of(arg.annotation_const_ref()->literal_token()), "1");
    // The constant here is a literal, so the path alternative is absent.
    EXPECT_FALSE(arg.annotation_const_ref()->path());
}

// Children of the same type are told apart by position: from() is the first Path and to() the
// second; in IfExpr the condition, then and else are the first, second and third Expr.
TEST(AstAccessors, IndexedChildrenOfOneType) {
    BuiltTree conn = build_tree(
        "(ConnectionDecl ConnectionKw (Name Ident:link) FromKw (Path Ident:a Dot Ident:b) ToKw (Path Ident:c)"
        " Semicolon)");
    auto c = cast_root<ast::ConnectionDecl>(conn);
    EXPECT_EQ(text_of(c.name()), "link");
    EXPECT_EQ(text_of(c.from()), "a . b");
    EXPECT_EQ(text_of(c.to()), "c");
    // segments() yields only the Ident tokens of the path and skips the Dot.
    EXPECT_EQ(texts(c.from()->segments()), (std::vector<std::string>{"a", "b"}));

    BuiltTree cond = build_tree(
        "(IfExpr IfKw (RefExpr (Path Ident:p)) ThenKw (IntegerLiteral Integer:1) ElseKw (IntegerLiteral Integer:2))");
    auto i = cast_root<ast::IfExpr>(cond);
    EXPECT_EQ(text_of(i.condition()), "p");
    EXPECT_EQ(text_of(i.then_branch()), "1");
    EXPECT_EQ(text_of(i.else_branch()), "2");

    // In IfStatement the branches are the first and second StmtList; the else list has no braces
    // and still yields its statement.
    BuiltTree stmt = build_tree(
        "(IfStatement IfKw (RefExpr (Path Ident:p)) (StmtList LBrace (AssertStatement AssertKw"
        " (RefExpr (Path Ident:p)) Semicolon) RBrace) ElseKw (StmtList (AssertStatement AssertKw"
        " (BitLiteral FalseKw) Semicolon)))");
    auto s = cast_root<ast::IfStatement>(stmt);
    EXPECT_EQ(text_of(s.condition()), "p");
    EXPECT_EQ(texts(s.then_branch()->stmts()), (std::vector<std::string>{"assert p ;"}));
    EXPECT_EQ(texts(s.else_branch()->stmts()), (std::vector<std::string>{"assert false ;"}));
}

TEST(AstAccessors, ProtocolStatements) {
    BuiltTree exch = build_tree(
        "(ExchStatement ExchKw (SendAny AnyKw (NamedType (Path Ident:Order))) IntoKw (RecvLet LetKw"
        " (IdentBinding (Name Ident:o)) Colon (NamedType (Path Ident:Order))) (ConnectionClause FromKw"
        " (Path Ident:a) ToKw (Path Ident:b) OnKw (Path Ident:c)) (AnnotationUse At (Path Ident:tag)) Semicolon)");
    auto e = cast_root<ast::ExchStatement>(exch);
    // Both sides are reached through their categories, and as<> narrows each one to its concrete
    // member.
    ASSERT_TRUE(e.send_what() && e.recv_what());
    EXPECT_TRUE(e.send_what()->as<ast::SendAny>());
    EXPECT_EQ(text_of(e.send_what()->as<ast::SendAny>()->ty()), "Order");
    auto recv = e.recv_what()->as<ast::RecvLet>();
    ASSERT_TRUE(recv);
    EXPECT_EQ(text_of(recv->let_pattern()), "o");
    EXPECT_FALSE(recv->expr()) << "no assuming condition";
    EXPECT_TRUE(e.connection_clause());
    EXPECT_EQ(texts(e.annotation_uses()), (std::vector<std::string>{"@ tag"}));

    // A labelled loop with an invariant: name() reads the Name and expr() reads the invariant.
    BuiltTree loop = build_tree(
        "(LoopBlock LoopKw (Name Ident:main) InvariantKw (BinaryExpr (RefExpr (Path Ident:n)) Gt"
        " (IntegerLiteral Integer:0)) LBrace (SetStatement SetKw (Path Ident:n) Eq (RefExpr (Path Ident:n))"
        " Semicolon) (BreakStatement BreakKw Semicolon) RBrace)");
    auto l = cast_root<ast::LoopBlock>(loop);
    EXPECT_EQ(text_of(l.name()), "main");
    EXPECT_EQ(text_of(l.expr()), "n > 0");
    std::vector<SyntaxKind> local;
    // local_stmts() keeps the children that belong to LocalStmt, which here are both the set and
    // the break.
    for (ast::LocalStmt s : l.local_stmts()) local.push_back(s.kind());
    EXPECT_EQ(local, (std::vector<SyntaxKind>{SyntaxKind::SetStatement, SyntaxKind::BreakStatement}));
    // Only the break is also a global statement.
    std::vector<SyntaxKind> global;
    for (ast::GlobalStmt s : l.global_stmts()) global.push_back(s.kind());
    EXPECT_EQ(global, (std::vector<SyntaxKind>{SyntaxKind::BreakStatement}));
    // The dereference relies on the check above, which showed that the only global statement is a
    // BreakStatement.
    ast::GlobalStmt first_global = *l.global_stmts().begin();
    auto brk = *first_global.as<ast::BreakStatement>();
    EXPECT_FALSE(brk.name()) << "an unlabelled break";

    // The ElseKw marks the default arm; its body is a BreakStatement, which is not an Expr, so
    // expr() is absent.
    BuiltTree arm = build_tree(
        "(ChoiceArm Pipe ElseKw FatArrow (BreakStatement BreakKw Semicolon))");
    auto a = cast_root<ast::ChoiceArm>(arm);
    EXPECT_TRUE(a.else_kw_token());
    EXPECT_FALSE(a.expr());
}

// exprs() skips the Error node between 1 and 2, and iterating the same sequence object again gives
// the same items.
TEST(AstAccessors, ChildSequencesAreLazyAndRestartable) {
    BuiltTree t = build_tree(
        "(ArrayLitExpr LBracket (IntegerLiteral Integer:1) Comma (Error Bang) (IntegerLiteral Integer:2) Comma"
        " (RefExpr (Path Ident:z)) RBracket)");
    auto a = cast_root<ast::ArrayLitExpr>(t);
    auto exprs = a.exprs();
    EXPECT_EQ(texts(exprs), (std::vector<std::string>{"1", "2", "z"}));
    EXPECT_EQ(texts(exprs), (std::vector<std::string>{"1", "2", "z"})) << "a second pass sees the same";
    // std::distance walks the iterators and counts three items.
    EXPECT_EQ(std::distance(exprs.begin(), exprs.end()), 3);

    BuiltTree empty = build_tree("(ArrayLitExpr LBracket RBracket)");
    EXPECT_TRUE(cast_root<ast::ArrayLitExpr>(empty).exprs().empty());
    // This also covers a default-constructed sequence that was built from no node at all.
    EXPECT_TRUE(ast::AstChildren<ast::Expr>().empty()) << "a default sequence is empty";
}

}  // namespace
}  // namespace vesk::syntax::testing
