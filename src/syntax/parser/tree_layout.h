#pragma once
// Storage of built syntax trees, shared by the tree's navigation code
// (syntax_tree.cpp) and the parser's one-pass builder (parser/tree.cpp), which
// writes the same columns directly from the events. Internal to vesk_syntax.
//
// Two parts, both immutable once built:
//
// - GreenTree: the tree as a DAG in two byte streams. Every distinct token
//   (kind + text) is stored once, every distinct small node (kind + up to
//   three children) once; larger nodes are rarely repeated and are written
//   as they come. Nothing reads the streams but SyntaxTree::create, so they
//   are varint-encoded for size rather than laid out for random access.
//
// - TreeIndex (syntax/tree_index.h): the tree flattened in preorder, the
//   form every navigation question is answered from. IndexWriter below
//   fills it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/syntax_kind.h"
#include "syntax/tree_index.h"

namespace vesk::syntax::layout {

[[noreturn]] inline void internal_error(const char* message) {
    std::fprintf(stderr, "internal error: %s\n", message);
    std::abort();
}

static_assert(kSyntaxKindCount - kFirstNodeRaw < 255, "node kinds must fit one byte");
static_assert(kFirstNodeRaw < 255, "token kinds must fit one byte");

// ------------------------------------------------------------------ varints

// An append-only byte buffer for the green streams. Writers reserve room
// for a whole record once and then store bytes without per-byte checks
// (std::string::push_back re-checks capacity and rewrites its terminator on
// every byte, which showed up as a hot spot).
class ByteStream {
public:
    ByteStream() = default;
    ByteStream(ByteStream&&) noexcept = default;
    ByteStream& operator=(ByteStream&&) noexcept = default;

    void reserve(size_t n) {
        if (n > cap_) reallocate(n);
    }
    // Makes room for `n` more bytes and returns where they go.
    uint8_t* room(size_t n) {
        if (size_ + n > cap_) reallocate(std::max(cap_ * 2, size_ + n + 64));
        return data_.get() + size_;
    }
    void commit(uint8_t* end) { size_ = static_cast<size_t>(end - data_.get()); }
    void shrink_to_fit() {
        if (size_ < cap_) reallocate(size_);
    }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }

private:
    void reallocate(size_t cap) {
        std::unique_ptr<uint8_t[]> next(new uint8_t[cap]);
        if (size_ > 0) std::memcpy(next.get(), data_.get(), size_);
        data_ = std::move(next);
        cap_ = cap;
    }
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
};

inline constexpr size_t kMaxVarint = 5;  // a writer may store up to this many bytes per value

inline uint8_t* put_varint(uint8_t* out, uint32_t v) {
    // Nearly every value is below 2^14; writing both bytes and advancing by
    // the length avoids a data-dependent branch per value.
    if (v < (1u << 14)) {
        bool two = v >= 0x80;
        out[0] = static_cast<uint8_t>((v & 0x7F) | (two ? 0x80 : 0));
        out[1] = static_cast<uint8_t>(v >> 7);
        return out + 1 + two;
    }
    while (v >= 0x80) {
        *out++ = static_cast<uint8_t>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<uint8_t>(v);
    return out;
}

inline uint32_t get_varint(const uint8_t*& p) {
    uint32_t v = *p & 0x7F;
    int shift = 7;
    while (*p++ & 0x80) {
        v |= static_cast<uint32_t>(*p & 0x7F) << shift;
        shift += 7;
    }
    return v;
}

// A kind in one byte when it can be (0..254, biased so node kinds come
// first for node records and token kinds for token records), else 0xFF and
// the raw value in two more bytes.
inline constexpr size_t kMaxKind = 3;

inline uint8_t* put_kind(uint8_t* out, uint16_t biased) {
    if (biased < 0xFF) {
        *out++ = static_cast<uint8_t>(biased);
        return out;
    }
    *out++ = 0xFF;
    *out++ = static_cast<uint8_t>(biased & 0xFF);
    *out++ = static_cast<uint8_t>(biased >> 8);
    return out;
}

inline uint16_t get_kind(const uint8_t*& p) {
    uint8_t b = *p++;
    if (b != 0xFF) return b;
    uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    p += 2;
    return v;
}

inline uint16_t bias_node_kind(uint16_t raw) {
    return raw >= kFirstNodeRaw ? raw - kFirstNodeRaw : raw + (kSyntaxKindCount - kFirstNodeRaw);
}
inline uint16_t unbias_node_kind(uint16_t b) {
    return b < kSyntaxKindCount - kFirstNodeRaw ? b + kFirstNodeRaw : b - (kSyntaxKindCount - kFirstNodeRaw);
}

// A child reference: a token id shifted left once, or for a node the
// distance back from its parent's id, shifted, with the low bit set. Nodes
// are numbered in creation order, so children always precede their parent
// and the distance is usually tiny.
constexpr uint32_t make_ref(uint32_t id, bool node) { return (id << 1) | (node ? 1u : 0u); }
constexpr bool ref_is_node(uint32_t ref) { return (ref & 1u) != 0; }
constexpr uint32_t ref_id(uint32_t ref) { return ref >> 1; }

// ------------------------------------------------------------------- green

}  // namespace vesk::syntax::layout

