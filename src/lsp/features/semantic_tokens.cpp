/*
 * Classifies each identifier token of a file by what it declares or refers to, encodes the result
 * in the protocol's relative five-number form, and answers full and delta token requests. Both
 * answers go through encode_tokens, which runs classify and then encode on the snapshot. The full
 * answer stores the list in the shared TokenHistory under a fresh result id. The delta answer
 * diffs against the stored list only when the client's previous id matches it. result_of then
 * writes the trace line from the costs carried in the reply and returns the JSON result.
 */
#include "lsp/features/semantic_tokens.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "syntax/ast/ast.h"

namespace vesk::lsp::features {

namespace {

using Clock = std::chrono::steady_clock;

// Each token is packed as line delta, start delta, length, type and modifier bits; diff_tokens
// uses this width to compare and slice whole tokens.
constexpr std::size_t kTokenWidth = 5;  // numbers per encoded semantic token

// An empty tokens field means the request answers with no list at all. An empty vector is still a
// list and still takes a result id.
struct EncodedTokens {
    std::optional<std::vector<std::uint32_t>> tokens;  // none: no token list at all
    TokensCost cost;
};

// resolve_ms is copied even when no list is built. The metrics delta is taken last, so it includes
// the counters that classify adds for this file.
EncodedTokens encode_tokens(RequestContext& request, const std::string& uri) {
    EncodedTokens out;
    out.cost.resolve_ms = request.freshness().resolve_ms;
    // Tokens are produced only when the document has both a file id and a program file; otherwise
    // out.tokens stays empty.
    if (const DocumentView doc = request.document(uri); doc.file && doc.program_file != nullptr) {
        // Non-null here, because document() returns a view without a file when there is no
        // snapshot.
        const Snapshot& snapshot = *request.snapshot();
        const auto classify_start = Clock::now();
        // classify_ms covers encoding as well as classification.
        out.tokens = encode(classify(snapshot, *doc.file, request.metrics()), snapshot.line_index(*doc.file));
        out.cost.classify_ms = whole_millis(Clock::now() - classify_start);
    }
    out.cost.deltas = request.metrics_delta();
    return out;
}

using core::DeclId;
using core::DeclKind;
using core::NodePtr;
using syntax::SyntaxKind;
using syntax::SyntaxNode;
using syntax::SyntaxToken;

// Modifier sets are bit masks, so these combine with |, as in kDeclaration | kReadonly for
// constants.
constexpr std::uint32_t kDeclaration = modifier_bit(TokenModifier::Declaration);
constexpr std::uint32_t kReadonly = modifier_bit(TokenModifier::Readonly);
constexpr std::uint32_t kDefaultLibrary = modifier_bit(TokenModifier::DefaultLibrary);

// A linear scan, which is enough for the few kinds in each list below.
template <std::size_t N>
constexpr bool is_one_of(SyntaxKind kind, const SyntaxKind (&kinds)[N]) {
    for (const SyntaxKind k : kinds) {
        if (k == kind) return true;
    }
    return false;
}

// reference_class checks whether a local's declaring node sits under one of these, to colour it as
// a parameter.
constexpr SyntaxKind kParamNodes[] = {SyntaxKind::AnnotationParam, SyntaxKind::FunctionParam,
                                      SyntaxKind::TransformParam, SyntaxKind::ContextParam,
                                      SyntaxKind::ContractParam};
// reference_target stops at these kinds when they carry no resolution record.
constexpr SyntaxKind kTypeNodes[] = {SyntaxKind::PrimitiveType, SyntaxKind::TupleType, SyntaxKind::OptionalType,
                                     SyntaxKind::ArrayType, SyntaxKind::NamedType};

bool is_param_node(SyntaxKind kind) { return is_one_of(kind, kParamNodes); }
bool is_type_node(SyntaxKind kind) { return is_one_of(kind, kTypeNodes); }

// What a `Name` declares, by the node that holds it. Node kinds not listed
// (bindings, labels, aliases of imported names, ...) declare variables.
struct DeclaringRow {
    SyntaxKind declaring;
    TokenClass token_class;
};
// declared_name_class scans this table in order and takes the first row whose kind matches. Enum
// members are readonly but variant constructors are not, and the same split appears in
// reference_class.
constexpr DeclaringRow kDeclaringRows[] = {
    {SyntaxKind::ImportAlias, {TokenType::Namespace, kDeclaration}},
    {SyntaxKind::AnnotationDecl, {TokenType::Type, kDeclaration}},
    {SyntaxKind::TypeAliasDecl, {TokenType::Type, kDeclaration}},
    {SyntaxKind::AnnotationParam, {TokenType::Parameter, kDeclaration}},
    {SyntaxKind::FunctionParam, {TokenType::Parameter, kDeclaration}},
    {SyntaxKind::TransformParam, {TokenType::Parameter, kDeclaration}},
    {SyntaxKind::ContextParam, {TokenType::Parameter, kDeclaration}},
    {SyntaxKind::ContractParam, {TokenType::Parameter, kDeclaration}},
    {SyntaxKind::ConstDecl, {TokenType::Variable, kDeclaration | kReadonly}},
    {SyntaxKind::EnumDecl, {TokenType::Enum, kDeclaration}},
    {SyntaxKind::VariantDecl, {TokenType::Enum, kDeclaration}},
    {SyntaxKind::EnumMember, {TokenType::EnumMember, kDeclaration | kReadonly}},
    {SyntaxKind::VariantConstructor, {TokenType::EnumMember, kDeclaration}},
    {SyntaxKind::FunctionDecl, {TokenType::Function, kDeclaration}},
    {SyntaxKind::TransformDecl, {TokenType::Function, kDeclaration}},
    {SyntaxKind::ContractDecl, {TokenType::Interface, kDeclaration}},
    {SyntaxKind::LocalProtocolDecl, {TokenType::Interface, kDeclaration}},
    {SyntaxKind::GlobalProtocolDecl, {TokenType::Interface, kDeclaration}},
    {SyntaxKind::StructDecl, {TokenType::Struct, kDeclaration}},
    {SyntaxKind::NewtypeDecl, {TokenType::Struct, kDeclaration}},
    {SyntaxKind::StructField, {TokenType::Property, kDeclaration}},
    {SyntaxKind::NewtypeField, {TokenType::Property, kDeclaration}},
    {SyntaxKind::ComponentDecl, {TokenType::Class, kDeclaration}},
    {SyntaxKind::SystemDecl, {TokenType::Class, kDeclaration}},
    {SyntaxKind::ConnectionDecl, {TokenType::Event, kDeclaration}},
};

// Any kind missing from the table falls back to a Variable carrying the declaration modifier.
TokenClass declared_name_class(SyntaxKind declaring) {
    for (const DeclaringRow& row : kDeclaringRows) {
        if (row.declaring == declaring) return row.token_class;
    }
    return {TokenType::Variable, kDeclaration};
}

// The class of a reference to a declaration of kind `kind`; a local's
// depends on where it was bound.
TokenClass reference_class(DeclKind kind, const core::types::TypeContext& context, DeclId id) {
    // References never carry kDeclaration; only declared names get it, through
    // declared_name_class.
    switch (kind) {
        case DeclKind::Annotation:
        case DeclKind::TypeAlias: return {TokenType::Type, 0};
        case DeclKind::Const: return {TokenType::Variable, kReadonly};
        case DeclKind::Enum:
        case DeclKind::Variant: return {TokenType::Enum, 0};
        case DeclKind::EnumMember: return {TokenType::EnumMember, kReadonly};
        case DeclKind::VariantConstructor: return {TokenType::EnumMember, 0};
        case DeclKind::Function:
        case DeclKind::Transform: return {TokenType::Function, 0};
        case DeclKind::Struct:
        case DeclKind::Newtype: return {TokenType::Struct, 0};
        case DeclKind::Component:
        case DeclKind::System: return {TokenType::Class, 0};
        case DeclKind::Connection: return {TokenType::Event, 0};
        case DeclKind::Builtin: return {TokenType::Function, kDefaultLibrary};
        case DeclKind::Module: return {TokenType::Namespace, 0};
        case DeclKind::Contract:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol: return {TokenType::Interface, 0};
        // A local is a parameter when its declaring node's parent is a parameter node. For
        // example, a name bound in a FunctionParam becomes Parameter, while one bound elsewhere
        // becomes Variable. A missing node or parent gives Variable.
        case DeclKind::Local: {
            const std::optional<SyntaxNode> node = context.decl_node(id);
            const std::optional<SyntaxNode> parent = node ? node->parent() : std::nullopt;
            return {parent && is_param_node(parent->kind()) ? TokenType::Parameter : TokenType::Variable, 0};
        }
    }
    // Reached only when the stored kind matches none of the cases above.
    return {TokenType::Variable, 0};  // a kind byte outside the enumeration
}

// Classifies the identifier tokens of one file. Holds what every token
// needs so the per-token work is a short walk and a few lookups.
class Classifier {
public:
    // The type context and the file's resolution are set up once, so each token needs only
    // lookups.
    Classifier(const Snapshot& snapshot, FileId file)
        : snapshot_(snapshot), file_(file), context_(snapshot.view(), file),
          resolution_(snapshot.file(file).resolution) {}

