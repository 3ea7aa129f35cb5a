#pragma once
// Validators: connections, systems, contracts, protocols and their statements.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include "core/validate.h"

namespace vesk::core::validate {

// Connection targets.
void validate_connection_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Local protocol component.
void validate_local_protocol_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Component match, tail position.
void validate_do_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// In-block duplicate bindings.
void validate_global_protocol_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Loop invariant expression.
void validate_loop_block(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Break inside a loop.
void validate_break_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Sync choice guards.
void validate_choice_block(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Branch arms.
void validate_branch_block(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Protocol targets, duplicate components.
void validate_system_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Unique parameters.
void validate_contract_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Clause targets, from/to required, connection directionality, message type,
// into-target is a variable, predicate types.
void validate_exch_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Clause targets, send directionality, message type, predicate type.
void validate_send_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Clause targets, receive directionality, message type, assumption type.
void validate_recv_statement(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Listen arm.
void validate_listen_arm(const ValidationContext& ctx, const syntax::SyntaxNode& node);

}  // namespace vesk::core::validate
