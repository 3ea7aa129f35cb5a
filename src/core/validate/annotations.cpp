#include "core/validate/annotations.h"

namespace vesk::core::validate {

void validate_annotation_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_annotation_use(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_const_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_struct_lit_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

}  // namespace vesk::core::validate
