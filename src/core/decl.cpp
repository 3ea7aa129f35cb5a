#include "core/decl.h"

#include <limits>

#include "core/fatal.h"

namespace vesk::core {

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

DeclId next_decl_id(size_t count) {
    if (count > std::numeric_limits<uint32_t>::max()) {
        stop_process("a declaration table holds at most 2^32 declarations");
    }
    return DeclId{static_cast<uint32_t>(count)};
}

DeclId DeclTable::intern(DeclKind kind, std::string name, SemanticPath path, std::optional<NodePtr> ptr) {
    const DeclId id = next_decl_id(decls_.size());
    if (ptr) by_ptr_.insert_or_assign(*ptr, id);
    by_path_.insert_or_assign(path, id);
    decls_.push_back(Decl{id, kind, std::move(name), std::move(path), ptr});
    return id;
}

std::optional<DeclId> DeclTable::by_ptr(const NodePtr& ptr) const {
    auto it = by_ptr_.find(ptr);
    if (it == by_ptr_.end()) return std::nullopt;
    return it->second;
}

std::optional<DeclId> DeclTable::by_path(const SemanticPath& path) const {
    auto it = by_path_.find(path);
    if (it == by_path_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vesk::core
