#include "core/program.h"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "core/ast_ext.h"
#include "core/builtins.h"
#include "core/imports.h"
#include "core/parallel.h"

namespace vesk::core {

namespace {

// Foreign declarations of a file in identifier order, so that what they add
// is interned in the same order on every run.
std::vector<DeclId> sorted_foreign(const ModelIndex& index) {
    std::vector<DeclId> ids;
    ids.reserve(index.foreign_files.size());
    for (const auto& [id, home] : index.foreign_files) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

struct HomeNode {
    SyntaxNode node;
    FileIndex home;
};

// Where declaration `id` of file `h` is declared: its stored node when it
// is itself foreign there, else its own node in h's tree.
std::optional<HomeNode> home_node_of(const std::vector<ProgramFile>& files, FileIndex h, DeclId id) {
    const ModelIndex& index = files[h].resolution.index;
    if (auto home = index.foreign_files.find(id); home != index.foreign_files.end()) {
        auto node = index.foreign_nodes.find(id);
        if (node == index.foreign_nodes.end()) return std::nullopt;
        return HomeNode{node->second, home->second};
    }
    const Decl& decl = index.decls[id];
    if (!decl.ptr) return std::nullopt;
    auto node = decl.ptr->to_node(files[h].root);
    if (!node) return std::nullopt;
    return HomeNode{*node, h};
}

struct ScheduledDecl {
    FileIndex file;
    DeclKind kind;
    std::string_view name;  // views `path`'s record or the home table
    SemanticPath path;
    HomeNode home;
};

DeclId intern_foreign(ModelIndex& index, DeclKind kind, std::string_view name, const SemanticPath& path,
                      const HomeNode& home) {
    const DeclId id = index.decls.intern(kind, name, path, std::nullopt);
    index.foreign_nodes.emplace(id, home.node);
    index.foreign_files.emplace(id, home.home);
    return id;
}

void check_duplicate_module(ProgramFile& file, const std::unordered_map<std::string, size_t>& module_counts) {
    if (!file.module) return;
    auto count = module_counts.find(file.module->text);
    if (count == module_counts.end() || count->second < 2) return;
    auto module_decl = ast::Root::cast(file.root)->module_decl();
    if (!module_decl) return;
    auto range = module_path_range(module_decl->syntax());
    if (!range) return;
    push(file.resolution.diagnostics, SemanticErrorKind::DuplicateModule, *range,
         "duplicate module definition `" + file.module->text + "`");
}

// The type references inside one foreign declaration, read once: the home
// file's resolutions do not change while imported types are pulled in.
struct ForeignTypeScan {
    DeclId decl;
    FileIndex home = 0;
    std::vector<std::pair<NodePtr, DeclId>> refs;  // NamedType pointer, target in the home table
};

struct TypeDependencyState {
    std::vector<std::vector<ForeignTypeScan>> scans;  // per file, in identifier order
    std::vector<size_t> scanned;                      // per file: foreign ids already scanned
    std::vector<std::vector<DeclId>> foreign;         // per file: foreign ids in identifier order
    // Per file: every NamedType node in preorder, as resolution walked it.
    std::span<const std::vector<NamedTypeNode>> named_types;
};

bool is_ancestor_or_self(const SyntaxNode& ancestor, SyntaxNode node) {
    while (true) {
        if (node == ancestor) return true;
        auto parent = node.parent();
        if (!parent) return false;
        node = *parent;
    }
}

// The NamedType nodes under `decl` in preorder, from the home file's list:
// preorder lists nodes by ascending start, and a non-empty node whose range
// lies in another node's range is its descendant (or, with the very same
// range, possibly its ancestor, which is checked).
template <typename F>
void for_each_named_type_under(const std::vector<NamedTypeNode>& named_types, const SyntaxNode& decl, F&& f) {
    const syntax::TextRange bounds = decl.text_range();
    auto it = std::lower_bound(named_types.begin(), named_types.end(), bounds.start,
                               [](const NamedTypeNode& n, uint32_t start) { return n.range.start < start; });
    for (; it != named_types.end(); ++it) {
        const syntax::TextRange r = it->range;
        if (r.start > bounds.end) break;
        if (r.end > bounds.end || r.start == r.end) continue;
        if (r == bounds && !is_ancestor_or_self(decl, it->node)) continue;
        f(it->node, r);
    }
}

ForeignTypeScan scan_foreign(const std::vector<ProgramFile>& files, const TypeDependencyState& state,
                             const ModelIndex& index, DeclId d) {
    ForeignTypeScan scan{d, index.foreign_files.at(d), {}};
    auto node = index.foreign_nodes.find(d);
    if (node == index.foreign_nodes.end() || scan.home >= files.size()) return scan;
    const Resolutions& home = files[scan.home].resolution.resolutions;
    auto record = [&](const SyntaxNode&, syntax::TextRange range) {
        const NodePtr ptr{range, SyntaxKind::NamedType};
        if (auto target = home.target(ptr)) scan.refs.emplace_back(ptr, *target);
    };
    if (scan.home < state.named_types.size()) {
        for_each_named_type_under(state.named_types[scan.home], node->second, record);
        return scan;
    }
    for (auto event : node->second.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter || event.item.kind() != SyntaxKind::NamedType) continue;
        record(event.item, event.item.text_range());
    }
    return scan;
}

// One pass over every foreign declaration of the files in `todo`: maps the
// type references inside it to the file's own declarations, and schedules
// the referenced declarations the file lacks, interned at the end of the
// pass. Answers whether it changed anything.
//
// The pass runs in two halves, each over the files on up to `threads`
// threads. In the first a file writes only its own reference map and scan
// state and reads what other files had when the pass began (their
// resolutions, tables and foreign nodes); only the second half, once every
// file has been scanned, adds declarations, each file to its own table in
// the order it scheduled them. So every file sees what it would see with the
// files taken one by one, and the result does not depend on the split.
bool pull_type_dependencies_once(std::vector<ProgramFile>& files, TypeDependencyState& state,
                                 std::span<const FileIndex> todo, unsigned threads) {
    std::vector<std::vector<ScheduledDecl>> scheduled(todo.size());
    std::vector<char> changed(todo.size(), 0);
    for_each_index(todo.size(), threads, [&](size_t k) {
        const FileIndex f = todo[k];
        ModelIndex& index = files[f].resolution.index;
        // Foreign ids only grow, in identifier order, so new ones are appended.
        std::vector<ForeignTypeScan>& scans = state.scans[f];
        for (; state.scanned[f] < state.foreign[f].size(); ++state.scanned[f]) {
            scans.push_back(scan_foreign(files, state, index, state.foreign[f][state.scanned[f]]));
        }
        std::unordered_set<SemanticPath, SemanticPathHash> scheduled_paths;
        for (const ForeignTypeScan& scan : scans) {
            const Resolution& home = files[scan.home].resolution;
            for (const auto& [ptr, target] : scan.refs) {
                const Decl& t = home.index.decls[target];
                if (auto known = index.decls.by_path(t.path)) {
                    if (index.foreign_type_refs.try_emplace(ForeignTypeRef{scan.home, ptr}, *known).second) {
                        changed[k] = 1;
                    }
                    continue;
                }
                if (scheduled_paths.contains(t.path)) continue;
                auto home_node = home_node_of(files, scan.home, target);
                if (!home_node) continue;
                scheduled_paths.insert(t.path);
                scheduled[k].push_back(ScheduledDecl{f, t.kind, t.name, t.path, *home_node});
            }
        }
    });
    for_each_index(todo.size(), threads, [&](size_t k) {
        for (const ScheduledDecl& s : scheduled[k]) {
            const DeclId id = intern_foreign(files[s.file].resolution.index, s.kind, s.name, s.path, s.home);
            state.foreign[s.file].push_back(id);
        }
    });
    for (size_t k = 0; k < todo.size(); ++k) {
        if (changed[k] || !scheduled[k].empty()) return true;
    }
    return false;
}

// Makes every type named inside an imported declaration, transitively,
// known to the importing file, for the files in `todo`. Each pass that
// changes something adds a declaration or a recorded reference, so the bound
// is never reached on real input; it only guarantees the loop ends.
//
// What a file gains here depends only on its own state and on what its home
// files had before this step (their resolutions, named types, and the
// declarations resolution interned, which this step never changes), so the
// files can be done in any grouping: an update runs it for the files it
// resolved again only.
void pull_type_dependencies(std::vector<ProgramFile>& files, std::span<const std::vector<NamedTypeNode>> named_types,
                            std::span<const FileIndex> todo, unsigned threads) {
    size_t bound = 1;
    for (const ProgramFile& file : files) bound += file.resolution.index.decls.size();
    TypeDependencyState state;
    state.named_types = named_types;
    state.scans.resize(files.size());
    state.scanned.assign(files.size(), 0);
    state.foreign.resize(files.size());
    for (const FileIndex f : todo) state.foreign[f] = sorted_foreign(files[f].resolution.index);
    for (size_t pass = 0; pass < bound; ++pass) {
        if (!pull_type_dependencies_once(files, state, todo, threads)) return;
    }
}

// A connection endpoint a file lacks, found in the first half of
// `intern_missing_endpoints`.
struct MissingEndpoint {
    DeclKind kind;
    std::string_view name;  // views the home table, whose names stay put
    SemanticPath path;
    HomeNode home;
};

// Interns in each file of `todo` the endpoints of its foreign connections
// that it does not declare. The ids a home's connections resolve to were
// there before this step and keep their meaning as tables grow, so the
// candidates are read first, on up to `threads` threads (reading other files
// only), and interned second (each file into its own table, in order,
// skipping what an earlier one of its own already added).
void intern_missing_endpoints(std::vector<ProgramFile>& files, std::span<const FileIndex> todo, unsigned threads) {
    std::vector<std::vector<MissingEndpoint>> missing(todo.size());
    for_each_index(todo.size(), threads, [&](size_t k) {
        const FileIndex f = todo[k];
        const ModelIndex& index = files[f].resolution.index;
        for (DeclId d : sorted_foreign(index)) {
            const FileIndex h = index.foreign_files.at(d);
            for (const EndpointTarget& target : home_endpoint_targets(files, d, h, f)) {
                if (index.decls.by_path(target.path)) continue;
                auto home_node = home_node_of(files, h, target.id);
                if (!home_node) continue;
                const Decl& t = files[h].resolution.index.decls[target.id];
                missing[k].push_back(MissingEndpoint{t.kind, t.name, t.path, *home_node});
            }
        }
    });
    for_each_index(todo.size(), threads, [&](size_t k) {
        ModelIndex& index = files[todo[k]].resolution.index;
        for (const MissingEndpoint& m : missing[k]) {
            if (index.decls.by_path(m.path)) continue;  // an earlier endpoint of this file added it
            intern_foreign(index, m.kind, m.name, m.path, m.home);
        }
    });
}

// Each file writes only its own endpoint map and reads its homes'
// resolutions and tables, which this step leaves alone.
void record_connection_endpoints(std::vector<ProgramFile>& files, std::span<const FileIndex> todo,
                                 unsigned threads) {
    for_each_index(todo.size(), threads, [&](size_t k) {
        const FileIndex f = todo[k];
        for (DeclId d : sorted_foreign(files[f].resolution.index)) {
            ModelIndex& index = files[f].resolution.index;
            const FileIndex h = index.foreign_files.at(d);
            std::vector<DeclId> ids;
            for (const EndpointTarget& target : home_endpoint_targets(files, d, h, f)) {
                if (auto id = index.decls.by_path(target.path)) ids.push_back(*id);
            }
            if (ids.size() != 2) continue;
            const std::pair<DeclId, DeclId> endpoints{ids[0], ids[1]};
            index.connection_endpoints.insert_or_assign(d, endpoints);
            if (auto canonical = index.decls.by_path(index.decls[d].path)) {
                index.connection_endpoints.insert_or_assign(*canonical, endpoints);
            }
        }
    });
}

// Sizes the table and the global scope for what the injections and the
// built-ins add, so that they grow once instead of doubling step by step.
void reserve_for_injections(ModelIndex& index, const std::vector<Injection>& injections) {
    size_t text = 0;
    for (const Injection& inj : injections) text += inj.local_name.size();
    index.decls.reserve(index.decls.size() + injections.size() + kBuiltinNames.size());
    index.globals.reserve(index.globals.size() + injections.size(), text);
}

// Gives back the spare capacity of everything a finished file keeps.
void shrink_file(Resolution& resolution) {
    ModelIndex& index = resolution.index;
    index.decls.shrink_to_fit();
    index.globals.shrink_to_fit();
    index.members.shrink_to_fit();
    index.foreign_nodes.shrink_to_fit();
    index.foreign_files.shrink_to_fit();
    index.foreign_type_refs.shrink_to_fit();
    index.connection_endpoints.shrink_to_fit();
    resolution.resolutions.shrink_to_fit();
    resolution.diagnostics.shrink_to_fit();
}

// Hook: the duplicate-unique-annotation check runs once over all files here
// (appending to each file's diagnostics, then re-sorting them). Not yet built.
void check_unique_annotations_across_files(std::vector<ProgramFile>& /*files*/) {}

// Hook: file-level type solving fills each file's `types` map here. Not yet
// built; the maps stay empty.
void solve_file_types(std::vector<ProgramFile>& /*files*/) {}

}  // namespace

namespace {

// What the per-file steps share: the roots, the step-one indexes (own
// declarations only) with their nodes, and the module map.
struct FileSteps {
    std::span<const SyntaxNode> roots;
    std::span<const ModelIndex> indexes;
    std::span<const std::vector<SyntaxNode>> own_nodes;
    const ModuleMap& modules;
    const std::unordered_map<std::string, size_t>& module_counts;
    const std::vector<SemanticPath>& builtin_paths;
};

// Injections, built-ins and resolution of file `i`, from its step-one
// index and its imports.
ProgramFile resolve_file(const FileSteps& steps, size_t i, ModelIndex index, ImportResult imports,
                         ProgramInput& input, std::vector<NamedTypeNode>& named_types) {
    const SyntaxNode& root = steps.roots[i];
    reserve_for_injections(index, imports.injections);
    apply_injections(index, imports.injections, steps.roots);
    imports.injections = std::vector<Injection>();
    BuiltinMap builtins;
    install_builtins(index.decls, builtins, steps.builtin_paths);
    std::optional<ModuleName> module = index.module;
    Resolution resolution = resolve_prepared(root, std::move(index), builtins, &named_types);
    for (SemanticDiagnostic& d : imports.diagnostics) resolution.diagnostics.push_back(std::move(d));

    ProgramFile file{std::move(input.key), std::move(resolution), std::move(module), root, std::move(input.tree)};
    check_duplicate_module(file, steps.module_counts);
    sort_by_start(file.resolution.diagnostics);
    // Most files are complete now; the later steps add a few declarations
    // to some (and shrink those again at the end).
    shrink_file(file.resolution);
    return file;
}

std::unordered_map<std::string, size_t> count_modules(std::span<const std::optional<ModuleName>> modules) {
    std::unordered_map<std::string, size_t> counts;
    for (const auto& module : modules) {
        if (module) ++counts[module->text];
    }
    return counts;
}

// The steps after resolution, for the files in `todo` (ascending). The two
// hooks are empty; whoever fills them must add what they read across files
// to the rule of `Program::update`.
void finish_files(std::vector<ProgramFile>& files, std::span<const std::vector<NamedTypeNode>> named_types,
                  std::span<const FileIndex> todo, unsigned threads) {
    pull_type_dependencies(files, named_types, todo, threads);
    intern_missing_endpoints(files, todo, threads);
    record_connection_endpoints(files, todo, threads);
    check_unique_annotations_across_files(files);
    solve_file_types(files);
    for (const FileIndex f : todo) shrink_file(files[f].resolution);
}

// The files whose step-one index file `file`'s imports read: the first
// file of each imported module, other than `file` itself.
std::vector<FileIndex> import_targets(const SyntaxNode& root_node, FileIndex file, const ModuleMap& modules) {
    std::vector<FileIndex> targets;
    auto root = ast::Root::cast(root_node);
    if (!root) return targets;
    for (ast::ImportDecl import : root->import_decls()) {
        auto module = module_fqn(import.syntax());
        if (!module) continue;
        auto target = modules.find(*module);
        if (target != modules.end() && target->second != file) targets.push_back(target->second);
    }
    return targets;
}

// The home files of a file's foreign declarations: whose trees its foreign
// nodes point into and whose resolutions its imported types were read from.
std::vector<FileIndex> home_files(const ModelIndex& index) {
    std::vector<FileIndex> homes;
    for (const auto& [id, home] : index.foreign_files) homes.push_back(home);
    std::sort(homes.begin(), homes.end());
    homes.erase(std::unique(homes.begin(), homes.end()), homes.end());
    return homes;
}

// Records what an update will read of the files in `todo`, now complete.
void keep_links(UpdateData& kept, const std::vector<ProgramFile>& files, const ModuleMap& modules,
                std::span<const FileIndex> todo, unsigned threads) {
    kept.import_targets.resize(files.size());
    kept.home_files.resize(files.size());
    for_each_index(todo.size(), threads, [&](size_t k) {
        const FileIndex f = todo[k];
        kept.import_targets[f] = import_targets(files[f].root, f, modules);
        kept.home_files[f] = home_files(files[f].resolution.index);
    });
}

}  // namespace

Program Program::resolve(std::vector<ProgramInput> inputs, unsigned threads, bool keep_for_update) {
    const size_t n = inputs.size();
    std::vector<SyntaxNode> roots;
    roots.reserve(n);
    for (const ProgramInput& input : inputs) roots.push_back(input.root);

    // Per file: the nodes of its own declarations, so that imports need not
    // re-find them from pointers.
    std::vector<std::vector<SyntaxNode>> own_nodes(n);
    std::vector<ModelIndex> indexes(n);
    for_each_index(n, threads, [&](size_t i) { indexes[i] = index_model(roots[i], &own_nodes[i]); });

    const ModuleMap modules = map_modules(indexes);
    std::vector<std::optional<ModuleName>> module_names;
    module_names.reserve(n);
    for (const ModelIndex& index : indexes) module_names.push_back(index.module);
    const auto module_counts = count_modules(module_names);

    const std::vector<SemanticPath> builtin_path_set = builtin_paths();  // shared by every file
    const FileSteps steps{roots, indexes, own_nodes, modules, module_counts, builtin_path_set};
    Program program;
    program.files.resize(n);
    // Every file's imports read the other files' own declarations, so they
    // are all computed before any index is extended.
    std::vector<ImportResult> imports(n);
    for_each_index(n, threads, [&](size_t i) {
        imports[i] = compute_imports(roots[i], static_cast<FileIndex>(i), modules, indexes, own_nodes);
    });
    std::vector<std::vector<NamedTypeNode>> named_types(n);
    for_each_index(n, threads, [&](size_t i) {
        program.files[i] = resolve_file(steps, i, std::move(indexes[i]), std::move(imports[i]), inputs[i],
                                        named_types[i]);
    });
    indexes = std::vector<ModelIndex>();
    own_nodes = std::vector<std::vector<SyntaxNode>>();

    std::vector<FileIndex> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = static_cast<FileIndex>(i);
    finish_files(program.files, named_types, all, threads);
    if (keep_for_update) {
        program.kept.named_types = std::move(named_types);
        keep_links(program.kept, program.files, modules, all, threads);
        program.kept.modules = modules;
        program.kept.module_counts = module_counts;
    }
    return program;
}

// Which files an update resolves again. A file's result is a function of:
//  - its own tree (indexing, resolution, its imports' syntax);
//  - the step-one indexes and trees of the files its imports target;
//  - the module names of all files (module map, duplicate check), which an
//    update requires to be unchanged;
//  - for imported types and connection endpoints: the resolution, named
//    types, resolution-time declarations and tree of each home file of its
//    foreign declarations. A home's resolution in turn reads the home's own
//    tree and its import targets.
// So with C the changed files, R1 = C plus every file importing one of C
// (the files whose resolution can change), and the files to redo are R1
// plus every file with a home in R1. Any other file reads only unchanged
// data, and its home files are the same as last time.
std::optional<UpdatedProgram> Program::update(Program& previous, std::vector<ProgramInput>& inputs,
                                              unsigned threads) {
    const size_t n = inputs.size();
    const UpdateData& kept = previous.kept;
    if (previous.files.size() != n || kept.named_types.size() != n || kept.import_targets.size() != n ||
        kept.home_files.size() != n) {
        return std::nullopt;
    }
    std::vector<SyntaxNode> roots;
    roots.reserve(n);
    std::vector<char> changed(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (inputs[i].key != previous.files[i].key) return std::nullopt;
        roots.push_back(inputs[i].root);
        changed[i] = inputs[i].root == previous.files[i].root ? 0 : 1;
    }

    std::vector<std::vector<SyntaxNode>> own_nodes(n);
    std::vector<ModelIndex> indexes(n);
    std::vector<char> indexed(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!changed[i]) continue;
        indexes[i] = index_model(roots[i], &own_nodes[i]);
        indexed[i] = 1;
        if (indexes[i].module != previous.files[i].module) return std::nullopt;
    }

