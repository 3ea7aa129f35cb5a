/*
 * Builds and navigates lossless syntax trees in two forms. TreeBuilder collects child references
 * on a stack while nodes are open and hands each finished node to a GreenWriter, ending with a
 * single green root. SyntaxTree::create expands that green DAG into a flat preorder TreeIndex and
 * checks on the way that the tokens spell the source text exactly. SyntaxTree::from_index starts
 * from an index instead and rebuilds the green tree only on the first green() call. Node, token
 * and element handles are a tree pointer plus a preorder index, and Nav answers sibling and offset
 * queries over the shared index.
 */
#include "syntax/syntax_tree.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>

#include "syntax/parser/tree_layout.h"

namespace vesk::syntax {

using layout::internal_error;
using layout::kNone;
using layout::make_ref;
using layout::ref_id;
using layout::ref_is_node;

// A null green node counts as zero bytes.
size_t green_memory_bytes(const GreenNode& green) { return green ? green->memory_bytes() : 0; }

// ---------------------------------------------------------------- building

struct TreeBuilder::Impl {
    struct Open {
        SyntaxKind kind;
        // Position in `pending` where this node's children begin; everything from there to the end
        // belongs to it when it closes.
        uint32_t first_child;  // index into `pending`
    };

    explicit Impl(size_t expected_tokens = 0) : green(expected_tokens) {}

    layout::GreenWriter green;
    // Each entry is a make_ref of a green id plus a flag telling node refs from token refs.
    std::vector<uint32_t> pending;  // children of every open node, innermost last
    std::vector<Open> open;
};

TreeBuilder::TreeBuilder() : impl_(std::make_unique<Impl>()) {}
TreeBuilder::TreeBuilder(size_t expected_tokens) : impl_(std::make_unique<Impl>(expected_tokens)) {}
TreeBuilder::~TreeBuilder() = default;
TreeBuilder::TreeBuilder(TreeBuilder&&) noexcept = default;
TreeBuilder& TreeBuilder::operator=(TreeBuilder&&) noexcept = default;

void TreeBuilder::start_node(SyntaxKind kind) {
    // Only records where the node's children will start; nothing is written until finish_node.
    impl_->open.push_back({kind, static_cast<uint32_t>(impl_->pending.size())});
}

void TreeBuilder::token(SyntaxKind kind, std::string_view text) {
    // Tokens go into the green writer at once, and only their reference waits in `pending`.
    impl_->pending.push_back(make_ref(impl_->green.token(to_raw(kind), text), false));
}

void TreeBuilder::finish_node() {
    Impl& b = *impl_;
    if (b.open.empty()) internal_error("tree builder: finish_node without an open node");
    Impl::Open top = b.open.back();
    b.open.pop_back();
    // Takes the slice from first_child to the end as children, possibly none. For example, with
    // pending [a,b,c] and top {K,1}, node K gets [b,c] and pending becomes [a,K].
    auto n = static_cast<uint32_t>(b.pending.size() - top.first_child);
    uint32_t id = b.green.node(to_raw(top.kind), b.pending.data() + top.first_child, n);
    b.pending.resize(top.first_child);
    b.pending.push_back(make_ref(id, true));
}

TreeBuilder::Checkpoint TreeBuilder::checkpoint() const {
    // Records the current length of `pending`, so a later start_node_at can wrap everything pushed
    // after this point.
    return Checkpoint{static_cast<uint32_t>(impl_->pending.size())};
}

void TreeBuilder::start_node_at(Checkpoint cp, SyntaxKind kind) {
    Impl& b = *impl_;
    // A checkpoint below the innermost open node's first child would take children from an outer
    // node, and one beyond the current length points at refs already folded into a finished node;
    // both would break the nesting.
    uint32_t floor = b.open.empty() ? 0 : b.open.back().first_child;
    if (cp.children_len > b.pending.size() || cp.children_len < floor) {
        internal_error("tree builder: checkpoint does not lie within the innermost open node");
    }
    b.open.push_back({kind, cp.children_len});
}

GreenNode TreeBuilder::finish() {
    Impl& b = *impl_;
    // Every node must be closed, leaving exactly one reference, and that reference must be a node
    // rather than a bare token.
    if (!b.open.empty() || b.pending.size() != 1 || !ref_is_node(b.pending[0])) {
        internal_error("tree builder: finished without exactly one root node");
    }
    GreenNode result(b.green.finish(ref_id(b.pending[0])));
    // Resetting the state lets the builder be reused, though without the original expected_tokens
    // value.
    impl_ = std::make_unique<Impl>();
    return result;
}

// -------------------------------------------------------- navigation index

struct SyntaxTree::Impl {
    // Given to `create`, or built on the first `green()` call.
    GreenNode green;
    std::once_flag green_once;
    // create sets this so the call_once body returns at once, and memory_bytes reads it without
    // forcing a build.
    std::atomic<bool> green_ready{false};
    std::shared_ptr<const std::string> text_owner;  // never null once built
};

namespace {

// Element searches over the index that the handles below share. Starts
// never decrease along preorder.
struct Nav {
    const layout::TreeIndex& ix;

