/*
 * Builds trees nested 100,000 levels deep and checks that building, walking, navigating and
 * destroying them all finish, which recursion that deep would not allow. A second test has two
 * threads read one shared tree at once and requires both to see the same outline and token
 * lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "syntax/tree/tree_sexpr.h"

namespace vesk::syntax {
namespace {

using testing::outline;

constexpr uint32_t kDepth = 100'000;

// kDepth Error nodes nested in one another around one token, with a token
// beside each level on the way out: "x" then kDepth ")".
std::shared_ptr<const SyntaxTree> deep_tree() {
    // Each finish_node is followed by a ")" token that lands in the enclosing node, so the text is
    // "x" followed by kDepth ")".
    TreeBuilder b;
    b.start_node(SyntaxKind::Root);
    for (uint32_t i = 0; i < kDepth; ++i) b.start_node(SyntaxKind::Error);
    b.token(SyntaxKind::Ident, "x");
    for (uint32_t i = 0; i < kDepth; ++i) {
        b.finish_node();
        b.token(SyntaxKind::RParen, ")");
    }
    b.finish_node();
    return SyntaxTree::create(b.finish(), "x" + std::string(kDepth, ')'));
}

TEST(DeepTree, BuildWalkAndDestroyWithoutRecursion) {
    auto tree = deep_tree();
    SyntaxNode root = tree->root();
    EXPECT_EQ(root.text().size(), kDepth + 1);

    size_t enters = 0, max_depth = 0, depth = 0;
    for (const auto& ev : root.preorder_with_tokens()) {
        if (ev.kind == WalkEventKind::Enter) {
            ++enters;
            max_depth = std::max(max_depth, ++depth);
        } else {
            --depth;
        }
    }
    // Enter events: Root, kDepth Errors, the "x" token and kDepth ")" tokens.
    EXPECT_EQ(enters, 1 + kDepth + 1 + kDepth);
    // The deepest point is "x" under kDepth Errors under Root.
    EXPECT_EQ(max_depth, kDepth + 2);
    EXPECT_EQ(root.descendants().size(), kDepth + 1);

    SyntaxToken x = *root.first_token();
    EXPECT_EQ(x.text(), "x");
    uint32_t ancestors = 0;
    for (auto p = std::optional(x.parent()); p; p = p->parent()) ++ancestors;
    // The ancestors of "x" are kDepth Errors plus Root.
    EXPECT_EQ(ancestors, kDepth + 1);

    EXPECT_EQ(root.covering_element({0, 1}), SyntaxElement(x));
    // Offset 1 falls between "x" and the first ")".
    EXPECT_EQ(root.token_at_offset(1).kind, TokenAtOffset::Kind::Between);
    EXPECT_EQ(root.last_child()->kind(), SyntaxKind::Error);
    // The outermost Error holds "x" and kDepth-1 ")" tokens, so it spans 0..kDepth; the last ")"
    // sits directly in Root.
    EXPECT_EQ(root.last_child()->text_range(), (TextRange{0, kDepth}));
    EXPECT_EQ(x.next_token()->parent().parent()->parent()->kind(), SyntaxKind::Error);
    // The last ")" is Root's last element, and the outermost Error comes just before it.
    EXPECT_EQ(root.last_token()->prev_sibling_or_token()->kind(), SyntaxKind::Error);
}

// Here the outermost Error is itself the root; with no tokens, offset 0 finds nothing, and the
// empty range is covered by the innermost Error, preorder index kDepth-1.
TEST(DeepTree, DeepChainWithoutTokens) {
    TreeBuilder b;
    for (uint32_t i = 0; i < kDepth; ++i) b.start_node(SyntaxKind::Error);
    for (uint32_t i = 0; i < kDepth; ++i) b.finish_node();
    auto tree = SyntaxTree::create(b.finish(), "");
    EXPECT_EQ(tree->root().descendants().size(), kDepth);
    EXPECT_EQ(tree->root().token_at_offset(0).kind, TokenAtOffset::Kind::None);
    EXPECT_EQ(tree->root().covering_element({0, 0}).index(), kDepth - 1);
}

TEST(SharedTree, TwoThreadsWalkTheSameTree) {
    // Names cycle through 50 values, so many ConstDecl subtrees are identical and can be shared.
    std::string sexpr = "(Root";
    for (int i = 0; i < 2000; ++i) {
        sexpr += " (ConstDecl ConstKw\"const\" Whitespace\" \" (Name Ident\"c" + std::to_string(i % 50) +
                 "\") Eq\"=\" (IntegerLiteral Integer\"1\") Semicolon\";\") Whitespace\"\\n\"";
    }
    auto tree = testing::build_tree(sexpr + ")");
    const std::string expected = outline(tree->root());
    std::string results[2];
    size_t token_counts[2] = {0, 0};
    auto work = [&](int k) {
        results[k] = outline(tree->root());
        // Each thread samples every 7th offset, and both sums must agree.
        for (uint32_t off = 0; off <= tree->text().size(); off += 7) {
            if (auto t = tree->root().token_at_offset(off).left_biased()) token_counts[k] += t->text().size();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
    EXPECT_EQ(token_counts[0], token_counts[1]);
}

}  // namespace
}  // namespace vesk::syntax
