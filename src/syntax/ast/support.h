#pragma once
// Building blocks of the typed syntax tree. Every generated accessor is one
// call to one of the functions here, so the lookup rules live in one place:
// direct children only, in order, first match (or the n-th), and absent
// rather than a failure when the tree is missing the child.
//
// A typed node is its SyntaxNode and nothing else; the category types (Expr,
// Decl, ...) are the same handle plus a kind test against a bit set, and turn
// into a std::variant of their members through a kind-indexed table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>
#include <variant>

#include "syntax/syntax_kind.h"
#include "syntax/syntax_tree.h"

namespace vesk::syntax::ast {

// A set of syntax kinds as a bit set: membership is one shift and one mask.
class KindSet {
public:
    constexpr KindSet() = default;
    constexpr KindSet(std::initializer_list<SyntaxKind> kinds) {
        for (SyntaxKind k : kinds) insert(k);
    }
    constexpr void insert(SyntaxKind k) { words_[to_raw(k) / 64] |= uint64_t{1} << (to_raw(k) % 64); }
    constexpr bool contains(SyntaxKind k) const { return (words_[to_raw(k) / 64] >> (to_raw(k) % 64)) & 1u; }

private:
    std::array<uint64_t, (kSyntaxKindCount + 63) / 64> words_{};
};

// The child nodes of one node that cast to T, in order; other children are
// skipped and tokens are never visited. Lazy and allocation-free: it holds
// the parent handle and walks the sibling chain on demand.
template <typename T>
class AstChildren {
public:
    class iterator {
    public:
        using value_type = T;
        using reference = T;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        explicit iterator(std::optional<SyntaxNode> cur) : cur_(cur) { skip_non_matching(); }

        T operator*() const { return *T::cast(*cur_); }
        iterator& operator++() {
            cur_ = cur_->next_sibling();
            skip_non_matching();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.cur_ == b.cur_; }

    private:
        void skip_non_matching() {
            while (cur_ && !T::can_cast(cur_->kind())) cur_ = cur_->next_sibling();
        }
        std::optional<SyntaxNode> cur_;
    };

    AstChildren() = default;
    explicit AstChildren(SyntaxNode parent) : parent_(parent) {}

    iterator begin() const { return parent_ ? iterator(parent_->first_child()) : iterator(); }
    iterator end() const { return iterator(); }
    bool empty() const { return begin() == end(); }

private:
    std::optional<SyntaxNode> parent_;
};

// The child tokens of one node that have one kind, in order (a path's
// segments). Lazy and allocation-free like AstChildren.
class AstTokens {
public:
    class iterator {
    public:
        using value_type = SyntaxToken;
        using reference = SyntaxToken;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        iterator(std::optional<SyntaxElement> cur, SyntaxKind kind) : cur_(cur), kind_(kind) { skip_non_matching(); }

        SyntaxToken operator*() const { return *cur_->as_token(); }
        iterator& operator++() {
            cur_ = cur_->next_sibling_or_token();
            skip_non_matching();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.cur_ == b.cur_; }

    private:
        void skip_non_matching() {
            while (cur_ && !(cur_->is_token() && cur_->kind() == kind_)) cur_ = cur_->next_sibling_or_token();
        }
        std::optional<SyntaxElement> cur_;
        SyntaxKind kind_ = SyntaxKind::Eof;
    };

    AstTokens() = default;
    AstTokens(SyntaxNode parent, SyntaxKind kind) : parent_(parent), kind_(kind) {}

    iterator begin() const { return parent_ ? iterator(parent_->first_child_or_token(), kind_) : iterator(); }
    iterator end() const { return iterator(); }
    bool empty() const { return begin() == end(); }

private:
    std::optional<SyntaxNode> parent_;
    SyntaxKind kind_ = SyntaxKind::Eof;
};

namespace support {

// The first direct child node that casts to T.
template <typename T>
std::optional<T> child(SyntaxNode parent) {
    for (SyntaxNode c : parent.children()) {
        if (T::can_cast(c.kind())) return T::cast(c);
    }
    return std::nullopt;
}

// The n-th (from 0) direct child node that casts to T.
template <typename T>
std::optional<T> nth_child(SyntaxNode parent, size_t n) {
    for (SyntaxNode c : parent.children()) {
        if (!T::can_cast(c.kind())) continue;
        if (n == 0) return T::cast(c);
        --n;
    }
    return std::nullopt;
}

template <typename T>
AstChildren<T> children(SyntaxNode parent) {
    return AstChildren<T>(parent);
}

// The first direct child token of kind `kind` (tokens inside child nodes do
// not count).
inline std::optional<SyntaxToken> token(SyntaxNode parent, SyntaxKind kind) {
    for (SyntaxElement e : parent.children_with_tokens()) {
        if (e.is_token() && e.kind() == kind) return e.as_token();
    }
    return std::nullopt;
}

// The first direct child token whose kind is in `kinds`.
inline std::optional<SyntaxToken> token_in(SyntaxNode parent, const KindSet& kinds) {
    for (SyntaxElement e : parent.children_with_tokens()) {
        if (e.is_token() && kinds.contains(e.kind())) return e.as_token();
    }
    return std::nullopt;
}

inline AstTokens tokens(SyntaxNode parent, SyntaxKind kind) { return AstTokens(parent, kind); }

template <typename T, typename Variant>
inline constexpr bool is_member_v = false;
template <typename T, typename... Ts>
inline constexpr bool is_member_v<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);

// What a category needs to know about its members: which kinds it accepts
// and how to build the variant alternative for a kind. Both are tables
// computed at compile time from the members' KIND constants.
template <typename Variant>
struct Members;

template <typename... Ts>
struct Members<std::variant<Ts...>> {
    using Variant = std::variant<Ts...>;
    static_assert(sizeof...(Ts) < 255, "the index table stores member positions in a byte");

    static constexpr KindSet kinds{Ts::KIND...};

    static constexpr std::array<uint8_t, kSyntaxKindCount> index = [] {
        std::array<uint8_t, kSyntaxKindCount> table{};
        table.fill(0xFF);
        uint8_t position = 0;
        ((table[to_raw(Ts::KIND)] = position++), ...);
        return table;
    }();

    // `node` must have a member kind (the category's cast checked it).
    static Variant make(SyntaxNode node) {
        using Make = Variant (*)(SyntaxNode);
        static constexpr Make makers[] = {&make_one<Ts>...};
        return makers[index[to_raw(node.kind())]](node);
    }

private:
    template <typename T>
    static Variant make_one(SyntaxNode node) {
        return Variant(std::in_place_type<T>, *T::cast(node));
    }
};

}  // namespace support
}  // namespace vesk::syntax::ast
