#pragma once
// Semantic tokens: every identifier of a file classified by what it denotes,
// encoded relative to the one before; full lists and single-edit deltas
// against the list last sent for the document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decl.h"
#include "core/types/context.h"
#include "lsp/features/request.h"

namespace vesk::lsp::features {

// A token type is its position in the legend.
enum class TokenType : std::uint32_t {
#define VESK_TOKEN_TYPE(Name, text) Name,
#include "lsp/features/semantic_token_kinds.def"
};

// A modifier is one bit of a modifier set: bit i is the i-th modifier.
enum class TokenModifier : std::uint32_t {
#define VESK_TOKEN_MODIFIER(Name, text) Name,
#include "lsp/features/semantic_token_kinds.def"
};

constexpr std::uint32_t modifier_bit(TokenModifier modifier) {
    return std::uint32_t{1} << static_cast<std::uint32_t>(modifier);
}

// The legend announced in `initialize`: token types by index, modifiers by bit.
SemanticTokensLegend legend();
// The legend name of a token type or modifier; "?" outside the legend.
std::string_view token_type_name(std::uint32_t token_type);
std::string_view token_modifier_name(std::uint32_t bit_index);

// How one identifier is coloured.
struct TokenClass {
    TokenType token_type = TokenType::Variable;
    std::uint32_t modifiers = 0;
    friend bool operator==(const TokenClass&, const TokenClass&) = default;
};

// The class of a reference to declaration `id` of `context`'s table (never
// with the declaration modifier); none for an id outside the table.
std::optional<TokenClass> decl_token_kind(const core::types::TypeContext& context, core::DeclId id);

// One classified identifier, in byte offsets.
struct ClassifiedToken {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t token_type = 0;
    std::uint32_t modifiers = 0;
    friend bool operator==(const ClassifiedToken&, const ClassifiedToken&) = default;
};

// The identifiers of `file` in document order, classified; counts them in
// `metrics` (`ident_tokens`, `inferred_tokens`).
std::vector<ClassifiedToken> classify(const Snapshot& snapshot, FileId file, Metrics& metrics);
// The protocol's five numbers per token, positions relative to the token before.
std::vector<std::uint32_t> encode(const std::vector<ClassifiedToken>& tokens, const LineIndex& lines);

// The single edit that turns `old_tokens` into `new_tokens` (common prefix
// and suffix kept), or no edit when they are equal. Counts are in numbers,
// five per token.
std::vector<SemanticTokensEdit> diff_tokens(const std::vector<std::uint32_t>& old_tokens,
                                            const std::vector<std::uint32_t>& new_tokens);

// What was last sent per document, and the next result id. One counter for
// all documents; an entry is always the list most recently sent for its URI.
// Kept by the worker across analyses.
struct TokenHistory {
    struct Entry {
        std::uint64_t result_id = 0;
        std::vector<std::uint32_t> tokens;
    };
    std::unordered_map<std::string, Entry> sent;
    std::uint64_t next_result_id = 0;

    std::uint64_t take_result_id() { return next_result_id++; }
    void forget(const std::string& uri) { sent.erase(uri); }
    void clear() { sent.clear(); }
};

// A token reply carries its costs for the trace line next to the result.
struct TokensCost {
    MetricsSnapshot deltas{};
    Millis resolve_ms = 0;
    Millis classify_ms = 0;
};

struct SemanticTokensReply {
    std::optional<SemanticTokens> result;
    TokensCost cost;
};

struct SemanticTokensDeltaReply {
    std::optional<SemanticTokensFullDeltaResult> result;
    TokensCost cost;
};

// The trace line of a token request that took `total_ms` from its start.
std::string format_tokens_trace(std::string_view label, Millis total_ms, const TokensCost& cost);

// textDocument/semanticTokens/full and .../full/delta. No token list (no
// analysis, document not among the inputs, no program file) answers none;
// a list, even empty, takes the next result id.
SemanticTokensReply answer_semantic_tokens_full(RequestContext& request, const TextDocumentParams& params);
SemanticTokensDeltaReply answer_semantic_tokens_delta(RequestContext& request, const SemanticTokensDeltaParams& params);

// The results, with the trace line when tracing is on (also when the
// analysis thread is gone and there is no reply).
json result_of(std::optional<SemanticTokensReply> reply, const ReplyContext& context);
json result_of(std::optional<SemanticTokensDeltaReply> reply, const ReplyContext& context);

}  // namespace vesk::lsp::features
