#include "core/validate/declarations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ast_ext.h"
#include "core/small_set.h"
#include "core/builtins.h"
#include "core/program.h"
#include "core/types/convert.h"
#include "core/validate/declarations_inheritance.h"
#include "core/validate/enum_values.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

namespace {

using Ctx = ValidationContext;

// Names already seen by a first-wins duplicate check; a file's top-level
// names are a few dozen at most, except in generated or hostile files.
using SeenNames = SmallSet<std::string_view, 32>;

std::string_view name_or_empty(const std::optional<ast::Name>& name) { return name_text(name).value_or(""); }

const types::TypeContext& type_context(const Ctx& ctx) { return ctx.infer.context(); }

// The declaration a NamedType of this file was resolved to, if it resolved.
std::optional<DeclId> resolved_target(const Ctx& ctx, const SyntaxNode& named) {
    return ctx.resolution.resolutions.target(NodePtr::of(named));
}

// The link to declaration `id` when its declaring node is a `Node`.
template <typename Node>
std::optional<ChainLink> link_to(DeclId id, const types::TypeContext& context) {
    const std::optional<SyntaxNode> node = context.decl_node(id);
    if (!node || !Node::cast(*node)) return std::nullopt;
    return ChainLink{&context.decl(id).path, *node};
}

// The struct a written `extends` type names, when its declaring node is a
// StructDecl.
std::optional<ChainLink> supertype_link(const std::optional<ast::NamedType>& extends,
                                        const types::TypeContext& context) {
    if (!extends) return std::nullopt;
    const std::optional<DeclId> id = types::resolve_named_type(extends->syntax(), context);
    if (!id || context.decl(*id).kind != DeclKind::Struct) return std::nullopt;
    return link_to<ast::StructDecl>(*id, context);
}

// The link a chain starts from: the declaration of this file whose node is
// `node`.
std::optional<ChainLink> start_link(const Ctx& ctx, const SyntaxNode& node) {
    const types::TypeContext& context = type_context(ctx);
    const std::optional<DeclId> id = context.decls().by_ptr(NodePtr::of(node));
    if (!id) return std::nullopt;
    return ChainLink{&context.decl(*id).path, node};
}

// Whether the chain from `start` comes back to a declaration already on it,
// with `next` giving each link's successor. A walk longer than kShortChain
// remembers the answer of every link it passed in `memo`, and later walks
// stop at a remembered link: a walk costs at most kShortChain steps plus
// one per newly remembered link, linear in all, and the usual short chains
// allocate nothing. A link's answer depends only on its node, except when
// the chain returns to the start's path through another node than the
// start's own (a second declaration of one name, reported as a duplicate
// anyway): the links of such a walk are not remembered.
constexpr size_t kShortChain = 8;

template <typename Next>
bool chain_reaches_cycle(const ChainLink& start, Next next, std::unordered_map<SyntaxNode, bool>& memo) {
    if (auto known = memo.find(start.node); known != memo.end()) return known->second;
    VisitedPaths visited;
    visited.insert(*start.path);
    std::array<SyntaxNode, kShortChain> first{};
    std::vector<SyntaxNode> more;  // past the first kShortChain links
    size_t walked = 0;
    const auto passed = [&](const SyntaxNode& node) {
        if (walked < first.size()) first[walked] = node;
        else more.push_back(node);
        ++walked;
    };
    passed(start.node);
    SyntaxNode at = start.node;
    bool cycle = false;
    bool remember = true;
    for (;;) {
        const std::optional<ChainLink> link = next(at);
        if (!link) break;
        if (!visited.insert(*link->path)) {
            cycle = true;
            remember = *link->path != *start.path || link->node == start.node;
            break;
        }
        if (auto known = memo.find(link->node); known != memo.end()) {
            cycle = known->second;
            break;
        }
        passed(link->node);
        at = link->node;
    }
    if (remember && walked > kShortChain) {
        for (const SyntaxNode& node : first) memo.emplace(node, cycle);
        for (const SyntaxNode& node : more) memo.emplace(node, cycle);
    }
    return cycle;
}

// --- file-level checks

// The file's named top-level declarations in file order; past a few dozen,
// also sorted so that equal names are adjacent (ties in file order), so the
// three file-level checks share one pass over the root and stay linear for
// ten thousand names, while a usual file compares its names one by one
// without sorting. The order is by the names' hashes first and by their
// text only where hashes are equal: only equality matters to the checks,
// and most comparisons then read no text.
constexpr size_t kSortedPast = 32;

struct TopName {
    std::string_view text;
    ast::Name name;
    SyntaxNode decl;
    size_t hash = 0;  // of `text`; set only for a sorted list
};
struct TopNames {
    std::vector<TopName> in_order;
    std::vector<uint32_t> by_name;  // positions in in_order; empty for a short list

