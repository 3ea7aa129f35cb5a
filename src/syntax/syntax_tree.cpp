#include "syntax/syntax_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk::syntax {
namespace {

[[noreturn]] void internal_error(const char* message) {
    std::fprintf(stderr, "internal error: %s\n", message);
    std::abort();
}

// A child reference in the green tree: the id shifted left once, the low bit
// set for a node and clear for a token.
constexpr uint32_t make_ref(uint32_t id, bool node) { return (id << 1) | (node ? 1u : 0u); }
constexpr bool ref_is_node(uint32_t ref) { return (ref & 1u) != 0; }
constexpr uint32_t ref_id(uint32_t ref) { return ref >> 1; }

// Nodes with at most this many children are hash-consed; larger ones are
// almost never repeated, so hashing them would only cost time.
constexpr size_t kMaxSharedChildren = 3;

constexpr uint32_t kNoParent = UINT32_MAX;
// Set in the navigation index's kind word for nodes (raw kinds stay below 2^9).
constexpr uint16_t kNodeBit = 0x8000;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t hash_token(uint16_t kind, std::string_view text) {
    return mix(std::hash<std::string_view>{}(text), kind);
}

uint64_t hash_node(uint16_t kind, const uint32_t* refs, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull ^ kind;
    for (size_t i = 0; i < n; ++i) h = mix(h, refs[i]);
    return h;
}

// Open-addressing set of ids keyed by a hash; the caller supplies equality,
// so keys live wherever the ids point (no copies of texts or child lists).
class InternTable {
public:
    template <typename Eq>
    std::optional<uint32_t> find(uint64_t hash, Eq&& eq) const {
        if (slots_.empty()) return std::nullopt;
        size_t mask = slots_.size() - 1;
        uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id_plus_one == 0) return std::nullopt;
            if (s.tag == tag && eq(s.id_plus_one - 1)) return s.id_plus_one - 1;
        }
    }

    void insert(uint64_t hash, uint32_t id) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(hash, id);
        ++count_;
    }

    size_t memory_bytes() const { return slots_.capacity() * sizeof(Slot) + hashes_.capacity() * sizeof(uint64_t); }

private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t id_plus_one = 0;
    };

    void place(uint64_t hash, uint32_t id) {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            if (slots_[i].id_plus_one == 0) {
                slots_[i] = Slot{static_cast<uint32_t>(hash >> 32), id + 1};
                break;
            }
        }
        if (hashes_.size() <= id) hashes_.resize(id + 1);
        hashes_[id] = hash;
    }

    void grow() {
        size_t size = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        for (const Slot& s : old) {
            if (s.id_plus_one != 0) place(hashes_[s.id_plus_one - 1], s.id_plus_one - 1);
        }
    }

    std::vector<Slot> slots_;
    std::vector<uint64_t> hashes_;  // by id, to rehash on growth
    size_t count_ = 0;
};

template <typename T>
size_t vector_bytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

// A column of 32-bit values that are almost always small: 16 bits inline,
// and the rare large ones (children of a huge node, sizes of huge subtrees,
// far-away green children) in a side table sorted by position. Halves the
// largest columns of real trees.
class SmallColumn {
public:
    void reserve(size_t n) { small_.reserve(n); }
    void push_back(uint32_t value) {
        if (value < kEscape) {
            small_.push_back(static_cast<uint16_t>(value));
            return;
        }
        large_.push_back({static_cast<uint32_t>(small_.size()), value});
        small_.push_back(kEscape);
    }
    uint32_t operator[](uint32_t i) const {
        uint16_t v = small_[i];
        if (v != kEscape) return v;
        auto it = std::lower_bound(large_.begin(), large_.end(), i, [](const Large& l, uint32_t x) { return l.index < x; });
        return it->value;
    }
    void shrink() {
        small_.shrink_to_fit();
        large_.shrink_to_fit();
    }
    size_t memory_bytes() const { return vector_bytes(small_) + vector_bytes(large_); }

private:
    static constexpr uint16_t kEscape = 0xFFFF;
    struct Large {
        uint32_t index;
        uint32_t value;
    };
    std::vector<uint16_t> small_;
    std::vector<Large> large_;
};

}  // namespace