namespace vesk::syntax {

class GreenTree {
public:
    // Token records in id order: kind byte(s), varint length, text bytes.
    layout::ByteStream token_bytes;
    // Node records in id order: kind byte(s) (node-biased), varint child
    // count, one varint child reference per child.
    layout::ByteStream node_bytes;
    uint32_t token_count = 0;
    uint32_t node_count = 0;
    uint32_t root = 0;

    size_t memory_bytes() const { return sizeof(GreenTree) + token_bytes.capacity() + node_bytes.capacity(); }
};

}  // namespace vesk::syntax

namespace vesk::syntax::layout {

// Hash of a byte string (the rare tokens over 8 bytes) that reads only
// within [p, p + n): overlapping first and last words, no byte loop.
inline uint64_t hash_bytes(const char* p, uint32_t n, uint64_t seed) {
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t a, b;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
        for (uint32_t i = 8; i + 8 < n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            a = (a ^ w) * k1;
            a ^= a >> 31;
        }
    } else if (n >= 4) {
        uint32_t x, y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        a = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[n / 2]) << 8);
        b = static_cast<unsigned char>(p[n - 1]);
    } else {
        a = b = 0;
    }
    uint64_t h = (a ^ seed ^ (uint64_t{n} << 32)) * k1;
    h ^= (b + k2) * k2;
    h ^= h >> 29;
    h *= k1;
    return h ^ (h >> 32);
}

// Byte equality without a library call for the short texts most tokens have.
inline bool same_bytes(const uint8_t* a, const char* b, uint32_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) {
        uint64_t x0, x1, y0, y1;
        std::memcpy(&x0, a, 8);
        std::memcpy(&y0, b, 8);
        std::memcpy(&x1, a + n - 8, 8);
        std::memcpy(&y1, b + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4) {
        uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != static_cast<uint8_t>(b[i])) return false;
    }
    return true;
}

// Open-addressing set of ids keyed by a 64-bit hash (linear probing, at most
// half full). The caller supplies equality, so keys live wherever ids point.
class InternTable {
public:
    explicit InternTable(size_t expected = 0) {
        size_t size = 64;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, Slot{});
    }

    // The id whose key `eq` accepts, or kNone; `slot` is where to insert it.
    template <typename Eq>
    uint32_t find(uint64_t hash, Eq&& eq, size_t& slot) const {
        size_t mask = slots_.size() - 1;
        uint32_t tag = static_cast<uint32_t>(hash >> 32);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id_plus_one == 0) {
                slot = i;
                return kNone;
            }
            if (s.tag == tag && eq(s.id_plus_one - 1)) return s.id_plus_one - 1;
        }
    }

    void insert_at(size_t slot, uint64_t hash, uint32_t id) {
        slots_[slot] = Slot{static_cast<uint32_t>(hash >> 32), id + 1};
        hashes_.push_back(hash);
        if (hashes_.size() * 2 > slots_.size()) grow();
    }

private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t id_plus_one = 0;
    };

    void grow() {
        std::vector<Slot> next(slots_.size() * 2);
        size_t mask = next.size() - 1;
        for (const Slot& s : slots_) {
            if (s.id_plus_one == 0) continue;
            uint64_t h = hashes_[s.id_plus_one - 1];
            size_t i = h & mask;
            while (next[i].id_plus_one != 0) i = (i + 1) & mask;
            next[i] = s;
        }
        slots_ = std::move(next);
    }

    std::vector<Slot> slots_;
    std::vector<uint64_t> hashes_;  // by id, to rehash on growth
};

inline uint64_t mix64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
}

// Open addressing over keys small enough to live in the slots themselves,
// so a probe compares a couple of words and follows no pointer.
template <typename Key>
class KeyTable {
public:
    explicit KeyTable(size_t expected) {
        size_t size = 64;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, Slot{});
    }

    // The id stored under `key`, or kNone with `slot` set to where it goes.
    uint32_t find(const Key& key, size_t& slot) const {
        size_t mask = slots_.size() - 1;
        for (size_t i = key.hash() & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id_plus_one == 0) {
                slot = i;
                return kNone;
            }
            if (s.key == key) return s.id_plus_one - 1;
        }
    }

    void fill(size_t slot, const Key& key, uint32_t id) {
        slots_[slot] = Slot{key, id + 1};
        if (++count_ * 2 > slots_.size()) grow();
    }

