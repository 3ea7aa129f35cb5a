/*
 * Collects the semantic diagnostics of one file in three blocks: resolution diagnostics, then the
 * type validators', then the structural validators'. The structural pass first runs the file-level
 * declaration checks and the import checks on top-level nodes. It then scans every descendant in
 * preorder and routes each node through a compile-time table from syntax kind to the first
 * dispatch row that names it. Inference is primed before any validator asks for a type. Every
 * validator of one run shares a single ValidationContext, whose memo fields and lazily read
 * top-level list last only for that run.
 */
#include "core/validate.h"

#include <array>

#include "core/ast_ext.h"
#include "core/types/validators.h"
#include "core/validate/annotations.h"
#include "core/validate/collections.h"
#include "core/validate/declarations.h"
#include "core/validate/functions.h"
#include "core/validate/protocols.h"
#include "core/validate/statements.h"

namespace vesk::core {

namespace {

using Ctx = ValidationContext;
using namespace validate;

using NodeValidator = void (*)(const Ctx&, const SyntaxNode&);

// Binds one or two syntax kinds to a single validator; several rows may name the same kind, but
// only the earliest one is ever called.
struct DispatchRow {
    std::array<SyntaxKind, 2> kinds;  // a row names one or two kinds
    // Only the first kind_count entries of `kinds` are read; a one-kind row leaves its second slot
    // default-initialised and unused.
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
// Indexed by a kind's raw value; 0xFF can mark "no row" because the table has 41 rows, so every
// real position fits below it in a uint8_t.
constexpr std::array<uint8_t, syntax::kSyntaxKindCount> kRowOfKind = [] {
    std::array<uint8_t, syntax::kSyntaxKindCount> table{};
    table.fill(kNoRow);
    // Rows are visited from last to first so that earlier rows overwrite later ones: a kind listed
    // in rows 3 and 7 ends up mapped to 3. `r-- > 0` starts at size-1 and stops after row 0.
    for (size_t r = kDispatch.size(); r-- > 0;) {
        for (uint8_t k = 0; k < kDispatch[r].kind_count; ++k) {
            table[syntax::to_raw(kDispatch[r].kinds[k])] = static_cast<uint8_t>(r);
        }
    }
    return table;
}();

}  // namespace

// Fills the optional on the first call only; the member is mutable so a const context can cache
// it. Later calls return the same vector, which stays valid as long as the context does.
const std::vector<syntax::SyntaxNode>& ValidationContext::top_level() const {
    if (!top_level_nodes) {
        top_level_nodes.emplace();
        for (const SyntaxNode& child : root.children()) top_level_nodes->push_back(child);
    }
    return *top_level_nodes;
}

Diagnostics run_validators(const SyntaxNode& root, const Resolution& resolution, types::Inference& inference) {
    Diagnostics out;
    validate::LocalScopes scopes;
    // The context refers to the local `out` and `scopes`, so it must not outlive this call.
    const Ctx ctx{root, resolution, inference, out, scopes};
    validate_file_declarations(ctx);
    // Imports are checked only when the walk starts at a Root node; any other starting node skips
    // this step.
    if (root.kind() == SyntaxKind::Root) {
        for (const SyntaxNode& child : ctx.top_level()) {
            if (child.kind() == SyntaxKind::ImportDecl) validate_import_decl(ctx, child);
        }
    }
    // Nodes in preorder by a plain scan of the tree's index, much cheaper
    // than an enter/leave walk; the rows only need each node once.
    for (const SyntaxNode& node : root.descendants()) {
        // Kinds with no row map to kNoRow and are passed over without a call.
        const uint8_t row = kRowOfKind[syntax::to_raw(node.kind())];
        if (row != kNoRow) kDispatch[row].validate(ctx, node);
    }
    // The sort is stable, so diagnostics with the same start keep the order in which the
    // validators reported them.
    sort_by_start(out);
    return out;
}

// Resolution diagnostics are copied in first, then the two validator blocks are appended. The
// concatenation is not re-sorted, so each block is ordered only within itself.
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
    // This inference is built for one call and dropped afterwards; the overload that takes an
    // inference lets a caller keep what it learnt.
    types::Inference inference(types::TypeContext(program, file));
    return semantic_diagnostics(f.root, f.resolution, inference);
}

}  // namespace vesk::core