// One built tree as a DAG: every distinct token once, every distinct small
// subtree once. Ids are assigned in creation order, so a node's children
// always have smaller ids than the node; a child node is stored as the
// distance back to it (usually small, as most nodes are used once, right
// after they are made), which keeps child lists at about 16 bits a child.
class GreenTree {
public:
    std::vector<uint16_t> token_kind;
    std::vector<uint32_t> token_text_start;  // one more entry than tokens
    std::string token_text;                  // distinct token texts, concatenated
    std::vector<uint16_t> node_kind;
    std::vector<uint32_t> node_children_start;  // one more entry than nodes
    SmallColumn children;                       // encoded child refs of every node
    uint32_t root = 0;

    static uint32_t encode_child(uint32_t node, uint32_t ref) {
        return ref_is_node(ref) ? make_ref(node - ref_id(ref), true) : ref;
    }
    uint32_t child_ref(uint32_t node, uint32_t pos) const {
        uint32_t v = children[pos];
        return ref_is_node(v) ? make_ref(node - ref_id(v), true) : v;
    }

    GreenTree() {
        token_text_start.push_back(0);
        node_children_start.push_back(0);
    }

    std::string_view token_str(uint32_t id) const {
        return std::string_view(token_text).substr(token_text_start[id], token_text_start[id + 1] - token_text_start[id]);
    }
    uint32_t token_len(uint32_t id) const { return token_text_start[id + 1] - token_text_start[id]; }

    void shrink() {
        token_kind.shrink_to_fit();
        token_text_start.shrink_to_fit();
        token_text.shrink_to_fit();
        node_kind.shrink_to_fit();
        node_children_start.shrink_to_fit();
        children.shrink();
    }

    size_t memory_bytes() const {
        return sizeof(GreenTree) + vector_bytes(token_kind) + vector_bytes(token_text_start) + token_text.capacity() +
               vector_bytes(node_kind) + vector_bytes(node_children_start) + children.memory_bytes();
    }
};

size_t green_memory_bytes(const GreenNode& green) { return green ? green->memory_bytes() : 0; }

// ---------------------------------------------------------------- building

struct TreeBuilder::Impl {
    struct Open {
        SyntaxKind kind;
        uint32_t first_child;  // index into `pending`
    };

    std::unique_ptr<GreenTree> green = std::make_unique<GreenTree>();
    std::vector<uint32_t> pending;  // children of every open node, innermost last
    std::vector<Open> open;
    InternTable token_cache;
    InternTable node_cache;
    std::vector<uint32_t> node_text_len;  // only needed while building

    uint32_t text_len(uint32_t ref) const {
        return ref_is_node(ref) ? node_text_len[ref_id(ref)] : green->token_len(ref_id(ref));
    }

    uint32_t intern_token(SyntaxKind kind, std::string_view text) {
        uint16_t raw = to_raw(kind);
        uint64_t h = hash_token(raw, text);
        GreenTree& g = *green;
        auto found = token_cache.find(h, [&](uint32_t id) { return g.token_kind[id] == raw && g.token_str(id) == text; });
        if (found) return *found;
        uint32_t id = static_cast<uint32_t>(g.token_kind.size());
        g.token_kind.push_back(raw);
        g.token_text.append(text);
        g.token_text_start.push_back(static_cast<uint32_t>(g.token_text.size()));
        token_cache.insert(h, id);
        return id;
    }

    uint32_t add_node(uint16_t raw, const uint32_t* refs, size_t n) {
        GreenTree& g = *green;
        uint32_t id = static_cast<uint32_t>(g.node_kind.size());
        uint32_t len = 0;
        for (size_t i = 0; i < n; ++i) {
            len += text_len(refs[i]);
            g.children.push_back(GreenTree::encode_child(id, refs[i]));
        }
        g.node_kind.push_back(raw);
        node_text_len.push_back(len);
        g.node_children_start.push_back(g.node_children_start.back() + static_cast<uint32_t>(n));
        return id;
    }