    // The cases are checked in order. An identifier under a Name is a declaration. An identifier
    // in an annotation use's path is a function. A qualifier is looked up by name. Anything else
    // walks up to a reference site.
    std::optional<TokenClass> classify_ident(const SyntaxToken& token) {
        const SyntaxNode parent = token.parent();
        if (parent.kind() == SyntaxKind::Name) {
            const std::optional<SyntaxNode> declaring = parent.parent();
            // A Name node with no parent gives no token.
            if (!declaring) return std::nullopt;
            return declared_name_class(declaring->kind());
        }
        if (parent.kind() == SyntaxKind::Path) {
            const std::optional<SyntaxNode> above = parent.parent();
            // This catches every identifier of an annotation use's path, qualifier included,
            // before the qualifier check runs.
            if (above && above->kind() == SyntaxKind::AnnotationUse) return TokenClass{TokenType::Function, 0};
            if (is_qualifier(parent, token)) {
                // The qualifier is found by its text among the file's global names, not through a
                // resolution record. For `a.b`, the token `a` is looked up as "a". An unknown name
                // gives no token.
                const std::optional<DeclId> id = resolution_.index.globals.get(token.text());
                if (!id) return std::nullopt;
                return decl_token_kind(context_, *id);
            }
        }
        // The last segment of a qualified path, and every identifier not handled above, lands
        // here.
        const std::optional<DeclId> target = reference_target(parent);
        if (!target) return std::nullopt;
        return decl_token_kind(context_, *target);
    }

