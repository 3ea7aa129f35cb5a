/*
 * Checks every navigation query on a small fixture, "module a;\nconst a=1;\n" plus an empty Error
 * node, covering parents, children, siblings, token stepping, child sequences, preorder walks,
 * handle identity and an empty root. The enum lists each element's preorder index, so expectations
 * are tables of indices. The Navigation fixture reaches an element by scanning
 * descendants_with_tokens for its index. Both Name nodes hold the text "a", which lets one test
 * show that each keeps its own range and parent.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "syntax/tree/tree_sexpr.h"

namespace vesk::syntax {
namespace {

using testing::build_tree;
using testing::outline;

constexpr std::string_view kFixture = testing::kModuleAndConst;

// Element indices of the fixture, in preorder.
enum : uint32_t {
    // The order must match the preorder of the outline below; for example, the Whitespace at 9..10
    // is the ninth element, index 8.
    kRoot = 0, kModuleDecl, kModuleKw, kWs1, kPath, kName1, kIdent1, kSemi1, kWs2,
    kConstDecl, kConstKw, kWs3, kName2, kIdent2, kEq, kIntLit, kInteger, kSemi2, kError, kWs4,
};

class Navigation : public ::testing::Test {
protected:
    // Each test builds a fresh tree from the fixture.
    std::shared_ptr<const SyntaxTree> tree = build_tree(kFixture);
    SyntaxNode root = tree->root();

    // The element with index `i`, found by walking the tree.
    SyntaxElement at(uint32_t i) const {
        for (const SyntaxElement& e : root.descendants_with_tokens()) {
            if (e.index() == i) return e;
        }
        // A missing index records a failure and returns the root so the test can go on.
        ADD_FAILURE() << "no element " << i;
        return SyntaxElement(root);
    }
    SyntaxNode node(uint32_t i) const { return *at(i).as_node(); }
    SyntaxToken token(uint32_t i) const { return *at(i).as_token(); }
};

// Turns an optional handle into an optional index so it compares directly with the tables; nullopt
// stays nullopt.
std::optional<uint32_t> index_of(const std::optional<SyntaxNode>& n) { return n ? std::optional(n->index()) : std::nullopt; }
std::optional<uint32_t> index_of(const std::optional<SyntaxToken>& t) { return t ? std::optional(t->index()) : std::nullopt; }
std::optional<uint32_t> index_of(const std::optional<SyntaxElement>& e) { return e ? std::optional(e->index()) : std::nullopt; }

TEST_F(Navigation, TextRoundTripsAndRangesFollowTheText) {
    EXPECT_EQ(tree->text(), "module a;\nconst a=1;\n");
    EXPECT_EQ(root.text(), tree->text());
    EXPECT_EQ(outline(root),
              "Root@0..21\n"
              "  ModuleDecl@0..9\n"
              "    ModuleKw@0..6 \"module\"\n"
              "    Whitespace@6..7 \" \"\n"
              "    Path@7..8\n"
              "      Name@7..8\n"
              "        Ident@7..8 \"a\"\n"
              "    Semicolon@8..9 \";\"\n"
              "  Whitespace@9..10 \"\n\"\n"
              "  ConstDecl@10..20\n"
              "    ConstKw@10..15 \"const\"\n"
              "    Whitespace@15..16 \" \"\n"
              "    Name@16..17\n"
              "      Ident@16..17 \"a\"\n"
              "    Eq@17..18 \"=\"\n"
              "    IntegerLiteral@18..19\n"
              "      Integer@18..19 \"1\"\n"
              "    Semicolon@19..20 \";\"\n"
              "  Error@20..20\n"
              "  Whitespace@20..21 \"\n\"\n");
    EXPECT_EQ(node(kConstDecl).text(), "const a=1;");
    // The Error node has no children, so its range is 20..20 and its text is empty.
    EXPECT_EQ(node(kError).text(), "");
}

TEST_F(Navigation, ParentsAndChildren) {
    struct Case {
        uint32_t node;
        // The columns are parent, first and last child node, first and last child element, and
        // first and last token below the node.
        std::optional<uint32_t> parent, first_child, last_child, first_elem, last_elem, first_token, last_token;
    };
    // For Root the last child node is kError while the last element is the kWs4 token; kName2 has
    // no child nodes but one token, and kError has nothing at all.
    const Case cases[] = {
        {kRoot, std::nullopt, kModuleDecl, kError, kModuleDecl, kWs4, kModuleKw, kWs4},
        {kModuleDecl, kRoot, kPath, kPath, kModuleKw, kSemi1, kModuleKw, kSemi1},
        {kPath, kModuleDecl, kName1, kName1, kName1, kName1, kIdent1, kIdent1},
        {kName2, kConstDecl, std::nullopt, std::nullopt, kIdent2, kIdent2, kIdent2, kIdent2},
        {kConstDecl, kRoot, kName2, kIntLit, kConstKw, kSemi2, kConstKw, kSemi2},
        {kError, kRoot, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        SyntaxNode n = node(c.node);
        EXPECT_EQ(index_of(n.parent()), c.parent);
        EXPECT_EQ(index_of(n.first_child()), c.first_child);
        EXPECT_EQ(index_of(n.last_child()), c.last_child);
        EXPECT_EQ(index_of(n.first_child_or_token()), c.first_elem);
        EXPECT_EQ(index_of(n.last_child_or_token()), c.last_elem);
        EXPECT_EQ(index_of(n.first_token()), c.first_token);
        EXPECT_EQ(index_of(n.last_token()), c.last_token);
    }
}

TEST_F(Navigation, Siblings) {
    struct Case {
        uint32_t element;
        std::optional<uint32_t> next, prev, next_node, prev_node;  // node-only columns for nodes
    };
    // Token rows leave the node-only columns as {}, which are never checked; Root has no siblings.
    const Case cases[] = {
        {kRoot, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {kModuleDecl, kWs2, std::nullopt, kConstDecl, std::nullopt},
        {kWs2, kConstDecl, kModuleDecl, {}, {}},
        {kConstDecl, kError, kWs2, kError, kModuleDecl},
        {kError, kWs4, kConstDecl, std::nullopt, kConstDecl},
        {kWs4, std::nullopt, kError, {}, {}},
        {kName2, kEq, kWs3, kIntLit, std::nullopt},
        {kIntLit, kSemi2, kEq, std::nullopt, kName2},
        {kIdent1, std::nullopt, std::nullopt, {}, {}},
        {kConstKw, kWs3, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        SyntaxElement e = at(c.element);
        EXPECT_EQ(index_of(e.next_sibling_or_token()), c.next);
        EXPECT_EQ(index_of(e.prev_sibling_or_token()), c.prev);
        // The node and token handles must answer the same as the generic element.
        if (auto n = e.as_node()) {
            EXPECT_EQ(index_of(n->next_sibling_or_token()), c.next);
            EXPECT_EQ(index_of(n->prev_sibling_or_token()), c.prev);
            EXPECT_EQ(index_of(n->next_sibling()), c.next_node);
            EXPECT_EQ(index_of(n->prev_sibling()), c.prev_node);
        } else {
            SyntaxToken t = *e.as_token();
            EXPECT_EQ(index_of(t.next_sibling_or_token()), c.next);
            EXPECT_EQ(index_of(t.prev_sibling_or_token()), c.prev);
        }
    }
}

TEST_F(Navigation, NextAndPrevTokenCrossNodeBoundariesAndSkipEmptyNodes) {
    // next_token leaves ModuleDecl for the root-level newline, then enters ConstDecl.
    EXPECT_EQ(index_of(token(kSemi1).next_token()), kWs2);
    EXPECT_EQ(index_of(token(kWs2).next_token()), kConstKw);
    EXPECT_EQ(index_of(token(kWs3).next_token()), kIdent2);
    EXPECT_EQ(index_of(token(kSemi2).next_token()), kWs4);  // over the empty Error node
    EXPECT_EQ(index_of(token(kWs4).next_token()), std::nullopt);
    EXPECT_EQ(index_of(token(kWs4).prev_token()), kSemi2);
    EXPECT_EQ(index_of(token(kConstKw).prev_token()), kWs2);
    // The first token in the file has no previous token.
    EXPECT_EQ(index_of(token(kModuleKw).prev_token()), std::nullopt);
}

std::vector<uint32_t> indices(const auto& range) {
    std::vector<uint32_t> out;
    for (const auto& x : range) out.push_back(x.index());
    return out;
}

TEST_F(Navigation, ChildSequencesAndDescendants) {
    using V = std::vector<uint32_t>;
    EXPECT_EQ(indices(root.children()), (V{kModuleDecl, kConstDecl, kError}));
    EXPECT_EQ(indices(root.children_with_tokens()), (V{kModuleDecl, kWs2, kConstDecl, kError, kWs4}));
    EXPECT_EQ(indices(node(kConstDecl).children()), (V{kName2, kIntLit}));
    EXPECT_EQ(indices(node(kError).children_with_tokens()), V{});
    // descendants starts with the node itself.
    EXPECT_EQ(indices(node(kModuleDecl).descendants()), (V{kModuleDecl, kPath, kName1}));
    EXPECT_EQ(indices(node(kPath).descendants_with_tokens()), (V{kPath, kName1, kIdent1}));
    // Tokens include those nested in child nodes, such as kIdent2 under Name and kInteger under
    // IntegerLiteral.
    EXPECT_EQ(indices(node(kConstDecl).tokens()), (V{kConstKw, kWs3, kIdent2, kEq, kInteger, kSemi2}));
    EXPECT_EQ(indices(node(kError).tokens()), V{});
    std::string joined;
    for (const SyntaxToken& t : root.tokens()) joined += t.text();
    EXPECT_EQ(joined, root.text());
}

std::string walk(const auto& range) {
    std::string out;
    for (const auto& ev : range) {
        // Each event is written as +i on enter and -i on leave.
        out += ev.kind == WalkEventKind::Enter ? '+' : '-';
        out += std::to_string(ev.item.index());
        out += ' ';
    }
    return out;
}

TEST_F(Navigation, PreorderEntersAndLeavesEveryElementOnce) {
    // preorder() without tokens yields only the nodes 0, 1, 4, 5, 9, 12, 15 and 18.
    EXPECT_EQ(walk(root.preorder()), "+0 +1 +4 +5 -5 -4 -1 +9 +12 -12 +15 -15 -9 +18 -18 -0 ");
    EXPECT_EQ(walk(node(kPath).preorder_with_tokens()), "+4 +5 +6 -6 -5 -4 ");
    EXPECT_EQ(walk(node(kError).preorder_with_tokens()), "+18 -18 ");
    // A walk of a subtree stops at its own Leave, not at the end of the tree.
    EXPECT_EQ(walk(node(kIntLit).preorder()), "+15 -15 ");
}

TEST_F(Navigation, HandlesCompareAndHashByIdentity) {
    SyntaxNode a = *root.first_child();
    // The route goes kSemi1 to ModuleDecl, then to Root, then back down to Root's first child, so
    // it reaches the same node as a.
    SyntaxNode b = *token(kSemi1).parent().parent()->first_child();
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SyntaxNode>{}(a), std::hash<SyntaxNode>{}(b));
    EXPECT_FALSE(node(kName1) == node(kName2));
    EXPECT_NE(SyntaxElement(node(kName1)), SyntaxElement(node(kName2)));
    // Same index, different tree: different handles.
    auto other = build_tree(kFixture);
    // Index 0 in both trees, but the trees differ, so the handles are not equal.
    EXPECT_FALSE(other->root() == root);
}

TEST_F(Navigation, SharedSubtreesNavigateIndependently) {
    SyntaxNode n1 = node(kName1), n2 = node(kName2);
    EXPECT_EQ(n1.kind(), SyntaxKind::Name);
    EXPECT_EQ(n1.text(), n2.text());
    EXPECT_EQ(n1.text_range(), (TextRange{7, 8}));
    EXPECT_EQ(n2.text_range(), (TextRange{16, 17}));
    EXPECT_EQ(n1.parent()->kind(), SyntaxKind::Path);
    EXPECT_EQ(n2.parent()->kind(), SyntaxKind::ConstDecl);
    EXPECT_EQ(n1.first_token()->text_range(), (TextRange{7, 8}));
    EXPECT_EQ(n2.first_token()->text_range(), (TextRange{16, 17}));
    // From the second Name, token stepping stays in ConstDecl and reaches Eq.
    EXPECT_EQ(index_of(n2.first_token()->next_token()), kEq);
}

TEST(SyntaxTreeBasics, EmptyRootAndElementAccessors) {
    // A tree with only Root: range 0..0, no children or tokens, and descendants holds just the
    // root.
    auto tree = build_tree("(Root)");
    SyntaxNode root = tree->root();
    EXPECT_EQ(root.kind(), SyntaxKind::Root);
    EXPECT_EQ(root.text_range(), (TextRange{0, 0}));
    EXPECT_EQ(root.first_child_or_token(), std::nullopt);
    EXPECT_EQ(root.last_child(), std::nullopt);
    EXPECT_EQ(root.first_token(), std::nullopt);
    EXPECT_EQ(root.parent(), std::nullopt);
    EXPECT_EQ(root.descendants().size(), 1u);

    // An element made from a node keeps the node's answers and yields no token.
    SyntaxElement e(root);
    EXPECT_TRUE(e.is_node());
    EXPECT_EQ(e.as_token(), std::nullopt);
    EXPECT_EQ(e.as_node(), root);
    EXPECT_EQ(e.parent(), std::nullopt);
}

}  // namespace
}  // namespace vesk::syntax
