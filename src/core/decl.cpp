/*
 * Names the declaration kinds and implements DeclTable. A declaration's DeclId is its position in
 * decls_. Two slot indexes map a node pointer and a semantic path back to that position. Both
 * probe by hash and confirm a candidate by comparing against the stored declaration.
 */
#include "core/decl.h"

#include <limits>

#include "core/fatal.h"

namespace vesk::core {

// "?" is reached only for a byte that is none of the enumerators.
std::string_view decl_kind_name(DeclKind kind) {
    switch (kind) {
        case DeclKind::Annotation: return "Annotation";
        case DeclKind::Const: return "Const";
        case DeclKind::Enum: return "Enum";
        case DeclKind::EnumMember: return "EnumMember";
        case DeclKind::Function: return "Function";
        case DeclKind::Transform: return "Transform";
        case DeclKind::Contract: return "Contract";
        case DeclKind::Struct: return "Struct";
        case DeclKind::Newtype: return "Newtype";
        case DeclKind::Variant: return "Variant";
        case DeclKind::VariantConstructor: return "VariantConstructor";
        case DeclKind::TypeAlias: return "TypeAlias";
        case DeclKind::Component: return "Component";
        case DeclKind::Connection: return "Connection";
        case DeclKind::System: return "System";
        case DeclKind::GlobalProtocol: return "GlobalProtocol";
        case DeclKind::LocalProtocol: return "LocalProtocol";
        case DeclKind::Builtin: return "Builtin";
        case DeclKind::Module: return "Module";
        case DeclKind::Local: return "Local";
    }
    return "?";
}

// count 5 gives DeclId 5; a count of 4294967295 is still accepted, and any larger count stops the
// process.
DeclId next_decl_id(size_t count) {
    if (count > std::numeric_limits<uint32_t>::max()) {
        stop_process("a declaration table holds at most 2^32 declarations");
    }
    return DeclId{static_cast<uint32_t>(count)};
}

DeclId DeclTable::intern(DeclKind kind, std::string_view name, SemanticPath path, std::optional<NodePtr> ptr) {
    // The new identifier is decls_.size(), which becomes a valid index only after the push at the
    // end. Until then, rehashing and probing read only existing declarations.
    const DeclId id = next_decl_id(decls_.size());
    if (ptr) {
        // Only declarations interned with a pointer are ever entered in by_ptr_, so dereferencing
        // decls_[p].ptr while rehashing always has a value.
        by_ptr_.reserve_one([&](size_t p) { return NodePtrHash{}(*decls_[p].ptr); });
        bool found = false;
        const size_t slot =
            by_ptr_.probe(NodePtrHash{}(*ptr), [&](uint32_t p) { return *decls_[p].ptr == *ptr; }, found);
        // A later declaration at the same node takes over the slot, so by_ptr answers the latest.
        if (found) by_ptr_.replace(slot, id.value);
        else by_ptr_.occupy(slot, id.value);
    }
    by_path_.reserve_one([&](size_t p) { return decls_[p].path.hash(); });
    bool found = false;
    const size_t slot = by_path_.probe(path.hash(), [&](uint32_t p) { return decls_[p].path == path; }, found);
    if (found) by_path_.replace(slot, id.value);
    else by_path_.occupy(slot, id.value);

    // Only a name that differs from the path's natural_name costs a separate allocation.
    std::string_view stored = path.natural_name();
    if (stored != name) stored = *names_.emplace_back(std::make_unique<std::string>(name));
    decls_.push_back(Decl{id, kind, stored, std::move(path), ptr});
    return id;
}

std::optional<DeclId> DeclTable::by_ptr(const NodePtr& ptr) const {
    bool found = false;
    const size_t slot = by_ptr_.probe(NodePtrHash{}(ptr), [&](uint32_t p) { return *decls_[p].ptr == ptr; }, found);
    if (!found) return std::nullopt;
    return DeclId{by_ptr_.position(slot)};
}

std::optional<DeclId> DeclTable::by_path(const SemanticPath& path) const {
    bool found = false;
    const size_t slot = by_path_.probe(path.hash(), [&](uint32_t p) { return decls_[p].path == path; }, found);
    if (!found) return std::nullopt;
    return DeclId{by_path_.position(slot)};
}

// Only by_path_ is pre-sized, because every declaration has a path; by_ptr_ grows one entry at a
// time in intern.
void DeclTable::reserve(size_t count) {
    decls_.reserve(count);
    by_path_.reserve(count, [&](size_t p) { return decls_[p].path.hash(); });
}

size_t DeclTable::memory_bytes() const {
    // Counts capacities rather than sizes, so reserved but unused space is included.
    size_t bytes = decls_.capacity() * sizeof(Decl) + by_ptr_.memory_bytes() + by_path_.memory_bytes();
    bytes += names_.capacity() * sizeof(names_[0]);
    for (const auto& n : names_) bytes += sizeof(std::string) + n->capacity();
    return bytes;
}

}  // namespace vesk::core