    std::uint64_t inferred() const { return inferred_; }

private:
    // Whether `token` is the first of at least two identifiers of `path`:
    // the qualifier of a qualified name.
    static bool is_qualifier(const SyntaxNode& path, const SyntaxToken& token) {
        // Only identifier tokens count; punctuation between them is skipped.
        std::optional<SyntaxToken> first;
        for (const syntax::SyntaxElement child : path.children_with_tokens()) {
            if (!child.is_token() || child.kind() != SyntaxKind::Ident) continue;
            if (!first) {
                first = *child.as_token();
                // For the path `m.f`, the token `f` fails here because the first identifier is
                // `m`.
                if (*first != token) return false;
            } else {
                // For `m.f` with token `m`, the second identifier proves that `m` is the
                // qualifier. A single-identifier path returns false.
                return true;
            }
        }
        return false;
    }

    // The declaration the reference site at or above `start` resolved to.
    std::optional<DeclId> reference_target(SyntaxNode start) {
        // Each node is tried in turn: an Error node stops, an expression hands off, then a
        // resolution record, a type node stop, a declaration at this node, and finally the parent.
        std::optional<SyntaxNode> node = start;
        while (node) {
            const SyntaxKind kind = node->kind();
            // Tokens that error recovery skipped name nothing; walking on
            // would colour them as whatever declaration encloses the error.
            if (kind == SyntaxKind::Error) return std::nullopt;
            // The first expression reached decides the result, so an identifier is never coloured
            // by a declaration above its expression.
            if (syntax::ast::Expr::can_cast(kind)) return expression_target(*node);
            const NodePtr ptr = NodePtr::of(*node);
            if (const std::optional<core::ResolvedRef> record = resolution_.resolutions.get(ptr)) {
                // An unresolved record ends the walk with no token, rather than falling back to an
                // enclosing declaration.
                if (!record->is_resolved()) return std::nullopt;
                return record->target;
            }
            // Stopping here keeps an unresolved type from reaching an enclosing declaration's node
            // further up.
            if (is_type_node(kind)) return std::nullopt;
            // This matches a declaration node that holds the identifier directly rather than
            // through a Name.
            if (const std::optional<DeclId> declared = resolution_.index.decls.by_ptr(ptr)) return declared;
            node = node->parent();
        }
        return std::nullopt;
    }

