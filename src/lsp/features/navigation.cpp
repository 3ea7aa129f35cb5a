#include "lsp/features/navigation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/ast_ext.h"
#include "core/types/subtype.h"
#include "lsp/features/cursor.h"
#include "lsp/transport.h"
#include "syntax/ast/ast.h"
#include "syntax/lexer.h"

namespace vesk::lsp::features {

namespace {

namespace ast = syntax::ast;
using core::DeclId;
using core::SemanticPath;
using syntax::SyntaxKind;
using syntax::SyntaxNode;
using syntax::SyntaxToken;

const core::DeclTable& decls_of(const Snapshot& snapshot, FileId file) {
    return snapshot.file(file).resolution.index.decls;
}

// The node `ptr` names under `root`. Nodes that wrap one another share a
// range (a reference expression around its path), so the covering element
// is the innermost of them and the one asked for is found among its
// ancestors of the same range: no walk of the whole tree.
std::optional<SyntaxNode> node_of(const SyntaxNode& root, const core::NodePtr& ptr) {
    const TextRange bounds = root.text_range();
    if (ptr.range.start < bounds.start || bounds.end < ptr.range.end) return std::nullopt;
    const syntax::SyntaxElement covering = root.covering_element(ptr.range);
    std::optional<SyntaxNode> node = covering.is_node() ? covering.as_node() : covering.parent();
    for (; node && node->text_range() == ptr.range; node = node->parent()) {
        if (node->kind() == ptr.kind) return node;
    }
    return ptr.to_node(root);
}

// The first program file whose module is `module`, in program order.
std::optional<FileId> first_file_of_module(const Snapshot& snapshot, std::string_view module) {
    for (FileId file = 0; file < snapshot.file_count(); ++file) {
        const auto& name = snapshot.file(file).module;
        if (name && name->text == module) return file;
    }
    return std::nullopt;
}

// Where the declaration with `path` is declared: the first file of its
// module whose table has it with a node that is still in that file's tree.
std::optional<FileRange> declaring_site(const Snapshot& snapshot, const SemanticPath& path) {
    const std::string_view module = path.module_text();
    for (FileId file = 0; file < snapshot.file_count(); ++file) {
        const auto& name = snapshot.file(file).module;
        if (!name || name->text != module) continue;
        const auto id = decls_of(snapshot, file).by_path(path);
        if (!id) continue;
        const auto& ptr = decls_of(snapshot, file)[*id].ptr;
        if (!ptr) continue;
        if (const auto node = node_of(snapshot.file(file).root, *ptr)) return FileRange{file, name_range(*node)};
    }
    return std::nullopt;
}

// The declaration site of `id` of `file`'s table: in this file when it
// carries its node, else in the first file of its module that declares it.
std::optional<FileRange> site_of_decl(const Snapshot& snapshot, FileId file, DeclId id) {
    const core::Decl& decl = decls_of(snapshot, file)[id];
    if (decl.ptr) {
        if (const auto node = node_of(snapshot.file(file).root, *decl.ptr)) return FileRange{file, name_range(*node)};
        return std::nullopt;
    }
    const auto home = first_file_of_module(snapshot, decl.path.module_text());
    if (!home) return std::nullopt;
    const auto home_id = decls_of(snapshot, *home).by_path(decl.path);
    if (!home_id) return std::nullopt;
    const auto& ptr = decls_of(snapshot, *home)[*home_id].ptr;
    if (!ptr) return std::nullopt;
    const auto node = node_of(snapshot.file(*home).root, *ptr);
    if (!node) return std::nullopt;
    return FileRange{*home, name_range(*node)};
}

// ---- struct fields. A field has no declaration of its own: it is named by
// the struct that declares it (its path) and its name.

struct FieldTarget {
    SemanticPath owner;
    std::string name;
    FileRange site;  // the field's name where it is declared
};

struct DeclTarget {
    FileId file = 0;  // whose table `decl` belongs to
    DeclId decl;
    bool own = false;  // found through the declaration's own node, not a reference
};

using Target = std::variant<DeclTarget, FieldTarget>;

std::optional<FieldTarget> field_in_struct(const Snapshot& snapshot, const core::types::TypeContext& context,
                                           DeclId owner, std::string_view name) {
    const auto node = context.decl_node(owner);
    if (!node) return std::nullopt;
    const auto decl = ast::StructDecl::cast(*node);
    if (!decl) return std::nullopt;
    for (const ast::StructField field : decl->struct_fields()) {
        if (core::struct_field_name(field) != name) continue;
        const auto file = snapshot.view().file_of(field.syntax());
        if (!file || !snapshot.is_file(*file)) return std::nullopt;
        return FieldTarget{context.decl(owner).path, std::string(name),
                           FileRange{*file, core::name_span(field.name(), field.syntax())}};
    }
    return std::nullopt;
}

// The struct field a member access reads, when inference types its receiver
// as a struct that has (or inherits) a field of the member's name.
std::optional<FieldTarget> field_of_member(const Snapshot& snapshot, core::types::Inference& inference,
                                           const SyntaxNode& member_access) {
    const auto access = ast::MemberAccessExpr::cast(member_access);
    if (!access) return std::nullopt;
    const auto receiver = access->expr();
    const auto member = access->ident_token();
    if (!receiver || !member) return std::nullopt;
    const core::types::TypeId type = inference.infer_expr(receiver->syntax());
    const core::types::TypeTable& table = inference.table();
    if (!table.is(type, core::types::TypeKind::Named)) return std::nullopt;
    const auto struct_id = table.decl(type);
    const core::types::TypeContext& context = inference.context();
    if (!struct_id || context.decl(*struct_id).kind != core::DeclKind::Struct) return std::nullopt;
    for (const DeclId owner : core::types::struct_ancestor_chain(*struct_id, context)) {
        if (auto field = field_in_struct(snapshot, context, owner, member->text())) return field;
    }
    return std::nullopt;
}

// The struct field a struct literal's binding sets (`total` in
// `Order { total = 1; }`, also inside an update body), through the literal's
// type reference.
std::optional<FieldTarget> field_of_binding(const Snapshot& snapshot, core::types::Inference& inference,
                                            const SyntaxNode& binding) {
    const auto name = ast::StructFieldBinding::cast(binding);
    if (!name) return std::nullopt;
    const auto ident = name->ident_token();
    std::optional<SyntaxNode> literal = binding.parent();
    if (literal && literal->kind() == SyntaxKind::StructUpdateBody) literal = literal->parent();
    const auto lit = literal ? ast::StructLitExpr::cast(*literal) : std::nullopt;
    const auto type_ref = lit ? lit->expr() : std::nullopt;
    if (!ident || !type_ref) return std::nullopt;
    const core::types::TypeContext& context = inference.context();
    const SyntaxNode ref = type_ref->syntax();
    std::optional<DeclId> struct_id;
    if (ref.kind() == SyntaxKind::RefExpr) struct_id = context.target(core::NodePtr::of(ref));
    if (ref.kind() == SyntaxKind::MemberAccessExpr) struct_id = inference.resolve_member_target(ref);
    if (!struct_id || context.decl(*struct_id).kind != core::DeclKind::Struct) return std::nullopt;
    for (const DeclId owner : core::types::struct_ancestor_chain(*struct_id, context)) {
        if (auto field = field_in_struct(snapshot, context, owner, ident->text())) return field;
    }
    return std::nullopt;
}

// The field whose name `token` is, in a struct declaration.
std::optional<FieldTarget> field_named_by(const Snapshot& snapshot, FileId file, const SyntaxToken& token) {
    const SyntaxNode name = token.parent();
    if (name.kind() != SyntaxKind::Name) return std::nullopt;
    const auto field = name.parent();
    if (!field || field->kind() != SyntaxKind::StructField) return std::nullopt;
    const auto owner_node = field->parent();
    if (!owner_node || owner_node->kind() != SyntaxKind::StructDecl) return std::nullopt;
    const auto owner = decls_of(snapshot, file).by_ptr(core::NodePtr::of(*owner_node));
    if (!owner) return std::nullopt;
    return FieldTarget{decls_of(snapshot, file)[*owner].path, std::string(token.text()),
                       FileRange{file, core::meaningful_range(name)}};
}

// The declaration an import element names (`Money` in `import a (Money)`),
// as this file's table knows it.
std::optional<DeclTarget> imported_decl_named_by(const Snapshot& snapshot, FileId file, const SyntaxToken& token) {
    const SyntaxNode element = token.parent();
    if (element.kind() != SyntaxKind::ImportElement) return std::nullopt;
    const auto ident = ast::ImportElement::cast(element)->ident_token();
    if (!ident || !(*ident == token)) return std::nullopt;
    const auto list = element.parent();
    const auto import = list ? list->parent() : std::nullopt;
    if (!import || import->kind() != SyntaxKind::ImportDecl) return std::nullopt;
    const auto module = core::module_fqn(*import);
    if (!module) return std::nullopt;
    const auto id = decls_of(snapshot, file).by_path(SemanticPath::decl(*module, token.text()));
    if (!id) return std::nullopt;
    return DeclTarget{file, *id};
}

// What the name at `offset` denotes: a struct field (its declaring name, or
// a member access that reads it) or a declaration.
std::optional<Target> target_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    const auto token = token_at(snapshot.file(file).root, offset);
    // White space and comments name nothing, even inside a declaration.
    if (!token || syntax::is_trivia(token->kind())) return std::nullopt;
    core::types::Inference& inference = snapshot.inference(file);
    if (token->kind() == SyntaxKind::Ident) {
        if (auto field = field_named_by(snapshot, file, *token)) return Target{std::move(*field)};
        if (const auto imported = imported_decl_named_by(snapshot, file, *token)) return Target{*imported};
        const SyntaxNode parent = token->parent();
        if (parent.kind() == SyntaxKind::StructFieldBinding) {
            if (auto field = field_of_binding(snapshot, inference, parent)) return Target{std::move(*field)};
            return std::nullopt;
        }
        if (parent.kind() == SyntaxKind::MemberAccessExpr) {
            if (const auto decl = inference.resolve_member_target(parent)) return Target{DeclTarget{file, *decl}};
            if (auto field = field_of_member(snapshot, inference, parent)) return Target{std::move(*field)};
            return std::nullopt;
        }
    }
    const auto found = cursor_decl_at(inference, offset);
    if (!found) return std::nullopt;
    return Target{DeclTarget{file, found->decl, found->own}};
}

// ---- the reference index: built once per analysis, on the first request
// that needs it, so a name used in hundreds of files is answered from lists
// rather than by walking every tree.

struct ReferenceIndex {
    struct MemberSite {
        FileId file = 0;
        SyntaxNode access;
    };
    // Per file, its resolved reference sites grouped by declaration (each
    // group's sites by range), and where each group starts. A query compares
    // each group's declaration path with its own (a cached hash first), which
    // costs less than hashing every path of the program into one map.
    struct FileSites {
        std::vector<core::NodePtr> sites;
        std::vector<std::pair<DeclId, std::uint32_t>> groups;  // declaration, first site
    };
    std::vector<FileSites> resolved;
    // The names of import elements by the path they import (the name in
    // `import a (Money)`, which no resolution records), in program order.
    std::unordered_map<SemanticPath, std::vector<FileRange>, core::SemanticPathHash> imported_names;
    // Every member access by its member name (views of the trees' texts,
    // which outlive the snapshot); files in program order, each in preorder.
    std::unordered_map<std::string_view, std::vector<MemberSite>> members_by_name;
    // Every struct literal field binding by its field name, likewise.
    std::unordered_map<std::string_view, std::vector<MemberSite>> bindings_by_name;

