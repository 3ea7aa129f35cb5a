#pragma once
// The per-file index of declarations and the name scopes built from it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decl.h"
#include "core/flat_map.h"
#include "core/node_ptr.h"
#include "core/semantic_path.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

// Name text -> DeclId. Insertion is first-wins: a name already present keeps
// its declaration. The names are copied into one text buffer per scope
// (most are short, and a node per name costs more than the name).
class GlobalScope {
public:
    std::optional<DeclId> get(std::string_view name) const { return get(name, hash_name(name)); }
    bool contains(std::string_view name) const { return get(name).has_value(); }
    // Enters `name` unless present; answers whether it was entered.
    bool insert(std::string_view name, DeclId id) { return insert(name, hash_name(name), id); }

    // The same with the name's hash_name() computed once by the caller, for
    // one name asked about in several scopes.
    static uint32_t hash_name(std::string_view name) {
        return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
    }
    std::optional<DeclId> get(std::string_view name, uint32_t hash) const {
        bool found = false;
        const size_t slot = probe(name, hash, found);
        if (!found) return std::nullopt;
        return entries_[index_.position(slot)].id;
    }
    bool contains(std::string_view name, uint32_t hash) const { return get(name, hash).has_value(); }
    bool insert(std::string_view name, uint32_t hash, DeclId id);

    // Every (name, DeclId) pair, in insertion order (which nothing may rely on).
    class Iterator {
    public:
        using value_type = std::pair<std::string_view, DeclId>;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const GlobalScope* scope, size_t i) : scope_(scope), i_(i) {}
        value_type operator*() const { return scope_->entry(i_); }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++i_;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }

    private:
        const GlobalScope* scope_ = nullptr;
        size_t i_ = 0;
    };
    struct Entries {
        const GlobalScope* scope;
        Iterator begin() const { return Iterator(scope, 0); }
        Iterator end() const { return Iterator(scope, scope->size()); }
        size_t size() const { return scope->size(); }
    };
    Entries iter() const { return Entries{this}; }
    size_t size() const { return entries_.size(); }

    void reserve(size_t count, size_t text_bytes);
    void shrink_to_fit();
    size_t memory_bytes() const;

private:
    struct Entry {
        uint32_t offset;  // in text_
        uint32_t length;
        uint32_t hash;  // hash_name(): kept per entry, so growing never rehashes text
        DeclId id;
    };
    std::string_view name_of(const Entry& e) const { return std::string_view(text_).substr(e.offset, e.length); }
    std::pair<std::string_view, DeclId> entry(size_t i) const { return {name_of(entries_[i]), entries_[i].id}; }
    size_t probe(std::string_view name, uint32_t hash, bool& found) const {
        return index_.probe(
            hash, [&](uint32_t p) { return entries_[p].hash == hash && name_of(entries_[p]) == name; }, found);
    }
    auto stored_hash() const {
        return [this](size_t p) -> size_t { return entries_[p].hash; };
    }

    std::vector<Entry> entries_;
    std::string text_;
    detail::SlotIndex index_;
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
    FlatMap<DeclId, syntax::SyntaxNode> foreign_nodes;
    FlatMap<DeclId, FileIndex> foreign_files;
    FlatMap<ForeignTypeRef, DeclId, ForeignTypeRefHash> foreign_type_refs;
    // Imported connections: the (from, to) declarations of this file's table.
    FlatMap<DeclId, std::pair<DeclId, DeclId>> connection_endpoints;
    // The declaring node in this file's tree, by DeclId, of every declaration
    // interned with one (a null handle for the others, and none past the last
    // such declaration): kept when the declaration is interned, so that
    // finding it again never searches the tree for its pointer.
    std::vector<syntax::SyntaxNode> decl_nodes;

    // Remembers `node` as the declaring node of `id`.
    void set_decl_node(DeclId id, const syntax::SyntaxNode& node);
    // The declaring node of `id` in the tree of `root`, when it was kept.
    std::optional<syntax::SyntaxNode> kept_decl_node(DeclId id, const syntax::SyntaxNode& root) const;

    // The module name, or "<no-module>".
    ModuleName module_or_default() const { return module ? *module : ModuleName{std::string(kNoModule)}; }
};

// Indexes one file: its module name, its top-level declarations, enum
// members and variant constructors (each with its node in `decl_nodes`).
ModelIndex index_model(const syntax::SyntaxNode& root);

}  // namespace vesk::core
