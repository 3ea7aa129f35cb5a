#pragma once
// The lossless syntax tree: an immutable tree per parse (its text and a flat
// preorder index), its green form, and cheap navigation handles over it.
//
// Building: TreeBuilder records start/token/finish calls (plus checkpoints to
// open a node around children already added) and `finish` yields a GreenNode,
// the immutable root. Identical tokens and small identical subtrees are
// shared through the builder's cache; sharing never changes a result.
//
// Navigation: SyntaxTree::create(green, text) makes the navigable tree, owned
// by a shared_ptr, by expanding the green tree into a flat preorder index.
// The parser skips that step: it writes the index straight from its events
// (from_index), and the green tree, which navigation never reads, is built
// from the index only when someone asks for it. SyntaxNode and SyntaxToken
// are two-word handles (the tree and an element index) that are trivially
// copyable and compare by identity.
// Handles do not own the tree: whoever hands them out keeps the
// std::shared_ptr<const SyntaxTree> alive (a Parse, a program file).
//
// Invariant: the root's text is exactly the text the tree was built from.
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/syntax_kind.h"
#include "syntax/text_range.h"
#include "syntax/tree_index.h"

namespace vesk::syntax {

class GreenTree;  // storage of one built tree; see parser/tree_layout.h
using GreenNode = std::shared_ptr<const GreenTree>;

class TreeBuilder {
public:
    TreeBuilder();
    // Sizes the sharing tables for about `expected_tokens` tokens up front.
    explicit TreeBuilder(size_t expected_tokens);
    ~TreeBuilder();
    TreeBuilder(TreeBuilder&&) noexcept;
    TreeBuilder& operator=(TreeBuilder&&) noexcept;

    struct Checkpoint {
        uint32_t children_len;
    };

    void start_node(SyntaxKind kind);
    void token(SyntaxKind kind, std::string_view text);
    void finish_node();
    // A checkpoint taken before children were added; start_node_at opens a
    // node of `kind` that adopts every child added since the checkpoint.
    Checkpoint checkpoint() const;
    void start_node_at(Checkpoint cp, SyntaxKind kind);
    // The builder must hold exactly one finished node (the root) and no open
    // node; otherwise the process stops with an internal-error message.
    GreenNode finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Memory owned by one green tree, for the benchmarks.
size_t green_memory_bytes(const GreenNode& green);

class SyntaxTree;
class SyntaxNode;
class SyntaxToken;
class SyntaxElement;

enum class WalkEventKind : uint8_t { Enter, Leave };
template <typename T>
struct WalkEvent {
    WalkEventKind kind;
    T item;
};

// What lies at an offset: nothing (an empty tree), one token, or the two
// tokens that meet at a boundary (left first).
struct TokenAtOffset;

class SyntaxNode {
public:
    SyntaxNode() = default;  // a null handle; only for containers, never navigated

    SyntaxKind kind() const;
    TextRange text_range() const;
    std::string_view text() const;  // the exact source text of the node
    const SyntaxTree& tree() const { return *tree_; }

    std::optional<SyntaxNode> parent() const;
    std::optional<SyntaxNode> first_child() const;
    std::optional<SyntaxNode> last_child() const;
    std::optional<SyntaxElement> first_child_or_token() const;
    std::optional<SyntaxElement> last_child_or_token() const;
    std::optional<SyntaxNode> next_sibling() const;
    std::optional<SyntaxNode> prev_sibling() const;
    std::optional<SyntaxElement> next_sibling_or_token() const;
    std::optional<SyntaxElement> prev_sibling_or_token() const;
    std::optional<SyntaxToken> first_token() const;  // first descendant token
    std::optional<SyntaxToken> last_token() const;

    // Lazy ranges; iterating allocates nothing. Defined after SyntaxElement.
    class ChildIter;
    class ChildElemIter;
    class PreorderIter;
    class PreorderElemIter;
    template <typename It>
    struct Range {
        It b, e;
        It begin() const { return b; }
        It end() const { return e; }
    };
    Range<ChildIter> children() const;                  // direct child nodes
    Range<ChildElemIter> children_with_tokens() const;  // direct children, tokens included
    Range<PreorderIter> preorder() const;               // Enter/Leave over nodes, self included
    Range<PreorderElemIter> preorder_with_tokens() const;
    std::vector<SyntaxNode> descendants() const;        // preorder nodes, self first
    std::vector<SyntaxElement> descendants_with_tokens() const;
    std::vector<SyntaxToken> tokens() const;            // every descendant token in order