    static ReferenceIndex build(const Snapshot& snapshot);
};

void add_imported_names(ReferenceIndex& index, FileId file, const SyntaxNode& root) {
    for (const SyntaxNode child : root.children()) {
        const auto import = ast::ImportDecl::cast(child);
        if (!import) continue;
        const auto elements = import->import_element_list();
        const auto module = core::module_fqn(child);
        if (!elements || !module) continue;
        for (const ast::ImportElement element : elements->import_elements()) {
            if (const auto ident = element.ident_token()) {
                index.imported_names[SemanticPath::decl(*module, ident->text())].push_back(
                    FileRange{file, ident->text_range()});
            }
        }
    }
}

ReferenceIndex ReferenceIndex::build(const Snapshot& snapshot) {
    ReferenceIndex index;
    for (FileId file = 0; file < snapshot.file_count(); ++file) {
        const core::ProgramFile& program_file = snapshot.file(file);
        const core::DeclTable& decls = program_file.resolution.index.decls;
        std::vector<std::pair<DeclId, core::NodePtr>> resolved;
        resolved.reserve(program_file.resolution.resolutions.size());
        for (const auto& [site, ref] : program_file.resolution.resolutions.iter()) {
            if (ref.is_resolved() && ref.target.value < decls.size()) resolved.emplace_back(ref.target, site);
        }
        // The map's order is arbitrary; ranges give every answer one order.
        std::sort(resolved.begin(), resolved.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            if (a.second.range.start != b.second.range.start) return a.second.range.start < b.second.range.start;
            if (a.second.range.end != b.second.range.end) return a.second.range.end < b.second.range.end;
            return syntax::to_raw(a.second.kind) < syntax::to_raw(b.second.kind);
        });
        FileSites& sites = index.resolved.emplace_back();
        sites.sites.reserve(resolved.size());
        for (const auto& [decl, site] : resolved) {
            if (sites.groups.empty() || sites.groups.back().first != decl) {
                sites.groups.emplace_back(decl, static_cast<std::uint32_t>(sites.sites.size()));
            }
            sites.sites.push_back(site);
        }
        add_imported_names(index, file, program_file.root);
        for (const auto event : program_file.root.preorder()) {
            if (event.kind != syntax::WalkEventKind::Enter) continue;
            if (const auto access = ast::MemberAccessExpr::cast(event.item)) {
                if (const auto member = access->ident_token()) {
                    index.members_by_name[member->text()].push_back({file, event.item});
                }
            } else if (const auto binding = ast::StructFieldBinding::cast(event.item)) {
                if (const auto field = binding->ident_token()) {
                    index.bindings_by_name[field->text()].push_back({file, event.item});
                }
            }
        }
    }
    return index;
}

