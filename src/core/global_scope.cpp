#include "core/global_scope.h"

#include "core/ast_ext.h"

namespace vesk::core {

namespace {

// Interns each named member of an enum or variant as "Parent.Member" and
// enters it in both scopes.
template <typename Member>
void index_members(ModelIndex& index, const ModuleName& module, std::string_view parent, DeclKind kind,
                   ast::AstChildren<Member> members) {
    for (Member member : members) {
        auto member_name = name_text(member.name());
        if (!member_name) continue;
        std::string qualified = std::string(parent) + "." + std::string(*member_name);
        const DeclId id = index.decls.intern(kind, qualified,
                                             SemanticPath::member(module, std::string(parent), std::string(*member_name)),
                                             NodePtr::of(member.syntax()));
        index.globals.insert(qualified, id);
        index.members.insert(qualified, id);
    }
}

}  // namespace

ModelIndex index_model(const syntax::SyntaxNode& root_node) {
    ModelIndex index;
    auto root = ast::Root::cast(root_node);
    if (!root) return index;
    if (auto module_decl = root->module_decl()) {
        if (auto fqn = module_fqn(module_decl->syntax())) index.module = ModuleName{std::move(*fqn)};
    }
    const ModuleName module = index.module_or_default();

    for (ast::Decl decl : root->decls()) {
        const SyntaxNode node = decl.syntax();
        auto name = decl_simple_name(node);
        auto kind = top_level_decl_kind(node.kind());
        if (!name || !kind) continue;
        const DeclId id = index.decls.intern(*kind, *name, SemanticPath::decl(module, std::string(*name)),
                                             NodePtr::of(node));
        index.globals.insert(*name, id);
        if (auto e = decl.as<ast::EnumDecl>()) {
            index_members(index, module, *name, DeclKind::EnumMember, e->enum_members());
        } else if (auto v = decl.as<ast::VariantDecl>()) {
            index_members(index, module, *name, DeclKind::VariantConstructor, v->variant_constructors());
        }
    }
    return index;
}

}  // namespace vesk::core