private:
    struct Slot {
        Key key{};
        uint32_t id_plus_one = 0;
    };

    void grow() {
        std::vector<Slot> next(slots_.size() * 2);
        size_t mask = next.size() - 1;
        for (const Slot& s : slots_) {
            if (s.id_plus_one == 0) continue;
            size_t i = s.key.hash() & mask;
            while (next[i].id_plus_one != 0) i = (i + 1) & mask;
            next[i] = s;
        }
        slots_ = std::move(next);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// A token of at most 8 bytes is identified by its bytes as one word plus
// its kind and length: no text comparison needed.
struct ShortTokenKey {
    uint64_t word;
    uint32_t kind_len;  // raw kind << 8 | length
    friend bool operator==(const ShortTokenKey&, const ShortTokenKey&) = default;
    uint64_t hash() const { return mix64(word * 0x9E3779B97F4A7C15ull ^ kind_len); }
};

// A node of at most three children: kind, count and child references.
struct SmallNodeKey {
    uint64_t first_two;  // refs[0] | refs[1] << 32
    uint64_t rest;       // refs[2] | raw << 32 | n << 48
    friend bool operator==(const SmallNodeKey&, const SmallNodeKey&) = default;
    uint64_t hash() const { return mix64(first_two * 0x9E3779B97F4A7C15ull ^ rest); }
};

// The first `n` (at most 8) bytes of `p` as one little-endian-ordered word,
// the rest zero. `readable` says how many bytes from p may be read; reading a
// whole word when possible avoids a variable-length copy.
inline uint64_t load_prefix(const char* p, uint32_t n, size_t readable) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (readable >= 8) {
            std::memcpy(&w, p, 8);
            return n == 8 ? w : w & ((uint64_t{1} << (8 * n)) - 1);
        }
    }
    for (uint32_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return w;
}

// The fixed text of every token kind (keywords and punctuation; empty for
// the rest).
inline constexpr std::string_view kFixedTexts[] = {
#define VESK_TOKEN(Name) std::string_view(),
#define VESK_KEYWORD(Name, text) std::string_view(text),
#define VESK_PUNCT(Name, text) std::string_view(text),
#include "syntax/syntax_kind.def"
};
static_assert(std::size(kFixedTexts) == kFirstNodeRaw);

// Writes the green streams, sharing identical tokens and small subtrees.
// Its tables live only while building.
class GreenWriter {
public:
    explicit GreenWriter(size_t expected_tokens = 0)
        : data_(std::make_unique<GreenTree>()),
          short_tokens_(expected_tokens / 16),
          long_tokens_(expected_tokens / 64),
          nodes_(expected_tokens / 8) {
        fixed_.fill(kNone);
        if (expected_tokens > 0) {
            // Measured on real code: about 2 node-record bytes and 0.75
            // token-record bytes per token; finish() trims the rest.
            data_->node_bytes.reserve(expected_tokens * 9 / 4 + 64);
            data_->token_bytes.reserve(expected_tokens + 64);
        }
    }

    uint32_t token(uint16_t raw, std::string_view text) {
        if (text.size() >= UINT32_MAX) internal_error("tree builder: token longer than 2^32 bytes");
        // Keywords and punctuation have one text per kind: a direct slot.
        if (raw < fixed_.size()) {
            std::string_view fixed = fixed_text(raw);
            if (!fixed.empty() && fixed == text) return fixed_token(raw, text);
        }
        return token_by_text(raw, text, text.size());
    }

    uint32_t fixed_token(uint16_t raw, std::string_view text) {
        if (fixed_[raw] == kNone) fixed_[raw] = add_token(raw, text);
        return fixed_[raw];
    }

    uint32_t short_token(uint16_t raw, std::string_view text, size_t readable) {
        auto n = static_cast<uint32_t>(text.size());
        ShortTokenKey key{load_prefix(text.data(), n, readable), uint32_t{raw} << 8 | n};
        size_t slot = 0;
        uint32_t found = short_tokens_.find(key, slot);
        if (found != kNone) return found;
        uint32_t id = add_token(raw, text);
        short_tokens_.fill(slot, key, id);
        return id;
    }

