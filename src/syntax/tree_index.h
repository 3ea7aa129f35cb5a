#pragma once
// The navigation index of a syntax tree: the tree flattened in preorder
// (nodes and tokens), the form every navigation question is answered from.
// Written by layout::IndexWriter (parser/tree_layout.h); read by the handles
// in syntax_tree.h, whose hot accessors are inline and therefore need these
// columns in a header. Nothing outside vesk_syntax names this class.
//
// An element's subtree is the index range [i, i + size). Columns are split by
// what needs them: a kind byte and a parent distance byte per element, a node
// bit (with rank samples so node-only and token-only columns can be indexed
// densely), a subtree size byte per node and a 16-bit start offset per token.
// The rare values that do not fit sit in sorted side tables.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "syntax/syntax_kind.h"
#include "syntax/text_range.h"

namespace vesk::syntax::layout {

inline constexpr uint32_t kNone = UINT32_MAX;
// Raw kinds below this are tokens, the rest nodes (Eof sits just below Root
// and never appears in a tree).
inline constexpr uint16_t kFirstNodeRaw = to_raw(SyntaxKind::Root);

template <typename T>
struct Column {
    std::unique_ptr<T[]> data;
    void allocate(size_t n) { data.reset(new T[n]); }
    void allocate_zeroed(size_t n) { data.reset(new T[n]()); }
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
};

// Sorted (key, value) pairs for the values a narrow column cannot hold.
struct EscapeTable {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    uint32_t lookup(uint32_t key) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; });
        return it->second;
    }
    size_t memory_bytes() const { return entries.capacity() * sizeof(entries[0]); }
};

class TreeIndex {
public:
    static constexpr uint8_t kEscape8 = 0xFF;  // also the kind escape SyntaxTree's inline accessors test
    static constexpr uint16_t kEscape16 = 0xFFFF;
    static constexpr uint32_t kTokenBlock = 64;  // tokens per start-offset base

    uint32_t count() const { return n_; }
    uint32_t token_count() const { return n_tokens_; }
    uint32_t text_len() const { return text_len_; }

    bool is_node(uint32_t i) const { return (node_bits_[i >> 6] >> (i & 63)) & 1u; }
    // Nodes before element i (i may be count()).
    uint32_t node_rank(uint32_t i) const {
        uint64_t below = node_bits_[i >> 6] & ((uint64_t{1} << (i & 63)) - 1);
        return node_rank_base_[i >> 6] + static_cast<uint32_t>(std::popcount(below));
    }
    const uint8_t* kind_codes() const { return code_.data.get(); }
    uint16_t raw_kind(uint32_t i) const {
        uint8_t c = code_[i];
        if (c == kEscape8) return static_cast<uint16_t>(kind_escapes_.lookup(i));
        return is_node(i) ? static_cast<uint16_t>(c + kFirstNodeRaw) : c;
    }
    SyntaxKind kind_of(uint32_t i) const { return static_cast<SyntaxKind>(raw_kind(i)); }
    uint32_t parent_of(uint32_t i) const {
        uint8_t d = up_[i];
        if (d == 0) return kNone;
        if (d == kEscape8) return i - up_escapes_.lookup(i);
        return i - d;
    }
    // Subtree size of the node whose node rank is `r`.
    uint32_t size_at_rank(uint32_t r) const {
        uint8_t s = size_[r];
        return s == kEscape8 ? size_escapes_.lookup(r) : s;
    }
    uint32_t size_of(uint32_t i) const { return is_node(i) ? size_at_rank(node_rank(i)) : 1; }
    uint32_t subtree_end(uint32_t i) const { return i + size_of(i); }
    uint32_t node_end(uint32_t n) const { return n + size_at_rank(node_rank(n)); }
    uint32_t token_start(uint32_t t) const {
        uint16_t lo = token_lo_[t];
        if (lo == kEscape16) return token_escapes_.lookup(t);
        return token_base_[t / kTokenBlock] + lo;
    }
    // Where the token with token number `t` starts; the text's end past the
    // last token.
    uint32_t token_start_or_end(uint32_t t) const { return t < n_tokens_ ? token_start(t) : text_len_; }
    // Where element i starts: at its first token, or where the next token
    // in preorder starts for a node without tokens (the text's end if none).
    // Element count() is the end of the text.
    uint32_t offset_at(uint32_t i) const { return token_start_or_end(i - node_rank(i)); }

    // The range of node n: from its first token (or the next one) to the
    // token after its subtree.
    TextRange node_range(uint32_t n) const {
        uint32_t r = node_rank(n);
        uint32_t end = n + size_at_rank(r);
        return {token_start_or_end(n - r), offset_at(end)};
    }
    // The range of token i: its start to the next token's start.
    TextRange token_range(uint32_t i) const {
        uint32_t t = i - node_rank(i);
        return {token_start(t), token_start_or_end(t + 1)};
    }
    TextRange range_of(uint32_t i) const { return is_node(i) ? node_range(i) : token_range(i); }

