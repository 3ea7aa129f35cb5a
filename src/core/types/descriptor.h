#pragma once
// Types as values. A type is a small id into a `TypeTable` that interns every
// distinct type once, so equality is an id comparison, copying is free and a
// type costs no allocation after its first appearance. Ids only mean
// something together with the table that issued them; one table serves one
// file's analysis (declaration ids inside types are that file's).
//
// A type is one of eight variants:
//   Primitive  a primitive name: bit, string, float32, float64, a sized
//              integer (int8 ... uint64), or one of the literal types
//              `integer` / `float` that only inference produces
//   Array      element[]
//   Tuple      (a, b, ...), possibly empty
//   Optional   Optional<inner>
//   Named      a struct, newtype or variant declaration, or a named type that
//              did not resolve (no declaration; the path as written)
//   Enum       an enum declaration
//   Namespace  what an expression naming an enum, variant or import alias has
//   Unknown    anything that could not be typed; compatible with everything
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decl.h"
#include "core/node_ptr.h"

namespace vesk::core::types {

enum class TypeKind : uint8_t { Primitive, Array, Tuple, Optional, Named, Enum, Namespace, Unknown };

struct TypeId {
    uint32_t value = 0;
    friend auto operator<=>(const TypeId&, const TypeId&) = default;
};

// Types nest at most this deep (an array of arrays of ... counts one level
// per step); building a deeper one gives Unknown. Written types cannot get
// near it (the parser bounds nesting at 256); only alias chains could, and
// the bound keeps every relation's recursion shallow.
inline constexpr uint32_t kMaxTypeDepth = 512;

class TypeTable {
public:
    // Unknown is always id 0; the common primitives are interned up front.
    TypeTable();
    TypeTable(const TypeTable&) = default;
    TypeTable& operator=(const TypeTable&) = default;
    TypeTable(TypeTable&&) noexcept = default;
    TypeTable& operator=(TypeTable&&) noexcept = default;

    static constexpr TypeId kUnknown{0};

    TypeId unknown() const { return kUnknown; }
    TypeId primitive(std::string_view name);
    TypeId bit();
    TypeId string();
    TypeId integer_literal();  // `integer`
    TypeId float_literal();    // `float`
    TypeId array(TypeId element);
    TypeId optional(TypeId inner);
    TypeId tuple(std::span<const TypeId> elements);
    TypeId named(std::optional<DeclId> decl, std::string_view name);
    TypeId enum_type(std::optional<DeclId> decl, std::string_view name);
    TypeId namespace_type(std::string_view name);

    TypeKind kind(TypeId t) const;
    bool is(TypeId t, TypeKind k) const { return kind(t) == k; }
    bool is_unknown(TypeId t) const { return t == kUnknown; }
    // The name of a Primitive, Named, Enum or Namespace; empty otherwise.
    std::string_view text(TypeId t) const;
    // The element of an Array, the inner type of an Optional; Unknown otherwise.
    TypeId inner(TypeId t) const;
    // The elements of a Tuple; empty otherwise. Valid until the next insertion.
    std::span<const TypeId> elements(TypeId t) const;
    // The declaration of a Named or Enum type, if it has one.
    std::optional<DeclId> decl(TypeId t) const;
    uint32_t depth(TypeId t) const;

    // The display form: int32[], (string, Optional<uint8>), Point, unknown.
    std::string display(TypeId t) const;

    size_t size() const;
    size_t memory_bytes() const;

private:
    struct Entry {
        TypeKind kind = TypeKind::Unknown;
        bool has_decl = false;
        uint32_t depth = 1;
        DeclId decl;
        uint32_t inner = 0;       // Array, Optional
        uint32_t first = 0;       // Tuple: into elements_; named variants: into names_
        uint32_t count = 0;       // Tuple: element count; named variants: name length
    };
    // The identity of a type: its variant, declaration, name and children.
    struct Key {
        TypeKind kind;
        uint32_t decl_plus_one;  // 0: no declaration
        std::string_view name;
        std::span<const TypeId> children;
    };
    struct StoredKey {
        TypeKind kind;
        uint32_t decl_plus_one;
        std::string name;
        std::vector<TypeId> children;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const Key& k) const noexcept;
        size_t operator()(const StoredKey& k) const noexcept { return (*this)(view(k)); }
    };
    struct KeyEq {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const noexcept;
        bool operator()(const StoredKey& a, const Key& b) const noexcept { return (*this)(view(a), b); }
        bool operator()(const Key& a, const StoredKey& b) const noexcept { return (*this)(a, view(b)); }
        bool operator()(const StoredKey& a, const StoredKey& b) const noexcept { return (*this)(view(a), view(b)); }
    };
    static Key view(const StoredKey& k) { return Key{k.kind, k.decl_plus_one, k.name, k.children}; }

    TypeId intern(const Key& key, uint32_t depth, TypeId inner);
    const Entry& entry(TypeId t) const { return entries_[t.value]; }

    std::vector<Entry> entries_;
    std::string names_;
    std::vector<TypeId> elements_;
    std::unordered_map<StoredKey, TypeId, KeyHash, KeyEq> index_;
    TypeId bit_, string_, integer_, float_;
};

// One file's solved expression types, with the table their ids live in.
// Inference answers from here first. A solution only ever holds expressions
// of its own file's tree, so an entry is keyed by the node's index in that
// tree: a lookup is a search in one sorted vector, with no node range to
// compute and no hashing, and an entry costs eight bytes.
struct SolvedTypes {
    struct Entry {
        uint32_t node;  // the expression's index in the file's tree
        TypeId type;
    };
    TypeTable table;
    std::vector<Entry> types;  // ascending by node, each node once

    bool empty() const { return types.empty(); }
    // The solved type of the node at `node_index` in the file's own tree.
    std::optional<TypeId> get(uint32_t node_index) const {
        auto it = std::lower_bound(types.begin(), types.end(), node_index,
                                   [](const Entry& e, uint32_t index) { return e.node < index; });
        if (it == types.end() || it->node != node_index) return std::nullopt;
        return it->type;
    }
};

}  // namespace vesk::core::types
