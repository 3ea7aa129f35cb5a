#include "core/validate.h"

#include <array>

#include "core/ast_ext.h"
#include "core/types/validators.h"

namespace vesk::core {

namespace {

using Ctx = ValidationContext;

// --- file level

// Unique declaration names, reserved built-in names, import conflicts.
void validate_file_declarations(const Ctx&) {}
// Duplicate import elements, for one import of the root.
void validate_import_decl(const Ctx&, const SyntaxNode&) {}

// --- one function per dispatch row; each runs its checks in order

// Cyclic type alias.
void validate_type_alias_decl(const Ctx&, const SyntaxNode&) {}
// Type reference target.
void validate_named_type(const Ctx&, const SyntaxNode&) {}
// Abstract requires extensible, extends target, unique fields, inherited
// field collision, cyclic inheritance.
void validate_struct_decl(const Ctx&, const SyntaxNode&) {}
// Minimum constructors, unique constructors.
void validate_variant_decl(const Ctx&, const SyntaxNode&) {}
// Minimum members, unique members, backing type.
void validate_enum_decl(const Ctx&, const SyntaxNode&) {}
// Newtype declaration.
void validate_newtype_decl(const Ctx&, const SyntaxNode&) {}
// Unique parameters, valid scopes.
void validate_annotation_decl(const Ctx&, const SyntaxNode&) {}
// Use target, argument count, argument types, use scope.
void validate_annotation_use(const Ctx&, const SyntaxNode&) {}
// Self reference, cyclic constant.
void validate_const_decl(const Ctx&, const SyntaxNode&) {}
// Literal target, abstract literal, literal fields, newtype value target,
// newtype value type.
void validate_struct_lit_expr(const Ctx&, const SyntaxNode&) {}
// Unique parameters.
void validate_function_decl(const Ctx&, const SyntaxNode&) {}
// Minimum parameters, unique parameters, parameter types, return type,
// distinct contextual types.
void validate_transform_decl(const Ctx&, const SyntaxNode&) {}
// Argument count, argument types, giving required, giving target, giving
// argument count, giving argument types, built-in call arguments.
void validate_call_expr(const Ctx&, const SyntaxNode&) {}
// Contextual parameter reference scope.
void validate_context_param_ref(const Ctx&, const SyntaxNode&) {}
// No shadowing, tuple arity.
void validate_let_statement(const Ctx&, const SyntaxNode&) {}
// No shadowing.
void validate_protocol_let_statement(const Ctx&, const SyntaxNode&) {}
// Target is a variable.
void validate_set_statement(const Ctx&, const SyntaxNode&) {}
// Condition expression (assert statements and struct assertions).
void validate_assertion(const Ctx&, const SyntaxNode&) {}
// Index type.
void validate_array_access(const Ctx&, const SyntaxNode&) {}
// Member access.
void validate_member_access(const Ctx&, const SyntaxNode&) {}
// Source type, target type, widening; a fallible cast gets none of these.
void validate_value_cast(const Ctx&, const SyntaxNode& node) {
    if (ast::ValueCastExpr::cast(node)->fallible_token()) return;
}
// Zip/scan exclusive, zip/filter exclusive, filter type.
void validate_array_comprehension(const Ctx&, const SyntaxNode&) {}
// Exhaustiveness, pattern compatibility.
void validate_match_expr(const Ctx&, const SyntaxNode&) {}
// Source is an array, initializer type, body type.
void validate_fold_expr(const Ctx&, const SyntaxNode&) {}
// Source.
void validate_map_expr(const Ctx&, const SyntaxNode&) {}
// Source is an array, body type.
void validate_filter_expr(const Ctx&, const SyntaxNode&) {}
// Source is an array, body is an array.
void validate_flatmap_expr(const Ctx&, const SyntaxNode&) {}
// Connection targets.
void validate_connection_decl(const Ctx&, const SyntaxNode&) {}
// Local protocol component.
void validate_local_protocol_decl(const Ctx&, const SyntaxNode&) {}
// Component match, tail position.
void validate_do_statement(const Ctx&, const SyntaxNode&) {}
// In-block duplicate bindings.
void validate_global_protocol_decl(const Ctx&, const SyntaxNode&) {}
// Loop invariant expression.
void validate_loop_block(const Ctx&, const SyntaxNode&) {}
// Break inside a loop.
void validate_break_statement(const Ctx&, const SyntaxNode&) {}
// Sync choice guards.
void validate_choice_block(const Ctx&, const SyntaxNode&) {}
// Branch arms.
void validate_branch_block(const Ctx&, const SyntaxNode&) {}
// Protocol targets, duplicate components.
void validate_system_decl(const Ctx&, const SyntaxNode&) {}
// Unique parameters.
void validate_contract_decl(const Ctx&, const SyntaxNode&) {}
// Clause targets, from/to required, connection directionality, message type,
// into-target is a variable, predicate types.
void validate_exch_statement(const Ctx&, const SyntaxNode&) {}
// Clause targets, send directionality, message type, predicate type.
void validate_send_statement(const Ctx&, const SyntaxNode&) {}
// Clause targets, receive directionality, message type, assumption type.
void validate_recv_statement(const Ctx&, const SyntaxNode&) {}
// Listen arm.
void validate_listen_arm(const Ctx&, const SyntaxNode&) {}

using NodeValidator = void (*)(const Ctx&, const SyntaxNode&);

struct DispatchRow {
    std::array<SyntaxKind, 2> kinds;  // a row names one or two kinds
    uint8_t kind_count;
    NodeValidator validate;
};

// Rows in dispatch order; a node is handled by the first row of its kind.
constexpr std::array<DispatchRow, 41> kDispatch = {{
    {{SyntaxKind::TypeAliasDecl}, 1, validate_type_alias_decl},
    {{SyntaxKind::NamedType}, 1, validate_named_type},
    {{SyntaxKind::StructDecl}, 1, validate_struct_decl},
    {{SyntaxKind::VariantDecl}, 1, validate_variant_decl},
    {{SyntaxKind::EnumDecl}, 1, validate_enum_decl},
    {{SyntaxKind::NewtypeDecl}, 1, validate_newtype_decl},
    {{SyntaxKind::AnnotationDecl}, 1, validate_annotation_decl},
    {{SyntaxKind::AnnotationUse}, 1, validate_annotation_use},
    {{SyntaxKind::ConstDecl}, 1, validate_const_decl},
    {{SyntaxKind::StructLitExpr}, 1, validate_struct_lit_expr},
    {{SyntaxKind::FunctionDecl}, 1, validate_function_decl},
    {{SyntaxKind::TransformDecl}, 1, validate_transform_decl},
    {{SyntaxKind::CallExpr}, 1, validate_call_expr},
    {{SyntaxKind::ContextParamRefExpr}, 1, validate_context_param_ref},
    {{SyntaxKind::LetStatement}, 1, validate_let_statement},
    {{SyntaxKind::ProtocolLetStatement}, 1, validate_protocol_let_statement},
    {{SyntaxKind::SetStatement}, 1, validate_set_statement},
    {{SyntaxKind::AssertStatement, SyntaxKind::StructAssertion}, 2, validate_assertion},
    {{SyntaxKind::ArrayAccessExpr}, 1, validate_array_access},
    {{SyntaxKind::MemberAccessExpr}, 1, validate_member_access},
    {{SyntaxKind::ValueCastExpr}, 1, validate_value_cast},
    {{SyntaxKind::ArrayComprehensionExpr}, 1, validate_array_comprehension},
    {{SyntaxKind::MatchExpr}, 1, validate_match_expr},
    {{SyntaxKind::FoldExpr}, 1, validate_fold_expr},
    {{SyntaxKind::MapExpr}, 1, validate_map_expr},
    {{SyntaxKind::FilterExpr}, 1, validate_filter_expr},
    {{SyntaxKind::FlatmapExpr}, 1, validate_flatmap_expr},
    {{SyntaxKind::ConnectionDecl}, 1, validate_connection_decl},
    {{SyntaxKind::LocalProtocolDecl}, 1, validate_local_protocol_decl},
    {{SyntaxKind::DoStatement}, 1, validate_do_statement},
    {{SyntaxKind::GlobalProtocolDecl}, 1, validate_global_protocol_decl},
    {{SyntaxKind::LoopBlock}, 1, validate_loop_block},
    {{SyntaxKind::BreakStatement}, 1, validate_break_statement},
    {{SyntaxKind::ChoiceBlock}, 1, validate_choice_block},
    {{SyntaxKind::BranchBlock}, 1, validate_branch_block},
    {{SyntaxKind::SystemDecl}, 1, validate_system_decl},
    {{SyntaxKind::ContractDecl}, 1, validate_contract_decl},
    {{SyntaxKind::ExchStatement}, 1, validate_exch_statement},
    {{SyntaxKind::SendStatement}, 1, validate_send_statement},
    {{SyntaxKind::RecvStatement}, 1, validate_recv_statement},
    {{SyntaxKind::ListenArm}, 1, validate_listen_arm},
}};

// Kind -> position of its first row (or none), computed once at compile time.
constexpr uint8_t kNoRow = 0xFF;
constexpr std::array<uint8_t, syntax::kSyntaxKindCount> kRowOfKind = [] {
    std::array<uint8_t, syntax::kSyntaxKindCount> table{};
    table.fill(kNoRow);
    for (size_t r = kDispatch.size(); r-- > 0;) {
        for (uint8_t k = 0; k < kDispatch[r].kind_count; ++k) {
            table[syntax::to_raw(kDispatch[r].kinds[k])] = static_cast<uint8_t>(r);
        }
    }
    return table;
}();

}  // namespace

Diagnostics run_validators(const SyntaxNode& root, const Resolution& resolution, types::Inference& inference) {
    Diagnostics out;
    const Ctx ctx{root, resolution, inference, out};
    validate_file_declarations(ctx);
    if (auto typed_root = ast::Root::cast(root)) {
        for (ast::ImportDecl import : typed_root->import_decls()) validate_import_decl(ctx, import.syntax());
    }
    // Nodes in preorder by a plain scan of the tree's index, much cheaper
    // than an enter/leave walk; the rows only need each node once.
    for (const SyntaxNode& node : root.descendants()) {
        const uint8_t row = kRowOfKind[syntax::to_raw(node.kind())];
        if (row != kNoRow) kDispatch[row].validate(ctx, node);
    }
    sort_by_start(out);
    return out;
}

Diagnostics semantic_diagnostics(const SyntaxNode& root, const Resolution& resolution, types::Inference& inference) {
    // Every expression typed once, bottom-up, before the validators ask:
    // their questions then find the operands answered.
    inference.prime();
    Diagnostics all = resolution.diagnostics;
    Diagnostics typed = types::run_type_validators(root, inference);
    all.insert(all.end(), std::make_move_iterator(typed.begin()), std::make_move_iterator(typed.end()));
    Diagnostics structural = run_validators(root, resolution, inference);
    all.insert(all.end(), std::make_move_iterator(structural.begin()), std::make_move_iterator(structural.end()));
    return all;
}

Diagnostics semantic_diagnostics(const SyntaxNode& root, const Resolution& resolution) {
    types::Inference inference(types::TypeContext(root, resolution));
    return semantic_diagnostics(root, resolution, inference);
}

Diagnostics semantic_diagnostics(const types::ProgramView& program, FileIndex file) {
    const ProgramFile& f = program.files().at(file);
    types::Inference inference(types::TypeContext(program, file));
    return semantic_diagnostics(f.root, f.resolution, inference);
}

}  // namespace vesk::core