    // --- navigation by element index; kNone where there is none.

    // For `j`, an element that comes right after p, after a token child of p
    // or after the subtree of a child node of p (with nothing but token
    // children of p in between): whether j still lies inside p, which makes
    // it p's next child. Reads only j's parent distance unless that distance
    // is escaped (then p's subtree end decides).
    bool continues_children_of(uint32_t p, uint32_t j) const {
        uint8_t d = up_[j];
        if (d != kEscape8) return j - d == p;  // d == 0 (the root) never matches: j > p
        return j < node_end(p);
    }
    uint32_t first_child_or_token(uint32_t n) const {
        uint32_t j = n + 1;
        // The element after a node is its first child exactly when its
        // parent distance is 1 (a distance of 1 is never escaped).
        return j < n_ && up_[j] == 1 ? j : kNone;
    }
    uint32_t next_sibling_or_token(uint32_t i) const {
        uint32_t p = parent_of(i);
        if (p == kNone) return kNone;
        uint32_t j = subtree_end(i);
        return j < n_ && continues_children_of(p, j) ? j : kNone;
    }
    // The first node in [j, end); `end` when there is none. Whole words of
    // the node bits are skipped at once.
    uint32_t first_node_in(uint32_t j, uint32_t end) const {
        if (j >= end) return end;
        uint32_t w = j >> 6;
        const uint32_t last = (end - 1) >> 6;
        uint64_t bits = node_bits_[w] & (~uint64_t{0} << (j & 63));
        while (bits == 0) {
            if (++w > last) return end;
            bits = node_bits_[w];
        }
        uint32_t k = (w << 6) + static_cast<uint32_t>(std::countr_zero(bits));
        return k < end ? k : end;
    }
    // The first node child of p at or after `j`, where j is as for
    // continues_children_of. The next node is usually in the same word of
    // node bits: then its parent distance alone says whether it is p's
    // child; otherwise the search is bounded by p's subtree end.
    uint32_t child_node_from(uint32_t p, uint32_t j) const {
        if (j >= n_) return kNone;
        uint64_t bits = node_bits_[j >> 6] & (~uint64_t{0} << (j & 63));
        if (bits != 0) {
            uint32_t k = (j & ~63u) + static_cast<uint32_t>(std::countr_zero(bits));
            return continues_children_of(p, k) ? k : kNone;
        }
        uint32_t end = node_end(p);
        uint32_t k = first_node_in(j, end);
        return k < end ? k : kNone;
    }
    uint32_t first_child(uint32_t n) const { return child_node_from(n, n + 1); }
    // Calls f(i) for every node i in [lo, hi), in order, a word of node
    // bits at a time.
    template <typename F>
    void for_each_node_in(uint32_t lo, uint32_t hi, F&& f) const {
        if (lo >= hi) return;
        const uint32_t last = (hi - 1) >> 6;
        uint64_t bits = node_bits_[lo >> 6] & (~uint64_t{0} << (lo & 63));
        for (uint32_t w = lo >> 6;;) {
            if (w == last && (hi & 63) != 0) bits &= (uint64_t{1} << (hi & 63)) - 1;
            for (; bits != 0; bits &= bits - 1) f((w << 6) + static_cast<uint32_t>(std::countr_zero(bits)));
            if (++w > last) return;
            bits = node_bits_[w];
        }
    }
    uint32_t next_sibling(uint32_t i) const {
        uint32_t p = parent_of(i);
        if (p == kNone) return kNone;
        return child_node_from(p, subtree_end(i));
    }

    size_t memory_bytes() const {
        size_t blocks = n_ / 64 + 1;
        return sizeof(TreeIndex) + size_t{n_} * 2 + blocks * (sizeof(uint64_t) + sizeof(uint32_t)) + n_nodes_ +
               size_t{n_tokens_} * 2 + (n_tokens_ / kTokenBlock + 1) * sizeof(uint32_t) + kind_escapes_.memory_bytes() +
               up_escapes_.memory_bytes() + size_escapes_.memory_bytes() + token_escapes_.memory_bytes();
    }

private:
    friend class IndexWriter;
    uint32_t n_ = 0, n_nodes_ = 0, n_tokens_ = 0, text_len_ = 0;
    Column<uint8_t> code_;              // per element: kind, biased per node/token; escape
    Column<uint8_t> up_;                // per element: distance to parent; 0 root; escape
    Column<uint64_t> node_bits_;        // per element: 1 for a node; zero past the last element
    Column<uint32_t> node_rank_base_;   // per 64 elements: nodes before the block
    Column<uint8_t> size_;              // per node: subtree size (elements, self included); escape
    Column<uint16_t> token_lo_;         // per token: start - base of its block; escape
    Column<uint32_t> token_base_;       // per kTokenBlock tokens: start of the block's first token
    EscapeTable kind_escapes_, up_escapes_, size_escapes_, token_escapes_;
};

}  // namespace vesk::syntax::layout
