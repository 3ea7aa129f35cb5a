/*
 * Collects the field names a struct can be addressed by. It walks the `extends` chain: each step
 * adds the current declaration's not-yet-seen field names, resolves the parent through the type
 * context and moves to that parent's declaration node. A set of (tree, node index) pairs ends the
 * walk when a struct comes round again. A parent that cannot be resolved or read marks the result
 * incomplete.
 */
#include "core/validate/struct_fields.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "core/ast_ext.h"
#include "core/types/convert.h"

namespace vesk::core {

StructFieldNames collect_all_struct_field_names(const ast::StructDecl& decl, const types::TypeContext& context) {
    StructFieldNames out;
    std::unordered_set<std::string_view> seen;
    // Declaring nodes identify structs across files; a chain written by the
    // user may loop, so each struct is read once.
    std::set<std::pair<const syntax::SyntaxTree*, uint32_t>> visited;
    std::optional<ast::StructDecl> current = decl;
    while (current) {
        const SyntaxNode node = current->syntax();
        if (!visited.emplace(node.tree_ptr(), node.index()).second) break;
        for (ast::StructField field : current->struct_fields()) {
            const auto name = struct_field_name(field);
            // The set `seen` drops a name an earlier, nearer struct already gave, so a child's
            // field keeps its place ahead of an ancestor's field of the same name.
            if (name && seen.insert(*name).second) out.names.push_back(*name);
        }
        const auto extends = current->extends();
        if (!extends) break;
        const auto parent = types::resolve_named_type(extends->syntax(), context);
        if (!parent) {
            out.complete = false;
            break;
        }
        // A parent that resolves to something other than a struct ends the walk, and `complete`
        // stays true.
        if (context.decl(*parent).kind != DeclKind::Struct) break;
        const auto parent_node = context.decl_node(*parent);
        current = parent_node ? ast::StructDecl::cast(*parent_node) : std::nullopt;
        if (!current) out.complete = false;
    }
    return out;
}

}  // namespace vesk::core
