/*
 * Proposes completions at a cursor offset. complete_at looks at the token just before the cursor.
 * After a dot with a nonempty qualifier, it lists the next segments of matching qualified global
 * names and, for a member access, the receiver's fields, then stops. Otherwise it lists the local
 * bindings in scope and then the undotted global names. Proposals drops repeated labels so a
 * name's first source wins, which is why locals go in before globals. answer_completion turns the
 * result into LSP items.
 */
#include "lsp/features/completion.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/local_scope.h"
#include "core/types/subtype.h"
#include "lsp/features/cursor.h"
#include "syntax/ast/ast.h"

namespace vesk::lsp::features {

namespace ast = syntax::ast;
using core::DeclId;
using core::DeclKind;
using core::types::Inference;
using syntax::SyntaxKind;
using syntax::SyntaxNode;
using syntax::SyntaxToken;

namespace {

// The list being built and the labels already in it: a name is proposed once,
// under the kind of its first (innermost, or qualified-name) source.
class Proposals {
public:
    // emplace's second is false for a label already seen, so a later add is ignored and the first
    // kind stays; empty labels are never proposed.
    void add(std::string_view label, int kind) {
        if (label.empty() || !seen_.emplace(label).second) return;
        items_.push_back(Completion{std::string(label), kind, std::nullopt});
    }
    // After take, seen_ still holds every label, so a later add of an earlier name is still
    // refused.
    std::vector<Completion> take() { return std::move(items_); }

private:
    std::vector<Completion> items_;
    std::unordered_set<std::string> seen_;
};

// Removes ASCII white space so a qualifier written as "a . b", or across lines, compares equal to
// the dotted name "a.b" held in the globals.
std::string without_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') out += c;
    }
    return out;
}

// After "Q.": the next segment of every qualified name that starts with it,
// with the kind of the declaration that prefix-plus-segment names.
void add_qualified(const core::ModelIndex& index, std::string_view qualifier, Proposals& out) {
    const core::GlobalScope& globals = index.globals;
    // The trailing dot keeps qualifier "ab" from matching a global such as "abc.x".
    const std::string prefix = std::string(qualifier) + ".";
    std::string full;
    for (const auto [name, id] : globals.iter()) {
        static_cast<void>(id);
        if (!name.starts_with(prefix)) continue;
        std::string_view rest = name.substr(prefix.size());
        // Keeps one segment: for qualifier "a" and global "a.b.c", rest becomes "b". Several
        // globals under "a.b" all yield "b", and Proposals keeps only the first.
        rest = rest.substr(0, rest.find('.'));
        // A name such as "a..x" leaves an empty segment, which is skipped.
        if (rest.empty()) continue;
        full.assign(prefix).append(rest);
        // "a.b" may be only a prefix of longer names and not a declaration itself; it is then
        // proposed as plain text.
        const auto named = globals.get(full);
        out.add(rest, named ? completion_kind(index.decls[*named].kind) : kCompletionText);
    }
}

// The fields a value of `receiver`'s type has: a struct's own and inherited
// ones (nearest declaration first), or a newtype's one field.
void add_fields(const SyntaxNode& receiver, Inference& inference, Proposals& out) {
    const core::types::TypeTable& table = inference.table();
    // Only a named type leads to a declaration; any other inferred type proposes no field.
    const core::types::TypeId type = inference.infer_expr(receiver);
    if (!table.is(type, core::types::TypeKind::Named)) return;
    const auto id = table.decl(type);
    if (!id) return;
    const core::types::TypeContext& context = inference.context();
    const auto add_name = [&](const std::optional<ast::Name>& name) {
        if (!name) return;
        if (const auto ident = name->ident_token()) out.add(ident->text(), kCompletionField);
    };
    switch (context.decl(*id).kind) {
        case DeclKind::Struct:
            // The chain's order decides which declaration's entry stays when a field name repeats,
            // since Proposals keeps the first.
            for (const DeclId level : core::types::struct_ancestor_chain(*id, context)) {
                const auto node = context.decl_node(level);
                // A level without a node, or whose node is not a struct declaration, adds nothing,
                // but the walk goes on up the chain.
                const auto decl = node ? ast::StructDecl::cast(*node) : std::nullopt;
                if (!decl) continue;
                for (const ast::StructField field : decl->struct_fields()) add_name(field.name());
            }
            return;
        case DeclKind::Newtype: {
            const auto node = context.decl_node(*id);
            const auto decl = node ? ast::NewtypeDecl::cast(*node) : std::nullopt;
            if (!decl) return;
            if (const auto field = decl->newtype_field()) add_name(field->name());
            return;
        }
        // These kinds have no fields to propose.
        case DeclKind::Annotation:
        case DeclKind::Const:
        case DeclKind::Enum:
        case DeclKind::EnumMember:
        case DeclKind::Function:
        case DeclKind::Transform:
        case DeclKind::Contract:
        case DeclKind::Variant:
        case DeclKind::VariantConstructor:
        case DeclKind::TypeAlias:
        case DeclKind::Component:
        case DeclKind::Connection:
        case DeclKind::System:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol:
        case DeclKind::Builtin:
        case DeclKind::Module:
        case DeclKind::Local:
            return;
    }
}

}  // namespace