    uint32_t intern_node(SyntaxKind kind, const uint32_t* refs, size_t n) {
        uint16_t raw = to_raw(kind);
        if (n > kMaxSharedChildren) return add_node(raw, refs, n);
        uint64_t h = hash_node(raw, refs, n);
        const GreenTree& g = *green;
        auto found = node_cache.find(h, [&](uint32_t id) {
            uint32_t b = g.node_children_start[id], e = g.node_children_start[id + 1];
            if (g.node_kind[id] != raw || e - b != n) return false;
            for (uint32_t i = 0; i < n; ++i) {
                if (g.child_ref(id, b + i) != refs[i]) return false;
            }
            return true;
        });
        if (found) return *found;
        uint32_t id = add_node(raw, refs, n);
        node_cache.insert(h, id);
        return id;
    }
};

TreeBuilder::TreeBuilder() : impl_(std::make_unique<Impl>()) {}
TreeBuilder::~TreeBuilder() = default;
TreeBuilder::TreeBuilder(TreeBuilder&&) noexcept = default;
TreeBuilder& TreeBuilder::operator=(TreeBuilder&&) noexcept = default;

void TreeBuilder::start_node(SyntaxKind kind) {
    impl_->open.push_back({kind, static_cast<uint32_t>(impl_->pending.size())});
}

void TreeBuilder::token(SyntaxKind kind, std::string_view text) {
    impl_->pending.push_back(make_ref(impl_->intern_token(kind, text), false));
}

void TreeBuilder::finish_node() {
    Impl& b = *impl_;
    if (b.open.empty()) internal_error("tree builder: finish_node without an open node");
    Impl::Open top = b.open.back();
    b.open.pop_back();
    size_t n = b.pending.size() - top.first_child;
    uint32_t id = b.intern_node(top.kind, b.pending.data() + top.first_child, n);
    b.pending.resize(top.first_child);
    b.pending.push_back(make_ref(id, true));
}

TreeBuilder::Checkpoint TreeBuilder::checkpoint() const {
    return Checkpoint{static_cast<uint32_t>(impl_->pending.size())};
}

void TreeBuilder::start_node_at(Checkpoint cp, SyntaxKind kind) {
    Impl& b = *impl_;
    uint32_t floor = b.open.empty() ? 0 : b.open.back().first_child;
    if (cp.children_len > b.pending.size() || cp.children_len < floor) {
        internal_error("tree builder: checkpoint does not lie within the innermost open node");
    }
    b.open.push_back({kind, cp.children_len});
}

GreenNode TreeBuilder::finish() {
    Impl& b = *impl_;
    if (!b.open.empty() || b.pending.size() != 1 || !ref_is_node(b.pending[0])) {
        internal_error("tree builder: finished without exactly one root node");
    }
    b.green->root = ref_id(b.pending[0]);
    b.green->shrink();
    GreenNode result(std::move(b.green));
    impl_ = std::make_unique<Impl>();
    return result;
}

// -------------------------------------------------------- navigation index

// The tree flattened in preorder (nodes and tokens); an element's subtree is
// the index range [i, i + size). Offsets never decrease along the order, and
// an element ends where the next one in preorder starts.
struct SyntaxTree::Impl {
    GreenNode green;
    std::string text;
    std::vector<uint16_t> kind;  // raw kind, kNodeBit set for nodes
    std::vector<uint32_t> start;
    SmallColumn parent_delta;  // i - parent(i); 0 for the root
    SmallColumn size;          // elements in the subtree, self included