    // The token(s) of this node's subtree at `offset`: Single inside a token
    // and at the node's first or last byte boundary, Between (left first)
    // where two tokens meet, None when the node's range is empty or does not
    // contain `offset`. Empty tokens are never reported.
    TokenAtOffset token_at_offset(uint32_t offset) const;
    // The smallest element (node or token) whose range contains `range`.
    // An empty range that sits on a boundary between two tokens resolves to
    // the token on its left; at the node's start, to the deepest element along
    // the first-child chain. A range that this node does not contain gives the
    // node itself.
    SyntaxElement covering_element(TextRange range) const;
    // The direct child (node or token) whose range is exactly `range`; for an
    // empty range that several empty children share, the first of them.
    std::optional<SyntaxElement> child_or_token_at_range(TextRange range) const;

    // Index of this node in the tree's element numbering (preorder over nodes
    // and tokens, root = 0; stable for the tree's life); used by node pointers
    // and hashing.
    uint32_t index() const { return index_; }
    const SyntaxTree* tree_ptr() const { return tree_; }

    friend bool operator==(const SyntaxNode& a, const SyntaxNode& b) { return a.tree_ == b.tree_ && a.index_ == b.index_; }

private:
    friend class SyntaxTree;
    friend class SyntaxToken;
    friend class SyntaxElement;
    SyntaxNode(const SyntaxTree* tree, uint32_t index) : tree_(tree), index_(index) {}
    const SyntaxTree* tree_ = nullptr;
    uint32_t index_ = 0;
};

class SyntaxToken {
public:
    SyntaxToken() = default;

    SyntaxKind kind() const;
    TextRange text_range() const;
    std::string_view text() const;
    SyntaxNode parent() const;  // every token has a parent node
    std::optional<SyntaxElement> next_sibling_or_token() const;
    std::optional<SyntaxElement> prev_sibling_or_token() const;
    std::optional<SyntaxToken> next_token() const;  // next token of the whole tree
    std::optional<SyntaxToken> prev_token() const;
    uint32_t index() const { return index_; }
    const SyntaxTree* tree_ptr() const { return tree_; }

    friend bool operator==(const SyntaxToken& a, const SyntaxToken& b) { return a.tree_ == b.tree_ && a.index_ == b.index_; }

private:
    friend class SyntaxTree;
    friend class SyntaxNode;
    friend class SyntaxElement;
    SyntaxToken(const SyntaxTree* tree, uint32_t index) : tree_(tree), index_(index) {}
    const SyntaxTree* tree_ = nullptr;
    uint32_t index_ = 0;
};

class SyntaxElement {
public:
    SyntaxElement() = default;
    SyntaxElement(SyntaxNode n) : tree_(n.tree_), index_(n.index_), is_node_(true) {}
    SyntaxElement(SyntaxToken t) : tree_(t.tree_), index_(t.index_), is_node_(false) {}

    bool is_node() const { return is_node_; }
    bool is_token() const { return !is_node_; }
    std::optional<SyntaxNode> as_node() const;
    std::optional<SyntaxToken> as_token() const;
    SyntaxKind kind() const;
    TextRange text_range() const;
    std::string_view text() const;
    std::optional<SyntaxNode> parent() const;
    std::optional<SyntaxElement> next_sibling_or_token() const;
    std::optional<SyntaxElement> prev_sibling_or_token() const;

    friend bool operator==(const SyntaxElement& a, const SyntaxElement& b) {
        return a.tree_ == b.tree_ && a.index_ == b.index_ && a.is_node_ == b.is_node_;
    }

    uint32_t index() const { return index_; }
    const SyntaxTree* tree_ptr() const { return tree_; }

private:
    friend class SyntaxTree;
    friend class SyntaxNode;
    friend class SyntaxToken;
    SyntaxElement(const SyntaxTree* tree, uint32_t index, bool is_node) : tree_(tree), index_(index), is_node_(is_node) {}
    const SyntaxTree* tree_ = nullptr;
    uint32_t index_ = 0;
    bool is_node_ = false;
};

struct TokenAtOffset {
    enum class Kind : uint8_t { None, Single, Between } kind = Kind::None;
    SyntaxToken left;   // valid for Single and Between
    SyntaxToken right;  // valid for Between
    // At a boundary, the left or the right token; the single token otherwise.
    std::optional<SyntaxToken> left_biased() const;
    std::optional<SyntaxToken> right_biased() const;
};

class SyntaxTree {
public:
    // `text` must be the concatenation of the green tree's token texts.
    static std::shared_ptr<const SyntaxTree> create(GreenNode green, std::string text);
    // For the parser, which writes the navigation index straight from its
    // events: no green tree, no expansion, no second check of the text. The
    // text is shared, not copied (callers that keep it, like the server, hold
    // one copy between them).
    static std::shared_ptr<const SyntaxTree> from_index(std::shared_ptr<const std::string> text,
                                                        layout::TreeIndex&& index);