// The range a recorded reference site contributes: its last identifier.
std::optional<TextRange> recorded_site_range(const Snapshot& snapshot, FileId file, const core::NodePtr& site) {
    const auto node = node_of(snapshot.file(file).root, site);
    if (!node) return std::nullopt;
    for (std::optional<SyntaxToken> token = node->last_token();
         token && token->text_range().start >= node->text_range().start; token = token->prev_token()) {
        if (token->kind() == SyntaxKind::Ident) return token->text_range();
    }
    return core::meaningful_range(*node);
}

std::optional<TextRange> member_name_range(const SyntaxNode& access) {
    const auto member = ast::MemberAccessExpr::cast(access)->ident_token();
    if (!member) return std::nullopt;
    return member->text_range();
}

// Each file's sites by start (ties keep the order found: recorded sites
// before member accesses), files in program order; a site found twice (a
// recorded member access, say) is listed once, so a rename never sends
// two edits for one range.
void order_sites(std::vector<FileRange>& sites) {
    std::stable_sort(sites.begin(), sites.end(), [](const FileRange& a, const FileRange& b) {
        if (a.file != b.file) return a.file < b.file;
        return a.range.start < b.range.start;
    });
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
}

std::vector<FileRange> decl_references(const Snapshot& snapshot, const DeclTarget& target, bool include_declaration) {
    const ReferenceIndex& index = snapshot.index<ReferenceIndex>();
    const SemanticPath& path = decls_of(snapshot, target.file)[target.decl].path;
    std::vector<FileRange> sites;
    for (FileId file = 0; file < index.resolved.size(); ++file) {
        const ReferenceIndex::FileSites& recorded = index.resolved[file];
        const core::DeclTable& decls = decls_of(snapshot, file);
        for (std::size_t g = 0; g < recorded.groups.size(); ++g) {
            if (!(decls[recorded.groups[g].first].path == path)) continue;
            const std::size_t end = g + 1 < recorded.groups.size() ? recorded.groups[g + 1].second : recorded.sites.size();
            for (std::size_t i = recorded.groups[g].second; i < end; ++i) {
                if (const auto range = recorded_site_range(snapshot, file, recorded.sites[i])) {
                    sites.push_back({file, *range});
                }
            }
        }
    }
    if (const auto found = index.imported_names.find(path); found != index.imported_names.end()) {
        sites.insert(sites.end(), found->second.begin(), found->second.end());
    }
    const auto segments = path.segments();
    if (!segments.empty() && !path.is_local()) {
        if (const auto found = index.members_by_name.find(segments.back()); found != index.members_by_name.end()) {
            for (const auto& site : found->second) {
                const auto decl = snapshot.inference(site.file).resolve_member_target(site.access);
                if (!decl || !(decls_of(snapshot, site.file)[*decl].path == path)) continue;
                if (const auto range = member_name_range(site.access)) sites.push_back({site.file, *range});
            }
        }
    }
    order_sites(sites);
    if (include_declaration) {
        if (const auto declared = declaring_site(snapshot, path)) sites.push_back(*declared);
    }
    return sites;
}