    // Module names are all as before, so the map and the counts are too.
    const ModuleMap& modules = kept.modules;
    const auto& module_counts = kept.module_counts;

    // An unchanged file imports what it did: its syntax and the module map are the same.
    std::vector<std::vector<FileIndex>> changed_targets(n);
    auto targets_of = [&](size_t i) -> const std::vector<FileIndex>& {
        return changed[i] ? changed_targets[i] : kept.import_targets[i];
    };
    for (size_t i = 0; i < n; ++i) {
        if (changed[i]) changed_targets[i] = import_targets(roots[i], static_cast<FileIndex>(i), modules);
    }
    std::vector<char> resolution_changes = changed;
    for (size_t i = 0; i < n; ++i) {
        for (const FileIndex t : targets_of(i)) {
            if (changed[t]) resolution_changes[i] = 1;
        }
    }
    std::vector<char> redo = resolution_changes;
    for (size_t i = 0; i < n; ++i) {
        if (redo[i]) continue;
        for (const FileIndex h : kept.home_files[i]) {
            if (h >= n || resolution_changes[h]) {
                redo[i] = 1;
                break;
            }
        }
    }

    UpdatedProgram out;
    for (size_t i = 0; i < n; ++i) {
        if (!redo[i]) continue;
        out.recomputed.push_back(static_cast<FileIndex>(i));
        for (const FileIndex t : targets_of(i)) indexed[t] = 1;
        indexed[i] = 1;
    }
    // Unchanged files are indexed again where a redone file's imports read them.
    std::vector<FileIndex> to_index;
    for (size_t i = 0; i < n; ++i) {
        if (indexed[i] && !changed[i]) to_index.push_back(static_cast<FileIndex>(i));
    }
    for_each_index(to_index.size(), threads, [&](size_t k) {
        const FileIndex i = to_index[k];
        indexes[i] = index_model(roots[i], &own_nodes[i]);
    });