    uint32_t count() const { return static_cast<uint32_t>(kind.size()); }
    bool is_node(uint32_t i) const { return (kind[i] & kNodeBit) != 0; }
    SyntaxKind kind_of(uint32_t i) const { return static_cast<SyntaxKind>(kind[i] & ~kNodeBit); }
    uint32_t parent_of(uint32_t i) const {
        uint32_t d = parent_delta[i];
        return d == 0 ? kNoParent : i - d;
    }
    uint32_t size_of(uint32_t i) const { return is_node(i) ? size[i] : 1; }
    uint32_t subtree_end(uint32_t i) const { return i + size_of(i); }
    uint32_t offset_at(uint32_t i) const { return i < count() ? start[i] : static_cast<uint32_t>(text.size()); }
    TextRange range_of(uint32_t i) const { return {start[i], offset_at(subtree_end(i))}; }
    bool is_nonempty_token(uint32_t i) const { return !is_node(i) && offset_at(i + 1) > start[i]; }

    std::optional<uint32_t> next_sibling(uint32_t i) const {
        uint32_t p = parent_of(i);
        if (p == kNoParent) return std::nullopt;
        uint32_t j = subtree_end(i);
        if (j < subtree_end(p)) return j;
        return std::nullopt;
    }
    // Walks up from the element just before `i` to the child of i's parent.
    std::optional<uint32_t> prev_sibling(uint32_t i) const {
        uint32_t p = parent_of(i);
        if (p == kNoParent || i - 1 == p) return std::nullopt;
        uint32_t j = i - 1;
        while (parent_of(j) != p) j = parent_of(j);
        return j;
    }
    std::optional<uint32_t> first_child(uint32_t n) const {
        if (size_of(n) > 1) return n + 1;
        return std::nullopt;
    }
    std::optional<uint32_t> last_child(uint32_t n) const {
        if (size_of(n) <= 1) return std::nullopt;
        uint32_t j = subtree_end(n) - 1;
        while (parent_of(j) != n) j = parent_of(j);
        return j;
    }

    // The last non-empty token in [lo, hi) that starts before `offset`
    // (or at it, when `inclusive`).
    std::optional<uint32_t> last_token_starting_before(uint32_t lo, uint32_t hi, uint32_t offset, bool inclusive) const {
        auto first = start.begin() + lo, last = start.begin() + hi;
        auto it = inclusive ? std::upper_bound(first, last, offset) : std::lower_bound(first, last, offset);
        for (uint32_t j = static_cast<uint32_t>(it - start.begin()); j > lo; --j) {
            if (is_nonempty_token(j - 1)) return j - 1;
        }
        return std::nullopt;
    }
    // The first non-empty token in [lo, hi) that starts exactly at `offset`.
    std::optional<uint32_t> token_starting_at(uint32_t lo, uint32_t hi, uint32_t offset) const {
        auto it = std::lower_bound(start.begin() + lo, start.begin() + hi, offset);
        for (uint32_t j = static_cast<uint32_t>(it - start.begin()); j < hi && start[j] == offset; ++j) {
            if (is_nonempty_token(j)) return j;
        }
        return std::nullopt;
    }

    size_t memory_bytes() const {
        return sizeof(SyntaxTree) + sizeof(Impl) + text.capacity() + vector_bytes(kind) + vector_bytes(start) +
               parent_delta.memory_bytes() + size.memory_bytes() + green_memory_bytes(green);
    }
};

namespace {

// Element counts of every green node once expanded (shared subtrees counted
// at each use). Children precede parents in id order, so one forward pass.
std::vector<uint64_t> expanded_sizes(const GreenTree& g) {
    std::vector<uint64_t> sizes(g.node_kind.size());
    for (size_t n = 0; n < sizes.size(); ++n) {
        uint64_t s = 1;
        for (uint32_t c = g.node_children_start[n]; c < g.node_children_start[n + 1]; ++c) {
            uint32_t ref = g.child_ref(static_cast<uint32_t>(n), c);
            s += ref_is_node(ref) ? sizes[ref_id(ref)] : 1;
        }
        if (s >= UINT32_MAX) internal_error("syntax tree: more than 2^32 elements");
        sizes[n] = s;
    }
    return sizes;
}

void check_token_text(const GreenTree& g, uint32_t token, std::string_view text, uint32_t offset) {
    std::string_view t = g.token_str(token);
    if (t.size() > text.size() - offset || std::memcmp(text.data() + offset, t.data(), t.size()) != 0) {
        internal_error("syntax tree: text is not the concatenation of the tree's tokens");
    }
}

}  // namespace