std::vector<FileRange> field_references(const Snapshot& snapshot, const FieldTarget& target, bool include_declaration) {
    const ReferenceIndex& index = snapshot.index<ReferenceIndex>();
    std::vector<FileRange> sites;
    if (const auto found = index.members_by_name.find(target.name); found != index.members_by_name.end()) {
        for (const auto& site : found->second) {
            const auto field = field_of_member(snapshot, snapshot.inference(site.file), site.access);
            if (!field || !(field->owner == target.owner)) continue;
            if (const auto range = member_name_range(site.access)) sites.push_back({site.file, *range});
        }
    }
    if (const auto found = index.bindings_by_name.find(target.name); found != index.bindings_by_name.end()) {
        for (const auto& site : found->second) {
            const auto field = field_of_binding(snapshot, snapshot.inference(site.file), site.access);
            if (!field || !(field->owner == target.owner)) continue;
            if (const auto ident = ast::StructFieldBinding::cast(site.access)->ident_token()) {
                sites.push_back({site.file, ident->text_range()});
            }
        }
    }
    order_sites(sites);
    if (include_declaration) sites.push_back(target.site);
    return sites;
}

std::vector<FileRange> target_references(const Snapshot& snapshot, const Target& target, bool include_declaration) {
    if (const auto* decl = std::get_if<DeclTarget>(&target)) return decl_references(snapshot, *decl, include_declaration);
    return field_references(snapshot, std::get<FieldTarget>(target), include_declaration);
}

