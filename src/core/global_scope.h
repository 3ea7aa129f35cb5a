#pragma once
// The per-file index of declarations and the name scopes built from it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/decl.h"
#include "core/node_ptr.h"
#include "core/semantic_path.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

// Name text -> DeclId. Insertion is first-wins: a name already present keeps
// its declaration.
class GlobalScope {
public:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, DeclId, Hash, std::equal_to<>>;

    std::optional<DeclId> get(std::string_view name) const {
        auto it = map_.find(name);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    bool contains(std::string_view name) const { return map_.find(name) != map_.end(); }
    // Enters `name` unless present; answers whether it was entered.
    bool insert(std::string_view name, DeclId id) { return map_.try_emplace(std::string(name), id).second; }
    // Every (name, DeclId) pair, in no particular order.
    const Map& iter() const { return map_; }
    size_t size() const { return map_.size(); }

private:
    Map map_;
};

// Built-in names are looked up in their own map, only for value references.
using BuiltinMap = GlobalScope;

// The index of a program file in the program's file list.
using FileIndex = uint32_t;

// A type reference inside an imported declaration: the home file and the
// NamedType's pointer in the home file's tree.
struct ForeignTypeRef {
    FileIndex home = 0;
    NodePtr ptr;
    friend bool operator==(const ForeignTypeRef&, const ForeignTypeRef&) = default;
};

struct ForeignTypeRefHash {
    size_t operator()(const ForeignTypeRef& r) const noexcept {
        return NodePtrHash{}(r.ptr) ^ (size_t{r.home} * 0x9E3779B97F4A7C15ull);
    }
};

struct ModelIndex {
    DeclTable decls;
    std::optional<ModuleName> module;
    GlobalScope globals;
    GlobalScope members;  // "Parent.Member" names: the scope of qualified patterns
    // Declarations injected from other files: their node there and their home.
    std::unordered_map<DeclId, syntax::SyntaxNode> foreign_nodes;
    std::unordered_map<DeclId, FileIndex> foreign_files;
    std::unordered_map<ForeignTypeRef, DeclId, ForeignTypeRefHash> foreign_type_refs;
    // Imported connections: the (from, to) declarations of this file's table.
    std::unordered_map<DeclId, std::pair<DeclId, DeclId>> connection_endpoints;

    // The module name, or "<no-module>".
    ModuleName module_or_default() const { return module ? *module : ModuleName{std::string(kNoModule)}; }
};

// Indexes one file: its module name, its top-level declarations, enum
// members and variant constructors.
ModelIndex index_model(const syntax::SyntaxNode& root);

}  // namespace vesk::core
