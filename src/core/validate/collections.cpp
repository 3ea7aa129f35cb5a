#include "core/validate/collections.h"

namespace vesk::core::validate {

void validate_match_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_fold_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_map_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_filter_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_flatmap_expr(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

}  // namespace vesk::core::validate
