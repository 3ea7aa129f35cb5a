#include "core/types/convert.h"

#include <algorithm>
#include <vector>

#include "syntax/ast/ast.h"

namespace vesk::core::types {

namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;
namespace ast = syntax::ast;

// One conversion. Recursion follows the written type and the aliases it
// names; both are bounded: nesting by `kMaxTypeDepth` (the parser keeps
// written types far below it, only long alias chains reach it), and an
// alias already being expanded on the way down gives Unknown (a cycle,
// which the declaration checks report).
class Converter {
public:
    Converter(TypeTable& table, const TypeContext& context) : table_(table), context_(context) {}

    TypeId convert(const SyntaxNode& type) {
        if (depth_ >= kMaxTypeDepth) return table_.unknown();
        ++depth_;
        const TypeId out = convert_one(type);
        --depth_;
        return out;
    }

private:
    TypeId convert_one(const SyntaxNode& type) {
        // Only the five type kinds convert; anything else (an Error node where
        // a type was expected) is Unknown.
        if (auto primitive = ast::PrimitiveType::cast(type)) {
            auto token = primitive->kind_token();
            return token ? table_.primitive(token->text()) : table_.unknown();
        }
        if (auto tuple = ast::TupleType::cast(type)) {
            std::vector<TypeId> elements;
            for (ast::Type t : tuple->tys()) elements.push_back(convert(t.syntax()));
            return table_.tuple(elements);
        }
        if (auto optional = ast::OptionalType::cast(type)) {
            auto inner = optional->ty();
            return inner ? table_.optional(convert(inner->syntax())) : table_.unknown();
        }
        if (auto array = ast::ArrayType::cast(type)) {
            auto inner = array->ty();
            return inner ? table_.array(convert(inner->syntax())) : table_.unknown();
        }
        if (type.kind() == SyntaxKind::NamedType) return convert_named(type);
        return table_.unknown();
    }

    TypeId convert_named(const SyntaxNode& named) {
        const std::optional<DeclId> id = resolve_named_type(named, context_);
        if (!id) {
            // An unresolved name is reported where it is written; typing it as
            // a made-up Named type would add a mismatch to that report.
            return table_.unknown();
        }
        const Decl& d = context_.decl(*id);
        // One declaration reached under two ids (imported by list and through
        // a module alias) is one type.
        const DeclId canonical = context_.canonical(*id);
        switch (d.kind) {
            case DeclKind::Enum:
                return table_.enum_type(canonical, d.name);
            case DeclKind::Struct:
            case DeclKind::Newtype:
            case DeclKind::Variant:
                return table_.named(canonical, d.name);
            case DeclKind::TypeAlias:
                return convert_alias(*id);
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
                // A name of something that is not a type is reported where it
                // is written ("is not a type declaration"); typing it as a
                // made-up Named type would add a mismatch at every use.
                return table_.unknown();
        }
        return table_.unknown();
    }

    TypeId convert_alias(DeclId id) {
        const DeclId key = context_.canonical(id);
        if (std::find(expanding_.begin(), expanding_.end(), key) != expanding_.end()) return table_.unknown();
        const std::optional<SyntaxNode> node = context_.decl_node(id);
        if (!node) return table_.unknown();
        auto alias = ast::TypeAliasDecl::cast(*node);
        if (!alias) return table_.unknown();
        auto ty = alias->ty();
        if (!ty) return table_.unknown();
        expanding_.push_back(key);
        const TypeId out = convert(ty->syntax());
        expanding_.pop_back();
        return out;
    }

    TypeTable& table_;
    const TypeContext& context_;
    uint32_t depth_ = 0;
    std::vector<DeclId> expanding_;  // aliases on the way down
};

}  // namespace

TypeId infer_type_node(TypeTable& table, const SyntaxNode& type, const TypeContext& context) {
    return Converter(table, context).convert(type);
}

std::optional<DeclId> resolve_named_type(const SyntaxNode& named, const TypeContext& context) {
    if (context.is_own(named)) {
        if (auto id = context.target(NodePtr::of(named))) return id;
    }
    return context.foreign_type_ref(named);
}

}  // namespace vesk::core::types
