/*
 * Checks the offset and range queries of SyntaxNode: token_at_offset with its left and right
 * biases, covering_element and child_or_token_at_range. Most tests run on the shared
 * kModuleAndConst tree and are table-driven. Each result is turned into a "Kind@start..end" string
 * by describe, so a table entry is a readable expectation. A few standalone tests build small
 * trees of their own for edge cases: an empty root, zero-width tokens, and nested nodes that share
 * one range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "syntax/tree/tree_sexpr.h"

namespace vesk::syntax {
namespace {

using testing::build_tree;

// The fixture spells "module a;\nconst a=1;\n", which is 21 bytes, so ModuleKw is 0..6, the first
// newline is 9..10, ConstDecl is 10..20 and the empty Error node sits at 20..20.
constexpr std::string_view kFixture = testing::kModuleAndConst;

// Describes an element as "Kind@start..end" so a failing case reads plainly.
std::string describe(const SyntaxElement& e) {
    TextRange r = e.text_range();
    return std::string(kind_name(e.kind())) + "@" + std::to_string(r.start) + ".." + std::to_string(r.end);
}

// Only Single and Between carry tokens, so left is printed for Single and both left and right for
// Between.
std::string describe(const TokenAtOffset& t) {
    switch (t.kind) {
        case TokenAtOffset::Kind::None:
            return "None";
        case TokenAtOffset::Kind::Single:
            return "Single " + describe(t.left);
        case TokenAtOffset::Kind::Between:
            return "Between " + describe(t.left) + " " + describe(t.right);
    }
    // Returned only for a kind value outside the three enumerators.
    return "?";
}

// Returns the first matching node in descendants order. On a miss it records a non-fatal failure
// and returns root, so the fixture still builds and later checks fail against root.
SyntaxNode find_node(const SyntaxNode& root, SyntaxKind kind) {
    for (const SyntaxNode& n : root.descendants()) {
        if (n.kind() == kind) return n;
    }
    ADD_FAILURE() << "no node " << kind_name(kind);
    return root;
}

// Members initialise in declaration order, so tree must come before root and root before both
// find_node calls.
class Offsets : public ::testing::Test {
protected:
    std::shared_ptr<const SyntaxTree> tree = build_tree(kFixture);
    SyntaxNode root = tree->root();
    SyntaxNode const_decl = find_node(root, SyntaxKind::ConstDecl);
    SyntaxNode error = find_node(root, SyntaxKind::Error);
};

TEST_F(Offsets, TokenAtOffset) {
    struct Case {
        const char* node;  // "root", "const" or "error"
        uint32_t offset;
        const char* expected;
    };
    // Offset 6 is the boundary between ModuleKw 0..6 and Whitespace 6..7, so the result is
    // Between. Offset 3 is inside ModuleKw, so it is Single. Offset 22 is past the end at 21, so
    // it is None. For const, 9 and 21 lie outside 10..20. The Error node has no tokens, so even 20
    // gives None.
    const Case cases[] = {
        {"root", 0, "Single ModuleKw@0..6"},
        {"root", 3, "Single ModuleKw@0..6"},
        {"root", 6, "Between ModuleKw@0..6 Whitespace@6..7"},
        {"root", 7, "Between Whitespace@6..7 Ident@7..8"},
        {"root", 9, "Between Semicolon@8..9 Whitespace@9..10"},
        // The empty Error node at 20 holds no token and changes nothing.
        {"root", 20, "Between Semicolon@19..20 Whitespace@20..21"},
        {"root", 21, "Single Whitespace@20..21"},
        {"root", 22, "None"},
        // A node's own boundaries give only its own tokens.
        {"const", 10, "Single ConstKw@10..15"},
        {"const", 17, "Between Ident@16..17 Eq@17..18"},
        {"const", 20, "Single Semicolon@19..20"},
        {"const", 9, "None"},
        {"const", 21, "None"},
        {"error", 20, "None"},
    };
    for (const Case& c : cases) {
        // Any name other than "root" or "const" selects the Error node.
        SyntaxNode n = std::string_view(c.node) == "root" ? root : std::string_view(c.node) == "const" ? const_decl : error;
        EXPECT_EQ(describe(n.token_at_offset(c.offset)), c.expected) << c.node << " at " << c.offset;
    }
}

// For Between, left_biased takes the left token and right_biased the right one. For Single both
// give the same token, and for None both give nullopt.
TEST_F(Offsets, TokenAtOffsetBiases) {
    TokenAtOffset between = root.token_at_offset(6);
    EXPECT_EQ(between.left_biased()->kind(), SyntaxKind::ModuleKw);
    EXPECT_EQ(between.right_biased()->kind(), SyntaxKind::Whitespace);
    TokenAtOffset single = root.token_at_offset(3);
    EXPECT_EQ(single.left_biased(), single.right_biased());
    TokenAtOffset none = root.token_at_offset(99);
    EXPECT_EQ(none.left_biased(), std::nullopt);
    EXPECT_EQ(none.right_biased(), std::nullopt);
}

TEST(TokenAtOffsetEdges, EmptyTreeAndEmptyTokens) {
    // A root with no children holds no token, so even offset 0 yields None.
    auto empty = build_tree("(Root)");
    EXPECT_EQ(empty->root().token_at_offset(0).kind, TokenAtOffset::Kind::None);

    // Zero-width tokens are never reported; the real neighbours are.
    auto tree = build_tree(R"((Root Ident"ab" LexError"" (Error LexError"") Ident"cd"))");
    // The text is "abcd", and both empty LexError tokens sit at 2..2, one of them inside an Error
    // node. Offset 2 still reports only the two Ident tokens around them.
    EXPECT_EQ(describe(tree->root().token_at_offset(2)), "Between Ident@0..2 Ident@2..4");
    // Offset 4 is the end of the text, so only the left Ident touches it.
    EXPECT_EQ(describe(tree->root().token_at_offset(4)), "Single Ident@2..4");
}

TEST_F(Offsets, CoveringElement) {
    struct Case {
        TextRange range;
        const char* expected;
    };
    // {9,11} spans the newline and the start of ConstKw, and no single child covers both, so the
    // answer is Root. {5,22} runs past Root's end at 21, so Root itself is returned.
    const Case cases[] = {
        {{0, 21}, "Root@0..21"},
        {{7, 8}, "Ident@7..8"},  // the innermost element: the token, not Name or Path
        {{7, 9}, "ModuleDecl@0..9"},
        {{16, 19}, "ConstDecl@10..20"},
        {{18, 19}, "Integer@18..19"},
        {{1, 2}, "ModuleKw@0..6"},
        {{9, 11}, "Root@0..21"},
        // Empty ranges: on a boundary, the token to the left ...
        {{17, 17}, "Ident@16..17"},
        {{10, 10}, "Whitespace@9..10"},
        {{20, 20}, "Semicolon@19..20"},
        {{21, 21}, "Whitespace@20..21"},
        {{3, 3}, "ModuleKw@0..6"},
        // ... and at the very start, the first token.
        {{0, 0}, "ModuleKw@0..6"},
        // Not inside the node: the node itself.
        {{5, 22}, "Root@0..21"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(root.covering_element(c.range)), c.expected) << c.range;
    }
    // An empty range at ConstDecl's own start gives ConstKw, not the Whitespace to its left, which
    // lies outside the node.
    EXPECT_EQ(describe(const_decl.covering_element({10, 10})), "ConstKw@10..15");
    EXPECT_EQ(describe(const_decl.covering_element({9, 10})), "ConstDecl@10..20");
    // The Error node has no token to return, so the node itself is the result.
    EXPECT_EQ(describe(error.covering_element({20, 20})), "Error@20..20");
}

TEST(CoveringElementEdges, NodesSharingOneRangeGiveTheInnermost) {
    // A node wrapping a single child node: both have the range 0..1.
    auto tree = build_tree(R"((Root (RefExpr (Path (Name Ident"x"))) Whitespace" "))");
    // Ident, Name, Path and RefExpr all span 0..1, and the token, being the innermost, wins.
    SyntaxElement e = tree->root().covering_element({0, 1});
    EXPECT_EQ(describe(e), "Ident@0..1");
    EXPECT_EQ(e.parent()->kind(), SyntaxKind::Name);
    // The range 0..2 takes in the trailing space, so only Root covers it.
    EXPECT_EQ(describe(tree->root().covering_element({0, 2})), "Root@0..2");
}

TEST_F(Offsets, ChildOrTokenAtRange) {
    struct Case {
        TextRange range;
        const char* expected;  // "-" when there is none
    };
    // A result appears only when one direct child has exactly the given range. 0..5 and 0..10
    // match no child's bounds, so they give nothing.
    const Case cases[] = {
        {{0, 9}, "ModuleDecl@0..9"},   {{9, 10}, "Whitespace@9..10"}, {{10, 20}, "ConstDecl@10..20"},
        {{20, 20}, "Error@20..20"},    {{20, 21}, "Whitespace@20..21"}, {{0, 5}, "-"},
        {{7, 8}, "-"},  // a grandchild, not a child
        {{0, 10}, "-"}, {{3, 3}, "-"}, {{30, 31}, "-"},
    };
    for (const Case& c : cases) {
        auto got = root.child_or_token_at_range(c.range);
        EXPECT_EQ(got ? describe(*got) : "-", c.expected) << c.range;
    }
    // Inside ConstDecl, 16..17 names the Name child rather than the Ident grandchild within it.
    EXPECT_EQ(describe(*const_decl.child_or_token_at_range({16, 17})), "Name@16..17");
    EXPECT_EQ(describe(*const_decl.child_or_token_at_range({17, 18})), "Eq@17..18");
}

}  // namespace
}  // namespace vesk::syntax