    std::optional<DeclId> expression_target(const SyntaxNode& expr) {
        // A plain reference is answered by the type context's recorded target.
        if (expr.kind() == SyntaxKind::RefExpr) return context_.target(NodePtr::of(expr));
        if (expr.kind() == SyntaxKind::MemberAccessExpr) {
            // Counted before resolving, so the count includes member accesses whose target
            // inference cannot find.
            ++inferred_;
            // The file's inference is built and primed on first use by the snapshot, then reused
            // for later tokens.
            return snapshot_.inference(file_).resolve_member_target(expr);
        }
        // Literals, calls, blocks, ...: an identifier directly inside them
        // (a context parameter reference, say) names nothing on its own.
        return std::nullopt;
    }

    const Snapshot& snapshot_;
    FileId file_;
    core::types::TypeContext context_;
    const core::Resolution& resolution_;
    std::uint64_t inferred_ = 0;
};

}  // namespace

// The same .def file expands the TokenType and TokenModifier enums, so an enum value is its index
// in these lists.
SemanticTokensLegend legend() {
    SemanticTokensLegend out;
#define VESK_TOKEN_TYPE(Name, text) out.token_types.emplace_back(text);
#define VESK_TOKEN_MODIFIER(Name, text) out.token_modifiers.emplace_back(text);
#include "lsp/features/semantic_token_kinds.def"
    return out;
}

std::string_view token_type_name(std::uint32_t token_type) {
    static constexpr std::string_view kNames[] = {
#define VESK_TOKEN_TYPE(Name, text) text,
#include "lsp/features/semantic_token_kinds.def"
    };
    // Any index past the legend gives "?", including values of the kind byte outside the
    // enumeration.
    return token_type < std::size(kNames) ? kNames[token_type] : std::string_view("?");
}

std::string_view token_modifier_name(std::uint32_t bit_index) {
    static constexpr std::string_view kNames[] = {
#define VESK_TOKEN_MODIFIER(Name, text) text,
#include "lsp/features/semantic_token_kinds.def"
    };
    // bit_index is the modifier's position, not its mask; for example, the mask 4 has bit_index 2.
    return bit_index < std::size(kNames) ? kNames[bit_index] : std::string_view("?");
}

std::optional<TokenClass> decl_token_kind(const core::types::TypeContext& context, DeclId id) {
    // An id outside the declaration table gives no class instead of indexing past the end.
    if (id.value >= context.decls().size()) return std::nullopt;
    return reference_class(context.decls()[id].kind, context, id);
}

std::vector<ClassifiedToken> classify(const Snapshot& snapshot, FileId file, Metrics& metrics) {
    std::vector<ClassifiedToken> out;
    // A file id that is not a file of the snapshot gives an empty list, and no counters are added.
    if (!snapshot.is_file(file)) return out;
    Classifier classifier(snapshot, file);
    std::uint64_t idents = 0;
    // Tokens come in document order, which encode relies on to keep its line deltas non-negative.
    for (const SyntaxToken& token : snapshot.file(file).root.tokens()) {
        if (token.kind() != SyntaxKind::Ident) continue;
        ++idents;
        if (const std::optional<TokenClass> found = classifier.classify_ident(token)) {
            const TextRange range = token.text_range();
            // Offsets stay in bytes here; encode converts them to protocol positions.
            out.push_back({range.start, range.end, static_cast<std::uint32_t>(found->token_type), found->modifiers});
        }
    }
    // Counted once per file rather than per token: the counters are atomics
    // other threads read, and the totals are what the trace line shows.
    metrics.add(Counter::ident_tokens, idents);
    metrics.add(Counter::inferred_tokens, classifier.inferred());
    return out;
}

std::vector<std::uint32_t> encode(const std::vector<ClassifiedToken>& tokens, const LineIndex& lines) {
    // Converted in one sweep: one by one, each conversion would scan its
    // line from the start, quadratic on a long line full of names.
    std::vector<std::uint32_t> offsets;
    // Each token contributes its start and then its end, so positions pairs up as 2*i and 2*i+1.
    offsets.reserve(tokens.size() * 2);
    for (const ClassifiedToken& token : tokens) {
        offsets.push_back(token.start);
        offsets.push_back(token.end);
    }
    const std::vector<Position> positions = lines.positions(offsets);
    std::vector<std::uint32_t> out;
    out.reserve(tokens.size() * kTokenWidth);
    Position previous;
    // Example: tokens starting at (0,4), (0,10) and (2,1) encode their first two numbers as 0,4
    // then 0,6 then 2,1.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Position start = positions[2 * i];
        const Position end = positions[2 * i + 1];
        out.push_back(start.line - previous.line);
        // The start is relative to the previous token only on the same line; on a new line it is
        // the absolute column.
        out.push_back(start.line == previous.line ? start.character - previous.character : start.character);
        // The length is the column difference; an end column below the start column gives length 0
        // instead of wrapping.
        out.push_back(end.character >= start.character ? end.character - start.character : 0);
        out.push_back(tokens[i].token_type);
        out.push_back(tokens[i].modifiers);
        // Deltas are taken from the previous token's start, not its end.
        previous = start;
    }
    return out;
}