    const std::vector<SemanticPath> builtin_path_set = builtin_paths();
    const FileSteps steps{roots, indexes, own_nodes, modules, module_counts, builtin_path_set};
    Program& program = out.program;
    program.files.resize(n);
    program.kept.named_types.resize(n);
    const size_t redo_count = out.recomputed.size();
    std::vector<ImportResult> imports(redo_count);
    for_each_index(redo_count, threads, [&](size_t k) {
        const FileIndex i = out.recomputed[k];
        imports[k] = compute_imports(roots[i], i, modules, indexes, own_nodes);
    });
    for_each_index(redo_count, threads, [&](size_t k) {
        const FileIndex i = out.recomputed[k];
        program.files[i] = resolve_file(steps, i, std::move(indexes[i]), std::move(imports[k]), inputs[i],
                                        program.kept.named_types[i]);
    });
    indexes = std::vector<ModelIndex>();
    own_nodes = std::vector<std::vector<SyntaxNode>>();
    for (size_t i = 0; i < n; ++i) {
        if (redo[i]) continue;
        program.files[i] = std::move(previous.files[i]);
        program.kept.named_types[i] = std::move(previous.kept.named_types[i]);
    }
    program.kept.import_targets = std::move(previous.kept.import_targets);
    program.kept.home_files = std::move(previous.kept.home_files);
    program.kept.modules = std::move(previous.kept.modules);
    program.kept.module_counts = std::move(previous.kept.module_counts);
    previous = Program();
    finish_files(program.files, program.kept.named_types, out.recomputed, threads);
    keep_links(program.kept, program.files, program.kept.modules, out.recomputed, threads);
    return out;
}