    // Zero-length tokens occupy no bytes, so offset searches skip them. This relies on offset_at(i
    // + 1) being where element i ends.
    bool is_nonempty_token(uint32_t i) const { return !ix.is_node(i) && ix.offset_at(i + 1) > ix.offset_at(i); }

    // Walks up from the element just before `i` to the child of i's parent.
    std::optional<uint32_t> prev_sibling(uint32_t i) const {
        uint32_t p = ix.parent_of(i);
        // If the element right before i is the parent, i is its first child and has no previous
        // sibling.
        if (p == kNone || i - 1 == p) return std::nullopt;
        uint32_t j = i - 1;
        while (ix.parent_of(j) != p) j = ix.parent_of(j);
        return j;
    }
    std::optional<uint32_t> last_child(uint32_t n) const {
        // size_of includes the node itself, so a size of 1 means it has no children.
        if (ix.size_of(n) <= 1) return std::nullopt;
        uint32_t j = ix.subtree_end(n) - 1;
        while (ix.parent_of(j) != n) j = ix.parent_of(j);
        return j;
    }

    // First element in [lo, hi) whose start is above `offset` (or at least
    // `offset`, when not `inclusive`).
    uint32_t first_starting_after(uint32_t lo, uint32_t hi, uint32_t offset, bool inclusive) const {
        // Binary search for the partition point, which needs starts that never decrease over [lo,
        // hi).
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            uint32_t s = ix.offset_at(mid);
            if (inclusive ? s <= offset : s < offset) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }
    // The last non-empty token in [lo, hi) that starts before `offset`
    // (or at it, when `inclusive`).
    std::optional<uint32_t> last_token_starting_before(uint32_t lo, uint32_t hi, uint32_t offset, bool inclusive) const {
        // Scans backwards past nodes and empty tokens, which can be linear when many of them share
        // a start.
        for (uint32_t j = first_starting_after(lo, hi, offset, inclusive); j > lo; --j) {
            if (is_nonempty_token(j - 1)) return j - 1;
        }
        return std::nullopt;
    }
    // The first non-empty token in [lo, hi) that starts exactly at `offset`.
    std::optional<uint32_t> token_starting_at(uint32_t lo, uint32_t hi, uint32_t offset) const {
        // Nodes and empty tokens that start at the same offset are passed over.
        for (uint32_t j = first_starting_after(lo, hi, offset, false); j < hi && ix.offset_at(j) == offset; ++j) {
            if (is_nonempty_token(j)) return j;
        }
        return std::nullopt;
    }
};

}  // namespace

namespace {

// The green streams decoded for expansion: where each token's text and each
// node's record are, and how many elements and tokens every node expands to
// (shared subtrees counted at each use). Children precede parents in id
// order, so one forward pass computes the counts.
struct DecodedGreen {
    struct Token {
        const char* text;
        uint32_t len;
        uint16_t raw;
    };
    std::vector<Token> tokens;
    std::vector<const uint8_t*> nodes;
    // Expanded element count per node, counting the node itself; kept in 64 bits so overflow can
    // be detected below.
    std::vector<uint64_t> elements;
    std::vector<uint64_t> token_counts;

