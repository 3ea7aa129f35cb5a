/*
 * Resolves a file's top-level imports against other files' indexes, turns them into injections,
 * and enters those injections into the importing file's index. map_modules picks one file per
 * module name, and import_target decides which file each import reads, for both import_targets and
 * compute_imports. compute_imports produces the injections, plus diagnostics for modules and
 * elements it cannot resolve. An alias import brings in the alias and every declaration of the
 * target under a dotted name; an element list brings in named globals, along with the members of
 * enums and variants. apply_injections then interns each injection whose name is still free.
 */
#include "core/imports.h"

#include <algorithm>

#include "core/ast_ext.h"

namespace vesk::core {

namespace {

// A declaration that is a member (two or more segments, not a local).
bool is_member_path(const SemanticPath& path) { return !path.is_local() && path.segments().size() >= 2; }

// The target file's declarations, with their nodes as indexing kept them.
struct Target {
    FileIndex file;
    const ModelIndex& index;

    // Returns the node that indexing recorded for the declaration. It returns nothing when the id
    // lies past the recorded nodes or the slot holds a node with no tree, which leaves the node to
    // be found later from the pointer.
    std::optional<syntax::SyntaxNode> node_of(DeclId id) const {
        if (id.value < index.decl_nodes.size() && index.decl_nodes[id.value].tree_ptr() != nullptr) {
            return index.decl_nodes[id.value];
        }
        return std::nullopt;
    }
};

Injection inject_foreign(std::string local_name, const Decl& decl, const Target& target, bool member_name) {
    return Injection{std::move(local_name), decl.name,      decl.path, decl.kind, decl.ptr, target.file, member_name,
                     target.node_of(decl.id)};
}

void inject_alias_form(ImportResult& out, const ast::ImportAlias& alias, const std::string& module,
                       const Target& target) {
    auto name = alias.name();
    auto alias_text = name_text(name);
    if (!alias_text) return;
    const std::string a(*alias_text);
    // The alias is injected as a Module declaration whose path is the imported module plus the
    // alias name. It has no home, because its pointer and node lie in the importing file.
    SemanticPath alias_path = SemanticPath::decl(module, a);
    const std::string_view alias_name = alias_path.natural_name();
    out.injections.push_back(Injection{a, alias_name, std::move(alias_path), DeclKind::Module,
                                       NodePtr::of(name->syntax()), std::nullopt, false, name->syntax()});
    // One growth for the whole module (and still geometric across imports).
    const size_t needed = out.injections.size() + target.index.decls.size();
    // Example: size 10, capacity 10 and 3 target declarations give needed 13, so 20 is reserved
    // rather than exactly 13.
    if (needed > out.injections.capacity()) out.injections.reserve(std::max(needed, 2 * out.injections.capacity()));
    for (const Decl& decl : target.index.decls.decls()) {
        const SemanticPath::Segments segments = decl.path.segments();
        if (segments.empty()) continue;
        // a.Parent.Member for a member, a.Name otherwise.
        std::string local = a;
        local += '.';
        // With alias m, a top-level Color becomes m.Color and its member Color.Red becomes
        // m.Color.Red; only the member is flagged for the members scope.
        local += segments.joined();
        out.injections.push_back(inject_foreign(std::move(local), decl, target, is_member_path(decl.path)));
    }
}

void inject_element(ImportResult& out, const ast::ImportElement& element, const Target& target) {
    const ModelIndex& target_index = target.index;
    auto ident = element.ident_token();
    if (!ident) return;
    const std::string_view e = ident->text();
    auto alias = name_text(element.name());
    const std::string local(alias ? *alias : e);

    auto found = target_index.globals.get(e);
    const Decl* decl = found ? &target_index.decls[*found] : nullptr;
    // Only top-level, non-contract globals can be imported by element. Anything else is reported
    // at the element's identifier and injects nothing.
    if (!decl || is_member_path(decl->path) || decl->kind == DeclKind::Contract) {
        report(out.diagnostics, MessageId::CouldNotResolveReference, ident->text_range(), {{"name", e}});
        return;
    }
    out.injections.push_back(inject_foreign(local, *decl, target, false));
    // For an enum or variant, every member whose first segment is the imported name is also
    // injected under the local name, so importing Color as C makes Color.Red visible as C.Red.
    if (decl->kind != DeclKind::Enum && decl->kind != DeclKind::Variant) return;
    for (const Decl& member : target_index.decls.decls()) {
        if (!is_member_path(member.path) || member.path.segments()[0] != e) continue;
        std::string member_local = local;
        member_local += '.';
        member_local += member.path.segments()[1];
        out.injections.push_back(inject_foreign(std::move(member_local), member, target, true));
    }
}

}  // namespace

ModuleMap map_modules(std::span<const ModelIndex> indexes) {
    ModuleMap modules;
    for (size_t i = 0; i < indexes.size(); ++i) {
        // try_emplace keeps the first entry, so a module declared by several files maps to the
        // lowest file index.
        if (indexes[i].module) modules.try_emplace(indexes[i].module->text, static_cast<FileIndex>(i));
    }
    return modules;
}

std::optional<FileIndex> import_target(const ModuleMap& modules, const std::string& module, FileIndex file) {
    auto target = modules.find(module);
    if (target == modules.end() || target->second == file) return std::nullopt;
    return target->second;
}

std::vector<FileIndex> import_targets(const syntax::SyntaxNode& root_node, FileIndex file, const ModuleMap& modules) {
    std::vector<FileIndex> targets;
    auto root = ast::Root::cast(root_node);
    if (!root) return targets;
    for (ast::ImportDecl import : root->import_decls()) {
        auto module = module_fqn(import.syntax());
        if (!module) continue;
        if (auto target = import_target(modules, *module, file)) targets.push_back(*target);
    }
    return targets;
}

ImportResult compute_imports(const syntax::SyntaxNode& root_node, FileIndex file, const ModuleMap& modules,
                             std::span<const ModelIndex> indexes) {
    ImportResult out;
    auto root = ast::Root::cast(root_node);
    if (!root) return out;
    for (ast::ImportDecl import : root->import_decls()) {
        auto module = module_fqn(import.syntax());
        if (!module) continue;
        auto target = import_target(modules, *module, file);
        // An unknown module, or one whose first file is this file, is reported at the module path
        // when that path has a range, and the import is then skipped.
        if (!target) {
            if (auto range = module_path_range(import.syntax())) {
                report(out.diagnostics, MessageId::CouldNotResolveReference, *range, {{"name", *module}});
            }
            continue;
        }
        const FileIndex target_file = *target;
        const Target t{target_file, indexes[target_file]};
        if (auto alias = import.import_alias()) {
            inject_alias_form(out, *alias, *module, t);
        } else if (auto list = import.import_element_list()) {
            for (ast::ImportElement element : list->import_elements()) inject_element(out, element, t);
        }
    }
    return out;
}

void apply_injections(ModelIndex& index, const std::vector<Injection>& injections,
                      std::span<const syntax::SyntaxNode> roots) {
    for (const Injection& inj : injections) {
        const uint32_t hash = GlobalScope::hash_name(inj.local_name);
        // A name already in globals or members keeps its meaning, whether this file declared it or
        // an earlier injection entered it. An injection that is free in neither scope is skipped
        // before interning.
        const bool to_globals = !index.globals.contains(inj.local_name, hash);
        const bool to_members = inj.member_name && !index.members.contains(inj.local_name, hash);
        if (!to_globals && !to_members) continue;
        // Only an alias (no home) is interned with its pointer, since that pointer lies in this
        // file. A foreign declaration is interned without one.
        const std::optional<NodePtr> local_ptr = inj.home ? std::nullopt : inj.ptr;
        const DeclId id = index.decls.intern(inj.kind, inj.decl_name, inj.path, local_ptr);
        if (!inj.home && inj.node) index.set_decl_node(id, *inj.node);
        // The node of a foreign declaration comes from the injection when compute_imports had it;
        // otherwise it is found from the pointer within the home file's root. Homes past the given
        // roots record nothing.
        if (inj.home && inj.ptr && *inj.home < roots.size()) {
            if (inj.node) index.foreign_nodes.emplace(id, *inj.node);
            else if (auto node = inj.ptr->to_node(roots[*inj.home])) index.foreign_nodes.emplace(id, *node);
            index.foreign_files.emplace(id, *inj.home);
        }
        if (to_globals) index.globals.insert(inj.local_name, hash, id);
        if (to_members) index.members.insert(inj.local_name, hash, id);
    }
}

}  // namespace vesk::core
