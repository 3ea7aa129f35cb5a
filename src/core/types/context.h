#pragma once
// The view of one file through which every type question reaches the
// program's tables.
//
// Declaration ids in answers always belong to the analysed file's table
// (`decls()`): declarations of other files that this file can see were
// interned into it when the program was assembled. A syntax node may lie in
// another file (the declaring node of an imported struct, say); references
// inside such a node are mapped through the analysed file's cross-reference
// table, never through its own resolutions (pointers are only unique within
// one tree).
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/decl.h"
#include "core/program.h"
#include "core/resolve.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::types {

// The files of a program and which file a node belongs to. Built once per
// analysis; contexts borrow it.
class ProgramView {
public:
    explicit ProgramView(const std::vector<ProgramFile>& files);

    const std::vector<ProgramFile>& files() const { return *files_; }
    // The file whose tree holds `node`, if it is one of the program's.
    std::optional<FileIndex> file_of(const syntax::SyntaxNode& node) const;

private:
    const std::vector<ProgramFile>* files_;
    std::vector<std::pair<const syntax::SyntaxTree*, FileIndex>> by_tree_;  // sorted by tree
};

class TypeContext {
public:
    // File `file` of a program.
    TypeContext(const ProgramView& program, FileIndex file);
    // One file analysed without the rest of its program: nodes of other
    // trees have no mapping.
    TypeContext(const syntax::SyntaxNode& root, const Resolution& resolution);

    const syntax::SyntaxNode& root() const { return root_; }
    const Resolution& resolution() const { return *resolution_; }
    const DeclTable& decls() const { return resolution_->index.decls; }
    const Decl& decl(DeclId id) const;  // stops the process for an id outside the table
    const ProgramView* program() const { return program_; }

    // Whether `node` lies in the analysed file's tree.
    bool is_own(const syntax::SyntaxNode& node) const { return node.tree_ptr() == tables_tree_; }

    // What a reference site of the analysed file resolved to, when it resolved.
    std::optional<DeclId> target(const NodePtr& site) const;
    // For a reference node in another file: the declaration the analysed
    // file maps (that file, the node's pointer) to.
    std::optional<DeclId> foreign_type_ref(const syntax::SyntaxNode& node) const;
    // Absent when `node` lies in the file this context is rooted at;
    // otherwise the same tables rooted at the node's file (absent when that
    // file is not one of the program's).
    std::optional<TypeContext> home_context(const syntax::SyntaxNode& node) const;
    // The home context when there is one, else a copy of this one.
    TypeContext context_of(const syntax::SyntaxNode& node) const;
    // The declaring node of `id`: stored for a foreign declaration, re-found
    // from its pointer in the analysed file otherwise; absent for built-ins.
    std::optional<syntax::SyntaxNode> decl_node(DeclId id) const;
    // The id the table records for the declaration's path (later
    // declarations of one path win), so two ids of one declaration compare equal.
    DeclId canonical(DeclId id) const;

private:
    // Answers about declarations, remembered by declaration id: finding a
    // declaring node from its pointer walks down from the root, and struct
    // relations ask for the same few declarations over and over. Shared by a
    // context and its copies (home contexts answer alike, since both
    // answers depend on the analysed file only); like the context, it
    // belongs to the one thread that analyses the file.
    struct DeclMemo;
    DeclMemo& memo() const;

    const ProgramView* program_ = nullptr;
    const Resolution* resolution_ = nullptr;
    std::optional<FileIndex> file_;               // the analysed file, in a program
    const syntax::SyntaxTree* tables_tree_ = nullptr;  // the analysed file's tree
    syntax::SyntaxNode root_;                     // where this context is rooted
    std::shared_ptr<DeclMemo> memo_;
};

}  // namespace vesk::core::types