std::vector<SemanticTokensEdit> diff_tokens(const std::vector<std::uint32_t>& old_tokens,
                                            const std::vector<std::uint32_t>& new_tokens) {
    // Counts are in whole tokens; any trailing numbers short of a full token are left out of the
    // comparison.
    const std::size_t old_count = old_tokens.size() / kTokenWidth;
    const std::size_t new_count = new_tokens.size() / kTokenWidth;
    const auto same = [&](std::size_t old_index, std::size_t new_index) {
        return std::equal(old_tokens.begin() + static_cast<std::ptrdiff_t>(old_index * kTokenWidth),
                          old_tokens.begin() + static_cast<std::ptrdiff_t>((old_index + 1) * kTokenWidth),
                          new_tokens.begin() + static_cast<std::ptrdiff_t>(new_index * kTokenWidth));
    };
    std::size_t prefix = 0;
    while (prefix < std::min(old_count, new_count) && same(prefix, prefix)) ++prefix;
    // Identical lists give no edits.
    if (prefix == old_count && prefix == new_count) return {};
    std::size_t suffix = 0;
    // The suffix stops where it would overlap the prefix in either list. Example: old tokens A B C
    // and new tokens A X C give prefix 1 and suffix 1, so start is 5, delete_count is 5, and data
    // holds X's five numbers.
    while (prefix + suffix < old_count && prefix + suffix < new_count &&
           same(old_count - 1 - suffix, new_count - 1 - suffix)) {
        ++suffix;
    }
    SemanticTokensEdit edit;
    edit.start = static_cast<std::uint32_t>(prefix * kTokenWidth);
    // The deleted span is the old tokens between the prefix and the suffix, counted in numbers; it
    // is zero for a pure insertion.
    edit.delete_count = static_cast<std::uint32_t>((old_count - suffix - prefix) * kTokenWidth);
    edit.data = std::vector<std::uint32_t>(new_tokens.begin() + static_cast<std::ptrdiff_t>(prefix * kTokenWidth),
                                           new_tokens.begin() + static_cast<std::ptrdiff_t>((new_count - suffix) * kTokenWidth));
    return {std::move(edit)};
}

