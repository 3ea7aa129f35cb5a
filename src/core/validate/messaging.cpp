#include "core/validate/messaging.h"

#include "core/ast_ext.h"
#include "syntax/ast/ast.h"

namespace vesk::core::validate {

namespace {

// Let chains (`let a = b; let b = c; ...`) are followed this many steps; a
// longer chain gives no answer and the caller falls back to the inferred
// type, which names the same declaration.
constexpr int kMaxNominalSteps = 64;

// One step of the walk: an answer, nothing, or an expression to continue with.
struct Step {
    std::optional<DeclId> answer;
    std::optional<SyntaxNode> next;
};

// The written type or, without one, the initialiser of the let/var statement
// that declares `local`.
Step binding_step(types::Inference& infer, DeclId local) {
    const std::optional<SyntaxNode> binding = infer.context().decl_node(local);
    if (!binding || binding->kind() != SyntaxKind::IdentBinding) return {};
    const std::optional<SyntaxNode> statement = binding->parent();
    if (!statement) return {};
    std::optional<SyntaxNode> type;
    std::optional<SyntaxNode> init;
    if (auto let = ast::LetStatement::cast(*statement)) {
        if (auto t = let->ty()) type = t->syntax();
        if (auto e = let->expr()) init = e->syntax();
    } else if (auto plet = ast::ProtocolLetStatement::cast(*statement)) {
        if (auto t = plet->ty()) type = t->syntax();
        if (auto e = plet->expr()) init = e->syntax();
    } else if (auto var = ast::VarStatement::cast(*statement)) {
        if (auto t = var->ty()) type = t->syntax();
        if (auto e = var->expr()) init = e->syntax();
    } else {
        return {};
    }
    if (type) {
        // Converted rather than looked up, so an alias names what it aliases.
        return Step{infer.table().decl(infer.infer_type_node(*type)), std::nullopt};
    }
    return Step{std::nullopt, init};
}

// The rule for a name's target.
Step target_step(types::Inference& infer, DeclId id) {
    const types::TypeContext& context = infer.context();
    const Decl& d = context.decl(id);
    switch (d.kind) {
        case DeclKind::Struct:
        case DeclKind::Newtype:
        case DeclKind::Variant:
            return Step{id, std::nullopt};
        case DeclKind::VariantConstructor: {
            const SemanticPath::Segments segments = d.path.segments();
            if (segments.size() != 2) return {};
            return Step{context.decls().by_path(SemanticPath::decl(d.path.module_text(), segments[0])),
                        std::nullopt};
        }
        case DeclKind::Local:
            return binding_step(infer, id);
        case DeclKind::Annotation:
        case DeclKind::Const:
        case DeclKind::Enum:
        case DeclKind::EnumMember:
        case DeclKind::Function:
        case DeclKind::Transform:
        case DeclKind::Contract:
        case DeclKind::TypeAlias:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Builtin:
        case DeclKind::Module:
            return {};
    }
    return {};
}

Step expr_step(types::Inference& infer, const SyntaxNode& expr) {
    const SyntaxKind k = expr.kind();
    if (k == SyntaxKind::RefExpr) {
        const std::optional<DeclId> target = infer.context().target(NodePtr::of(expr));
        return target ? target_step(infer, *target) : Step{};
    }
    if (k == SyntaxKind::MemberAccessExpr) {
        const std::optional<DeclId> target = infer.resolve_member_target(expr);
        return target ? target_step(infer, *target) : Step{};
    }
    if (k == SyntaxKind::CallExpr) {
        auto callee = ast::CallExpr::cast(expr)->expr();
        return callee ? Step{std::nullopt, callee->syntax()} : Step{};
    }
    if (k == SyntaxKind::StructLitExpr) {
        auto type_ref = ast::StructLitExpr::cast(expr)->expr();
        return type_ref ? Step{std::nullopt, type_ref->syntax()} : Step{};
    }
    return {};  // no other expression names its type
}

std::optional<DeclId> follow(types::Inference& infer, Step step) {
    for (int i = 0; i < kMaxNominalSteps && step.next; ++i) step = expr_step(infer, *step.next);
    return step.answer;
}

// Whether the declaring node of a struct or variant (`kind`) is declared
// `message` and not `abstract`.
bool declared_message_data(const std::optional<SyntaxNode>& node, DeclKind kind) {
    if (!node) return false;
    const SyntaxKind keyword = kind == DeclKind::Struct ? SyntaxKind::StructKw : SyntaxKind::VariantKw;
    if (node->kind() != (kind == DeclKind::Struct ? SyntaxKind::StructDecl : SyntaxKind::VariantDecl)) return false;
    // The modifiers precede the keyword: reading up to it, rather than
    // looking for an `abstract` among every token of the body, keeps each
    // question as cheap as the declaration's head.
    bool message = false;
    bool abstract = false;
    for (syntax::SyntaxElement e : node->children_with_tokens()) {
        const SyntaxKind k = e.kind();
        if (k == keyword) break;
        message = message || k == SyntaxKind::MessageKw;
        abstract = abstract || k == SyntaxKind::AbstractKw;
    }
    return message && !abstract;
}

}  // namespace

bool decl_is_message_data(const types::TypeContext& context, DeclNodes& nodes, DeclId id) {
    const DeclKind kind = context.decl(id).kind;
    if (kind != DeclKind::Struct && kind != DeclKind::Variant) return false;
    if (const std::optional<bool> known = nodes.message_data(id)) return *known;
    const bool answer = declared_message_data(context.decl_node(id), kind);
    nodes.remember_message_data(id, answer);
    return answer;
}

bool type_may_be_message(types::Inference& infer, DeclNodes& nodes, types::TypeId t) {
    const types::TypeTable& table = infer.table();
    switch (table.kind(t)) {
        case types::TypeKind::Unknown:
        case types::TypeKind::Namespace:
            return true;
        case types::TypeKind::Named: {
            const std::optional<DeclId> decl = table.decl(t);
            return !decl || decl_is_message_data(infer.context(), nodes, *decl);
        }
        case types::TypeKind::Primitive:
        case types::TypeKind::Array:
        case types::TypeKind::Tuple:
        case types::TypeKind::Optional:
        case types::TypeKind::Enum:
            return false;
    }
    return false;
}

std::optional<DeclId> expr_nominal_type_decl(types::Inference& infer, const SyntaxNode& expr) {
    return follow(infer, Step{std::nullopt, expr});
}

std::optional<DeclId> binding_nominal_type_decl(types::Inference& infer, DeclId local) {
    if (infer.context().decl(local).kind != DeclKind::Local) return std::nullopt;
    return follow(infer, binding_step(infer, local));
}

}  // namespace vesk::core::validate