    // Whether the name at position `i` orders before (hash, text).
    bool before(uint32_t i, size_t hash, std::string_view text) const {
        const TopName& n = in_order[i];
        return n.hash != hash ? n.hash < hash : n.text < text;
    }

    bool contains(std::string_view text) const {
        if (by_name.empty()) {
            return std::any_of(in_order.begin(), in_order.end(), [&](const TopName& n) { return n.text == text; });
        }
        const size_t hash = std::hash<std::string_view>{}(text);
        const auto it = std::lower_bound(by_name.begin(), by_name.end(), text,
                                         [&](uint32_t i, std::string_view t) { return before(i, hash, t); });
        return it != by_name.end() && in_order[*it].text == text;
    }
};

TopNames top_level_names(const Ctx& ctx) {
    TopNames names;
    for (const SyntaxNode& child : ctx.top_level()) {
        const std::optional<ast::Decl> decl = ast::Decl::cast(child);
        if (!decl) continue;
        const std::optional<ast::Name> name = decl_name(decl->syntax());
        if (auto text = name_text(name)) names.in_order.push_back({*text, *name, decl->syntax(), 0});
    }
    if (names.in_order.size() <= kSortedPast) return names;
    for (TopName& n : names.in_order) n.hash = std::hash<std::string_view>{}(n.text);
    names.by_name.resize(names.in_order.size());
    for (uint32_t i = 0; i < names.by_name.size(); ++i) names.by_name[i] = i;
    // Positions break ties, so the order is total and equal names stay in file order.
    std::sort(names.by_name.begin(), names.by_name.end(), [&](uint32_t a, uint32_t b) {
        const TopName& x = names.in_order[a];
        const TopName& y = names.in_order[b];
        if (x.hash != y.hash) return x.hash < y.hash;
        if (x.text != y.text) return x.text < y.text;
        return a < b;
    });
    return names;
}

// Whether each name was declared earlier in the file.
std::vector<bool> repeated_names(const TopNames& names) {
    std::vector<bool> repeated(names.in_order.size());
    if (names.by_name.empty()) {
        SeenNames seen;
        for (size_t i = 0; i < names.in_order.size(); ++i) repeated[i] = !seen.insert(names.in_order[i].text);
        return repeated;
    }
    for (size_t k = 1; k < names.by_name.size(); ++k) {
        const uint32_t here = names.by_name[k];
        if (names.in_order[here].text == names.in_order[names.by_name[k - 1]].text) repeated[here] = true;
    }
    return repeated;
}

void check_unique_declaration_names(const Ctx& ctx, const TopNames& names) {
    const std::vector<bool> repeated = repeated_names(names);
    for (size_t i = 0; i < names.in_order.size(); ++i) {
        if (!repeated[i]) continue;
        const TopName& n = names.in_order[i];
        report(ctx.out, MessageId::DuplicateDeclarationName, meaningful_range(n.name.syntax()), {{"name", n.text}});
    }
}

// Contracts may take a built-in's name: `contract` calls are told apart by
// their own syntax.
void check_reserved_builtin_names(const Ctx& ctx, const TopNames& names) {
    for (const TopName& n : names.in_order) {
        if (n.decl.kind() == SyntaxKind::ContractDecl || !is_builtin_name(n.text)) continue;
        report(ctx.out, MessageId::ReservedBuiltinName, meaningful_range(n.name.syntax()), {{"name", n.text}});
    }
}

// One name an import brings into the file, with where it is written.
struct ImportName {
    std::string_view text;
    TextRange range;
};

void import_names(const ast::ImportDecl& import, std::vector<ImportName>& out) {
    out.clear();
    if (auto alias = import.import_alias()) {
        const std::optional<ast::Name> name = alias->name();
        if (auto text = name_text(name)) out.push_back({*text, meaningful_range(name->syntax())});
        return;
    }
    auto list = import.import_element_list();
    if (!list) return;
    for (ast::ImportElement element : list->import_elements()) {
        const std::optional<ast::Name> alias = element.name();
        if (auto text = name_text(alias)) {
            out.push_back({*text, meaningful_range(alias->syntax())});
        } else if (auto ident = element.ident_token()) {
            out.push_back({ident->text(), ident->text_range()});
        }
    }
}

// A conflicting name is not accepted, so every later repetition is compared
// with the first accepted one again.
void check_import_conflicts(const Ctx& ctx, const TopNames& globals) {
    SeenNames accepted;
    std::vector<ImportName> names;
    for (const SyntaxNode& child : ctx.top_level()) {
        const std::optional<ast::ImportDecl> import = ast::ImportDecl::cast(child);
        if (!import) continue;
        import_names(*import, names);
        for (const ImportName& n : names) {
            if (globals.contains(n.text)) {
                report(ctx.out, MessageId::ImportConflictsWithGlobal, n.range, {{"name", n.text}});
            } else if (!accepted.insert(n.text)) {
                report(ctx.out, MessageId::ImportConflictsWithImport, n.range, {{"name", n.text}});
            }
        }
    }
}

void check_duplicate_import_elements(const Ctx& ctx, const ast::ImportDecl& import) {
    auto list = import.import_element_list();
    if (!list) return;
    SeenNames seen;
    for (ast::ImportElement element : list->import_elements()) {
        const std::optional<SyntaxToken> ident = element.ident_token();
        if (!ident || seen.insert(ident->text())) continue;
        report(ctx.out, MessageId::DuplicateImportElement, ident->text_range(), {{"name", ident->text()}});
    }
}

// --- aliases and type references

void check_type_alias_cyclic(const Ctx& ctx, const ast::TypeAliasDecl& alias) {
    const std::optional<ast::Name> name = alias.name();
    const std::optional<std::string_view> text = name_text(name);
    if (!text || !alias.ty()) return;
    const std::optional<ChainLink> start = start_link(ctx, alias.syntax());
    if (!start) return;
    const types::TypeContext& context = type_context(ctx);
    const auto next = [&context](const SyntaxNode& node) -> std::optional<ChainLink> {
        const std::optional<ast::Type> ty = ast::TypeAliasDecl::cast(node)->ty();
        if (!ty) return std::nullopt;
        return aliased_alias(ty->syntax(), context);
    };
    if (!chain_reaches_cycle(*start, next, ctx.declarations.alias_cycles)) return;
    report(ctx.out, MessageId::CyclicTypeAliasDefinition, name_span(name, alias.syntax()), {{"name", *text}});
}

bool is_type_kind(DeclKind kind) {
    switch (kind) {
        case DeclKind::Enum:
        case DeclKind::Struct:
        case DeclKind::Newtype:
        case DeclKind::Variant:
        case DeclKind::TypeAlias:
            return true;
        case DeclKind::Annotation:
        case DeclKind::Const:
        case DeclKind::EnumMember:
        case DeclKind::Function:
        case DeclKind::Transform:
        case DeclKind::Contract:
        case DeclKind::VariantConstructor:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Builtin:
        case DeclKind::Module:
        case DeclKind::Local:
            return false;
    }
    return false;
}

std::string_view first_ident_or_empty(const ast::NamedType& named) {
    return path_first_ident(named.path()).value_or("");
}

// The `extends` target of a struct is checked with the struct.
void check_type_reference_target(const Ctx& ctx, const ast::NamedType& named) {
    const std::optional<SyntaxNode> parent = named.syntax().parent();
    if (parent && parent->kind() == SyntaxKind::StructDecl) return;
    const std::optional<DeclId> target = resolved_target(ctx, named.syntax());
    if (!target || is_type_kind(ctx.resolution.index.decls[*target].kind)) return;
    report(ctx.out, MessageId::NotATypeDeclaration, meaningful_range(named.syntax()),
           {{"name", first_ident_or_empty(named)}});
}

// --- structs

// A struct declaration's parts, read in one pass over its children: the
// checks of a struct ask for nearly all of them, and each accessor would
// scan the children again (a modifier that is absent, all of them).
struct StructParts {
    struct Field {
        ast::StructField node;
        std::optional<ast::Name> name;
        std::optional<std::string_view> text;  // the name's, as struct_field_name reads it
    };
    bool abstract = false;    // an `abstract` token among the children
    bool extensible = false;  // an `extensible` token among the children
    std::optional<ast::Name> name;
    std::optional<ast::NamedType> extends;
    std::vector<Field> fields;
};

StructParts read_struct_parts(const ast::StructDecl& decl) {
    StructParts parts;
    for (syntax::SyntaxElement element : decl.syntax().children_with_tokens()) {
        const SyntaxKind k = element.kind();
        if (element.is_token()) {
            parts.abstract = parts.abstract || k == SyntaxKind::AbstractKw;
            parts.extensible = parts.extensible || k == SyntaxKind::ExtensibleKw;
            continue;
        }
        const SyntaxNode node = *element.as_node();
        if (k == SyntaxKind::Name) {
            if (!parts.name) parts.name = ast::Name::cast(node);
        } else if (k == SyntaxKind::NamedType) {
            if (!parts.extends) parts.extends = ast::NamedType::cast(node);
        } else if (k == SyntaxKind::StructField) {
            const ast::StructField field = *ast::StructField::cast(node);
            const std::optional<ast::Name> name = field.name();
            parts.fields.push_back({field, name, name_text(name)});
        }
    }
    return parts;
}

void check_struct_abstract_requires_extensible(const Ctx& ctx, const ast::StructDecl& decl,
                                               const StructParts& parts) {
    if (!parts.abstract || parts.extensible) return;
    report(ctx.out, MessageId::AbstractRequiresExtensible, name_span(parts.name, decl.syntax()), {});
}

void check_struct_extends_target(const Ctx& ctx, const StructParts& parts) {
    const std::optional<ast::NamedType>& extends = parts.extends;
    if (!extends) return;
    const std::optional<DeclId> target = resolved_target(ctx, extends->syntax());
    if (!target) return;
    const TextRange range = meaningful_range(extends->syntax());
    if (ctx.resolution.index.decls[*target].kind != DeclKind::Struct) {
        report(ctx.out, MessageId::ExtendsNonStruct, range, {{"name", first_ident_or_empty(*extends)}});
        return;
    }
    const std::optional<SyntaxNode> node = ctx.decl_node(*target);
    const std::optional<ast::StructDecl> parent = node ? ast::StructDecl::cast(*node) : std::nullopt;
    if (!parent || parent->extensible_token()) return;
    report(ctx.out, MessageId::ExtendsNonExtensible, range, {{"name", name_or_empty(parent->name())}});
}

void check_struct_unique_fields(const Ctx& ctx, const StructParts& parts) {
    SeenNames seen;
    for (const StructParts::Field& field : parts.fields) {
        if (!field.text || seen.insert(*field.text)) continue;
        report(ctx.out, MessageId::DuplicateFieldName, name_span(field.name, field.node.syntax()),
               {{"name", *field.text}});
    }
}

// Chains up to this many links long are walked per struct, once for both
// chain checks and without allocating; a longer one hands each check to its
// whole-file form (the forest pass for fields, the remembered walks for
// cycles), so a file of long chains costs no more than this per struct plus
// one pass.
constexpr size_t kShortWalk = 16;

// The walk up a struct's chain that rules on both its fields and its
// cycles: each path once, the struct's own counted from the start.
struct ChainWalk {
    bool complete = true;  // false: longer than the limit
    bool cycle = false;    // came back to a path already visited
    SeenNames inherited;   // ancestors' field names that the struct declares too
};

ChainWalk walk_chain(const Ctx& ctx, const StructParts& parts, const ChainLink& start, size_t limit) {
    ChainWalk walk;
    SeenNames own;
    for (const StructParts::Field& field : parts.fields) {
        if (field.text) own.insert(*field.text);
    }
    VisitedPaths visited;
    visited.insert(*start.path);
    const types::TypeContext& context = type_context(ctx);
    size_t links = 0;
    for (std::optional<ChainLink> link = supertype_link(parts.extends, context); link;
         link = struct_supertype_node_keyed(link->node, context)) {
        if (!visited.insert(*link->path)) {
            walk.cycle = true;
            break;
        }
        if (++links > limit) {
            walk.complete = false;
            break;
        }
        for (ast::StructField field : ast::StructDecl::cast(link->node)->struct_fields()) {
            const std::optional<std::string_view> text = struct_field_name(field);
            if (text && own.contains(*text)) walk.inherited.insert(*text);
        }
    }
    return walk;
}

// The forest pass for the whole file, once; `by_walk` when a duplicated
// name takes part in the chains, where only a struct's own walk is exact.
const InheritedFields& file_inherited_fields(const Ctx& ctx) {
    InheritedFields& memo = ctx.declarations.inherited_fields;
    if (!memo.computed) {
        memo.computed = true;
        if (auto colliding = inherited_field_collisions(ctx.root, type_context(ctx))) {
            memo.colliding = std::move(*colliding);
        } else {
            memo.by_walk = true;
        }
    }
    return memo;
}

void check_struct_inherited_field_collision(const Ctx& ctx, const StructParts& parts, const ChainLink& start,
                                            const ChainWalk& walk) {
    if (parts.fields.empty()) return;
    const InheritedFields* file = walk.complete ? nullptr : &file_inherited_fields(ctx);
    ChainWalk full;
    if (file && file->by_walk) full = walk_chain(ctx, parts, start, SIZE_MAX);
    const SeenNames& inherited = file ? full.inherited : walk.inherited;
    const bool from_walk = !file || file->by_walk;
    for (const StructParts::Field& field : parts.fields) {
        if (!field.text) continue;
        const std::string_view text = *field.text;
        if (from_walk ? !inherited.contains(text) : !file->colliding.contains(field.node.syntax())) continue;
        report(ctx.out, MessageId::InheritedFieldCollision, name_span(field.name, field.node.syntax()),
               {{"name", text}});
    }
}

// A struct that extends into a cycle without being on it is reported too:
// its fields could never be laid out either.
void check_struct_cyclic_inheritance(const Ctx& ctx, const ast::StructDecl& decl, const StructParts& parts,
                                     const ChainLink& start, const ChainWalk& walk) {
    bool cycle = walk.cycle;
    if (!walk.complete) {
        const types::TypeContext& context = type_context(ctx);
        const auto next = [&context](const SyntaxNode& node) { return struct_supertype_node_keyed(node, context); };
        cycle = chain_reaches_cycle(start, next, ctx.declarations.inheritance_cycles);
    }
    if (!cycle) return;
    report(ctx.out, MessageId::CyclicInheritance, name_span(parts.name, decl.syntax()),
           {{"name", name_or_empty(parts.name)}});
}

// Both chain checks share one walk; a struct without `extends` has no chain.
void check_struct_chain(const Ctx& ctx, const ast::StructDecl& decl, const StructParts& parts) {
    if (!parts.extends) return;
    const std::optional<ChainLink> start = start_link(ctx, decl.syntax());
    if (!start) return;
    const ChainWalk walk = walk_chain(ctx, parts, *start, kShortWalk);
    check_struct_inherited_field_collision(ctx, parts, *start, walk);
    check_struct_cyclic_inheritance(ctx, decl, parts, *start, walk);
}

// --- variants, enums, newtypes

void check_variant_min_constructors(const Ctx& ctx, const ast::VariantDecl& decl) {
    if (!decl.variant_constructors().empty()) return;
    report(ctx.out, MessageId::EmptyVariant, name_span(decl.name(), decl.syntax()),
           {{"name", name_or_empty(decl.name())}});
}

void check_variant_unique_constructors(const Ctx& ctx, const ast::VariantDecl& decl) {
    SeenNames seen;
    for (ast::VariantConstructor ctor : decl.variant_constructors()) {
        const std::optional<ast::Name> name = ctor.name();
        const std::optional<std::string_view> text = name_text(name);
        if (!text || seen.insert(*text)) continue;
        report(ctx.out, MessageId::DuplicateVariantConstructor, name_span(name, ctor.syntax()), {{"name", *text}});
    }
}

// An enum declaration's parts, read in one pass over its children and one
// over each member's, which the three enum checks share.
struct EnumParts {
    struct Member {
        ast::EnumMember node;
        std::optional<ast::Name> name;
        std::optional<std::string_view> text;  // the name's
        std::optional<ast::IntegerLiteral> value;
    };
    std::optional<ast::Name> name;
    std::optional<ast::PrimitiveType> backing;
    std::vector<Member> members;
};

EnumParts::Member read_enum_member(const ast::EnumMember& member) {
    EnumParts::Member parts{member, std::nullopt, std::nullopt, std::nullopt};
    for (const SyntaxNode& child : member.syntax().children()) {
        const SyntaxKind k = child.kind();
        if (k == SyntaxKind::Name && !parts.name) parts.name = ast::Name::cast(child);
        else if (k == SyntaxKind::IntegerLiteral && !parts.value) parts.value = ast::IntegerLiteral::cast(child);
    }
    parts.text = name_text(parts.name);
    return parts;
}

EnumParts read_enum_parts(const ast::EnumDecl& decl) {
    EnumParts parts;
    for (const SyntaxNode& child : decl.syntax().children()) {
        const SyntaxKind k = child.kind();
        if (k == SyntaxKind::Name) {
            if (!parts.name) parts.name = ast::Name::cast(child);
        } else if (k == SyntaxKind::PrimitiveType) {
            if (!parts.backing) parts.backing = ast::PrimitiveType::cast(child);
        } else if (k == SyntaxKind::EnumMember) {
            parts.members.push_back(read_enum_member(*ast::EnumMember::cast(child)));
        }
    }
    return parts;
}

void check_enum_min_members(const Ctx& ctx, const ast::EnumDecl& decl, const EnumParts& parts) {
    if (!parts.members.empty()) return;
    report(ctx.out, MessageId::EmptyEnum, name_span(parts.name, decl.syntax()), {{"name", name_or_empty(parts.name)}});
}

void check_enum_unique_members(const Ctx& ctx, const EnumParts& parts) {
    SeenNames seen;
    for (const EnumParts::Member& member : parts.members) {
        if (!member.text || seen.insert(*member.text)) continue;
        report(ctx.out, MessageId::DuplicateEnumMember, name_span(member.name, member.node.syntax()),
               {{"name", *member.text}});
    }
}

// The member's value token: the first literal token of its value node.
std::optional<SyntaxToken> enum_value_token(const EnumParts::Member& member) {
    if (!member.value) return std::nullopt;
    for (syntax::SyntaxElement element : member.value->syntax().children_with_tokens()) {
        const SyntaxKind k = element.kind();
        if (element.is_token() && (k == SyntaxKind::Integer || k == SyntaxKind::Float || k == SyntaxKind::String ||
                                   k == SyntaxKind::TrueKw || k == SyntaxKind::FalseKw)) {
            return element.as_token();
        }
    }
    return std::nullopt;
}

void check_enum_backing_type(const Ctx& ctx, const EnumParts& parts) {
    const std::optional<SyntaxToken> keyword = parts.backing ? parts.backing->kind_token() : std::nullopt;
    if (!keyword) return;
    const std::string_view backing_text = keyword->text();
    for (const EnumParts::Member& member : parts.members) {
        const std::optional<SyntaxToken> value = enum_value_token(member);
        if (!value || enum_value_fits(backing_text, value->kind(), value->text())) continue;
        report(ctx.out, MessageId::EnumBackingTypeMismatch, value->text_range(),
               {{"member", member.text.value_or("")}, {"backing", backing_text}});
    }
}

void check_newtype_declaration(const Ctx& ctx, const ast::NewtypeDecl& decl) {
    // A Name node left without its identifier by a syntax error is no name.
    const std::optional<ast::NewtypeField> field = decl.newtype_field();
    if (field && name_text(field->name())) return;
    report(ctx.out, MessageId::NewtypeFieldCount, name_span(decl.name(), decl.syntax()),
           {{"name", name_or_empty(decl.name())}});
}

}  // namespace

