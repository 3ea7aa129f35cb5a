#include "core/program.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "core/ast_ext.h"
#include "core/builtins.h"
#include "core/imports.h"
#include "core/parallel.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/types/solve.h"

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
    if (auto kept = index.kept_decl_node(id, files[h].root)) return HomeNode{*kept, h};
    const Decl& decl = index.decls[id];
    if (!decl.ptr) return std::nullopt;
    auto node = decl.ptr->to_node(files[h].root);
    if (!node) return std::nullopt;
    return HomeNode{*node, h};
}

struct ScheduledDecl {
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
    report(file.resolution.diagnostics, MessageId::DuplicateModuleDefinition, *range, {{"module", file.module->text}});
}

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

// The type references inside one foreign declaration, into `refs` (cleared
// first): each NamedType node under its declaring node in the home file, with
// what the home file resolved it to.
struct TypeRef {
    NodePtr ptr;
    DeclId target;  // in the home table
};

void scan_foreign(const std::vector<ProgramFile>& files, std::span<const std::vector<NamedTypeNode>> named_types,
                  const HomeNode& decl, std::vector<TypeRef>& refs) {
    refs.clear();
    if (decl.home >= files.size()) return;
    const Resolutions& home = files[decl.home].resolution.resolutions;
    auto record = [&](const SyntaxNode&, syntax::TextRange range) {
        const NodePtr ptr{range, SyntaxKind::NamedType};
        if (auto target = home.target(ptr)) refs.push_back(TypeRef{ptr, *target});
    };
    if (decl.home < named_types.size()) {
        for_each_named_type_under(named_types[decl.home], decl.node, record);
        return;
    }
    for (auto event : decl.node.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter || event.item.kind() != SyntaxKind::NamedType) continue;
        record(event.item, event.item.text_range());
    }
}

// A reference inside a foreign declaration, recorded once its target is
// known in the importing file: either a declaration the table held before
// this step, or one this step schedules.
struct PlannedTypeRef {
    ForeignTypeRef ref;
    size_t round;  // in which it is recorded
    std::optional<DeclId> known;  // absent: the scheduled declaration `scheduled`
    size_t scheduled = 0;
};

// What one file gains from the types its foreign declarations name: the
// declarations to intern, in order, and the references to record, in order.
struct TypePlan {
    std::vector<ScheduledDecl> scheduled;
    std::vector<PlannedTypeRef> refs;
};

// Where a path the file lacked was scheduled, and the round from which it is
// known (the one after).
struct ScheduledPath {
    size_t index;
    size_t known_from;
};