std::string format_tokens_trace(std::string_view label, Millis total_ms, const TokensCost& cost) {
    // The delta counters come from the request's own metrics, so these token counts belong to this
    // request's classification.
    return std::string(label) + ": " + millis_to_string(total_ms) + " ms total (resolve " +
           millis_to_string(cost.resolve_ms) + " ms, classify " + millis_to_string(cost.classify_ms) + " ms) \u2014 " +
           std::to_string(counter_value(cost.deltas, Counter::ident_tokens)) + " identifier tokens, " +
           std::to_string(counter_value(cost.deltas, Counter::inferred_tokens)) +
           " of them resolved through type inference";
}

// Each list is stored under a new id and replaces the previous entry for the URI, so a later delta
// diffs against it.
SemanticTokensReply answer_semantic_tokens_full(RequestContext& request, const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    EncodedTokens encoded = encode_tokens(request, uri);
    SemanticTokensReply reply{std::nullopt, encoded.cost};
    if (encoded.tokens) {
        TokenHistory& history = request.tokens();
        // The id counter is shared by all documents and advances even for an empty list.
        const std::uint64_t id = history.take_result_id();
        history.sent[uri] = {id, *encoded.tokens};
        reply.result = SemanticTokens{std::to_string(id), std::move(*encoded.tokens)};
    }
    return reply;
}

SemanticTokensDeltaReply answer_semantic_tokens_delta(RequestContext& request,
                                                      const SemanticTokensDeltaParams& params) {
    const std::string& uri = params.text_document.uri;
    EncodedTokens encoded = encode_tokens(request, uri);
    SemanticTokensDeltaReply reply{std::nullopt, encoded.cost};
    if (encoded.tokens) {
        TokenHistory& history = request.tokens();
        auto previous = history.sent.extract(uri);
        const std::uint64_t id = history.take_result_id();
        // A delta only makes sense against the list the client holds; any
        // other id (or none cached) gets the full list.
        if (!previous.empty() && params.previous_result_id == std::to_string(previous.mapped().result_id)) {
            reply.result = lsp::SemanticTokensDelta{std::to_string(id),
                                                    diff_tokens(previous.mapped().tokens, *encoded.tokens)};
        } else {
            reply.result = SemanticTokens{std::to_string(id), *encoded.tokens};
        }
        // The list just sent is stored even when a full list was returned, keeping the entry in
        // step with what the client holds.
        history.sent[uri] = {id, std::move(*encoded.tokens)};
    }
    return reply;
}

namespace {

// The trace times a token request from its start, when its message was
// sent, so the figure includes the wait behind earlier messages.
void trace_tokens(std::string_view label, const TokensCost& cost, const ReplyContext& context) {
    // Without a trace function nothing is formatted.
    if (!context.trace) return;
    // The total runs from context.started, so it includes time spent queued behind earlier
    // messages.
    context.trace(format_tokens_trace(label, whole_millis(Clock::now() - context.started), cost));
}

}  // namespace

json result_of(std::optional<SemanticTokensReply> reply, const ReplyContext& context) {
    // With no reply, a default one with zero costs and no result is traced and answered, which
    // gives a null result.
    SemanticTokensReply tokens = reply ? std::move(*reply) : SemanticTokensReply{};
    trace_tokens("semanticTokens/full", tokens.cost, context);
    return to_result_json(tokens.result);
}

json result_of(std::optional<SemanticTokensDeltaReply> reply, const ReplyContext& context) {
    SemanticTokensDeltaReply tokens = reply ? std::move(*reply) : SemanticTokensDeltaReply{};
    // The same handling as the full request; only the trace label differs.
    trace_tokens("semanticTokens/full/delta", tokens.cost, context);
    return to_result_json(tokens.result);
}

}  // namespace vesk::lsp::features
