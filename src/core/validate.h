#pragma once
// The semantic diagnostics of one file: resolution diagnostics, then the type
// validators', then those of the structural validators.
#include <optional>
#include <vector>

#include "core/diagnostic.h"
#include "core/resolve.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/validate/annotations_memo.h"
#include "core/validate/decl_nodes.h"
#include "core/validate/declarations_memo.h"
#include "core/validate/scopes.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

// What every validator reads and appends to.
struct ValidationContext {
    const syntax::SyntaxNode& root;
    const Resolution& resolution;
    types::Inference& infer;  // the file's types, shared by every check
    Diagnostics& out;
    // Local scopes of the file, built on first need and shared by every
    // lookup of one run, so a body of many statements is scanned once.
    validate::LocalScopes& scopes;
    // Answers the declaration checks share within the run (see the header).
    mutable validate::DeclarationMemo declarations{};
    // Declaring nodes found during the run, by id (see the header).
    mutable validate::DeclNodes decl_nodes{};
    // The annotation declarations' shapes read during the run, by id.
    mutable validate::AnnotationShapes annotation_shapes{};
    // What struct literals read from their structs during the run, by id.
    mutable validate::LiteralStructs literal_structs{};

    // The root's child nodes in order, read once per run (see top_level()).
    mutable std::optional<std::vector<syntax::SyntaxNode>> top_level_nodes{};

    // What the file's type context answers for `id`'s declaring node,
    // found once per run.
    std::optional<syntax::SyntaxNode> decl_node(DeclId id) const { return infer.context().decl_node(id); }
    // The root's child nodes in order. Several checks go over the root's
    // children (names, imports, constants); stepping from one top-level
    // node to the next passes its whole subtree, so they are read once.
    const std::vector<syntax::SyntaxNode>& top_level() const;
};

// File `file` of a program: types of imported declarations are read through
// the files they come from.
Diagnostics semantic_diagnostics(const types::ProgramView& program, FileIndex file);
// One file on its own: references into other files stay untyped.
Diagnostics semantic_diagnostics(const syntax::SyntaxNode& root, const Resolution& resolution);
// The same with the caller's inference for the file, which keeps what it learnt.
Diagnostics semantic_diagnostics(const syntax::SyntaxNode& root, const Resolution& resolution,
                                 types::Inference& inference);

// The file-level checks, then one preorder walk that hands each node to the
// first dispatch row of its kind; sorted stably by range start.
Diagnostics run_validators(const syntax::SyntaxNode& root, const Resolution& resolution, types::Inference& inference);

}  // namespace vesk::core