// The transitive closure of the types file `f`'s foreign declarations name,
// as a worklist: round 0 scans the file's foreign declarations in identifier
// order; every type it names that the file lacks is scheduled once (first
// reference wins) and scanned in the next round, and so on until a round
// schedules nothing. Each declaration is scanned once, so the work is the
// size of what the file gains.
//
// Reads only what resolution left behind (the file's own table as it is
// now, the home files' resolutions, tables and named types); declarations
// interned here get identifiers no resolution refers to, so what other files
// add at the same time is never read. The order is the one rounds over the
// whole set would give: declarations in the order they are scheduled, and a
// reference recorded in the first round where its declaration has been
// scanned and its target is known, in scan order within a round.
TypePlan plan_type_dependencies(const std::vector<ProgramFile>& files,
                                std::span<const std::vector<NamedTypeNode>> named_types, FileIndex f) {
    TypePlan plan;
    const ModelIndex& index = files[f].resolution.index;
    std::unordered_map<SemanticPath, ScheduledPath, SemanticPathHash> scheduled_paths;
    // References whose target is still unknown when scanned: a later round
    // may schedule it from another reference.
    struct Pending {
        size_t at;  // in plan.refs
        SemanticPath path;
    };
    std::vector<Pending> pending;
    std::vector<HomeNode> round_decls;
    for (const DeclId d : sorted_foreign(index)) {
        auto node = index.foreign_nodes.find(d);
        if (node == index.foreign_nodes.end()) continue;
        round_decls.push_back(HomeNode{node->second, index.foreign_files.at(d)});
    }
    std::vector<TypeRef> refs;
    for (size_t round = 0; !round_decls.empty(); ++round) {
        std::vector<HomeNode> next;
        for (const HomeNode& decl : round_decls) {
            const Resolution& home = files[decl.home].resolution;
            scan_foreign(files, named_types, decl, refs);
            for (const TypeRef& ref : refs) {
                const Decl& t = home.index.decls[ref.target];
                PlannedTypeRef planned{ForeignTypeRef{decl.home, ref.ptr}, round, index.decls.by_path(t.path)};
                if (!planned.known) {
                    if (auto s = scheduled_paths.find(t.path); s != scheduled_paths.end()) {
                        planned.scheduled = s->second.index;
                        planned.round = std::max(round, s->second.known_from);
                    } else if (auto home_node = home_node_of(files, decl.home, ref.target)) {
                        planned.scheduled = plan.scheduled.size();
                        planned.round = round + 1;
                        scheduled_paths.emplace(t.path, ScheduledPath{plan.scheduled.size(), round + 1});
                        plan.scheduled.push_back(ScheduledDecl{t.kind, t.name, t.path, *home_node});
                        next.push_back(*home_node);
                    } else {
                        pending.push_back(Pending{plan.refs.size(), t.path});
                    }
                }
                plan.refs.push_back(planned);
            }
        }
        round_decls = std::move(next);
    }
    // A pending reference is recorded once some other reference scheduled its
    // target, or never.
    std::vector<char> dropped(plan.refs.size(), 0);
    for (const Pending& p : pending) {
        auto s = scheduled_paths.find(p.path);
        if (s == scheduled_paths.end()) {
            dropped[p.at] = 1;
            continue;
        }
        PlannedTypeRef& planned = plan.refs[p.at];
        planned.scheduled = s->second.index;
        planned.round = std::max(planned.round, s->second.known_from);
    }
    std::vector<PlannedTypeRef> recorded;
    recorded.reserve(plan.refs.size());
    for (size_t i = 0; i < plan.refs.size(); ++i) {
        if (!dropped[i]) recorded.push_back(plan.refs[i]);
    }
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const PlannedTypeRef& a, const PlannedTypeRef& b) { return a.round < b.round; });
    plan.refs = std::move(recorded);
    return plan;
}

// Makes every type named inside an imported declaration, transitively,
// known to the importing file, for the files in `todo`.
//
// What a file gains here depends only on its own state and on what its home
// files had before this step (their resolutions, named types, and the
// declarations resolution interned, which this step never changes), so the
// files can be done in any grouping: an update runs it for the files it
// resolved again only. It runs in batches of files, each in two halves on up
// to `threads` threads: the first plans every file of the batch, reading
// only; the second adds to each file's own table what its plan says, in
// order. Batches bound the plans held at once (a chain's plans are as large
// as its result).
void pull_type_dependencies(std::vector<ProgramFile>& files, std::span<const std::vector<NamedTypeNode>> named_types,
                            std::span<const FileIndex> todo, unsigned threads) {
    constexpr size_t kBatch = 64;
    for (size_t begin = 0; begin < todo.size(); begin += kBatch) {
        const std::span<const FileIndex> batch = todo.subspan(begin, std::min(kBatch, todo.size() - begin));
        std::vector<TypePlan> plans(batch.size());
        for_each_index(batch.size(), threads,
                       [&](size_t k) { plans[k] = plan_type_dependencies(files, named_types, batch[k]); });
        for_each_index(batch.size(), threads, [&](size_t k) {
            ModelIndex& index = files[batch[k]].resolution.index;
            const TypePlan& plan = plans[k];
            const size_t gained = plan.scheduled.size();
            index.decls.reserve(index.decls.size() + gained);
            index.foreign_nodes.reserve(index.foreign_nodes.size() + gained);
            index.foreign_files.reserve(index.foreign_files.size() + gained);
            index.foreign_type_refs.reserve(index.foreign_type_refs.size() + plan.refs.size());
            std::vector<DeclId> interned;
            interned.reserve(gained);
            for (const ScheduledDecl& s : plan.scheduled) {
                interned.push_back(intern_foreign(index, s.kind, s.name, s.path, s.home));
            }
            for (const PlannedTypeRef& ref : plan.refs) {
                index.foreign_type_refs.try_emplace(ref.ref, ref.known ? *ref.known : interned[ref.scheduled]);
            }
            plans[k] = TypePlan();
        });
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
    index.decl_nodes.shrink_to_fit();
    index.foreign_files.shrink_to_fit();
    index.foreign_type_refs.shrink_to_fit();
    index.connection_endpoints.shrink_to_fit();
    resolution.resolutions.shrink_to_fit();
    resolution.diagnostics.shrink_to_fit();
}

// The duplicate-unique-annotation check, once over all files: uses are
// collected again only from the files in `todo`, every file's are compared,
// and each file's list goes into its diagnostics. Answers the files outside
// `todo` whose list changed.
std::vector<FileIndex> check_unique_annotations_across_files(std::vector<ProgramFile>& files,
                                                             UniqueAnnotationState& state,
                                                             std::span<const FileIndex> todo, unsigned threads) {
    return check_unique_annotations(files, state, todo, threads);
}

// Solves the types of the files in `todo`, on up to `threads` threads. Each
// file's solving reads its own tables and the trees of other files (the
// declaring nodes of what it imports), never another file's solution, so the
// solutions are made first and stored after: no file is written while
// another is read. A file is solved with its own table still empty.
void solve_file_types(std::vector<ProgramFile>& files, std::span<const FileIndex> todo, unsigned threads) {
    const types::ProgramView view(files);
    std::vector<types::SolvedTypes> solved(todo.size());
    for_each_index(todo.size(), threads, [&](size_t k) {
        types::Inference inference(types::TypeContext(view, todo[k]));
        solved[k] = types::solve_file(inference);
    });
    for (size_t k = 0; k < todo.size(); ++k) files[todo[k]].resolution.types = std::move(solved[k]);
}

}  // namespace