    uint32_t token_by_text(uint16_t raw, std::string_view text, size_t readable) {
        auto n = static_cast<uint32_t>(text.size());
        if (n <= 8) return short_token(raw, text, readable);
        uint64_t h = hash_bytes(text.data(), n, raw);
        size_t slot = 0;
        uint32_t found = long_tokens_.find(
            h,
            [&](uint32_t id) {
                const LongTokenKey& k = long_keys_[id];
                return k.raw == raw && k.len == n && same_bytes(data_->token_bytes.data() + k.offset, text.data(), n);
            },
            slot);
        if (found != kNone) return long_keys_[found].id;
        uint32_t id = add_token(raw, text);
        long_tokens_.insert_at(slot, h, static_cast<uint32_t>(long_keys_.size()));
        long_keys_.push_back({last_text_offset_, n, id, raw});
        return id;
    }

    // `refs` are make_ref(id, is_node) with absolute ids.
    uint32_t node(uint16_t raw, const uint32_t* refs, uint32_t n) {
        if (n > kMaxSharedChildren) return add_node(raw, refs, n);
        uint32_t r0 = 0, r1 = 0, r2 = 0;
        if (n > 0) {
            // Unused slots read refs[0] again and mask it off: no branch per count.
            r0 = refs[0];
            r1 = refs[n > 1 ? 1 : 0] & (n > 1 ? ~0u : 0u);
            r2 = refs[n > 2 ? 2 : 0] & (n > 2 ? ~0u : 0u);
        }
        SmallNodeKey key{uint64_t{r0} | uint64_t{r1} << 32, uint64_t{r2} | uint64_t{raw} << 32 | uint64_t{n} << 48};
        size_t slot = 0;
        uint32_t found = nodes_.find(key, slot);
        if (found != kNone) return found;
        uint32_t id = add_node(raw, refs, n);
        nodes_.fill(slot, key, id);
        return id;
    }

    std::unique_ptr<GreenTree> finish(uint32_t root) {
        data_->root = root;
        data_->token_bytes.shrink_to_fit();
        data_->node_bytes.shrink_to_fit();
        return std::move(data_);
    }

private:
    // Nodes with more children are almost never repeated; hashing them would
    // only cost time.
    static constexpr uint32_t kMaxSharedChildren = 3;

    struct LongTokenKey {
        uint32_t offset;  // of the text in token_bytes
        uint32_t len;
        uint32_t id;
        uint16_t raw;
    };

    static std::string_view fixed_text(uint16_t raw) { return kFixedTexts[raw]; }

    uint32_t add_token(uint16_t raw, std::string_view text) {
        ByteStream& out = data_->token_bytes;
        uint8_t* p = out.room(kMaxKind + kMaxVarint + text.size());
        p = put_kind(p, raw);
        p = put_varint(p, static_cast<uint32_t>(text.size()));
        last_text_offset_ = static_cast<uint32_t>(p - out.data());
        if (!text.empty()) std::memcpy(p, text.data(), text.size());
        out.commit(p + text.size());
        return data_->token_count++;
    }

    uint32_t add_node(uint16_t raw, const uint32_t* refs, uint32_t n) {
        uint32_t id = data_->node_count++;
        ByteStream& out = data_->node_bytes;
        uint8_t* p = out.room(kMaxKind + kMaxVarint * (size_t{n} + 1));
        p = put_kind(p, bias_node_kind(raw));
        p = put_varint(p, n);
        for (uint32_t i = 0; i < n; ++i) {
            // Node refs become distances back from this node; tokens stay as
            // they are. Selected with a mask: the mix of tokens and nodes is
            // too irregular for a branch to predict.
            uint32_t r = refs[i];
            uint32_t node_mask = 0u - (r & 1u);
            uint32_t as_node = make_ref(id - ref_id(r), true);
            p = put_varint(p, (as_node & node_mask) | (r & ~node_mask));
        }
        out.commit(p);
        return id;
    }

    std::unique_ptr<GreenTree> data_;
    KeyTable<ShortTokenKey> short_tokens_;
    InternTable long_tokens_;  // by hash of the text; keys in long_keys_
    std::vector<LongTokenKey> long_keys_;
    KeyTable<SmallNodeKey> nodes_;
    std::array<uint32_t, kFirstNodeRaw> fixed_;
    uint32_t last_text_offset_ = 0;  // where add_token put the last text
};

// ------------------------------------------------------------ flat index

