#pragma once
// Imports turn into injections: declarations of another file's index that
// become visible in the importing file under a local name.
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/decl.h"
#include "core/diagnostic.h"
#include "core/global_scope.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

struct Injection {
    std::string local_name;  // the name it becomes visible under
    std::string_view decl_name;  // the Decl name to intern (views `path`'s record)
    SemanticPath path;
    DeclKind kind;
    std::optional<NodePtr> ptr;
    // Absent: `ptr` lies in the importing file (an alias); otherwise the
    // file whose tree `ptr` points into.
    std::optional<FileIndex> home;
    bool member_name = false;  // also enters the `members` scope
    // The declaring node (in the home file, or in the importing file for an
    // alias) when the importer already knows it (saves re-finding it from `ptr`).
    std::optional<syntax::SyntaxNode> node;
};

struct ImportResult {
    std::vector<Injection> injections;
    Diagnostics diagnostics;
};

// Module name -> the first file (lowest index) that declares it.
using ModuleMap = std::unordered_map<std::string, FileIndex>;
ModuleMap map_modules(std::span<const ModelIndex> indexes);

// The file an import of `module` in file `file` reads: the module's first
// file, unless that is `file` itself (importing one's own module reads as an
// unknown module, since a file cannot see its own declarations twice). The
// one place that decides it, so that what imports inject and what an update
// thinks they read cannot disagree.
std::optional<FileIndex> import_target(const ModuleMap& modules, const std::string& module, FileIndex file);

// The files file `file`'s top-level imports read, in import order.
std::vector<FileIndex> import_targets(const syntax::SyntaxNode& root, FileIndex file, const ModuleMap& modules);

// The injections and import diagnostics of the file `file`, read from its
// top-level imports against the other files' own declarations (the indexes
// index_model made, with their declaring nodes).
ImportResult compute_imports(const syntax::SyntaxNode& root, FileIndex file, const ModuleMap& modules,
                             std::span<const ModelIndex> indexes);

// Applies injections in order: first-wins in `globals` and `members`; an
// injection visible under neither name is dropped without being interned.
// `roots` are the program's file roots, to find foreign declaring nodes.
void apply_injections(ModelIndex& index, const std::vector<Injection>& injections,
                      std::span<const syntax::SyntaxNode> roots);

}  // namespace vesk::core
