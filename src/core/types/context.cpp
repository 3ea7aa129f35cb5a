/*
 * ProgramView maps each program file's tree to its index through a vector sorted by tree pointer,
 * which file_of searches. A TypeContext pairs the analysed file's Resolution and tree with a root
 * that home_context can move to another file, while the tables stay the analysed file's. decl_node
 * and canonical memoise their answers in a DeclMemo that a context and all its copies share.
 */
#include "core/types/context.h"

#include <algorithm>

#include "core/fatal.h"

namespace vesk::core::types {

ProgramView::ProgramView(const std::vector<ProgramFile>& files) : files_(&files) {
    by_tree_.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        by_tree_.emplace_back(files[i].root.tree_ptr(), static_cast<FileIndex>(i));
    }
    // file_of binary-searches this order, so the vector must be sorted before any lookup.
    std::sort(by_tree_.begin(), by_tree_.end());
}

std::optional<FileIndex> ProgramView::file_of(const syntax::SyntaxNode& node) const {
    const syntax::SyntaxTree* tree = node.tree_ptr();
    // The probe sorts at or before any entry for `tree`; the next line rejects the entry found
    // when it belongs to another tree.
    auto it = std::lower_bound(by_tree_.begin(), by_tree_.end(), std::make_pair(tree, FileIndex{0}));
    if (it == by_tree_.end() || it->first != tree) return std::nullopt;
    return it->second;
}

// Slots are filled on first use; a vector by id, since the ids of one
// table are dense.
struct TypeContext::DeclMemo {
    enum class Node : uint8_t { NotAsked, Absent, Found };
    struct Slot {
        syntax::SyntaxNode node;
        uint32_t canonical_plus_one = 0;  // 0: not asked
        Node node_state = Node::NotAsked;
    };
    std::vector<Slot> slots;

    // The vector grows to the table's size on first use; callers check the id with decl first, so
    // the index stays in range.
    Slot& slot(DeclId id, size_t table_size) {
        if (slots.size() < table_size) slots.resize(table_size);
        return slots[id.value];
    }
};

TypeContext::TypeContext(const ProgramView& program, FileIndex file)
    : program_(&program),
      resolution_(&program.files().at(file).resolution),
      file_(file),
      tables_tree_(program.files()[file].root.tree_ptr()),
      root_(program.files()[file].root),
      memo_(std::make_shared<DeclMemo>()) {}

// Leaves program_ and file_ unset, so foreign_type_ref and home_context answer absent here.
TypeContext::TypeContext(const syntax::SyntaxNode& root, const Resolution& resolution)
    : resolution_(&resolution), tables_tree_(root.tree_ptr()), root_(root), memo_(std::make_shared<DeclMemo>()) {}

TypeContext::DeclMemo& TypeContext::memo() const { return *memo_; }

const Decl& TypeContext::decl(DeclId id) const {
    if (id.value >= decls().size()) stop_process("a declaration id outside its table reached type analysis");
    return decls()[id];
}

std::optional<DeclId> TypeContext::target(const NodePtr& site) const { return resolution_->resolutions.target(site); }

std::optional<DeclId> TypeContext::foreign_type_ref(const syntax::SyntaxNode& node) const {
    // Own nodes resolve through target instead; the map is keyed by the node's home file as well
    // as its pointer, because pointers are unique only within one tree.
    if (program_ == nullptr || is_own(node)) return std::nullopt;
    const std::optional<FileIndex> home = program_->file_of(node);
    if (!home) return std::nullopt;
    const auto& refs = resolution_->index.foreign_type_refs;
    auto it = refs.find(ForeignTypeRef{*home, NodePtr::of(node)});
    if (it == refs.end()) return std::nullopt;
    return it->second;
}

std::optional<TypeContext> TypeContext::home_context(const syntax::SyntaxNode& node) const {
    // Compared with root_, not the analysed tree, so a context already rooted at another file
    // returns absent for that file's nodes.
    if (node.tree_ptr() == root_.tree_ptr()) return std::nullopt;
    if (program_ == nullptr) return std::nullopt;
    const std::optional<FileIndex> home = program_->file_of(node);
    if (!home) return std::nullopt;
    TypeContext out = *this;
    out.root_ = program_->files()[*home].root;
    return out;
}

TypeContext TypeContext::context_of(const syntax::SyntaxNode& node) const {
    if (auto home = home_context(node)) return *home;
    return *this;
}

std::optional<syntax::SyntaxNode> TypeContext::decl_node(DeclId id) const {
    decl(id);  // an id outside the table stops the process here
    DeclMemo::Slot& slot = memo().slot(id, decls().size());
    switch (slot.node_state) {
        case DeclMemo::Node::Found:
            return slot.node;
        case DeclMemo::Node::Absent:
            return std::nullopt;
        case DeclMemo::Node::NotAsked:
            break;
    }
    // The pointer names a node of the analysed file, whatever this context is rooted at.
    const syntax::SyntaxNode own_root =
        (program_ != nullptr && file_) ? program_->files()[*file_].root : root_;
    const std::optional<syntax::SyntaxNode> node = decl_node_cached(id, *resolution_, own_root);
    // Absence is remembered too, so a declaration without a node is not searched for again.
    slot.node_state = node ? DeclMemo::Node::Found : DeclMemo::Node::Absent;
    if (node) slot.node = *node;
    return node;
}

DeclId TypeContext::canonical(DeclId id) const {
    const Decl& d = decl(id);
    DeclMemo::Slot& slot = memo().slot(id, decls().size());
    // Ids are stored plus one: a canonical id 3 is kept as 4.
    if (slot.canonical_plus_one != 0) return DeclId{slot.canonical_plus_one - 1};
    const std::optional<DeclId> found = decls().by_path(d.path);
    // A path missing from the table leaves the id as its own canonical.
    const DeclId answer = found ? *found : id;
    slot.canonical_plus_one = answer.value + 1;
    return answer;
}

}  // namespace vesk::core::types