// Several kinds share one number, e.g. Struct and Newtype both give 22, and Function, Transform
// and Builtin all give 3.
int completion_kind(DeclKind kind) {
    switch (kind) {
        case DeclKind::Annotation: return 10;                 // Property
        case DeclKind::Const: return 21;                      // Constant
        case DeclKind::Enum: return 13;                       // Enum
        case DeclKind::Variant: return 13;                    // Enum
        case DeclKind::EnumMember: return 20;                 // EnumMember
        case DeclKind::Function: return 3;                    // Function
        case DeclKind::Transform: return 3;                   // Function
        case DeclKind::Builtin: return 3;                     // Function
        case DeclKind::Contract: return 8;                    // Interface
        case DeclKind::GlobalProtocol: return 8;              // Interface
        case DeclKind::LocalProtocol: return 8;               // Interface
        case DeclKind::Struct: return 22;                     // Struct
        case DeclKind::Newtype: return 22;                    // Struct
        case DeclKind::VariantConstructor: return 4;          // Constructor
        case DeclKind::TypeAlias: return 25;                  // TypeParameter
        case DeclKind::Component: return 7;                   // Class
        case DeclKind::Connection: return 23;                 // Event
        case DeclKind::System: return 9;                      // Module
        case DeclKind::Module: return 9;                      // Module
        case DeclKind::Local: return kCompletionVariable;     // Variable
    }
    return kCompletionText;  // not reached: the switch names every kind
}

std::optional<SyntaxToken> token_before(const SyntaxNode& root, std::uint32_t offset) {
    // left_biased takes the token ending at the cursor when the offset falls between two tokens,
    // so right after typing "a." the dot is found, not what follows it.
    return root.token_at_offset(offset).left_biased();
}

std::optional<std::string> qualifier_of(const SyntaxToken& dot) {
    const SyntaxNode parent = dot.parent();
    // In an expression the qualifier is the whole receiver text, so "a . b" followed by a dot
    // gives "a.b".
    if (parent.kind() == SyntaxKind::MemberAccessExpr) {
        const auto access = ast::MemberAccessExpr::cast(parent);
        const auto receiver = access ? access->expr() : std::nullopt;
        if (!receiver) return std::nullopt;
        return without_white_space(receiver->syntax().text());
    }
    // A dotted name written as a path (a type, a pattern, an annotation):
    // the innermost path that ends last before the dot.
    const auto grandparent = parent.parent();
    if (!grandparent) return std::nullopt;
    const std::uint32_t dot_start = dot.text_range().start;
    std::optional<SyntaxNode> best;
    for (const SyntaxNode& node : grandparent->descendants()) {
        if (node.kind() != SyntaxKind::Path) continue;
        const syntax::TextRange range = node.text_range();
        // Empty paths and paths reaching past the dot are skipped. Of the rest, the one ending
        // last is kept, and on equal ends the one met later in descendants order replaces the
        // earlier one.
        if (range.start == range.end || range.end > dot_start) continue;
        if (!best || range.end >= best->text_range().end) best = node;
    }
    if (!best) return std::nullopt;
    return without_white_space(best->text());
}

std::vector<Completion> complete_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    // An id that is not a program file gets no proposals.
    if (!snapshot.is_file(file)) return {};
    const core::ProgramFile& program_file = snapshot.file(file);
    const core::ModelIndex& index = program_file.resolution.index;
    Proposals proposals;
    const auto token = token_before(program_file.root, offset);
    // An empty qualifier falls through to the plain-name proposals below.
    if (token && token->kind() == SyntaxKind::Dot) {
        if (auto qualifier = qualifier_of(*token); qualifier && !qualifier->empty()) {
            add_qualified(index, *qualifier, proposals);
            // Qualified segments go in first, so a field whose label equals a segment is proposed
            // with the segment's kind.
            if (const auto access = ast::MemberAccessExpr::cast(token->parent())) {
                if (const auto receiver = access->expr()) {
                    add_fields(receiver->syntax(), snapshot.inference(file), proposals);
                }
            }
            // After a dot with a qualifier, local and top-level names never appear.
            return proposals.take();
        }
    }
    // The bindings in scope at the name being typed, innermost first: they
    // shadow the globals of the same name.
    if (const auto at = token_at(program_file.root, offset)) {
        for (const core::LocalBinding& binding : core::collect_local_bindings(at->parent())) {
            proposals.add(binding.name, kCompletionVariable);
        }
    }
    for (const auto [name, id] : index.globals.iter()) {
        // Dotted globals are left to the qualified path; only single-segment names are proposed
        // here.
        if (name.find('.') == std::string_view::npos) proposals.add(name, completion_kind(index.decls[id].kind));
    }
    return proposals.take();
}

std::optional<std::vector<CompletionItem>> answer_completion(RequestContext& request,
                                                             const TextDocumentPositionParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    // A document that is not a program file answers null rather than an empty list.
    if (!doc.file || doc.program_file == nullptr) return std::nullopt;
    std::vector<CompletionItem> items;
    // Labels and details are moved out of the temporary list, which is not used again.
    for (Completion& c : complete_at(*request.snapshot(), *doc.file, request.offset_in(doc, params.position))) {
        CompletionItem item;
        item.label = std::move(c.label);
        item.kind = c.kind;
        item.detail = std::move(c.detail);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace vesk::lsp::features