bool VisitedPaths::insert(const SemanticPath& path) {
    if (!spilled_.empty()) return spilled_.insert(path).second;
    for (size_t i = 0; i < count_; ++i) {
        if (*inline_[i] == path) return false;
    }
    if (count_ < inline_.size()) {
        inline_[count_++] = &path;
        return true;
    }
    for (const SemanticPath* seen : inline_) spilled_.insert(*seen);
    return spilled_.insert(path).second;
}

std::optional<ChainLink> aliased_alias(const SyntaxNode& type, const types::TypeContext& context) {
    if (type.kind() != SyntaxKind::NamedType) return std::nullopt;
    const std::optional<DeclId> id = types::resolve_named_type(type, context);
    if (!id || context.decl(*id).kind != DeclKind::TypeAlias) return std::nullopt;
    std::optional<ChainLink> link = link_to<ast::TypeAliasDecl>(*id, context);
    if (!link || !decl_simple_name(link->node)) return std::nullopt;
    return link;
}

bool type_alias_cycle(const SyntaxNode& type, const types::TypeContext& context, VisitedPaths& visited) {
    for (std::optional<ChainLink> link = aliased_alias(type, context); link;) {
        if (!visited.insert(*link->path)) return true;
        const std::optional<ast::Type> next = ast::TypeAliasDecl::cast(link->node)->ty();
        if (!next) return false;
        link = aliased_alias(next->syntax(), context);
    }
    return false;
}

