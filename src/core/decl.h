#pragma once
// Declarations of one file, interned under dense identifiers. A DeclId only
// means something together with the table that issued it; across files a
// declaration is identified by its SemanticPath.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "core/flat_map.h"
#include "core/node_ptr.h"
#include "core/semantic_path.h"

namespace vesk::core {

struct DeclId {
    uint32_t value = 0;

    friend auto operator<=>(const DeclId&, const DeclId&) = default;
};

// Stored as one byte; the values are observable (token classification and
// validators switch on them), so never renumber.
enum class DeclKind : uint8_t {
    Annotation = 0,
    Const = 1,
    Enum = 2,
    EnumMember = 3,
    Function = 4,
    Transform = 5,
    Contract = 6,
    Struct = 7,
    Newtype = 8,
    Variant = 9,
    VariantConstructor = 10,
    TypeAlias = 11,
    Component = 12,
    Connection = 13,
    System = 14,
    GlobalProtocol = 15,
    LocalProtocol = 16,
    Builtin = 17,
    Module = 18,
    Local = 19,
};

std::string_view decl_kind_name(DeclKind kind);  // the enumerator's name, for dumps

// The identifier of the declaration interned after `count` others; stops the
// process when `count` is already 2^32 (identifiers are 32-bit).
DeclId next_decl_id(size_t count);

struct Decl {
    DeclId id;
    DeclKind kind = DeclKind::Local;
    // The lookup name; for enum members and variant constructors
    // "Parent.Member". Views the path's record (or, for a name that differs
    // from what the path says, a copy kept by the table).
    std::string_view name;
    SemanticPath path;
    // The declaring node in the declaring file; absent for built-ins and for
    // declarations injected from another file.
    std::optional<NodePtr> ptr;
};

class DeclTable {
public:
    DeclTable() = default;
    // Names may view storage the table owns, so tables move but never copy.
    DeclTable(DeclTable&&) noexcept = default;
    DeclTable& operator=(DeclTable&&) noexcept = default;
    DeclTable(const DeclTable&) = delete;
    DeclTable& operator=(const DeclTable&) = delete;

    // Appends a declaration and returns its identifier. Never merges: the
    // same path interned twice gives two identifiers, and by_path answers
    // the later one. Stops the process beyond 2^32 declarations.
    DeclId intern(DeclKind kind, std::string_view name, SemanticPath path, std::optional<NodePtr> ptr);

    std::optional<DeclId> by_ptr(const NodePtr& ptr) const;
    std::optional<DeclId> by_path(const SemanticPath& path) const;

    const std::vector<Decl>& decls() const { return decls_; }
    const Decl& operator[](DeclId id) const { return decls_[id.value]; }
    const Decl& get(DeclId id) const { return decls_[id.value]; }
    size_t size() const { return decls_.size(); }

    // Makes room for `count` declarations in all (the pointer index grows as needed).
    void reserve(size_t count);
    // Gives back spare capacity once the table is complete.
    void shrink_to_fit() { decls_.shrink_to_fit(); }
    // Heap bytes held by the table itself (path records excluded).
    size_t memory_bytes() const;

private:
    std::vector<Decl> decls_;
    // Both indexes hold declaration identifiers and compare through decls_.
    detail::SlotIndex by_ptr_;
    detail::SlotIndex by_path_;
    // Names that are not the path's own (none in practice); each string
    // is allocated on its own so that views of it survive growth and moves.
    std::vector<std::unique_ptr<std::string>> names_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::DeclId> {
    size_t operator()(const vesk::core::DeclId& id) const noexcept { return std::hash<uint32_t>{}(id.value); }
};