    SyntaxNode root() const;
    // The green tree of a tree made by `from_index` is built from the index
    // on the first call (through the sharing builder, so identical tokens
    // and small subtrees are shared as always) and kept; calls from several
    // threads build it once.
    const GreenNode& green() const;
    std::string_view text() const { return text_; }
    // Bytes held by the navigable tree: text (also when shared), index, and
    // the green tree once it exists.
    size_t memory_bytes() const;

    SyntaxTree(const SyntaxTree&) = delete;
    SyntaxTree& operator=(const SyntaxTree&) = delete;
    ~SyntaxTree();

    struct Impl;
    const Impl& impl() const { return *impl_; }

    // The navigation index, read by the inline handle accessors below.
    const layout::TreeIndex& ix() const { return ix_; }

    // Kinds of elements by index, for the inline handle accessors below: one
    // byte per element, offset by the first node kind for nodes; 0xFF means
    // the kind is looked up in a side table (a token with a node kind or the
    // reverse, which only hand-built trees have).
    SyntaxKind node_kind_at(uint32_t i) const {
        uint8_t c = ix_.kind_codes()[i];
        return c != kKindEscape ? static_cast<SyntaxKind>(c + kFirstNodeKind) : escaped_kind(i);
    }
    SyntaxKind token_kind_at(uint32_t i) const {
        uint8_t c = ix_.kind_codes()[i];
        return c != kKindEscape ? static_cast<SyntaxKind>(c) : escaped_kind(i);
    }

private:
    friend class SyntaxNode;
    friend class SyntaxToken;
    friend class SyntaxElement;
    // The handle for an index the navigation index answered, or nothing for
    // its `kNone`.
    std::optional<SyntaxNode> node_or_none(uint32_t index) const;
    std::optional<SyntaxElement> element_or_none(uint32_t index) const;

    static constexpr uint8_t kKindEscape = layout::TreeIndex::kEscape8;
    static constexpr uint16_t kFirstNodeKind = to_raw(SyntaxKind::Root);

