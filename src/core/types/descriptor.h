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
    TypeId bit() const { return bit_; }
    TypeId string() const { return string_; }
    TypeId integer_literal() const { return integer_; }  // `integer`
    TypeId float_literal() const { return float_; }      // `float`
    TypeId array(TypeId element);
    TypeId optional(TypeId inner);
    TypeId tuple(std::span<const TypeId> elements);
    TypeId named(std::optional<DeclId> decl, std::string_view name);
    TypeId enum_type(std::optional<DeclId> decl, std::string_view name);
    TypeId namespace_type(std::string_view name);

    TypeKind kind(TypeId t) const { return entry(t).kind; }
    bool is(TypeId t, TypeKind k) const { return kind(t) == k; }
    bool is_unknown(TypeId t) const { return t == kUnknown; }
    // The name of a Primitive, Named, Enum or Namespace; empty otherwise.
    std::string_view text(TypeId t) const {
        const Entry& e = entry(t);
        if (!has_name(e.kind)) return {};
        return std::string_view(names_).substr(e.first, e.count);
    }
    // The element of an Array, the inner type of an Optional; Unknown otherwise.
    TypeId inner(TypeId t) const {
        const Entry& e = entry(t);
        return (e.kind == TypeKind::Array || e.kind == TypeKind::Optional) ? TypeId{e.inner} : kUnknown;
    }
    // The elements of a Tuple; empty otherwise. Valid until the next insertion.
    std::span<const TypeId> elements(TypeId t) const {
        const Entry& e = entry(t);
        if (e.kind != TypeKind::Tuple) return {};
        return std::span<const TypeId>(elements_.data() + e.first, e.count);
    }
    // The declaration of a Named or Enum type, if it has one.
    std::optional<DeclId> decl(TypeId t) const {
        const Entry& e = entry(t);
        if ((e.kind != TypeKind::Named && e.kind != TypeKind::Enum) || !e.has_decl) return std::nullopt;
        return e.decl;
    }
    uint32_t depth(TypeId t) const { return entry(t).depth; }

    // What a primitive's name says about it, worked out once when the name
    // is interned (a name-based rule, so every table answers alike); none
    // for every other variant.
    enum Trait : uint8_t {
        kBitTrait = 1,       // bit
        kIntegerTrait = 2,   // a name starting with `int` or `uint`, `integer` among them
        kFloatTrait = 4,     // float32, float64, and `float`
        kLiteralTrait = 8,   // exactly `integer` or `float`
        kUnsignedTrait = 16, // a name starting with `uint`
    };
    // Whether `t` has any of the traits in `mask` (Trait bits or'ed together).
    bool has_trait(TypeId t, uint8_t mask) const { return (entry(t).traits & mask) != 0; }

    // The display form: int32[], (string, Optional<uint8>), Point, unknown.
    std::string display(TypeId t) const;

    size_t size() const;
    size_t memory_bytes() const;

private:
    struct Entry {
        TypeKind kind = TypeKind::Unknown;
        bool has_decl = false;
        uint8_t traits = 0;       // Trait bits of a Primitive
        uint32_t depth = 1;
        DeclId decl;
        uint32_t inner = 0;       // Array, Optional
        uint32_t first = 0;       // Tuple: into elements_; named variants: into names_
        uint32_t count = 0;       // Tuple: element count; named variants: name length
    };
    // The identity of a type: its variant, declaration, name and children
    // (an Array's or Optional's one child is its inner type).
    struct Key {
        TypeKind kind;
        uint32_t decl_plus_one;  // 0: no declaration
        std::string_view name;
        std::span<const TypeId> children;
    };
    static bool has_name(TypeKind k) {
        return k == TypeKind::Primitive || k == TypeKind::Named || k == TypeKind::Enum || k == TypeKind::Namespace;
    }
    static size_t hash_key(const Key& key);
    size_t hash_entry(uint32_t position) const;
    bool entry_matches(uint32_t position, const Key& key) const;

    TypeId intern(const Key& key, uint32_t depth, TypeId inner);
    const Entry& entry(TypeId t) const { return entries_[t.value]; }

    // Entries in id order; names and tuple elements live in the two shared
    // buffers, and the slot index finds an entry by its key, so a new type
    // costs no allocation of its own and a copy of the table is a copy of
    // four arrays.
    std::vector<Entry> entries_;
    std::string names_;
    std::vector<TypeId> elements_;
    detail::SlotIndex index_;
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
