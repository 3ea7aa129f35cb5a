#include "core/validate/functions.h"

namespace vesk::core::validate {

void validate_function_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_transform_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_call_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_context_param_ref(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

}  // namespace vesk::core::validate