// Fills a TreeIndex in preorder. The element, node and token counts are
// known up front, so every column is allocated once, at its final size.
class IndexWriter {
public:
    IndexWriter(uint32_t nodes, uint32_t tokens, uint32_t text_len) {
        uint64_t n = uint64_t{nodes} + tokens;
        if (n >= kNone) internal_error("syntax tree: more than 2^32 elements");
        TreeIndex& ix = ix_;
        ix.n_ = static_cast<uint32_t>(n);
        ix.n_nodes_ = nodes;
        ix.n_tokens_ = tokens;
        ix.text_len_ = text_len;
        size_t blocks = n / 64 + 1;
        ix.code_.allocate(n);
        ix.up_.allocate(n);
        ix.node_bits_.allocate_zeroed(blocks);
        ix.node_rank_base_.allocate(blocks);
        ix.size_.allocate(nodes);
        ix.token_lo_.allocate(tokens);
        ix.token_base_.allocate(tokens / TreeIndex::kTokenBlock + 1);
    }

    uint32_t next() const { return next_; }

    // Returns the new node's element index; its node rank is nodes_added()
    // just before the call.
    uint32_t start_node(uint16_t raw, uint32_t parent) {
        // Tokens are bounded by the caller's token list; checking nodes here
        // keeps every write inside the columns.
        if (next_node_ >= ix_.n_nodes_) internal_error("syntax tree: more nodes than announced");
        uint32_t i = take_element(parent);
        ix_.code_[i] = raw >= kFirstNodeRaw ? static_cast<uint8_t>(raw - kFirstNodeRaw) : escape_kind(i, raw);
        ix_.node_bits_[i >> 6] |= uint64_t{1} << (i & 63);
        ++next_node_;
        return i;
    }
    uint32_t nodes_added() const { return next_node_; }

    void token(uint16_t raw, uint32_t parent, uint32_t start) {
        if (next_token_ >= ix_.n_tokens_) internal_error("syntax tree: more tokens than announced");
        uint32_t i = take_element(parent);
        ix_.code_[i] = raw < kFirstNodeRaw - 1 ? static_cast<uint8_t>(raw) : escape_kind(i, raw);
        uint32_t t = next_token_++;
        if (t % TreeIndex::kTokenBlock == 0) {
            ix_.token_base_[t / TreeIndex::kTokenBlock] = start;
            block_base_ = start;
        }
        uint32_t lo = start - block_base_;
        if (lo < TreeIndex::kEscape16) {
            ix_.token_lo_[t] = static_cast<uint16_t>(lo);
        } else {
            ix_.token_lo_[t] = TreeIndex::kEscape16;
            ix_.token_escapes_.entries.push_back({t, start});
        }
    }

    // Closes the node at element `i` with node rank `rank`: its subtree is
    // everything added since.
    void finish_node(uint32_t i, uint32_t rank) {
        uint32_t size = next_ - i;
        if (size < TreeIndex::kEscape8) {
            ix_.size_[rank] = static_cast<uint8_t>(size);
        } else {
            ix_.size_[rank] = TreeIndex::kEscape8;
            ix_.size_escapes_.entries.push_back({rank, size});
        }
    }

    TreeIndex finish() {
        TreeIndex& ix = ix_;
        if (next_ != ix.n_ || next_node_ != ix.n_nodes_ || next_token_ != ix.n_tokens_) {
            internal_error("syntax tree: element counts do not match the tree");
        }
        size_t blocks = ix.n_ / 64 + 1;
        uint32_t acc = 0;
        for (size_t b = 0; b < blocks; ++b) {
            ix.node_rank_base_[b] = acc;
            acc += static_cast<uint32_t>(std::popcount(ix.node_bits_[b]));
        }
        // Sizes are recorded as nodes close (postorder); lookups need them by rank.
        std::sort(ix.size_escapes_.entries.begin(), ix.size_escapes_.entries.end());
        for (EscapeTable* t : {&ix.kind_escapes_, &ix.up_escapes_, &ix.size_escapes_, &ix.token_escapes_}) {
            t->entries.shrink_to_fit();
        }
        return std::move(ix_);
    }

private:
    uint32_t take_element(uint32_t parent) {
        uint32_t i = next_++;
        if (parent == kNone) {
            ix_.up_[i] = 0;
        } else if (i - parent < TreeIndex::kEscape8) {
            ix_.up_[i] = static_cast<uint8_t>(i - parent);
        } else {
            ix_.up_[i] = TreeIndex::kEscape8;
            ix_.up_escapes_.entries.push_back({i, i - parent});
        }
        return i;
    }
    uint8_t escape_kind(uint32_t i, uint16_t raw) {
        ix_.kind_escapes_.entries.push_back({i, raw});
        return TreeIndex::kEscape8;
    }

    TreeIndex ix_;
    uint32_t next_ = 0, next_node_ = 0, next_token_ = 0;
    uint32_t block_base_ = 0;
};

}  // namespace vesk::syntax::layout
