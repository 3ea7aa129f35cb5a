#include "core/types/convert.h"

namespace vesk::core::types {

TypeId infer_type_node(TypeTable& table, const syntax::SyntaxNode&, const TypeContext&) { return table.unknown(); }
std::optional<DeclId> resolve_named_type(const syntax::SyntaxNode&, const TypeContext&) { return std::nullopt; }
TypeId named_fallback(TypeTable& table, const syntax::SyntaxNode&) { return table.unknown(); }

}  // namespace vesk::core::types
