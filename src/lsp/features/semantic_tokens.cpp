#include "lsp/features/semantic_tokens.h"

#include <algorithm>
#include <chrono>

namespace vesk::lsp::features {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kTokenWidth = 5;  // numbers per encoded semantic token

struct EncodedTokens {
    std::optional<std::vector<std::uint32_t>> tokens;  // none: no token list at all
    TokensCost cost;
};

EncodedTokens encode_tokens(RequestContext& request, const std::string& uri) {
    EncodedTokens out;
    out.cost.resolve_ms = request.freshness().resolve_ms;
    if (const DocumentView doc = request.document(uri); doc.file && doc.program_file != nullptr) {
        const Snapshot& snapshot = *request.snapshot();
        const auto classify_start = Clock::now();
        out.tokens = encode(classify(snapshot, *doc.file, request.metrics()), snapshot.line_index(*doc.file));
        out.cost.classify_ms = whole_millis(Clock::now() - classify_start);
    }
    out.cost.deltas = request.metrics_delta();
    return out;
}

}  // namespace

std::vector<ClassifiedToken> classify(const Snapshot& snapshot, FileId file, Metrics& metrics) {
    // Will classify every identifier token of the file by the declaration
    // it denotes (through `snapshot.inference(file)` where a member needs a
    // type), counting them in `metrics`.
    static_cast<void>(snapshot);
    static_cast<void>(file);
    static_cast<void>(metrics);
    return {};
}

std::vector<std::uint32_t> encode(const std::vector<ClassifiedToken>& tokens, const LineIndex& lines) {
    // Will encode each token relative to the one before.
    static_cast<void>(tokens);
    static_cast<void>(lines);
    return {};
}

std::vector<SemanticTokensEdit> diff_tokens(const std::vector<std::uint32_t>& old_tokens,
                                            const std::vector<std::uint32_t>& new_tokens) {
    const std::size_t old_count = old_tokens.size() / kTokenWidth;
    const std::size_t new_count = new_tokens.size() / kTokenWidth;
    const auto same = [&](std::size_t old_index, std::size_t new_index) {
        return std::equal(old_tokens.begin() + static_cast<std::ptrdiff_t>(old_index * kTokenWidth),
                          old_tokens.begin() + static_cast<std::ptrdiff_t>((old_index + 1) * kTokenWidth),
                          new_tokens.begin() + static_cast<std::ptrdiff_t>(new_index * kTokenWidth));
    };
    std::size_t prefix = 0;
    while (prefix < std::min(old_count, new_count) && same(prefix, prefix)) ++prefix;
    if (prefix == old_count && prefix == new_count) return {};
    std::size_t suffix = 0;
    while (prefix + suffix < old_count && prefix + suffix < new_count &&
           same(old_count - 1 - suffix, new_count - 1 - suffix)) {
        ++suffix;
    }
    SemanticTokensEdit edit;
    edit.start = static_cast<std::uint32_t>(prefix * kTokenWidth);
    edit.delete_count = static_cast<std::uint32_t>((old_count - suffix - prefix) * kTokenWidth);
    edit.data = std::vector<std::uint32_t>(new_tokens.begin() + static_cast<std::ptrdiff_t>(prefix * kTokenWidth),
                                           new_tokens.begin() + static_cast<std::ptrdiff_t>((new_count - suffix) * kTokenWidth));
    return {std::move(edit)};
}

std::string format_tokens_trace(std::string_view label, Millis total_ms, const TokensCost& cost) {
    return std::string(label) + ": " + millis_to_string(total_ms) + " ms total (resolve " +
           millis_to_string(cost.resolve_ms) + " ms, classify " + millis_to_string(cost.classify_ms) + " ms) \u2014 " +
           std::to_string(counter_value(cost.deltas, Counter::ident_tokens)) + " identifier tokens, " +
           std::to_string(counter_value(cost.deltas, Counter::inferred_tokens)) +
           " of them resolved through type inference";
}

SemanticTokensReply answer_semantic_tokens_full(RequestContext& request, const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    EncodedTokens encoded = encode_tokens(request, uri);
    SemanticTokensReply reply{std::nullopt, encoded.cost};
    if (encoded.tokens) {
        TokenHistory& history = request.tokens();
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
        history.sent[uri] = {id, std::move(*encoded.tokens)};
    }
    return reply;
}

namespace {

// The trace times a token request from its start, when its message was
// sent, so the figure includes the wait behind earlier messages.
void trace_tokens(std::string_view label, const TokensCost& cost, const ReplyContext& context) {
    if (!context.trace) return;
    context.trace(format_tokens_trace(label, whole_millis(Clock::now() - context.started), cost));
}

}  // namespace

json result_of(std::optional<SemanticTokensReply> reply, const ReplyContext& context) {
    SemanticTokensReply tokens = reply ? std::move(*reply) : SemanticTokensReply{};
    trace_tokens("semanticTokens/full", tokens.cost, context);
    return to_result_json(tokens.result);
}

json result_of(std::optional<SemanticTokensDeltaReply> reply, const ReplyContext& context) {
    SemanticTokensDeltaReply tokens = reply ? std::move(*reply) : SemanticTokensDeltaReply{};
    trace_tokens("semanticTokens/full/delta", tokens.cost, context);
    return to_result_json(tokens.result);
}

}  // namespace vesk::lsp::features