namespace {

// What the per-file steps share: the roots, the step-one indexes (own
// declarations only) with their nodes, and the module map.
struct FileSteps {
    std::span<const SyntaxNode> roots;
    std::span<const ModelIndex> indexes;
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

// The steps after resolution, for the files in `todo` (ascending); the
// unique-annotation check reads every file. Answers the files outside `todo`
// whose diagnostics that check changed. Solving reads across files only the
// trees of home files, which the rule of `Program::update` already follows.
std::vector<FileIndex> finish_files(std::vector<ProgramFile>& files,
                                    std::span<const std::vector<NamedTypeNode>> named_types,
                                    UniqueAnnotationState& unique_annotations, std::span<const FileIndex> todo,
                                    unsigned threads) {
    pull_type_dependencies(files, named_types, todo, threads);
    intern_missing_endpoints(files, todo, threads);
    record_connection_endpoints(files, todo, threads);
    std::vector<FileIndex> changed = check_unique_annotations_across_files(files, unique_annotations, todo, threads);
    solve_file_types(files, todo, threads);
    for (const FileIndex f : todo) shrink_file(files[f].resolution);
    return changed;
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

    // Each index keeps the nodes of its file's own declarations, so that
    // imports need not re-find them from pointers.
    std::vector<ModelIndex> indexes(n);
    for_each_index(n, threads, [&](size_t i) { indexes[i] = index_model(roots[i]); });

    const ModuleMap modules = map_modules(indexes);
    std::vector<std::optional<ModuleName>> module_names;
    module_names.reserve(n);
    for (const ModelIndex& index : indexes) module_names.push_back(index.module);
    const auto module_counts = count_modules(module_names);

    const std::vector<SemanticPath> builtin_path_set = builtin_paths();  // shared by every file
    const FileSteps steps{roots, indexes, modules, module_counts, builtin_path_set};
    Program program;
    program.files.resize(n);
    // Every file's imports read the other files' own declarations, so they
    // are all computed before any index is extended.
    std::vector<ImportResult> imports(n);
    for_each_index(n, threads, [&](size_t i) {
        imports[i] = compute_imports(roots[i], static_cast<FileIndex>(i), modules, indexes);
    });
    std::vector<std::vector<NamedTypeNode>> named_types(n);
    for_each_index(n, threads, [&](size_t i) {
        program.files[i] = resolve_file(steps, i, std::move(indexes[i]), std::move(imports[i]), inputs[i],
                                        named_types[i]);
    });
    indexes = std::vector<ModelIndex>();

    std::vector<FileIndex> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = static_cast<FileIndex>(i);
    finish_files(program.files, named_types, program.kept.unique_annotations, all, threads);
    if (keep_for_update) {
        program.kept.named_types = std::move(named_types);
        keep_links(program.kept, program.files, modules, all, threads);
        program.kept.modules = modules;
        program.kept.module_counts = module_counts;
    } else {
        program.kept.unique_annotations = UniqueAnnotationState();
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
//  - for solved types: its own tree and tables and the trees of its home
//    files (the declaring nodes of imported functions, structs, aliases and
//    constants, read through its own cross-reference table); never another
//    file's solution. So exactly the files redone below are solved again.
// So with C the changed files, R1 = C plus every file importing one of C
// (the files whose resolution can change), and the files to redo are R1
// plus every file with a home in R1. Any other file reads only unchanged
// data, and its home files are the same as last time.
// The one exception is the unique-annotation check, which compares every
// file's uses: a file's uses read only what its own redo reads (an
// annotation's declaration lies in the file or in one of its import
// targets), so they are collected again for the redone files only, and the
// comparison runs over all files; a file that is not redone but whose list
// changed gets its diagnostics patched and is named in `diagnostics_changed`.
std::optional<UpdatedProgram> Program::update(Program& previous, std::vector<ProgramInput>& inputs,
                                              unsigned threads) {
    const size_t n = inputs.size();
    const UpdateData& kept = previous.kept;
    if (previous.files.size() != n || kept.named_types.size() != n || kept.import_targets.size() != n ||
        kept.home_files.size() != n || kept.unique_annotations.uses.size() != n) {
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

    std::vector<ModelIndex> indexes(n);
    std::vector<char> indexed(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!changed[i]) continue;
        indexes[i] = index_model(roots[i]);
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
        indexes[i] = index_model(roots[i]);
    });

    const std::vector<SemanticPath> builtin_path_set = builtin_paths();
    const FileSteps steps{roots, indexes, modules, module_counts, builtin_path_set};
    Program& program = out.program;
    program.files.resize(n);
    program.kept.named_types.resize(n);
    const size_t redo_count = out.recomputed.size();
    std::vector<ImportResult> imports(redo_count);
    for_each_index(redo_count, threads, [&](size_t k) {
        const FileIndex i = out.recomputed[k];
        imports[k] = compute_imports(roots[i], i, modules, indexes);
    });
    for_each_index(redo_count, threads, [&](size_t k) {
        const FileIndex i = out.recomputed[k];
        program.files[i] = resolve_file(steps, i, std::move(indexes[i]), std::move(imports[k]), inputs[i],
                                        program.kept.named_types[i]);
    });
    indexes = std::vector<ModelIndex>();
    for (size_t i = 0; i < n; ++i) {
        if (redo[i]) continue;
        program.files[i] = std::move(previous.files[i]);
        program.kept.named_types[i] = std::move(previous.kept.named_types[i]);
    }
    program.kept.import_targets = std::move(previous.kept.import_targets);
    program.kept.home_files = std::move(previous.kept.home_files);
    program.kept.modules = std::move(previous.kept.modules);
    program.kept.module_counts = std::move(previous.kept.module_counts);
    program.kept.unique_annotations = std::move(previous.kept.unique_annotations);
    previous = Program();
    out.diagnostics_changed = finish_files(program.files, program.kept.named_types, program.kept.unique_annotations,
                                           out.recomputed, threads);
    keep_links(program.kept, program.files, program.kept.modules, out.recomputed, threads);
    return out;
}

std::optional<SyntaxNode> decl_node_cached(DeclId id, const Resolution& resolution, const SyntaxNode& root) {
    if (auto foreign = resolution.index.foreign_nodes.find(id); foreign != resolution.index.foreign_nodes.end()) {
        return foreign->second;
    }
    if (auto kept = resolution.index.kept_decl_node(id, root)) return kept;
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
