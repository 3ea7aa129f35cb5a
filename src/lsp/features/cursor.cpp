/*
 * Finds what an editor offset points at. token_at turns an offset into one token, settling a
 * cursor between two tokens with pick_at_boundary. cursor_decl_at walks from that token's parent
 * toward the root, asking answer_of at each node, and the first node that decides gives the
 * declaration or nothing. The decl_at overloads drop the own flag, or go through a snapshot's
 * per-file inference.
 */
#include "lsp/features/cursor.h"

#include "core/node_ptr.h"
#include "syntax/ast/ast.h"
#include "syntax/syntax_kind.h"

namespace vesk::lsp::features {

namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;
using syntax::SyntaxToken;

bool is_ident(const SyntaxToken& token) { return token.kind() == SyntaxKind::Ident; }

bool is_blank(const SyntaxToken& token) {
    const SyntaxKind kind = token.kind();
    return kind == SyntaxKind::Whitespace || kind == SyntaxKind::LineComment || kind == SyntaxKind::BlockComment;
}

// A cursor sits between characters: after `name` and before `(` or a space
// it still means `name`, and before a name it means that name.
SyntaxToken pick_at_boundary(const SyntaxToken& left, const SyntaxToken& right) {
    // E.g. in "f(x", between "(" and "x" the cursor means x, and between "f" and "(" it means f.
    if (is_ident(right)) return right;
    if (is_ident(left) || is_blank(right)) return left;
    return right;
}

// What the first node that decides, walking up from `node`, says. Each
// step looks at one node; the walk ends at the root, so it is bounded by
// the tree's depth.
struct SiteAnswer {
    // decided false lets the walk go on to the parent; decided with no decl stops the walk with no
    // answer.
    bool decided = false;
    std::optional<core::DeclId> decl;
    bool own = false;
};

SiteAnswer answer_of(core::types::Inference& inference, const SyntaxNode& node) {
    namespace ast = syntax::ast;
    const core::types::TypeContext& context = inference.context();
    const SyntaxKind kind = node.kind();
    const core::NodePtr ptr = core::NodePtr::of(node);
    // Every expression decides, even one naming nothing, so a cursor in a literal or call yields
    // none rather than an outer declaration.
    if (ast::Expr::can_cast(kind)) {
        if (kind == SyntaxKind::RefExpr) return {true, context.target(ptr)};
        if (kind == SyntaxKind::MemberAccessExpr) return {true, inference.resolve_member_target(node)};
        return {true, std::nullopt};
    }
    const core::Resolutions& resolutions = context.resolution().resolutions;
    if (ast::Type::can_cast(kind)) return {true, resolutions.target(ptr)};
    // A recorded but unresolved site decides with no declaration, ending the walk.
    if (const auto recorded = resolutions.get(ptr)) {
        return {true, recorded->is_resolved() ? std::optional<core::DeclId>(recorded->target) : std::nullopt};
    }
    // A declaration's own node is tried after reference sites, so a reference met first on the way
    // up wins over the enclosing declaration.
    if (const auto own = context.decls().by_ptr(ptr)) return {true, own, true};
    return {};
}

}  // namespace

std::optional<SyntaxToken> token_at(const SyntaxNode& root, std::uint32_t offset) {
    const syntax::TokenAtOffset found = root.token_at_offset(offset);
    switch (found.kind) {
        case syntax::TokenAtOffset::Kind::None:
            return std::nullopt;
        case syntax::TokenAtOffset::Kind::Single:
            // Single means the offset lies inside one token, held in left.
            return found.left;
        case syntax::TokenAtOffset::Kind::Between:
            return pick_at_boundary(found.left, found.right);
    }
    return std::nullopt;
}

std::optional<SyntaxToken> ident_at(const SyntaxNode& root, std::uint32_t offset) {
    const auto token = token_at(root, offset);
    if (!token || !is_ident(*token)) return std::nullopt;
    return token;
}

std::optional<CursorDecl> cursor_decl_at(core::types::Inference& inference, std::uint32_t offset) {
    const auto token = token_at(inference.context().root(), offset);
    if (!token) return std::nullopt;
    // Reaching the root without a deciding node gives none.
    for (std::optional<SyntaxNode> node = token->parent(); node; node = node->parent()) {
        const SiteAnswer answer = answer_of(inference, *node);
        if (!answer.decided) continue;
        if (!answer.decl) return std::nullopt;
        return CursorDecl{*answer.decl, answer.own};
    }
    return std::nullopt;
}

std::optional<core::DeclId> decl_at(core::types::Inference& inference, std::uint32_t offset) {
    const auto found = cursor_decl_at(inference, offset);
    if (!found) return std::nullopt;
    return found->decl;
}

std::optional<core::DeclId> decl_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    if (!snapshot.is_file(file)) return std::nullopt;
    return decl_at(snapshot.inference(file), offset);
}

}  // namespace vesk::lsp::features
