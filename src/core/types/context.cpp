#include "core/types/context.h"

#include <algorithm>

#include "core/fatal.h"

namespace vesk::core::types {

ProgramView::ProgramView(const std::vector<ProgramFile>& files) : files_(&files) {
    by_tree_.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        by_tree_.emplace_back(files[i].root.tree_ptr(), static_cast<FileIndex>(i));
    }
    std::sort(by_tree_.begin(), by_tree_.end());
}

std::optional<FileIndex> ProgramView::file_of(const syntax::SyntaxNode& node) const {
    const syntax::SyntaxTree* tree = node.tree_ptr();
    auto it = std::lower_bound(by_tree_.begin(), by_tree_.end(), std::make_pair(tree, FileIndex{0}));
    if (it == by_tree_.end() || it->first != tree) return std::nullopt;
    return it->second;
}

TypeContext::TypeContext(const ProgramView& program, FileIndex file)
    : program_(&program),
      resolution_(&program.files().at(file).resolution),
      file_(file),
      tables_tree_(program.files()[file].root.tree_ptr()),
      root_(program.files()[file].root) {}

TypeContext::TypeContext(const syntax::SyntaxNode& root, const Resolution& resolution)
    : resolution_(&resolution), tables_tree_(root.tree_ptr()), root_(root) {}

const Decl& TypeContext::decl(DeclId id) const {
    if (id.value >= decls().size()) stop_process("a declaration id outside its table reached type analysis");
    return decls()[id];
}

std::optional<DeclId> TypeContext::target(const NodePtr& site) const { return resolution_->resolutions.target(site); }

std::optional<DeclId> TypeContext::foreign_type_ref(const syntax::SyntaxNode& node) const {
    if (program_ == nullptr || is_own(node)) return std::nullopt;
    const std::optional<FileIndex> home = program_->file_of(node);
    if (!home) return std::nullopt;
    const auto& refs = resolution_->index.foreign_type_refs;
    auto it = refs.find(ForeignTypeRef{*home, NodePtr::of(node)});
    if (it == refs.end()) return std::nullopt;
    return it->second;
}

std::optional<TypeContext> TypeContext::home_context(const syntax::SyntaxNode& node) const {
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
    // The pointer names a node of the analysed file, whatever this context is rooted at.
    const syntax::SyntaxNode own_root =
        (program_ != nullptr && file_) ? program_->files()[*file_].root : root_;
    return decl_node_cached(id, *resolution_, own_root);
}

DeclId TypeContext::canonical(DeclId id) const {
    if (auto found = decls().by_path(decl(id).path)) return *found;
    return id;
}

}  // namespace vesk::core::types