    explicit DecodedGreen(const GreenTree& g) {
        // Token stream entries are a kind, a varint length and then that many text bytes.
        const auto* p = reinterpret_cast<const uint8_t*>(g.token_bytes.data());
        tokens.reserve(g.token_count);
        for (uint32_t id = 0; id < g.token_count; ++id) {
            uint16_t raw = layout::get_kind(p);
            uint32_t len = layout::get_varint(p);
            tokens.push_back({reinterpret_cast<const char*>(p), len, raw});
            p += len;
        }
        p = reinterpret_cast<const uint8_t*>(g.node_bytes.data());
        nodes.reserve(g.node_count);
        elements.resize(g.node_count);
        token_counts.resize(g.node_count);
        for (uint32_t id = 0; id < g.node_count; ++id) {
            nodes.push_back(p);
            // The node kind is read here only to advance past it.
            layout::get_kind(p);
            uint32_t n = layout::get_varint(p);
            uint64_t els = 1, toks = 0;
            for (uint32_t c = 0; c < n; ++c) {
                uint32_t ref = layout::get_varint(p);
                if (ref_is_node(ref)) {
                    // Node refs are relative: child id = id - ref_id(ref), so node 7 with ref id 2
                    // points at node 5, whose counts are already filled in.
                    els += elements[id - ref_id(ref)];
                    toks += token_counts[id - ref_id(ref)];
                } else {
                    ++els;
                    ++toks;
                }
            }
            // Indexes must stay below kNone, which serves as the "no parent" marker.
            if (els >= kNone) internal_error("syntax tree: more than 2^32 elements");
            elements[id] = els;
            token_counts[id] = toks;
        }
    }
};

[[noreturn]] void text_mismatch() { internal_error("syntax tree: text is not the concatenation of the tree's tokens"); }

// Expands the green DAG into the preorder index, checking the text on the
// way. Explicit stack: trees can be far deeper than the call stack allows.
layout::TreeIndex expand(const GreenTree& g, std::string_view text) {
    DecodedGreen d(g);
    uint32_t root = g.root;
    // Subtracting the token count from the element count gives the node count the writer is sized
    // with.
    uint64_t total = d.elements[root], tokens = d.token_counts[root];
    layout::IndexWriter w(static_cast<uint32_t>(total - tokens), static_cast<uint32_t>(tokens),
                          static_cast<uint32_t>(text.size()));

    struct Frame {
        const uint8_t* next_ref;
        uint32_t remaining;  // children not yet visited
        uint32_t id;         // green node id
        uint32_t element;    // its index in preorder
        uint32_t rank;       // its node rank
    };
    std::vector<Frame> stack;
    auto open = [&](uint32_t id, uint32_t parent) {
        const uint8_t* p = d.nodes[id];
        uint16_t raw = layout::unbias_node_kind(layout::get_kind(p));
        // The number of nodes written so far is this node's rank among nodes.
        uint32_t rank = w.nodes_added();
        uint32_t el = w.start_node(raw, parent);
        uint32_t n = layout::get_varint(p);
        stack.push_back({p, n, id, el, rank});
    };
    uint32_t offset = 0;
    open(root, kNone);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.remaining == 0) {
            // A node is finished only once all its children have been written, so the writer can
            // record where its subtree ends.
            w.finish_node(top.element, top.rank);
            stack.pop_back();
            continue;
        }
        --top.remaining;
        uint32_t ref = layout::get_varint(top.next_ref);
        if (ref_is_node(ref)) {
            // open pushes onto the stack and may reallocate it, invalidating `top`, so the loop
            // must continue and re-read stack.back().
            open(top.id - ref_id(ref), top.element);
            continue;
        }
        const DecodedGreen::Token& t = d.tokens[ref_id(ref)];
        // The length check comes first so memcmp never reads past the end of the text.
        if (t.len > text.size() - offset || std::memcmp(text.data() + offset, t.text, t.len) != 0) text_mismatch();
        w.token(t.raw, top.element, offset);
        offset += t.len;
    }
    // Text left over after the last token is also a mismatch.
    if (offset != text.size()) text_mismatch();
    return w.finish();
}

}  // namespace

