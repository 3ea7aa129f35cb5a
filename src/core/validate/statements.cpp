#include "core/validate/statements.h"

#include "core/ast_ext.h"

namespace vesk::core::validate {

void validate_let_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_protocol_let_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_set_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_assertion(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_array_access(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_member_access(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_value_cast(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    if (ast::ValueCastExpr::cast(node)->fallible_token()) return;
}

void validate_array_comprehension(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

}  // namespace vesk::core::validate