SyntaxTree::SyntaxTree() : impl_(std::make_unique<Impl>()) {}
SyntaxTree::~SyntaxTree() = default;

std::shared_ptr<const SyntaxTree> SyntaxTree::create(GreenNode green, std::string text) {
    std::shared_ptr<SyntaxTree> tree(new SyntaxTree());
    Impl& ix = *tree->impl_;
    const GreenTree& g = *green;
    if (text.size() >= UINT32_MAX) internal_error("syntax tree: text too long for 32-bit offsets");

    std::vector<uint64_t> sizes = expanded_sizes(g);
    size_t total = sizes[g.root];
    ix.kind.reserve(total);
    ix.start.reserve(total);
    ix.parent_delta.reserve(total);
    ix.size.reserve(total);

    uint32_t offset = 0;
    auto emit = [&](uint16_t kind, uint32_t parent, uint32_t size) {
        uint32_t index = static_cast<uint32_t>(ix.kind.size());
        ix.kind.push_back(kind);
        ix.start.push_back(offset);
        ix.parent_delta.push_back(parent == kNoParent ? 0 : index - parent);
        ix.size.push_back(size);
        return index;
    };

    // Explicit stack: trees can be far deeper than the call stack allows.
    struct Frame {
        uint32_t node;        // green node id
        uint32_t next_child;  // position in g.children
        uint32_t element;     // its index in the flat order
    };
    std::vector<Frame> stack;
    uint32_t root_el = emit(g.node_kind[g.root] | kNodeBit, kNoParent, static_cast<uint32_t>(sizes[g.root]));
    stack.push_back({g.root, g.node_children_start[g.root], root_el});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next_child == g.node_children_start[top.node + 1]) {
            stack.pop_back();
            continue;
        }
        uint32_t ref = g.child_ref(top.node, top.next_child++);
        uint32_t id = ref_id(ref);
        uint32_t parent = top.element;
        if (ref_is_node(ref)) {
            uint32_t el = emit(g.node_kind[id] | kNodeBit, parent, static_cast<uint32_t>(sizes[id]));
            stack.push_back({id, g.node_children_start[id], el});
        } else {
            emit(g.token_kind[id], parent, 1);
            check_token_text(g, id, text, offset);
            offset += g.token_len(id);
        }
    }
    if (offset != text.size()) internal_error("syntax tree: text is not the concatenation of the tree's tokens");
    ix.parent_delta.shrink();
    ix.size.shrink();

    ix.green = std::move(green);
    ix.text = std::move(text);
    return tree;
}

SyntaxNode SyntaxTree::root() const { return SyntaxNode(this, 0); }
const GreenNode& SyntaxTree::green() const { return impl_->green; }
std::string_view SyntaxTree::text() const { return impl_->text; }
size_t SyntaxTree::memory_bytes() const { return impl_->memory_bytes(); }

// ---------------------------------------------------------------- handles

namespace {

const SyntaxTree::Impl& ix_of(const SyntaxTree* t) { return t->impl(); }

std::string_view text_of(const SyntaxTree::Impl& ix, uint32_t i) {
    TextRange r = ix.range_of(i);
    return std::string_view(ix.text).substr(r.start, r.len());
}

}  // namespace

SyntaxKind SyntaxNode::kind() const { return ix_of(tree_).kind_of(index_); }
TextRange SyntaxNode::text_range() const { return ix_of(tree_).range_of(index_); }
std::string_view SyntaxNode::text() const { return text_of(ix_of(tree_), index_); }

std::optional<SyntaxNode> SyntaxNode::parent() const {
    uint32_t p = ix_of(tree_).parent_of(index_);
    if (p == kNoParent) return std::nullopt;
    return SyntaxNode(tree_, p);
}