// ---- definition steps that read the imports

std::optional<FileRange> module_path_definition(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    for (const SyntaxNode child : snapshot.file(file).root.children()) {
        if (child.kind() != SyntaxKind::ImportDecl) continue;
        const auto range = core::module_path_range(child);
        if (!range || !range->contains_inclusive(offset)) continue;
        const auto module = core::module_fqn(child);
        if (!module) return std::nullopt;
        const auto target = first_file_of_module(snapshot, *module);
        if (!target) return std::nullopt;
        for (const SyntaxNode decl : snapshot.file(*target).root.children()) {
            if (decl.kind() != SyntaxKind::ModuleDecl) continue;
            const auto path = core::module_path_range(decl);
            return FileRange{*target, path ? *path : core::meaningful_range(decl)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<FileRange> imported_element_definition(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    for (const SyntaxNode child : snapshot.file(file).root.children()) {
        const auto import = ast::ImportDecl::cast(child);
        if (!import) continue;
        const auto elements = import->import_element_list();
        if (!elements) continue;
        for (const ast::ImportElement element : elements->import_elements()) {
            const auto ident = element.ident_token();
            if (!ident || !ident->text_range().contains_inclusive(offset)) continue;
            const auto module = core::module_fqn(child);
            if (!module) return std::nullopt;
            const auto home = first_file_of_module(snapshot, *module);
            if (!home) return std::nullopt;
            const auto id = decls_of(snapshot, *home).by_path(SemanticPath::decl(*module, ident->text()));
            if (!id) return std::nullopt;
            const auto& ptr = decls_of(snapshot, *home)[*id].ptr;
            if (!ptr) return std::nullopt;
            const auto node = node_of(snapshot.file(*home).root, *ptr);
            if (!node) return std::nullopt;
            return FileRange{*home, name_range(*node)};
        }
    }
    return std::nullopt;
}

// The name the target is declared with.
std::string_view declared_name(const Snapshot& snapshot, const Target& target) {
    if (const auto* field = std::get_if<FieldTarget>(&target)) return field->name;
    const auto& decl = std::get<DeclTarget>(target);
    const SemanticPath& path = decls_of(snapshot, decl.file)[decl.decl].path;
    const auto segments = path.segments();
    if (path.is_local() || segments.empty()) return path.natural_name();
    return segments.back();
}

std::string_view text_at(const Snapshot& snapshot, const FileRange& site) {
    const std::string_view text = snapshot.text(site.file);
    if (site.range.end > text.size() || site.range.start > site.range.end) return {};
    return text.substr(site.range.start, site.range.end - site.range.start);
}

// Whether a rename may start at `ident` for `target`: built-ins belong to the
// language and modules are named by paths, not identifiers; a declaration
// reached through its own node must be named by this very identifier (a
// keyword or another name inside a declaration renames nothing).
bool renameable(const Snapshot& snapshot, const Target& target, const SyntaxToken& ident) {
    const auto* decl_target = std::get_if<DeclTarget>(&target);
    if (decl_target == nullptr) return ident.text() == declared_name(snapshot, target);
    const core::Decl& decl = decls_of(snapshot, decl_target->file)[decl_target->decl];
    if (decl.kind == core::DeclKind::Builtin || decl.kind == core::DeclKind::Module) return false;
    // A name imported under an alias is spelled differently at its uses:
    // renaming from there would rewrite the declaration, not the alias.
    if (ident.text() != declared_name(snapshot, target)) return false;
    if (!decl_target->own) return true;
    if (!decl.ptr) return false;
    const auto node = node_of(snapshot.file(decl_target->file).root, *decl.ptr);
    return node && name_range(*node).contains_range(ident.text_range());
}

}  // namespace

TextRange name_range(const SyntaxNode& node) {
    for (const SyntaxNode child : node.children()) {
        if (child.kind() == SyntaxKind::Name) return core::meaningful_range(child);
    }
    return core::meaningful_range(node);
}

std::optional<FileRange> definition_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    if (!snapshot.is_file(file)) return std::nullopt;
    if (auto site = module_path_definition(snapshot, file, offset)) return site;
    if (auto site = imported_element_definition(snapshot, file, offset)) return site;
    const auto target = target_at(snapshot, file, offset);
    if (!target) return std::nullopt;
    if (const auto* field = std::get_if<FieldTarget>(&*target)) return field->site;
    const auto& decl = std::get<DeclTarget>(*target);
    return site_of_decl(snapshot, decl.file, decl.decl);
}

std::vector<FileRange> references_at(const Snapshot& snapshot, FileId file, std::uint32_t offset,
                                     bool include_declaration) {
    if (!snapshot.is_file(file)) return {};
    const auto target = target_at(snapshot, file, offset);
    if (!target) return {};
    return target_references(snapshot, *target, include_declaration);
}

std::optional<TextRange> prepare_rename_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    if (!snapshot.is_file(file)) return std::nullopt;
    const auto ident = ident_at(snapshot.file(file).root, offset);
    if (!ident) return std::nullopt;
    const auto target = target_at(snapshot, file, offset);
    if (!target || !renameable(snapshot, *target, *ident)) return std::nullopt;
    return ident->text_range();
}

std::vector<FileRange> rename_sites_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    if (!prepare_rename_at(snapshot, file, offset)) return {};
    const auto target = target_at(snapshot, file, offset);
    if (!target) return {};
    std::vector<FileRange> sites = target_references(snapshot, *target, true);
    // Uses through an import alias are spelled with the alias, which stays.
    const std::string_view name = declared_name(snapshot, *target);
    std::erase_if(sites, [&](const FileRange& site) { return text_at(snapshot, site) != name; });
    // The declaration is appended last and may repeat a reference: one edit each.
    std::stable_sort(sites.begin(), sites.end(), [](const FileRange& a, const FileRange& b) {
        if (a.file != b.file) return a.file < b.file;
        return a.range.start < b.range.start;
    });
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}

