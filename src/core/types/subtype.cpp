#include "core/types/subtype.h"

#include <array>
#include <unordered_set>

#include "core/ast_ext.h"
#include "core/types/assign.h"
#include "core/types/convert.h"
#include "syntax/ast/ast.h"

namespace vesk::core::types {

namespace {

namespace ast = syntax::ast;

// The struct declaration node of `id`, when it is a struct and its node can
// be found (in this file's tree or, for an imported struct, its home file's).
std::optional<ast::StructDecl> struct_node(DeclId id, const TypeContext& context) {
    if (context.decl(id).kind != DeclKind::Struct) return std::nullopt;
    const std::optional<syntax::SyntaxNode> node = context.decl_node(id);
    if (!node) return std::nullopt;
    return ast::StructDecl::cast(*node);
}

}  // namespace

SupertypeStep struct_supertype_step(DeclId id, const TypeContext& context) {
    if (context.decl(id).kind != DeclKind::Struct) return {SupertypeStep::Kind::Root, {}};
    const std::optional<ast::StructDecl> decl = struct_node(id, context);
    if (!decl) return {SupertypeStep::Kind::Undetermined, {}};
    const std::optional<ast::NamedType> extends = decl->extends();
    if (!extends) return {SupertypeStep::Kind::Root, {}};
    // The `extends` node may lie in another file (an imported struct's);
    // resolve_named_type maps it through this file's tables either way.
    const std::optional<DeclId> parent = resolve_named_type(extends->syntax(), context);
    if (!parent) return {SupertypeStep::Kind::Undetermined, {}};
    if (context.decl(*parent).kind != DeclKind::Struct) return {SupertypeStep::Kind::Root, {}};
    return {SupertypeStep::Kind::Parent, *parent};
}

// Every walk below goes one parent at a time with a visited set: an
// `extends` chain written by the user may be as long as the file and may
// loop, so neither recursion nor an unbounded loop would do.
SubtypeAnswer struct_subtyping(DeclId sub, DeclId sup, const TypeContext& context) {
    sup = context.canonical(sup);
    DeclId current = context.canonical(sub);
    VisitedIds visited;
    for (;;) {
        if (!visited.insert(current)) return SubtypeAnswer::NotSubtype;
        if (current == sup) return SubtypeAnswer::Subtype;
        const SupertypeStep step = struct_supertype_step(current, context);
        switch (step.kind) {
            case SupertypeStep::Kind::Parent:
                current = context.canonical(step.parent);
                break;
            case SupertypeStep::Kind::Root:
                return SubtypeAnswer::NotSubtype;
            case SupertypeStep::Kind::Undetermined:
                return SubtypeAnswer::Undetermined;
        }
    }
}

bool struct_is_subtype(DeclId sub, DeclId sup, const TypeContext& context) {
    return struct_subtyping(sub, sup, context) == SubtypeAnswer::Subtype;
}

std::vector<DeclId> struct_ancestor_chain(DeclId id, const TypeContext& context) {
    std::vector<DeclId> chain;
    VisitedIds visited;
    DeclId current = context.canonical(id);
    while (visited.insert(current)) {
        chain.push_back(current);
        const SupertypeStep step = struct_supertype_step(current, context);
        if (step.kind != SupertypeStep::Kind::Parent) break;
        current = context.canonical(step.parent);
    }
    return chain;
}

std::optional<DeclId> common_struct_ancestor(DeclId a, DeclId b, const TypeContext& context) {
    const std::vector<DeclId> b_chain = struct_ancestor_chain(b, context);
    const std::unordered_set<DeclId> b_ancestors(b_chain.begin(), b_chain.end());
    for (DeclId candidate : struct_ancestor_chain(a, context)) {
        if (b_ancestors.contains(candidate)) return candidate;
    }
    return std::nullopt;
}

// Recursion follows the two types' structure, which the table keeps at most
// `kMaxTypeDepth` deep.
std::optional<TypeId> join(TypeTable& table, TypeId a, TypeId b, const TypeContext& context) {
    if (table.is_unknown(a)) return b;
    if (table.is_unknown(b)) return a;
    const TypeKind k = table.kind(a);
    if (k == table.kind(b)) {
        switch (k) {
            case TypeKind::Array: {
                const std::optional<TypeId> element = join(table, table.inner(a), table.inner(b), context);
                if (!element) return std::nullopt;
                return table.array(*element);
            }
            case TypeKind::Optional: {
                const std::optional<TypeId> inner = join(table, table.inner(a), table.inner(b), context);
                if (!inner) return std::nullopt;
                return table.optional(*inner);
            }
            case TypeKind::Tuple: {
                // Copies: joining may add types to the table, which moves
                // the storage `elements` views.
                const auto ea_view = table.elements(a);
                const auto eb_view = table.elements(b);
                if (ea_view.size() != eb_view.size()) break;
                const std::vector<TypeId> ea(ea_view.begin(), ea_view.end());
                const std::vector<TypeId> eb(eb_view.begin(), eb_view.end());
                std::vector<TypeId> joined;
                joined.reserve(ea.size());
                for (size_t i = 0; i < ea.size(); ++i) {
                    const std::optional<TypeId> element = join(table, ea[i], eb[i], context);
                    if (!element) return std::nullopt;
                    joined.push_back(*element);
                }
                return table.tuple(joined);
            }
            case TypeKind::Named: {
                const std::optional<DeclId> da = table.decl(a);
                const std::optional<DeclId> db = table.decl(b);
                if (!da || !db) break;
                if (table.text(a) == table.text(b)) return a;
                const std::optional<DeclId> common = common_struct_ancestor(*da, *db, context);
                if (!common) return std::nullopt;
                // Either input when it is the ancestor itself, so the answer
                // keeps the declaration id the caller's types carry.
                if (*common == context.canonical(*da)) return a;
                if (*common == context.canonical(*db)) return b;
                return table.named(*common, context.decl(*common).name);
            }
            case TypeKind::Primitive:
            case TypeKind::Enum:
            case TypeKind::Namespace:
            case TypeKind::Unknown:
                break;
        }
    }
    if (!descriptors_compatible(table, a, b, context)) return std::nullopt;
    return is_unresolved_literal(table, a) ? b : a;
}

std::optional<syntax::SyntaxNode> find_struct_field(DeclId id, std::string_view name, const TypeContext& context) {
    VisitedIds visited;
    DeclId current = context.canonical(id);
    while (visited.insert(current)) {
        const std::optional<ast::StructDecl> decl = struct_node(current, context);
        if (!decl) return std::nullopt;
        for (ast::StructField field : decl->struct_fields()) {
            if (struct_field_name(field) != name) continue;
            const std::optional<ast::Type> ty = field.ty();
            if (!ty) return std::nullopt;
            return ty->syntax();
        }
        const SupertypeStep step = struct_supertype_step(current, context);
        if (step.kind != SupertypeStep::Kind::Parent) return std::nullopt;
        current = context.canonical(step.parent);
    }
    return std::nullopt;
}

}  // namespace vesk::core::types