std::optional<SyntaxElement> SyntaxNode::first_child_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto c = ix.first_child(index_)) return SyntaxElement(tree_, *c, ix.is_node(*c));
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxNode::last_child_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto c = ix.last_child(index_)) return SyntaxElement(tree_, *c, ix.is_node(*c));
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxNode::first_child() const {
    const auto& ix = ix_of(tree_);
    for (auto c = ix.first_child(index_); c; c = ix.next_sibling(*c)) {
        if (ix.is_node(*c)) return SyntaxNode(tree_, *c);
    }
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxNode::last_child() const {
    const auto& ix = ix_of(tree_);
    for (auto c = ix.last_child(index_); c; c = ix.prev_sibling(*c)) {
        if (ix.is_node(*c)) return SyntaxNode(tree_, *c);
    }
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxNode::next_sibling() const {
    const auto& ix = ix_of(tree_);
    for (auto s = ix.next_sibling(index_); s; s = ix.next_sibling(*s)) {
        if (ix.is_node(*s)) return SyntaxNode(tree_, *s);
    }
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxNode::prev_sibling() const {
    const auto& ix = ix_of(tree_);
    for (auto s = ix.prev_sibling(index_); s; s = ix.prev_sibling(*s)) {
        if (ix.is_node(*s)) return SyntaxNode(tree_, *s);
    }
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxNode::next_sibling_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto s = ix.next_sibling(index_)) return SyntaxElement(tree_, *s, ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxNode::prev_sibling_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto s = ix.prev_sibling(index_)) return SyntaxElement(tree_, *s, ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxNode::first_token() const {
    const auto& ix = ix_of(tree_);
    for (uint32_t j = index_ + 1, e = ix.subtree_end(index_); j < e; ++j) {
        if (!ix.is_node(j)) return SyntaxToken(tree_, j);
    }
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxNode::last_token() const {
    const auto& ix = ix_of(tree_);
    for (uint32_t j = ix.subtree_end(index_); j > index_ + 1; --j) {
        if (!ix.is_node(j - 1)) return SyntaxToken(tree_, j - 1);
    }
    return std::nullopt;
}

std::vector<SyntaxNode> SyntaxNode::descendants() const {
    const auto& ix = ix_of(tree_);
    std::vector<SyntaxNode> out;
    for (uint32_t j = index_, e = ix.subtree_end(index_); j < e; ++j) {
        if (ix.is_node(j)) out.push_back(SyntaxNode(tree_, j));
    }
    return out;
}

std::vector<SyntaxElement> SyntaxNode::descendants_with_tokens() const {
    const auto& ix = ix_of(tree_);
    std::vector<SyntaxElement> out;
    out.reserve(ix.size_of(index_));
    for (uint32_t j = index_, e = ix.subtree_end(index_); j < e; ++j) out.push_back(SyntaxElement(tree_, j, ix.is_node(j)));
    return out;
}

std::vector<SyntaxToken> SyntaxNode::tokens() const {
    const auto& ix = ix_of(tree_);
    std::vector<SyntaxToken> out;
    for (uint32_t j = index_ + 1, e = ix.subtree_end(index_); j < e; ++j) {
        if (!ix.is_node(j)) out.push_back(SyntaxToken(tree_, j));
    }
    return out;
}

TokenAtOffset SyntaxNode::token_at_offset(uint32_t offset) const {
    const auto& ix = ix_of(tree_);
    TextRange r = ix.range_of(index_);
    TokenAtOffset result;
    if (r.is_empty() || !r.contains_inclusive(offset)) return result;
    uint32_t lo = index_ + 1, hi = ix.subtree_end(index_);
    auto left = ix.last_token_starting_before(lo, hi, offset, /*inclusive=*/false);
    if (left && ix.range_of(*left).end > offset) {
        result.kind = TokenAtOffset::Kind::Single;
        result.left = SyntaxToken(tree_, *left);
        return result;
    }
    auto right = ix.token_starting_at(lo, hi, offset);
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
    const auto& ix = ix_of(tree_);
    TextRange r = ix.range_of(index_);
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
    auto t = ix.last_token_starting_before(lo, hi, range.start, /*inclusive=*/!range.is_empty());
    if (!t) return SyntaxElement(*this);
    uint32_t e = *t;
    while (!ix.range_of(e).contains_range(range)) e = ix.parent_of(e);
    return SyntaxElement(tree_, e, ix.is_node(e));
}

std::optional<SyntaxElement> SyntaxNode::child_or_token_at_range(TextRange range) const {
    const auto& ix = ix_of(tree_);
    if (!ix.range_of(index_).contains_range(range)) return std::nullopt;
    if (range.is_empty()) {
        for (auto c = ix.first_child(index_); c; c = ix.next_sibling(*c)) {
            if (ix.range_of(*c) == range) return SyntaxElement(tree_, *c, ix.is_node(*c));
        }
        return std::nullopt;
    }
    auto t = ix.last_token_starting_before(index_ + 1, ix.subtree_end(index_), range.start, /*inclusive=*/true);
    if (!t) return std::nullopt;
    uint32_t e = *t;
    while (ix.parent_of(e) != index_) e = ix.parent_of(e);
    if (ix.range_of(e) != range) return std::nullopt;
    return SyntaxElement(tree_, e, ix.is_node(e));
}

SyntaxKind SyntaxToken::kind() const { return ix_of(tree_).kind_of(index_); }
TextRange SyntaxToken::text_range() const { return ix_of(tree_).range_of(index_); }
std::string_view SyntaxToken::text() const { return text_of(ix_of(tree_), index_); }
SyntaxNode SyntaxToken::parent() const { return SyntaxNode(tree_, ix_of(tree_).parent_of(index_)); }

std::optional<SyntaxElement> SyntaxToken::next_sibling_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto s = ix.next_sibling(index_)) return SyntaxElement(tree_, *s, ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxToken::prev_sibling_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto s = ix.prev_sibling(index_)) return SyntaxElement(tree_, *s, ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxToken::next_token() const {
    const auto& ix = ix_of(tree_);
    for (uint32_t j = index_ + 1; j < ix.count(); ++j) {
        if (!ix.is_node(j)) return SyntaxToken(tree_, j);
    }
    return std::nullopt;
}

std::optional<SyntaxToken> SyntaxToken::prev_token() const {
    const auto& ix = ix_of(tree_);
    for (uint32_t j = index_; j > 0; --j) {
        if (!ix.is_node(j - 1)) return SyntaxToken(tree_, j - 1);
    }
    return std::nullopt;
}

std::optional<SyntaxNode> SyntaxElement::as_node() const {
    if (!is_node_) return std::nullopt;
    return SyntaxNode(tree_, index_);
}

std::optional<SyntaxToken> SyntaxElement::as_token() const {
    if (is_node_) return std::nullopt;
    return SyntaxToken(tree_, index_);
}

SyntaxKind SyntaxElement::kind() const { return ix_of(tree_).kind_of(index_); }
TextRange SyntaxElement::text_range() const { return ix_of(tree_).range_of(index_); }
std::string_view SyntaxElement::text() const { return text_of(ix_of(tree_), index_); }

std::optional<SyntaxNode> SyntaxElement::parent() const {
    uint32_t p = ix_of(tree_).parent_of(index_);
    if (p == kNoParent) return std::nullopt;
    return SyntaxNode(tree_, p);
}

std::optional<SyntaxElement> SyntaxElement::next_sibling_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto s = ix.next_sibling(index_)) return SyntaxElement(tree_, *s, ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxElement> SyntaxElement::prev_sibling_or_token() const {
    const auto& ix = ix_of(tree_);
    if (auto s = ix.prev_sibling(index_)) return SyntaxElement(tree_, *s, ix.is_node(*s));
    return std::nullopt;
}

std::optional<SyntaxToken> TokenAtOffset::left_biased() const {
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
    return std::nullopt;
}

}  // namespace vesk::syntax