std::optional<SyntaxNode> decl_node_cached(DeclId id, const Resolution& resolution, const SyntaxNode& root) {
    if (auto foreign = resolution.index.foreign_nodes.find(id); foreign != resolution.index.foreign_nodes.end()) {
        return foreign->second;
    }
    const Decl& decl = resolution.index.decls[id];
    if (!decl.ptr) return std::nullopt;
    return decl.ptr->to_node(root);
}

std::optional<DeclId> local_protocol_component_id(const ast::LocalProtocolDecl& decl, const Resolution& resolution) {
    auto path = decl.path();
    if (!path) return std::nullopt;
    return resolution.resolutions.target(NodePtr::of(path->syntax()));
}

std::vector<EndpointTarget> home_endpoint_targets(const std::vector<ProgramFile>& files, DeclId id, FileIndex home,
                                                  FileIndex file) {
    std::vector<EndpointTarget> targets;
    if (file >= files.size() || home >= files.size()) return targets;
    const ModelIndex& index = files[file].resolution.index;
    auto node = index.foreign_nodes.find(id);
    if (node == index.foreign_nodes.end()) return targets;
    auto connection = ast::ConnectionDecl::cast(node->second);
    if (!connection) return targets;
    const Resolution& home_resolution = files[home].resolution;
    for (const std::optional<ast::Path>& path : {connection->from(), connection->to()}) {
        if (!path) continue;
        auto target = home_resolution.resolutions.target(NodePtr::of(path->syntax()));
        if (!target) continue;
        targets.push_back(EndpointTarget{home_resolution.index.decls[*target].path, *target});
    }
    return targets;
}

}  // namespace vesk::core