std::optional<std::string> check_new_name(std::string_view new_name) {
    // The lexer decides: exactly one identifier token, nothing else.
    const syntax::LexResult lexed = syntax::lex(new_name);
    bool keyword = false;
    if (lexed.tokens.size() == 1 && lexed.diagnostics.empty()) {
        const syntax::LexedToken& token = lexed.tokens.front();
        if (token.kind == SyntaxKind::Ident) return std::nullopt;
        keyword = syntax::is_keyword(token.kind);
    }
    std::string reason = "`";
    reason.append(new_name);
    reason.append(keyword ? "` is a keyword and cannot be used as a name" : "` is not a valid identifier");
    return reason;
}

namespace {

Location location_of(const Snapshot& snapshot, const FileRange& site) {
    return Location{snapshot.uri(site.file), snapshot.line_index(site.file).range(site.range.start, site.range.end)};
}

}  // namespace

std::optional<Location> answer_definition(RequestContext& request, const TextDocumentPositionParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    const auto target = definition_at(snapshot, *doc.file, request.offset_in(doc, params.position));
    if (!target || !snapshot.is_file(target->file) || snapshot.input(snapshot.uri(target->file)) == nullptr) {
        return std::nullopt;
    }
    return location_of(snapshot, *target);
}

std::optional<std::vector<Location>> answer_references(RequestContext& request, const ReferenceParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file || doc.program_file == nullptr) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    std::vector<Location> out;
    for (const FileRange& site :
         references_at(snapshot, *doc.file, request.offset_in(doc, params.position), params.include_declaration)) {
        if (snapshot.is_file(site.file)) out.push_back(location_of(snapshot, site));
    }
    return out;
}

