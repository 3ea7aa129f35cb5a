#include "core/validate/protocols.h"

namespace vesk::core::validate {

void validate_connection_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_local_protocol_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_do_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_global_protocol_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_loop_block(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_break_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_choice_block(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_branch_block(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_system_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_contract_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_exch_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_send_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_recv_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

void validate_listen_arm(const ValidationContext& ctx, const syntax::SyntaxNode& node) {
    (void)ctx;
    (void)node;
}

}  // namespace vesk::core::validate
