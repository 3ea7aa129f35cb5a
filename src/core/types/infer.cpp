#include "core/types/infer.h"

#include "core/types/convert.h"

namespace vesk::core::types {

Inference::Inference(TypeContext context, bool cached)
    : context_(std::move(context)), table_(context_.resolution().types.table), cached_(cached) {}

void Inference::prime() {}
TypeId Inference::infer_expr(const syntax::SyntaxNode& expr) { return compute_expr(expr); }
TypeId Inference::compute_expr(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::infer_builtin_call(std::string_view, const syntax::SyntaxNode&) { return table_.unknown(); }
std::optional<DeclId> Inference::resolve_member_target(const syntax::SyntaxNode&) { return std::nullopt; }
std::optional<DeclId> Inference::resolve_expr_target(const syntax::SyntaxNode&) { return std::nullopt; }
bool Inference::is_right_shift(const syntax::SyntaxNode&) const { return false; }
TypeId Inference::infer_type_node(const syntax::SyntaxNode& type) { return types::infer_type_node(table_, type, context_); }
TypeId Inference::decl_value_type(DeclId) { return table_.unknown(); }
TypeId Inference::decl_declared_type(DeclId) { return table_.unknown(); }
TypeId Inference::declared_type_of_node(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::function_return_type(DeclId) { return table_.unknown(); }
TypeId Inference::infer_ident_binding_type(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::infer_named_binding_type(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::statement_binding_type(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::pattern_incoming_type(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::infer_match_pattern_binding_type(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::infer_comprehension_clause_binding_type(const syntax::SyntaxNode&) { return table_.unknown(); }
std::optional<TypeId> Inference::ascribed_binding_type(const syntax::SyntaxNode&) { return std::nullopt; }
TypeId Inference::array_element_type(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::array_element_or_optional_inner(const syntax::SyntaxNode&) { return table_.unknown(); }
TypeId Inference::pinned_source_type(TypeId source, std::optional<TypeId>) { return source; }
std::optional<TypeId> Inference::join_all(std::span<const TypeId>) { return std::nullopt; }

}  // namespace vesk::core::types
