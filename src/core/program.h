#pragma once
// The resolved multi-file program: every file indexed, connected to the
// modules it imports, resolved, and given the declarations that imported
// declarations depend on.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/decl.h"
#include "core/global_scope.h"
#include "core/resolve.h"
#include "core/semantic_path.h"
#include "core/validate/unique_annotations.h"
#include "syntax/ast/ast.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

struct ProgramInput {
    std::string key;          // the caller's identity for the file; never interpreted
    syntax::SyntaxNode root;  // must be a Root node
    // Keeps the tree alive with the program; may be null when the caller
    // owns the trees for at least as long.
    std::shared_ptr<const syntax::SyntaxTree> tree;
};

struct ProgramFile {
    std::string key;
    Resolution resolution;
    std::optional<ModuleName> module;
    syntax::SyntaxNode root;
    std::shared_ptr<const syntax::SyntaxTree> tree;
};

struct UpdatedProgram;

// Per file, what an update reads of the files it does not resolve again.
struct UpdateData {
    std::vector<std::vector<NamedTypeNode>> named_types;  // every NamedType node, as resolution walked it
    std::vector<std::vector<FileIndex>> import_targets;   // the files its imports read
    std::vector<std::vector<FileIndex>> home_files;       // of its foreign declarations; distinct, ascending
    // Module name -> first file, and files per module name: an update keeps
    // every module name, so both stay as they are.
    std::unordered_map<std::string, FileIndex> modules;
    std::unordered_map<std::string, size_t> module_counts;
    // Each file's uses of unique annotations and what that check appended to
    // its diagnostics: the check compares all files, so an update re-runs it
    // over every file but collects uses only from the files it redoes.
    UniqueAnnotationState unique_annotations;
};

struct Program {
    std::vector<ProgramFile> files;  // in input order; a file's position is its file index
    // Only when the program was built to be updated later: one entry per file.
    UpdateData kept;

    // Deterministic for a given input order. The per-file steps (indexing,
    // imports, resolution) run on this thread and, with `threads` >= 2, one
    // helper thread; the result is the same for any `threads`.
    static Program resolve(std::vector<ProgramInput> inputs, unsigned threads = 2, bool keep_for_update = false);

    // The program `resolve(inputs)` gives, built by resolving again only the
    // files whose result can differ from `previous` and moving the others'
    // files out of it. An input counts as changed when its root is not the
    // previous file's root (same tree object, same node), so unchanged files
    // must keep their trees. None, with both arguments untouched, when the
    // change is not one an update can bound: a different key list, a changed
    // file whose module name changed, or a `previous` built without
    // `keep_for_update`. The result keeps what a later update needs.
    static std::optional<UpdatedProgram> update(Program& previous, std::vector<ProgramInput>& inputs,
                                                unsigned threads = 2);
};

struct UpdatedProgram {
    Program program;
    std::vector<FileIndex> recomputed;  // ascending; every other file was moved from the previous program
    // Files moved from the previous program whose resolution diagnostics
    // changed all the same (ascending): the program-wide unique-annotation
    // check reported differently in them.
    std::vector<FileIndex> diagnostics_changed;
};

// The declaring node of `id`: stored for a foreign declaration, kept since
// interning for one declared in `root`'s tree (re-found from its pointer
// when not kept); absent for built-ins.
std::optional<syntax::SyntaxNode> decl_node_cached(DeclId id, const Resolution& resolution,
                                                   const syntax::SyntaxNode& root);

// What a local protocol's component path resolved to.
std::optional<DeclId> local_protocol_component_id(const syntax::ast::LocalProtocolDecl& decl,
                                                  const Resolution& resolution);

struct EndpointTarget {
    SemanticPath path;
    DeclId id;  // in the home file's table
};

// For a connection that file `file` imported from file `home`: what its from
// and to paths resolve to in the home file, in that order (unresolved or
// missing endpoints left out). Empty when `file` is out of range, `id` is not
// foreign there, or its node is not a connection declaration.
std::vector<EndpointTarget> home_endpoint_targets(const std::vector<ProgramFile>& files, DeclId id, FileIndex home,
                                                  FileIndex file);

}  // namespace vesk::core