SyntaxTree::SyntaxTree() : impl_(std::make_unique<Impl>()) {}
SyntaxTree::~SyntaxTree() = default;

std::shared_ptr<const SyntaxTree> SyntaxTree::create(GreenNode green, std::string text) {
    // Offsets are 32-bit, so the text must stay below UINT32_MAX bytes.
    if (text.size() >= UINT32_MAX) internal_error("syntax tree: text too long for 32-bit offsets");
    // Expansion and the text check run before any tree is allocated, so a mismatch stops here.
    layout::TreeIndex ix = expand(*green, text);
    std::shared_ptr<SyntaxTree> tree(new SyntaxTree());
    tree->impl_->green = std::move(green);
    tree->impl_->green_ready.store(true, std::memory_order_release);
    tree->impl_->text_owner = std::make_shared<const std::string>(std::move(text));
    // text_ views the heap string held by text_owner and stays valid for as long as text_owner
    // holds it.
    tree->text_ = *tree->impl_->text_owner;
    tree->ix_ = std::move(ix);
    return tree;
}

std::shared_ptr<const SyntaxTree> SyntaxTree::from_index(std::shared_ptr<const std::string> text,
                                                      layout::TreeIndex&& index) {
    std::shared_ptr<SyntaxTree> tree(new SyntaxTree());
    tree->impl_->text_owner = std::move(text);
    tree->text_ = *tree->impl_->text_owner;
    tree->ix_ = std::move(index);
    return tree;
}

namespace {

// The green tree of an index, fed to a TreeBuilder (so it is shared exactly
// as any built tree): elements come in preorder, and a node closes when the
// walk reaches its subtree's end.
GreenNode green_from_index(const layout::TreeIndex& ix, std::string_view text) {
    TreeBuilder builder(ix.token_count());
    std::vector<uint32_t> open_ends;  // subtree end of every open node, innermost last
    for (uint32_t i = 0; i < ix.count(); ++i) {
        // Before element i, every open node whose subtree ended at or before i is closed. For
        // example, node 0 with subtree end 3 closes when i reaches 3.
        for (; !open_ends.empty() && open_ends.back() <= i; open_ends.pop_back()) builder.finish_node();
        if (ix.is_node(i)) {
            builder.start_node(ix.kind_of(i));
            open_ends.push_back(ix.subtree_end(i));
        } else {
            const TextRange r = ix.range_of(i);
            builder.token(ix.kind_of(i), text.substr(r.start, r.len()));
        }
    }
    // Nodes whose subtrees run to the end of the index close after the loop.
    for (; !open_ends.empty(); open_ends.pop_back()) builder.finish_node();
    return builder.finish();
}

}  // namespace

SyntaxKind SyntaxTree::escaped_kind(uint32_t i) const { return ix_.kind_of(i); }

SyntaxNode SyntaxTree::root() const { return SyntaxNode(this, 0); }
const GreenNode& SyntaxTree::green() const {
    Impl& t = *impl_;
    // call_once lets only one thread build the tree while the others wait; a tree made by create
    // skips the build via green_ready.
    std::call_once(t.green_once, [this, &t] {
        if (t.green_ready.load(std::memory_order_acquire)) return;
        t.green = green_from_index(ix_, text_);
        t.green_ready.store(true, std::memory_order_release);
    });
    return t.green;
}
size_t SyntaxTree::memory_bytes() const {
    const Impl& t = *impl_;
    // An unbuilt green tree is left out rather than built just to be measured.
    const size_t green_bytes = t.green_ready.load(std::memory_order_acquire) ? green_memory_bytes(t.green) : 0;
    return sizeof(SyntaxTree) + sizeof(Impl) + t.text_owner->capacity() + ix_.memory_bytes() + green_bytes;
}

// ---------------------------------------------------------------- handles