std::optional<Range> answer_prepare_rename(RequestContext& request, const TextDocumentPositionParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    const auto range = prepare_rename_at(snapshot, *doc.file, request.offset_in(doc, params.position));
    if (!range) return std::nullopt;
    return snapshot.line_index(*doc.file).range(range->start, range->end);
}

RenameReply answer_rename(RequestContext& request, const RenameParams& params) {
    if (auto reason = check_new_name(params.new_name)) {
        return RenameReply{std::nullopt, RequestError{rpc_error::invalid_params, std::move(*reason)}};
    }
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file) return {};
    const Snapshot& snapshot = *request.snapshot();
    WorkspaceEdit edit;
    for (const FileRange& site : rename_sites_at(snapshot, *doc.file, request.offset_in(doc, params.position))) {
        if (!snapshot.is_file(site.file)) continue;
        const Location at = location_of(snapshot, site);
        edit.changes[at.uri].push_back(TextEdit{at.range, params.new_name});
    }
    if (edit.changes.empty()) return {};
    return RenameReply{std::move(edit), std::nullopt};
}

RequestOutcome result_of(std::optional<RenameReply> reply, const ReplyContext&) {
    if (reply && reply->error) return *reply->error;
    return to_result_json(reply ? reply->edit : std::nullopt);
}

}  // namespace vesk::lsp::features
