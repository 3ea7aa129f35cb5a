#include "core/validate/declarations_inheritance.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ast_ext.h"
#include "core/validate/declarations.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Every struct that the file's structs reach along `extends`, each with its
// parent: a forest whose trees may hang from loops (each struct has at most
// one parent).
struct Forest {
    std::vector<SyntaxNode> nodes;
    std::vector<uint32_t> parent;
    std::unordered_map<SyntaxNode, uint32_t> index_of;
    std::unordered_map<SemanticPath, uint32_t> by_path;
    bool ambiguous = false;  // two nodes of one path

    // The node's index, and whether it was new.
    std::pair<uint32_t, bool> add(const SyntaxNode& node, const SemanticPath& path) {
        const auto [it, added] = index_of.try_emplace(node, static_cast<uint32_t>(nodes.size()));
        if (!added) return {it->second, false};
        nodes.push_back(node);
        parent.push_back(kNone);
        if (!by_path.try_emplace(path, it->second).second) ambiguous = true;
        return {it->second, true};
    }
};

// Each struct's parent is looked up once, when the struct is first met.
Forest build_forest(const SyntaxNode& root, const types::TypeContext& context) {
    Forest forest;
    const std::optional<ast::Root> typed = ast::Root::cast(root);
    if (!typed) return forest;
    for (ast::Decl decl : typed->decls()) {
        const std::optional<ast::StructDecl> s = ast::StructDecl::cast(decl.syntax());
        if (!s || !s->extends()) continue;
        const std::optional<DeclId> id = context.decls().by_ptr(NodePtr::of(s->syntax()));
        if (!id) continue;
        auto [at, added] = forest.add(s->syntax(), context.decl(*id).path);
        while (added) {
            const std::optional<ChainLink> link = struct_supertype_node_keyed(forest.nodes[at], context);
            if (!link) break;
            const auto [up, fresh] = forest.add(link->node, *link->path);
            forest.parent[at] = up;
            at = up;
            added = fresh;
        }
    }
    return forest;
}

// The loops of the forest, each as its members; `loop_of` gives each node's
// loop or kNone.
std::vector<std::vector<uint32_t>> find_loops(const Forest& forest, std::vector<uint32_t>& loop_of) {
    const size_t n = forest.nodes.size();
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(n, kUnseen);
    loop_of.assign(n, kNone);
    std::vector<std::vector<uint32_t>> loops;
    std::vector<uint32_t> path;
    for (uint32_t start = 0; start < n; ++start) {
        if (state[start] != kUnseen) continue;
        path.clear();
        uint32_t at = start;
        while (at != kNone && state[at] == kUnseen) {
            state[at] = kOnPath;
            path.push_back(at);
            at = forest.parent[at];
        }
        if (at != kNone && state[at] == kOnPath) {
            std::vector<uint32_t>& loop = loops.emplace_back();
            for (auto it = std::find(path.begin(), path.end(), at); it != path.end(); ++it) {
                loop_of[*it] = static_cast<uint32_t>(loops.size() - 1);
                loop.push_back(*it);
            }
        }
        for (uint32_t p : path) state[p] = kDone;
    }
    return loops;
}

// A depth-first walk down the forest that keeps, per field name, how many
// structs above the current one declare it.
class CollisionWalk {
public:
    CollisionWalk(const Forest& forest, std::vector<std::vector<uint32_t>> children)
        : forest_(forest), children_(std::move(children)) {}

    // The subtree under `top`, with the counts as they stand for its parent.
    void descend(uint32_t top) {
        stack_.push_back({top, false});
        while (!stack_.empty()) {
            const auto [at, leaving] = stack_.back();
            stack_.pop_back();
            if (leaving) {
                add_fields(at, -1);
                continue;
            }
            mark_inherited(at);
            add_fields(at, +1);
            stack_.push_back({at, true});
            for (uint32_t child : children_[at]) stack_.push_back({child, false});
        }
    }

    // Every member of a loop inherits from all the others; what hangs from
    // the loop inherits from all of them.
    void loop(const std::vector<uint32_t>& members) {
        for (uint32_t m : members) add_fields(m, +1);
        for (uint32_t m : members) {
            add_fields(m, -1);
            mark_inherited(m);
            add_fields(m, +1);
        }
        for (uint32_t m : members) {
            for (uint32_t child : children_[m]) descend(child);
        }
        for (uint32_t m : members) add_fields(m, -1);
    }

    std::unordered_set<SyntaxNode> take() { return std::move(colliding_); }

private:
    void add_fields(uint32_t at, int delta) {
        for (ast::StructField field : ast::StructDecl::cast(forest_.nodes[at])->struct_fields()) {
            if (auto name = struct_field_name(field)) counts_[*name] += static_cast<uint32_t>(delta);
        }
    }
    void mark_inherited(uint32_t at) {
        for (ast::StructField field : ast::StructDecl::cast(forest_.nodes[at])->struct_fields()) {
            const std::optional<std::string_view> name = struct_field_name(field);
            if (!name) continue;
            const auto count = counts_.find(*name);
            if (count != counts_.end() && count->second > 0) colliding_.insert(field.syntax());
        }
    }

    const Forest& forest_;
    std::vector<std::vector<uint32_t>> children_;
    std::unordered_map<std::string_view, uint32_t> counts_;
    std::vector<std::pair<uint32_t, bool>> stack_;
    std::unordered_set<SyntaxNode> colliding_;
};

}  // namespace

std::optional<std::unordered_set<SyntaxNode>> inherited_field_collisions(const SyntaxNode& root,
                                                                         const types::TypeContext& context) {
    const Forest forest = build_forest(root, context);
    if (forest.ambiguous) return std::nullopt;
    std::vector<uint32_t> loop_of;
    const std::vector<std::vector<uint32_t>> loops = find_loops(forest, loop_of);
    // Members of a loop are handled with their loop, not as anyone's child.
    std::vector<std::vector<uint32_t>> children(forest.nodes.size());
    for (uint32_t i = 0; i < forest.nodes.size(); ++i) {
        if (forest.parent[i] != kNone && loop_of[i] == kNone) children[forest.parent[i]].push_back(i);
    }
    CollisionWalk walk(forest, std::move(children));
    for (uint32_t i = 0; i < forest.nodes.size(); ++i) {
        if (forest.parent[i] == kNone && loop_of[i] == kNone) walk.descend(i);
    }
    for (const std::vector<uint32_t>& loop : loops) walk.loop(loop);
    return walk.take();
}

}  // namespace vesk::core::validate
