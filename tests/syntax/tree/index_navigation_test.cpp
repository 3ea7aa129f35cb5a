// Navigation over trees whose shapes reach the index's rare paths: parent
// distances and subtree sizes too large for a byte, token starts too far
// apart for 16 bits, runs of tokens longer than a word of node bits, empty
// nodes and zero-width tokens. Every answer is compared with a plain tree of
// child lists built alongside.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "syntax/syntax_tree.h"

namespace vesk::syntax {
namespace {

constexpr uint32_t kNo = UINT32_MAX;

// The tree as the test means it: elements in preorder with their parent,
// children and range.
struct RefElement {
    bool is_node = false;
    SyntaxKind kind = SyntaxKind::Error;
    uint32_t parent = kNo;
    uint32_t position = 0;  // among the parent's children
    std::vector<uint32_t> children;
    TextRange range;
};

struct Built {
    std::shared_ptr<const SyntaxTree> tree;
    std::vector<RefElement> ref;
};

struct Shape {
    const char* name;
    uint32_t seed;
    uint32_t steps;        // random choices before every open node is closed
    uint32_t open_pct;     // chance of opening a node (out of 100)
    uint32_t close_pct;    // chance of closing the innermost node
    uint32_t max_depth;
    uint32_t long_every;   // one token in this many is 70,000 bytes long (0: none)
    uint32_t empty_every;  // one token in this many is zero-width (0: none)
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

// Token kinds whose text is free, and node kinds; the root is Root.
constexpr SyntaxKind kTokenKinds[] = {SyntaxKind::Ident, SyntaxKind::Whitespace, SyntaxKind::LineComment};
constexpr SyntaxKind kNodeKinds[] = {SyntaxKind::Error, SyntaxKind::Name, SyntaxKind::Path, SyntaxKind::BlockExpr};

// Builds the same random tree through TreeBuilder and as the reference.
// Iterative: the open nodes are a stack.
Built build(const Shape& shape) {
    std::mt19937 rng(shape.seed);
    auto pct = [&](uint32_t p) { return rng() % 100 < p; };
    TreeBuilder b;
    std::string text;
    std::vector<RefElement> ref;
    std::vector<uint32_t> open;
    uint32_t tokens = 0;

    auto add = [&](RefElement e) {
        e.parent = open.empty() ? kNo : open.back();
        auto i = static_cast<uint32_t>(ref.size());
        if (!open.empty()) {
            e.position = static_cast<uint32_t>(ref[open.back()].children.size());
            ref[open.back()].children.push_back(i);
        }
        ref.push_back(std::move(e));
        return i;
    };
    auto open_node = [&](SyntaxKind kind) {
        b.start_node(kind);
        RefElement e;
        e.is_node = true;
        e.kind = kind;
        e.range.start = static_cast<uint32_t>(text.size());
        open.push_back(add(std::move(e)));
    };
    auto close_node = [&] {
        b.finish_node();
        ref[open.back()].range.end = static_cast<uint32_t>(text.size());
        open.pop_back();
    };
    auto add_token = [&] {
        ++tokens;
        std::string t;
        if (shape.long_every != 0 && tokens % shape.long_every == 0) t.assign(70'000, 'x');
        else if (shape.empty_every != 0 && tokens % shape.empty_every == 0) t.clear();
        else t.assign(1 + rng() % 3, static_cast<char>('a' + rng() % 26));
        SyntaxKind kind = kTokenKinds[rng() % std::size(kTokenKinds)];
        b.token(kind, t);
        RefElement e;
        e.kind = kind;
        e.range = {static_cast<uint32_t>(text.size()), static_cast<uint32_t>(text.size() + t.size())};
        text += t;
        add(std::move(e));
    };

    open_node(SyntaxKind::Root);
    for (uint32_t step = 0; step < shape.steps; ++step) {
        if (pct(shape.open_pct) && open.size() < shape.max_depth) {
            open_node(kNodeKinds[rng() % std::size(kNodeKinds)]);
        } else if (pct(shape.close_pct) && open.size() > 1) {
            close_node();
        } else {
            add_token();
        }
    }
    while (!open.empty()) close_node();
    return {SyntaxTree::create(b.finish(), text), std::move(ref)};
}

std::optional<uint32_t> idx(const std::optional<SyntaxNode>& n) { return n ? std::optional(n->index()) : std::nullopt; }
std::optional<uint32_t> idx(const std::optional<SyntaxToken>& t) { return t ? std::optional(t->index()) : std::nullopt; }
std::optional<uint32_t> idx(const std::optional<SyntaxElement>& e) { return e ? std::optional(e->index()) : std::nullopt; }
std::optional<uint32_t> some(uint32_t i) { return i == kNo ? std::nullopt : std::optional(i); }

// The element after (or before) `i` among its parent's children, nodes only
// when `nodes_only`.
std::optional<uint32_t> ref_sibling(const std::vector<RefElement>& ref, uint32_t i, int step, bool nodes_only) {
    if (ref[i].parent == kNo) return std::nullopt;
    const std::vector<uint32_t>& siblings = ref[ref[i].parent].children;
    for (int64_t j = int64_t{ref[i].position} + step; j >= 0 && j < static_cast<int64_t>(siblings.size()); j += step) {
        if (!nodes_only || ref[siblings[j]].is_node) return siblings[j];
    }
    return std::nullopt;
}

std::optional<uint32_t> ref_child(const std::vector<RefElement>& ref, uint32_t n, bool first, bool nodes_only) {
    const std::vector<uint32_t>& c = ref[n].children;
    for (size_t k = 0; k < c.size(); ++k) {
        uint32_t j = first ? c[k] : c[c.size() - 1 - k];
        if (!nodes_only || ref[j].is_node) return j;
    }
    return std::nullopt;
}

// Every element of the subtree at `n` in preorder (an explicit stack).
std::vector<uint32_t> ref_subtree(const std::vector<RefElement>& ref, uint32_t n) {
    std::vector<uint32_t> out, stack{n};
    while (!stack.empty()) {
        uint32_t i = stack.back();
        stack.pop_back();
        out.push_back(i);
        for (auto it = ref[i].children.rbegin(); it != ref[i].children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

class IndexNavigation : public ::testing::TestWithParam<Shape> {};

TEST_P(IndexNavigation, EveryAnswerMatchesTheReferenceTree) {
    Built built = build(GetParam());
    const std::vector<RefElement>& ref = built.ref;
    std::vector<SyntaxElement> elements = built.tree->root().descendants_with_tokens();
    ASSERT_EQ(elements.size(), ref.size());

    for (uint32_t i = 0; i < ref.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        const RefElement& r = ref[i];
        SyntaxElement e = elements[i];
        ASSERT_EQ(e.index(), i);
        ASSERT_EQ(e.is_node(), r.is_node);
        EXPECT_EQ(e.kind(), r.kind);
        EXPECT_EQ(e.text_range(), r.range);
        EXPECT_EQ(e.text().size(), r.range.len());
        EXPECT_EQ(idx(e.parent()), some(r.parent));
        EXPECT_EQ(idx(e.next_sibling_or_token()), ref_sibling(ref, i, 1, false));
        EXPECT_EQ(idx(e.prev_sibling_or_token()), ref_sibling(ref, i, -1, false));

        if (auto t = e.as_token()) {
            EXPECT_EQ(t->text_range(), r.range);
            EXPECT_EQ(t->parent().index(), r.parent);
            EXPECT_EQ(idx(t->next_sibling_or_token()), ref_sibling(ref, i, 1, false));
            continue;
        }
        SyntaxNode n = *e.as_node();
        EXPECT_EQ(n.text_range(), r.range);
        EXPECT_EQ(idx(n.parent()), some(r.parent));
        EXPECT_EQ(idx(n.first_child()), ref_child(ref, i, true, true));
        EXPECT_EQ(idx(n.last_child()), ref_child(ref, i, false, true));
        EXPECT_EQ(idx(n.first_child_or_token()), ref_child(ref, i, true, false));
        EXPECT_EQ(idx(n.last_child_or_token()), ref_child(ref, i, false, false));
        EXPECT_EQ(idx(n.next_sibling()), ref_sibling(ref, i, 1, true));
        EXPECT_EQ(idx(n.prev_sibling()), ref_sibling(ref, i, -1, true));
        EXPECT_EQ(idx(n.next_sibling_or_token()), ref_sibling(ref, i, 1, false));

        std::vector<uint32_t> children, child_nodes;
        for (SyntaxElement c : n.children_with_tokens()) children.push_back(c.index());
        for (SyntaxNode c : n.children()) child_nodes.push_back(c.index());
        std::vector<uint32_t> expected_nodes;
        for (uint32_t c : r.children) {
            if (ref[c].is_node) expected_nodes.push_back(c);
        }
        EXPECT_EQ(children, r.children);
        EXPECT_EQ(child_nodes, expected_nodes);

        std::vector<uint32_t> subtree = ref_subtree(ref, i), nodes, tokens;
        for (uint32_t j : subtree) (ref[j].is_node ? nodes : tokens).push_back(j);
        std::vector<uint32_t> got_nodes, got_tokens;
        for (SyntaxNode d : n.descendants()) got_nodes.push_back(d.index());
        for (SyntaxToken t : n.tokens()) got_tokens.push_back(t.index());
        EXPECT_EQ(got_nodes, nodes);
        EXPECT_EQ(got_tokens, tokens);
        EXPECT_EQ(idx(n.first_token()), tokens.empty() ? std::nullopt : std::optional(tokens.front()));
        EXPECT_EQ(idx(n.last_token()), tokens.empty() ? std::nullopt : std::optional(tokens.back()));
    }
}

// Each shape aims at rare paths; the seeds make every run the same tree.
const Shape kShapes[] = {
    // Many children per node: parent distances past 255 and long token runs
    // between child nodes (the node bit scan crosses words).
    {"WideNodes", 1, 6000, 4, 3, 4, 0, 0},
    // Deep and narrow: subtree sizes past 255 all the way down.
    {"DeepNodes", 2, 4000, 30, 5, 200, 0, 0},
    // Tokens of 70,000 bytes: starts no longer fit 16 bits within a block.
    {"LongTokens", 3, 3000, 10, 10, 12, 40, 0},
    // Zero-width tokens and nodes opened and closed with nothing inside.
    {"EmptyNodesAndTokens", 4, 3000, 35, 45, 20, 0, 3},
    // Almost only tokens: a root with a few nodes far apart.
    {"SparseNodes", 5, 5000, 1, 60, 3, 0, 7},
};

INSTANTIATE_TEST_SUITE_P(Shapes, IndexNavigation, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::syntax
