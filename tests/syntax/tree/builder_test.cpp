/*
 * Exercises TreeBuilder by feeding it start_node, token, finish_node, checkpoint and start_node_at
 * calls, then wrapping the green result with SyntaxTree::create and comparing the tree's outline
 * with expected text. build_green and build_tree turn an s-expression straight into a green node
 * or a tree. The tests cover wrapping children at a checkpoint after the fact, reuse after finish,
 * sharing of identical subtrees as seen through green_memory_bytes, and very long text. Death
 * tests pin the messages printed when the calls are out of order or the text does not match the
 * tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "syntax/tree/tree_sexpr.h"

namespace vesk::syntax {
namespace {

using testing::build_green;
using testing::build_tree;
using testing::outline;

TEST(TreeBuilder, StartNodeAtWrapsChildrenAddedSinceTheCheckpoint) {
    // a + b * c, built the way a parser wraps an operand once it sees an operator.
    TreeBuilder b;
    b.start_node(SyntaxKind::Root);
    // Taken before the RefExpr for "a", so start_node_at(outer) later makes that finished RefExpr
    // the first child of a BinaryExpr that stays open for the "+" and the right operand.
    auto outer = b.checkpoint();
    b.start_node(SyntaxKind::RefExpr);
    b.token(SyntaxKind::Ident, "a");
    b.finish_node();
    b.start_node_at(outer, SyntaxKind::BinaryExpr);
    b.token(SyntaxKind::Plus, "+");
    // Taken after "+", so the inner BinaryExpr wraps only b's RefExpr; this nests b*c at 2..5
    // inside the outer BinaryExpr at 0..5.
    auto inner = b.checkpoint();
    b.start_node(SyntaxKind::RefExpr);
    b.token(SyntaxKind::Ident, "b");
    b.finish_node();
    b.start_node_at(inner, SyntaxKind::BinaryExpr);
    b.token(SyntaxKind::Star, "*");
    b.start_node(SyntaxKind::RefExpr);
    b.token(SyntaxKind::Ident, "c");
    b.finish_node();
    // The first call closes the inner BinaryExpr; the second closes the outer one.
    b.finish_node();
    b.finish_node();
    // Two nodes opened at one checkpoint: the later one ends up outside.
    auto twice = b.checkpoint();
    b.token(SyntaxKind::Semicolon, ";");
    // Error opened at the checkpoint wraps the Semicolon token added since then.
    b.start_node_at(twice, SyntaxKind::Error);
    b.finish_node();
    // Opened at the same checkpoint, StmtList wraps the already closed Error, so the outline shows
    // StmtList@5..6 around Error@5..6.
    b.start_node_at(twice, SyntaxKind::StmtList);
    b.finish_node();
    b.finish_node();
    // The text must be exactly the tokens joined in order, here "a"+"+"+"b"+"*"+"c"+";"; any other
    // text stops the process, as the last death test shows.
    auto tree = SyntaxTree::create(b.finish(), "a+b*c;");
    EXPECT_EQ(outline(tree->root()),
              "Root@0..6\n"
              "  BinaryExpr@0..5\n"
              "    RefExpr@0..1\n"
              "      Ident@0..1 \"a\"\n"
              "    Plus@1..2 \"+\"\n"
              "    BinaryExpr@2..5\n"
              "      RefExpr@2..3\n"
              "        Ident@2..3 \"b\"\n"
              "      Star@3..4 \"*\"\n"
              "      RefExpr@4..5\n"
              "        Ident@4..5 \"c\"\n"
              "  StmtList@5..6\n"
              "    Error@5..6\n"
              "      Semicolon@5..6 \";\"\n");
}

// A checkpoint taken after the last token leaves nothing to wrap, so Error is empty and sits at
// the end as 1..1.
TEST(TreeBuilder, CheckpointAtTheEndWrapsNothing) {
    TreeBuilder b;
    b.start_node(SyntaxKind::Root);
    b.token(SyntaxKind::Ident, "x");
    auto cp = b.checkpoint();
    b.start_node_at(cp, SyntaxKind::Error);
    b.finish_node();
    b.finish_node();
    auto tree = SyntaxTree::create(b.finish(), "x");
    EXPECT_EQ(outline(tree->root()), "Root@0..1\n  Ident@0..1 \"x\"\n  Error@1..1\n");
}

// finish leaves the builder ready for a new root; the second tree has no tokens, so its text is
// empty.
TEST(TreeBuilder, BuilderIsReusableAfterFinish) {
    TreeBuilder b;
    b.start_node(SyntaxKind::Root);
    b.token(SyntaxKind::Ident, "x");
    b.finish_node();
    auto first = SyntaxTree::create(b.finish(), "x");
    b.start_node(SyntaxKind::Root);
    b.finish_node();
    auto second = SyntaxTree::create(b.finish(), "");
    EXPECT_EQ(first->root().text(), "x");
    EXPECT_EQ(second->root().text(), "");
}

// With distinct false, every field is "f", ":", "string", 8 bytes long; with distinct true the
// names run f0, f1 and so on, so no two fields are alike.
std::string repeated_fields(int count, bool distinct) {
    std::string s = "(Root";
    for (int i = 0; i < count; ++i) {
        std::string name = distinct ? "f" + std::to_string(i) : "f";
        s += " (StructField (Name Ident\"" + name + "\") Colon\":\" (PrimitiveType StringKw\"string\"))";
    }
    return s + ")";
}

TEST(TreeBuilder, CacheSharesIdenticalSubtreesWithoutChangingTheTree) {
    GreenNode same = build_green(repeated_fields(200, false));
    GreenNode distinct = build_green(repeated_fields(200, true));
    // 200 identical fields are stored once; 200 distinct ones cannot be.
    EXPECT_LT(green_memory_bytes(same) * 4, green_memory_bytes(distinct));

    auto tree = build_tree(repeated_fields(200, false));
    std::vector<SyntaxNode> fields;
    for (const SyntaxNode& f : tree->root().children()) fields.push_back(f);
    ASSERT_EQ(fields.size(), 200u);
    for (size_t i = 0; i < fields.size(); ++i) {
        // Field i spans i*8 to i*8+8, e.g. field 3 at 24..32, and its Name child covers its first
        // byte; every field shares one green subtree, yet each handle reports its own range,
        // parent and previous sibling.
        uint32_t start = static_cast<uint32_t>(i * 8);
        EXPECT_EQ(fields[i].text_range(), (TextRange{start, start + 8}));
        EXPECT_EQ(fields[i].first_child()->text_range(), (TextRange{start, start + 1}));
        EXPECT_EQ(fields[i].first_child()->parent(), fields[i]);
        if (i > 0) {
            EXPECT_EQ(fields[i].prev_sibling(), fields[i - 1]);
        }
    }
}

TEST(TreeBuilder, LargeNodesAndLongTokensKeepTheirText) {
    std::string sexpr = "(Root";
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        // The word is "w", then i mod 37, then i mod 5 copies of 'x'; for i = 42 that is "w5xx".
        std::string word = "w" + std::to_string(i % 37) + std::string(static_cast<size_t>(i % 5), 'x');
        sexpr += " Ident\"" + word + "\" Whitespace\" \"";
        text += word + " ";
    }
    // A 70,000-byte token goes after the 2,000 short tokens; both root.text() and the joined token
    // texts must reproduce the whole string.
    sexpr += " BlockComment\"" + std::string(70000, '*') + "\")";
    text += std::string(70000, '*');
    auto tree = build_tree(sexpr);
    EXPECT_EQ(tree->root().text(), text);
    std::string joined;
    for (const SyntaxToken& t : tree->root().tokens()) joined += t.text();
    EXPECT_EQ(joined, text);
}

using TreeBuilderDeathTest = ::testing::Test;

TEST(TreeBuilderDeathTest, BrokenBuildsStopTheProcess) {
    // gtest's threadsafe death-test style runs each death statement in a freshly started copy of
    // the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TreeBuilder b;
            b.finish();
        },
        "internal error: tree builder: finished without exactly one root node");
    // Root opened but never closed still counts as no root.
    EXPECT_DEATH(
        {
            TreeBuilder b;
            b.start_node(SyntaxKind::Root);
            b.finish();
        },
        "finished without exactly one root node");
    // Two closed roots break the exactly-one rule as well.
    EXPECT_DEATH(
        {
            TreeBuilder b;
            b.start_node(SyntaxKind::Root);
            b.finish_node();
            b.start_node(SyntaxKind::Root);
            b.finish_node();
            b.finish();
        },
        "finished without exactly one root node");
    // A token with no node around it is not a root either.
    EXPECT_DEATH(
        {
            TreeBuilder b;
            b.token(SyntaxKind::Ident, "x");
            b.finish();
        },
        "finished without exactly one root node");
    EXPECT_DEATH(
        {
            TreeBuilder b;
            b.finish_node();
        },
        "internal error: tree builder: finish_node without an open node");
    // The checkpoint lies inside Root, but Name is the innermost open node, so start_node_at stops
    // the process.
    EXPECT_DEATH(
        {
            TreeBuilder b;
            b.start_node(SyntaxKind::Root);
            auto cp = b.checkpoint();
            b.token(SyntaxKind::Ident, "x");
            b.start_node(SyntaxKind::Name);
            b.start_node_at(cp, SyntaxKind::Error);
        },
        "checkpoint does not lie within the innermost open node");
}

TEST(SyntaxTreeDeathTest, TextThatIsNotTheTokensStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // create stops the process when one byte differs, when the text is one byte longer and when it
    // is one byte shorter.
    EXPECT_DEATH(SyntaxTree::create(build_green(R"((Root Ident"abc"))"), "abd"), "text is not the concatenation");
    EXPECT_DEATH(SyntaxTree::create(build_green(R"((Root Ident"abc"))"), "abcd"), "text is not the concatenation");
    EXPECT_DEATH(SyntaxTree::create(build_green(R"((Root Ident"abc"))"), "ab"), "text is not the concatenation");
}

}  // namespace
}  // namespace vesk::syntax