    SyntaxTree();
    SyntaxKind escaped_kind(uint32_t i) const;
    // The index and the text live in the tree itself, so a handle reaches
    // them through its tree pointer alone; the rest (the text's owner, the
    // green tree) is behind impl_.
    layout::TreeIndex ix_;
    std::string_view text_;
    std::unique_ptr<Impl> impl_;
};

inline SyntaxKind SyntaxNode::kind() const { return tree_->node_kind_at(index_); }
inline SyntaxKind SyntaxToken::kind() const { return tree_->token_kind_at(index_); }
inline SyntaxKind SyntaxElement::kind() const {
    return is_node_ ? tree_->node_kind_at(index_) : tree_->token_kind_at(index_);
}

// The accessors every later phase calls per node are inline: each is a few
// loads from the tree's index, cheaper than a call.

inline TextRange SyntaxNode::text_range() const { return tree_->ix().node_range(index_); }
inline std::string_view SyntaxNode::text() const {
    TextRange r = text_range();
    return tree_->text().substr(r.start, r.len());
}
inline std::optional<SyntaxNode> SyntaxTree::node_or_none(uint32_t index) const {
    if (index == layout::kNone) return std::nullopt;
    return SyntaxNode(this, index);
}
inline std::optional<SyntaxElement> SyntaxTree::element_or_none(uint32_t index) const {
    if (index == layout::kNone) return std::nullopt;
    return SyntaxElement(this, index, ix_.is_node(index));
}

inline std::optional<SyntaxNode> SyntaxNode::parent() const { return tree_->node_or_none(tree_->ix().parent_of(index_)); }
inline std::optional<SyntaxNode> SyntaxNode::first_child() const {
    return tree_->node_or_none(tree_->ix().first_child(index_));
}
inline std::optional<SyntaxNode> SyntaxNode::next_sibling() const {
    return tree_->node_or_none(tree_->ix().next_sibling(index_));
}
inline std::optional<SyntaxElement> SyntaxNode::first_child_or_token() const {
    return tree_->element_or_none(tree_->ix().first_child_or_token(index_));
}
inline std::optional<SyntaxElement> SyntaxNode::next_sibling_or_token() const {
    return tree_->element_or_none(tree_->ix().next_sibling_or_token(index_));
}

inline TextRange SyntaxToken::text_range() const { return tree_->ix().token_range(index_); }
inline std::string_view SyntaxToken::text() const {
    TextRange r = text_range();
    return tree_->text().substr(r.start, r.len());
}
inline SyntaxNode SyntaxToken::parent() const { return SyntaxNode(tree_, tree_->ix().parent_of(index_)); }
inline std::optional<SyntaxElement> SyntaxToken::next_sibling_or_token() const {
    return tree_->element_or_none(tree_->ix().next_sibling_or_token(index_));
}

inline std::optional<SyntaxNode> SyntaxElement::as_node() const {
    if (!is_node_) return std::nullopt;
    return SyntaxNode(tree_, index_);
}
inline std::optional<SyntaxToken> SyntaxElement::as_token() const {
    if (is_node_) return std::nullopt;
    return SyntaxToken(tree_, index_);
}
inline TextRange SyntaxElement::text_range() const {
    return is_node_ ? tree_->ix().node_range(index_) : tree_->ix().token_range(index_);
}
inline std::string_view SyntaxElement::text() const {
    TextRange r = text_range();
    return tree_->text().substr(r.start, r.len());
}
inline std::optional<SyntaxNode> SyntaxElement::parent() const {
    return tree_->node_or_none(tree_->ix().parent_of(index_));
}
inline std::optional<SyntaxElement> SyntaxElement::next_sibling_or_token() const {
    return tree_->element_or_none(tree_->ix().next_sibling_or_token(index_));
}

// --- iterators (generic walks over the handle API; iterative, no allocation)

// Children are walked within the parent's subtree end, read once when the
// walk starts: a step is the current child's subtree end and, for nodes, a
// scan of the node bits up to the next node; no parent lookups.
class SyntaxNode::ChildIter {
public:
    using value_type = SyntaxNode;
    using difference_type = std::ptrdiff_t;
    ChildIter() = default;
    explicit ChildIter(const SyntaxNode& parent)
        : tree_(parent.tree_), end_(parent.tree_->ix().node_end(parent.index_)) {
        cur_ = tree_->ix().first_node_in(parent.index_ + 1, end_);
        if (cur_ == end_) cur_ = layout::kNone;
    }
    SyntaxNode operator*() const { return SyntaxNode(tree_, cur_); }
    ChildIter& operator++() {
        const layout::TreeIndex& ix = tree_->ix();
        cur_ = ix.first_node_in(ix.node_end(cur_), end_);
        if (cur_ == end_) cur_ = layout::kNone;
        return *this;
    }
    ChildIter operator++(int) {
        ChildIter old = *this;
        ++*this;
        return old;
    }
    // Iterators of one walk share the tree; the end iterator has no tree.
    friend bool operator==(const ChildIter& a, const ChildIter& b) { return a.cur_ == b.cur_; }

private:
    const SyntaxTree* tree_ = nullptr;
    uint32_t cur_ = layout::kNone;
    uint32_t end_ = 0;
};

class SyntaxNode::ChildElemIter {
public:
    using value_type = SyntaxElement;
    using difference_type = std::ptrdiff_t;
    ChildElemIter() = default;
    explicit ChildElemIter(const SyntaxNode& parent)
        : tree_(parent.tree_), end_(parent.tree_->ix().node_end(parent.index_)) {
        cur_ = parent.index_ + 1 < end_ ? parent.index_ + 1 : layout::kNone;
    }
    SyntaxElement operator*() const { return SyntaxElement(tree_, cur_, tree_->ix().is_node(cur_)); }
    ChildElemIter& operator++() {
        uint32_t next = tree_->ix().subtree_end(cur_);
        cur_ = next < end_ ? next : layout::kNone;
        return *this;
    }
    ChildElemIter operator++(int) {
        ChildElemIter old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const ChildElemIter& a, const ChildElemIter& b) { return a.cur_ == b.cur_; }

private:
    const SyntaxTree* tree_ = nullptr;
    uint32_t cur_ = layout::kNone;
    uint32_t end_ = 0;
};

class SyntaxNode::PreorderIter {
public:
    using value_type = WalkEvent<SyntaxNode>;
    using difference_type = std::ptrdiff_t;
    PreorderIter() = default;
    PreorderIter(SyntaxNode root, bool at_end) : root_(root), ev_{WalkEventKind::Enter, root}, done_(at_end) {}
    WalkEvent<SyntaxNode> operator*() const { return ev_; }
    PreorderIter& operator++() {
        if (ev_.kind == WalkEventKind::Enter) {
            if (auto c = ev_.item.first_child()) ev_ = {WalkEventKind::Enter, *c};
            else ev_.kind = WalkEventKind::Leave;
            return *this;
        }
        if (ev_.item == root_) {
            done_ = true;
            return *this;
        }
        if (auto s = ev_.item.next_sibling()) ev_ = {WalkEventKind::Enter, *s};
        else ev_ = {WalkEventKind::Leave, *ev_.item.parent()};
        return *this;
    }
    PreorderIter operator++(int) {
        PreorderIter old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const PreorderIter& a, const PreorderIter& b) {
        if (a.done_ || b.done_) return a.done_ == b.done_;
        return a.ev_.kind == b.ev_.kind && a.ev_.item == b.ev_.item;
    }

private:
    SyntaxNode root_;
    WalkEvent<SyntaxNode> ev_{WalkEventKind::Enter, SyntaxNode{}};
    bool done_ = true;
};

class SyntaxNode::PreorderElemIter {
public:
    using value_type = WalkEvent<SyntaxElement>;
    using difference_type = std::ptrdiff_t;
    PreorderElemIter() = default;
    PreorderElemIter(SyntaxNode root, bool at_end)
        : root_(root), ev_{WalkEventKind::Enter, SyntaxElement(root)}, done_(at_end) {}
    WalkEvent<SyntaxElement> operator*() const { return ev_; }
    PreorderElemIter& operator++() {
        if (ev_.kind == WalkEventKind::Enter) {
            if (ev_.item.is_node()) {
                if (auto c = ev_.item.as_node()->first_child_or_token()) ev_ = {WalkEventKind::Enter, *c};
                else ev_.kind = WalkEventKind::Leave;
            } else {
                ev_.kind = WalkEventKind::Leave;
            }
            return *this;
        }
        if (ev_.item == SyntaxElement(root_)) {
            done_ = true;
            return *this;
        }
        if (auto s = ev_.item.next_sibling_or_token()) ev_ = {WalkEventKind::Enter, *s};
        else ev_ = {WalkEventKind::Leave, SyntaxElement(*ev_.item.parent())};
        return *this;
    }
    PreorderElemIter operator++(int) {
        PreorderElemIter old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const PreorderElemIter& a, const PreorderElemIter& b) {
        if (a.done_ || b.done_) return a.done_ == b.done_;
        return a.ev_.kind == b.ev_.kind && a.ev_.item == b.ev_.item;
    }

private:
    SyntaxNode root_;
    WalkEvent<SyntaxElement> ev_{WalkEventKind::Enter, SyntaxElement{}};
    bool done_ = true;
};

inline SyntaxNode::Range<SyntaxNode::ChildIter> SyntaxNode::children() const {
    return {ChildIter(*this), ChildIter()};
}
inline SyntaxNode::Range<SyntaxNode::ChildElemIter> SyntaxNode::children_with_tokens() const {
    return {ChildElemIter(*this), ChildElemIter()};
}
inline SyntaxNode::Range<SyntaxNode::PreorderIter> SyntaxNode::preorder() const {
    return {PreorderIter(*this, false), PreorderIter(*this, true)};
}
inline SyntaxNode::Range<SyntaxNode::PreorderElemIter> SyntaxNode::preorder_with_tokens() const {
    return {PreorderElemIter(*this, false), PreorderElemIter(*this, true)};
}

}  // namespace vesk::syntax

template <>
struct std::hash<vesk::syntax::SyntaxNode> {
    size_t operator()(const vesk::syntax::SyntaxNode& n) const noexcept {
        return std::hash<const void*>{}(n.tree_ptr()) ^ (size_t{n.index()} * 0x9E3779B97F4A7C15ull);
    }
};