std::optional<ChainLink> struct_supertype_node_keyed(const SyntaxNode& struct_decl, const types::TypeContext& context) {
    const std::optional<ast::StructDecl> decl = ast::StructDecl::cast(struct_decl);
    return supertype_link(decl ? decl->extends() : std::nullopt, context);
}

void validate_file_declarations(const ValidationContext& ctx) {
    if (ctx.root.kind() != SyntaxKind::Root) return;
    const TopNames names = top_level_names(ctx);
    check_unique_declaration_names(ctx, names);
    check_reserved_builtin_names(ctx, names);
    check_import_conflicts(ctx, names);
}

void validate_import_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    if (auto import = ast::ImportDecl::cast(node)) check_duplicate_import_elements(ctx, *import);
}

void validate_type_alias_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    if (auto alias = ast::TypeAliasDecl::cast(node)) check_type_alias_cyclic(ctx, *alias);
}

void validate_named_type(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    if (auto named = ast::NamedType::cast(node)) check_type_reference_target(ctx, *named);
}

void validate_struct_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const std::optional<ast::StructDecl> decl = ast::StructDecl::cast(node);
    if (!decl) return;
    const StructParts parts = read_struct_parts(*decl);
    check_struct_abstract_requires_extensible(ctx, *decl, parts);
    check_struct_extends_target(ctx, parts);
    check_struct_unique_fields(ctx, parts);
    check_struct_chain(ctx, *decl, parts);
}

void validate_variant_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const std::optional<ast::VariantDecl> decl = ast::VariantDecl::cast(node);
    if (!decl) return;
    check_variant_min_constructors(ctx, *decl);
    check_variant_unique_constructors(ctx, *decl);
}

void validate_enum_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    const std::optional<ast::EnumDecl> decl = ast::EnumDecl::cast(node);
    if (!decl) return;
    const EnumParts parts = read_enum_parts(*decl);
    check_enum_min_members(ctx, *decl, parts);
    check_enum_unique_members(ctx, parts);
    check_enum_backing_type(ctx, parts);
}

void validate_newtype_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    if (auto decl = ast::NewtypeDecl::cast(node)) check_newtype_declaration(ctx, *decl);
}

}  // namespace vesk::core::validate