std::optional<SyntaxElement> SyntaxNode::last_child_or_token() const {
    const Nav nav{tree_->ix()};
    if (auto c = nav.last_child(index_)) return SyntaxElement(tree_, *c, nav.ix.is_node(*c));
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxNode::last_child() const {
    const Nav nav{tree_->ix()};
    // Walks siblings backwards from the last child, skipping tokens.
    for (auto c = nav.last_child(index_); c; c = nav.prev_sibling(*c)) {
        if (nav.ix.is_node(*c)) return SyntaxNode(tree_, *c);
    }
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxNode::prev_sibling() const {
    const Nav nav{tree_->ix()};
    for (auto s = nav.prev_sibling(index_); s; s = nav.prev_sibling(*s)) {
        if (nav.ix.is_node(*s)) return SyntaxNode(tree_, *s);
    }
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxNode::prev_sibling_or_token() const {
    const Nav nav{tree_->ix()};
    if (auto s = nav.prev_sibling(index_)) return SyntaxElement(tree_, *s, nav.ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxNode::first_token() const {
    const auto& ix = tree_->ix();
    // The first token in preorder anywhere in the subtree, which may sit deep inside the first
    // child and may be empty.
    for (uint32_t j = index_ + 1, e = ix.subtree_end(index_); j < e; ++j) {
        if (!ix.is_node(j)) return SyntaxToken(tree_, j);
    }
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxNode::last_token() const {
    const auto& ix = tree_->ix();
    for (uint32_t j = ix.subtree_end(index_); j > index_ + 1; --j) {
        if (!ix.is_node(j - 1)) return SyntaxToken(tree_, j - 1);
    }
    return std::nullopt;
}

std::vector<SyntaxNode> SyntaxNode::descendants() const {
    const auto& ix = tree_->ix();
    const uint32_t end = ix.node_end(index_);
    std::vector<SyntaxNode> out;
    // The subtree's node count is a difference of ranks: one allocation.
    out.reserve(ix.node_rank(end) - ix.node_rank(index_));
    ix.for_each_node_in(index_, end, [&](uint32_t j) { out.push_back(SyntaxNode(tree_, j)); });
    return out;
}

std::vector<SyntaxElement> SyntaxNode::descendants_with_tokens() const {
    const auto& ix = tree_->ix();
    std::vector<SyntaxElement> out;
    // The node itself is included, which is why size_of is the exact count.
    out.reserve(ix.size_of(index_));
    for (uint32_t j = index_, e = ix.subtree_end(index_); j < e; ++j) out.push_back(SyntaxElement(tree_, j, ix.is_node(j)));
    return out;
}

std::vector<SyntaxToken> SyntaxNode::tokens() const {
    const auto& ix = tree_->ix();
    std::vector<SyntaxToken> out;
    // Every token in the subtree, including empty ones, in text order.
    for (uint32_t j = index_ + 1, e = ix.subtree_end(index_); j < e; ++j) {
        if (!ix.is_node(j)) out.push_back(SyntaxToken(tree_, j));
    }
    return out;
}

TokenAtOffset SyntaxNode::token_at_offset(uint32_t offset) const {
    const Nav nav{tree_->ix()};
    const auto& ix = nav.ix;
    TextRange r = ix.range_of(index_);
    TokenAtOffset result;
    // An empty node, or an offset outside [start, end], yields Kind::None.
    if (r.is_empty() || !r.contains_inclusive(offset)) return result;
    uint32_t lo = index_ + 1, hi = ix.subtree_end(index_);
    auto left = nav.last_token_starting_before(lo, hi, offset, /*inclusive=*/false);
    // A left token ending past the offset means the offset falls strictly inside it.
    if (left && ix.range_of(*left).end > offset) {
        result.kind = TokenAtOffset::Kind::Single;
        result.left = SyntaxToken(tree_, *left);
        return result;
    }
    auto right = nav.token_starting_at(lo, hi, offset);
    // Otherwise the offset is a boundary. In "a+b", offset 1 gives Between(a, +), offset 0 gives
    // Single(a) from the right, and offset 3 gives Single(b).
    if (left && right) {
        result.kind = TokenAtOffset::Kind::Between;
        result.left = SyntaxToken(tree_, *left);
        result.right = SyntaxToken(tree_, *right);
    } else if (left || right) {
        result.kind = TokenAtOffset::Kind::Single;
        result.left = SyntaxToken(tree_, left ? *left : *right);
    }
    return result;
}

SyntaxElement SyntaxNode::covering_element(TextRange range) const {
    const Nav nav{tree_->ix()};
    const auto& ix = nav.ix;
    TextRange r = ix.range_of(index_);
    // A range the node does not contain falls back to the node itself.
    if (!r.contains_range(range)) return SyntaxElement(*this);
    uint32_t lo = index_ + 1, hi = ix.subtree_end(index_);
    if (range.is_empty() && range.start == r.start) {
        // Every element on the first-child chain starts here; take the deepest.
        uint32_t j = index_;
        while (ix.is_node(j) && ix.size_of(j) > 1) ++j;
        return SyntaxElement(tree_, j, ix.is_node(j));
    }
    // The token holding the range's first byte (for an empty range, the one
    // ending at it), then up to the first element that holds the whole range.
    auto t = nav.last_token_starting_before(lo, hi, range.start, /*inclusive=*/!range.is_empty());
    if (!t) return SyntaxElement(*this);
    uint32_t e = *t;
    while (!ix.range_of(e).contains_range(range)) e = ix.parent_of(e);
    return SyntaxElement(tree_, e, ix.is_node(e));
}

std::optional<SyntaxElement> SyntaxNode::child_or_token_at_range(TextRange range) const {
    const Nav nav{tree_->ix()};
    const auto& ix = nav.ix;
    if (!ix.range_of(index_).contains_range(range)) return std::nullopt;
    if (range.is_empty()) {
        // An empty range can only match a direct child with exactly that empty range, so the
        // direct children are scanned in order.
        for (uint32_t c = ix.first_child_or_token(index_); c != kNone; c = ix.next_sibling_or_token(c)) {
            if (ix.range_of(c) == range) return SyntaxElement(tree_, c, ix.is_node(c));
        }
        return std::nullopt;
    }
    auto t = nav.last_token_starting_before(index_ + 1, ix.subtree_end(index_), range.start, /*inclusive=*/true);
    if (!t) return std::nullopt;
    uint32_t e = *t;
    while (ix.parent_of(e) != index_) e = ix.parent_of(e);
    if (ix.range_of(e) != range) return std::nullopt;
    return SyntaxElement(tree_, e, ix.is_node(e));
}

std::optional<SyntaxElement> SyntaxToken::prev_sibling_or_token() const {
    const Nav nav{tree_->ix()};
    if (auto s = nav.prev_sibling(index_)) return SyntaxElement(tree_, *s, nav.ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxToken::next_token() const {
    const auto& ix = tree_->ix();
    // Continues past the parent across the whole tree and returns empty tokens too.
    for (uint32_t j = index_ + 1; j < ix.count(); ++j) {
        if (!ix.is_node(j)) return SyntaxToken(tree_, j);
    }
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxToken::prev_token() const {
    const auto& ix = tree_->ix();
    for (uint32_t j = index_; j > 0; --j) {
        if (!ix.is_node(j - 1)) return SyntaxToken(tree_, j - 1);
    }
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxElement::prev_sibling_or_token() const {
    const Nav nav{tree_->ix()};
    if (auto s = nav.prev_sibling(index_)) return SyntaxElement(tree_, *s, nav.ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxToken> TokenAtOffset::left_biased() const {
    // For both Single and Between, the left-biased answer is held in `left`.
    if (kind == Kind::None) return std::nullopt;
    return left;
}

std::optional<SyntaxToken> TokenAtOffset::right_biased() const {
    switch (kind) {
        case Kind::None:
            return std::nullopt;
        case Kind::Single:
            return left;
        case Kind::Between:
            return right;
    }
    // Reached only if kind holds a value outside the three enumerators.
    return std::nullopt;
}

}  // namespace vesk::syntax
