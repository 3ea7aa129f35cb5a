#pragma once
// What each reference site of one file resolved to. A site that was never
// looked up has no entry, which differs from an Unresolved entry.
#include <optional>

#include "core/decl.h"
#include "core/flat_map.h"
#include "core/node_ptr.h"

namespace vesk::core {

struct ResolvedRef {
    enum class Kind : uint8_t { Resolved, Unresolved };
    Kind kind = Kind::Unresolved;
    DeclId target;  // meaningful for Resolved only

    static ResolvedRef resolved(DeclId id) { return ResolvedRef{Kind::Resolved, id}; }
    static ResolvedRef unresolved() { return ResolvedRef{Kind::Unresolved, DeclId{}}; }
    bool is_resolved() const { return kind == Kind::Resolved; }

    friend bool operator==(const ResolvedRef&, const ResolvedRef&) = default;
};

class Resolutions {
public:
    using Map = FlatMap<NodePtr, ResolvedRef, NodePtrHash>;

    Resolutions() = default;

    void record(const NodePtr& site, ResolvedRef ref) { map_.insert_or_assign(site, ref); }
    std::optional<ResolvedRef> get(const NodePtr& site) const {
        auto it = map_.find(site);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<DeclId> target(const NodePtr& site) const {
        auto it = map_.find(site);
        if (it == map_.end() || !it->second.is_resolved()) return std::nullopt;
        return it->second.target;
    }
    // Every (site, outcome) pair, in no particular order.
    const Map& iter() const { return map_; }
    size_t size() const { return map_.size(); }
    void reserve(size_t count) { map_.reserve(count); }
    void shrink_to_fit() { map_.shrink_to_fit(); }
    size_t memory_bytes() const { return map_.memory_bytes(); }

private:
    Map map_;
};

}  // namespace vesk::core
