/*
 * Builds Markdown hover text for a cursor. hover_at finds the token with token_at, and hover_from
 * climbs its parents. An expression shows its target's signature and inferred type, a written type
 * shows its resolved declaration and type, and a recorded reference site or a declaration's own
 * node shows only a signature. signature prefers a detailed line built from the declaring node and
 * falls back to kind word and name. render joins signature and type, and answer_hover wraps the
 * text, or an exclusion reason, in an LSP Hover.
 */
#include "lsp/features/hover.h"

#include <utility>

#include "core/node_ptr.h"
#include "lsp/features/cursor.h"

namespace vesk::lsp::features {

namespace ast = syntax::ast;
using core::DeclId;
using core::DeclKind;
using core::NodePtr;
using core::types::Inference;
using core::types::TypeId;

namespace {

// The display form of `type`, or none for Unknown, which says nothing.
std::optional<std::string> shown_type(const Inference& inference, TypeId type) {
    // Unknown is dropped so render shows no type line; when the signature is absent too, render
    // gives none.
    if (inference.table().is_unknown(type)) return std::nullopt;
    return inference.display(type);
}

// Works with any range of parameter nodes having name() and ty(), so annotation, function and
// transform parameters share it; e.g. a parameter a of type T, then one with neither name nor
// type, give "a: T, _: ?".
template <class Params>
std::string format_params(Params params, Inference& inference) {
    std::string out;
    bool first = true;
    for (const auto& param : params) {
        if (!first) out += ", ";
        first = false;
        out += param_name(param.name());
        out += ": ";
        out += type_name(param.ty(), inference);
    }
    return out;
}

std::string word_and_name(DeclKind kind, std::string_view name) {
    std::string out(kind_word(kind));
    out += ' ';
    out += name;
    return out;
}

// The signature from the declaring node, when it is the node the kind
// expects; none when the kind says no more than its word and name.
std::optional<std::string> detailed_signature(DeclKind kind, std::string_view name, const syntax::SyntaxNode& node,
                                              Inference& inference) {
    // Built before the switch so each case only appends; kinds that return none discard it, and
    // signature rebuilds the same text.
    std::string out = word_and_name(kind, name);
    switch (kind) {
        case DeclKind::Annotation: {
            const auto decl = ast::AnnotationDecl::cast(node);
            // A node of another shape gives none, and signature then falls back to word and name.
            if (!decl) return std::nullopt;
            if (const auto list = decl->annotation_param_list()) {
                // An annotation with no parameter list shows no parentheses, while an empty list
                // shows "()".
                out += '(' + format_params(list->annotation_params(), inference) + ')';
            }
            return out;
        }
        case DeclKind::Const: {
            const auto decl = ast::ConstDecl::cast(node);
            if (!decl) return std::nullopt;
            return out + ": " + type_name(decl->ty(), inference);
        }
        case DeclKind::Enum: {
            const auto decl = ast::EnumDecl::cast(node);
            if (!decl) return std::nullopt;
            // Only a written backing type adds a word after the name, its kind token's text.
            if (const auto backing = decl->primitive_type()) {
                if (const auto token = backing->kind_token()) out += ' ' + std::string(token->text());
            }
            return out;
        }
        case DeclKind::Function: {
            const auto decl = ast::FunctionDecl::cast(node);
            if (!decl) return std::nullopt;
            // A missing return type shows as "?" through type_name.
            return out + '(' + format_params(decl->function_params(), inference) + ") -> " +
                   type_name(decl->ty(), inference);
        }
        case DeclKind::Transform: {
            // Context parameters are supplied by the caller's context, not
            // passed: the signature shows what a call writes.
            const auto decl = ast::TransformDecl::cast(node);
            if (!decl) return std::nullopt;
            return out + '(' + format_params(decl->transform_params(), inference) + ") -> " +
                   type_name(decl->ty(), inference);
        }
        case DeclKind::TypeAlias: {
            const auto decl = ast::TypeAliasDecl::cast(node);
            if (!decl) return std::nullopt;
            return out + " = " + type_name(decl->ty(), inference);
        }
        case DeclKind::EnumMember:
        case DeclKind::Contract:
        case DeclKind::Struct:
        case DeclKind::Newtype:
        case DeclKind::Variant:
        case DeclKind::VariantConstructor:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Builtin:
        case DeclKind::Module:
        case DeclKind::Local:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string_view kind_word(DeclKind kind) {
    switch (kind) {
        case DeclKind::Annotation: return "annotation";
        case DeclKind::Const: return "const";
        case DeclKind::Enum: return "enum";
        case DeclKind::EnumMember: return "enum member";
        case DeclKind::Function: return "function";
        case DeclKind::Transform: return "transform";
        case DeclKind::Contract: return "contract";
        case DeclKind::Struct: return "struct";
        case DeclKind::Newtype: return "newtype";
        case DeclKind::Variant: return "variant";
        case DeclKind::VariantConstructor: return "variant constructor";
        case DeclKind::TypeAlias: return "type";
        case DeclKind::Component: return "component";
        case DeclKind::Connection: return "connection";
        case DeclKind::System: return "system";
        case DeclKind::GlobalProtocol: return "protocol";
        case DeclKind::LocalProtocol: return "protocol";
        case DeclKind::Builtin: return "builtin function";
        case DeclKind::Module: return "import alias";
        case DeclKind::Local: return "local";
    }
    return "declaration";  // not reached: the switch names every kind
}

std::string param_name(const std::optional<ast::Name>& name) {
    if (name) {
        if (const auto ident = name->ident_token()) return std::string(ident->text());
    }
    return "_";
}

std::string type_name(const std::optional<ast::Type>& type, Inference& inference) {
    // A type that is not written shows "?" and is not inferred.
    if (!type) return "?";
    return inference.display(inference.infer_type_node(type->syntax()));
}

std::string signature(DeclId id, Inference& inference) {
    const core::Decl& decl = inference.context().decl(id);
    // A declaration without a node, or of a kind with no details, gets only its kind word and
    // name.
    if (const auto node = inference.context().decl_node(id)) {
        if (auto detailed = detailed_signature(decl.kind, decl.name, *node, inference)) return std::move(*detailed);
    }
    return word_and_name(decl.kind, decl.name);
}

std::optional<std::string> render(const std::optional<std::string>& signature, const std::optional<std::string>& type) {
    if (!signature && !type) return std::nullopt;
    // With no signature the type stands alone as "type: `T`"; with both, a horizontal rule
    // separates the code block from the type line.
    if (!signature) return "type: `" + *type + "`";
    std::string out = "```vesk\n" + *signature + "\n```";
    if (type) out += "\n\n---\ntype: `" + *type + "`";
    return out;
}

std::optional<std::string> hover_from(const syntax::SyntaxToken& token, Inference& inference) {
    const core::types::TypeContext& context = inference.context();
    const core::Resolution& resolution = context.resolution();
    const auto signature_of = [&](std::optional<DeclId> id) -> std::optional<std::string> {
        if (!id) return std::nullopt;
        return signature(*id, inference);
    };
    // Climbing parents is a loop, so a deeply nested expression costs its
    // depth in steps and nothing on the stack.
    for (std::optional<syntax::SyntaxNode> node = token.parent(); node; node = node->parent()) {
        const syntax::SyntaxKind kind = node->kind();
        // Any expression decides the hover, even one naming nothing: then only its type shows, or
        // nothing when the type is Unknown.
        if (ast::Expr::can_cast(kind)) {
            std::optional<DeclId> target;
            if (kind == syntax::SyntaxKind::RefExpr) {
                target = context.target(NodePtr::of(*node));
            } else if (kind == syntax::SyntaxKind::MemberAccessExpr) {
                target = inference.resolve_member_target(*node);
            }
            // target stays none for expressions other than name references and member accesses.
            return render(signature_of(target), shown_type(inference, inference.infer_expr(*node)));
        }
        if (ast::Type::can_cast(kind)) {
            return render(signature_of(resolution.resolutions.target(NodePtr::of(*node))),
                          shown_type(inference, inference.infer_type_node(*node)));
        }
        if (const auto recorded = resolution.resolutions.get(NodePtr::of(*node))) {
            // An unresolved recorded site ends the climb with no hover, rather than letting an
            // enclosing node answer.
            if (!recorded->is_resolved()) return std::nullopt;
            return render(signature(recorded->target, inference), std::nullopt);
        }
        // Tried last, so a reference inside a declaration shows the referenced name, not the
        // enclosing declaration.
        if (const auto own = resolution.index.decls.by_ptr(NodePtr::of(*node))) {
            return render(signature(*own, inference), std::nullopt);
        }
    }
    // Reaching the root with no deciding node gives no hover.
    return std::nullopt;
}

std::optional<std::string> hover_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    if (!snapshot.is_file(file)) return std::nullopt;
    const auto token = token_at(snapshot.file(file).root, offset);
    if (!token) return std::nullopt;
    return hover_from(*token, snapshot.inference(file));
}

std::optional<Hover> answer_hover(RequestContext& request, const TextDocumentPositionParams& params) {
    const std::string& uri = params.text_document.uri;
    // A document that is not a program file goes straight to the exclusion check.
    if (const DocumentView doc = request.document(uri); doc.file && doc.program_file != nullptr) {
        if (auto text = hover_at(*request.snapshot(), *doc.file, request.offset_in(doc, params.position))) {
            return Hover{{"markdown", std::move(*text)}, std::nullopt};
        }
    }
    // Reached when the document is not a program file or hover_at gave nothing; an excluded
    // document then shows its reason.
    if (auto reason = request.exclusion_reason(uri)) return Hover{{"markdown", std::move(*reason)}, std::nullopt};
    return std::nullopt;
}

}  // namespace vesk::lsp::features
