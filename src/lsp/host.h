#pragma once
// The analysis thread and the channel that feeds it. Handlers never touch
// analysis state: they send a `Message` through `AnalysisHost` and, for
// requests, wait on a one-shot reply. The thread handles one message at a
// time in arrival order, so every request sees every change sent before it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "lsp/edit.h"
#include "lsp/metrics.h"
#include "lsp/protocol.h"
#include "lsp/runtime.h"
#include "lsp/workspace.h"

namespace vesk::lsp {

// Whole milliseconds, wide enough that no duration can overflow.
__extension__ using Millis = unsigned __int128;

std::string millis_to_string(Millis value);
Millis whole_millis(std::chrono::steady_clock::duration duration);

// ---- replies -------------------------------------------------------------------

struct RefreshOutput {
    MetricsSnapshot deltas{};
    Millis walk_read_ms = 0;
    Millis resolve_ms = 0;
    std::vector<std::pair<std::string, std::vector<Diagnostic>>> publish;  // in input order
    std::vector<std::string> clear;
};

struct SemanticTokensReply {
    std::optional<SemanticTokens> result;
    MetricsSnapshot deltas{};
    Millis resolve_ms = 0;
    Millis classify_ms = 0;
};

struct SemanticTokensDeltaReply {
    std::optional<SemanticTokensFullDeltaResult> result;
    MetricsSnapshot deltas{};
    Millis resolve_ms = 0;
    Millis classify_ms = 0;
};

// ---- messages ------------------------------------------------------------------

namespace msg {
struct SetRoots {
    std::vector<std::filesystem::path> roots;
};
struct SetOpen {
    std::string uri;
    std::string text;
};
struct ApplyChanges {
    std::string uri;
    std::vector<ContentChange> changes;
};
struct CloseDocument {
    std::string uri;
};
struct RescanDisk {};
struct RefreshDiagnostics {
    ReplySender<RefreshOutput> reply;
};
struct HoverAt {
    std::string uri;
    Position position;
    ReplySender<std::optional<Hover>> reply;
};
struct DefinitionAt {
    std::string uri;
    Position position;
    ReplySender<std::optional<Location>> reply;
};
struct DocumentLinks {
    std::string uri;
    ReplySender<std::optional<std::vector<DocumentLink>>> reply;
};
struct ReferencesAt {
    std::string uri;
    Position position;
    bool include_declaration = false;
    ReplySender<std::optional<std::vector<Location>>> reply;
};
struct DocumentSymbols {
    std::string uri;
    ReplySender<std::optional<std::vector<SymbolInformation>>> reply;
};
struct WorkspaceSymbols {
    std::string query;
    ReplySender<std::vector<SymbolInformation>> reply;
};
struct PrepareRenameAt {
    std::string uri;
    Position position;
    ReplySender<std::optional<Range>> reply;
};
struct RenameAt {
    std::string uri;
    std::string new_name;
    Position position;
    ReplySender<std::optional<WorkspaceEdit>> reply;
};
struct CompletionAt {
    std::string uri;
    Position position;
    ReplySender<std::optional<std::vector<CompletionItem>>> reply;
};
struct SemanticTokensFull {
    std::string uri;
    ReplySender<SemanticTokensReply> reply;
};
struct SemanticTokensDelta {
    std::string uri;
    std::string previous_result_id;
    ReplySender<SemanticTokensDeltaReply> reply;
};
}  // namespace msg

using Message = std::variant<msg::SetRoots, msg::SetOpen, msg::ApplyChanges, msg::CloseDocument, msg::RescanDisk,
                             msg::RefreshDiagnostics, msg::HoverAt, msg::DefinitionAt, msg::DocumentLinks,
                             msg::ReferencesAt, msg::DocumentSymbols, msg::WorkspaceSymbols, msg::PrepareRenameAt,
                             msg::RenameAt, msg::CompletionAt, msg::SemanticTokensFull, msg::SemanticTokensDelta>;

// ---- the worker ------------------------------------------------------------------

// The last analysis: the exact inputs it was built from and its result.
struct Cache {
    std::vector<Input> inputs;  // sorted by URI
    ResolvedProgram program;
};

struct TokenCacheEntry {
    std::uint64_t result_id = 0;
    std::vector<std::uint32_t> tokens;
};

// All analysis state; lives on the analysis thread only.
class Worker {
public:
    explicit Worker(std::shared_ptr<Metrics> metrics) : metrics_(std::move(metrics)) {}

    // Handles messages until every sender is gone.
    void run(ChannelReceiver<Message>& receiver);
    void process(Message message);

private:
    struct Freshness {
        Millis walk_read_ms = 0;
        Millis resolve_ms = 0;
    };
    struct EncodedTokens {
        std::optional<std::vector<std::uint32_t>> tokens;  // none: no token list at all
        MetricsSnapshot deltas{};
        Millis resolve_ms = 0;
        Millis classify_ms = 0;
    };

    void handle(msg::SetRoots& m);
    void handle(msg::SetOpen& m);
    void handle(msg::ApplyChanges& m);
    void handle(msg::CloseDocument& m);
    void handle(msg::RescanDisk& m);
    void handle(msg::RefreshDiagnostics& m);
    void handle(msg::HoverAt& m);
    void handle(msg::DefinitionAt& m);
    void handle(msg::DocumentLinks& m);
    void handle(msg::ReferencesAt& m);
    void handle(msg::DocumentSymbols& m);
    void handle(msg::WorkspaceSymbols& m);
    void handle(msg::PrepareRenameAt& m);
    void handle(msg::RenameAt& m);
    void handle(msg::CompletionAt& m);
    void handle(msg::SemanticTokensFull& m);
    void handle(msg::SemanticTokensDelta& m);

    Freshness ensure_fresh();
    RefreshOutput refresh_diagnostics();
    EncodedTokens encode_tokens(const std::string& uri);
    std::optional<Hover> hover_at(const std::string& uri, Position position);
    // A request's document: its analysed input, its position among the
    // program files and its program file, each when there is one.
    struct DocumentView {
        const Input* input = nullptr;
        std::optional<std::size_t> index;
        const ProgramFile* file = nullptr;
    };
    // The analysed text of a document, when it is among the inputs.
    const Input* find_input(std::string_view uri) const;
    DocumentView find_document(std::string_view uri) const;
    std::uint64_t take_result_id() { return next_result_id_++; }

    Workspace workspace_;
    std::optional<Cache> cache_;
    ParseCache parse_cache_;  // the parses of `cache_`'s inputs, reused by the next resolve
    std::unordered_map<std::string, std::vector<Diagnostic>> published_;
    std::unordered_map<std::string, TokenCacheEntry> token_cache_;
    std::shared_ptr<Metrics> metrics_;
    std::uint64_t next_result_id_ = 0;
    bool dirty_ = true;
};

// The single edit that turns `old_tokens` into `new_tokens` (common prefix
// and suffix kept), or no edit when they are equal. Counts are in numbers,
// five per token.
std::vector<SemanticTokensEdit> diff_tokens(const std::vector<std::uint32_t>& old_tokens,
                                            const std::vector<std::uint32_t>& new_tokens);

// ---- the sending side ---------------------------------------------------------------

inline constexpr std::string_view kAnalysisThreadName = "vesk-lsp-analysis";

// Handle on the analysis thread. A request has two halves: `send_...` puts
// its message, with a reply slot, in the channel at once (the channel is
// unbounded, so this never blocks) and returns the receiving end; waiting on
// that gives the reply, or none when the thread is gone (send failed, or the
// reply slot closed without a value). The plain operations do both.
class AnalysisHost {
public:
    // Starts the analysis thread (detached) with its own `Worker`. Stops the
    // process with "spawn analysis thread" when the thread cannot start.
    static AnalysisHost spawn(std::shared_ptr<Metrics> metrics);
    // A host on an existing channel (tests drive the receiving end).
    explicit AnalysisHost(ChannelSender<Message> sender, std::shared_future<void> finished = {})
        : sender_(std::move(sender)), finished_(std::move(finished)) {}

    void set_roots(std::vector<std::filesystem::path> roots) const;
    void set_open(std::string uri, std::string text) const;
    void apply_changes(std::string uri, std::vector<ContentChange> changes) const;
    void close(std::string uri) const;
    void rescan_disk() const;

    ReplyReceiver<RefreshOutput> send_refresh() const;
    ReplyReceiver<std::optional<Hover>> send_hover(std::string uri, Position position) const;
    ReplyReceiver<std::optional<Location>> send_definition(std::string uri, Position position) const;
    ReplyReceiver<std::optional<std::vector<DocumentLink>>> send_document_link(std::string uri) const;
    ReplyReceiver<std::optional<std::vector<Location>>> send_references(std::string uri, Position position,
                                                                        bool include_declaration) const;
    ReplyReceiver<std::optional<std::vector<SymbolInformation>>> send_document_symbol(std::string uri) const;
    ReplyReceiver<std::vector<SymbolInformation>> send_workspace_symbol(std::string query) const;
    ReplyReceiver<std::optional<Range>> send_prepare_rename(std::string uri, Position position) const;
    ReplyReceiver<std::optional<WorkspaceEdit>> send_rename(std::string uri, Position position,
                                                            std::string new_name) const;
    ReplyReceiver<std::optional<std::vector<CompletionItem>>> send_completion(std::string uri,
                                                                              Position position) const;
    ReplyReceiver<SemanticTokensReply> send_semantic_tokens_full(std::string uri) const;
    ReplyReceiver<SemanticTokensDeltaReply> send_semantic_tokens_full_delta(std::string uri,
                                                                            std::string previous_result_id) const;

    std::optional<RefreshOutput> refresh() const { return send_refresh().wait(); }
    std::optional<std::optional<Hover>> hover(std::string uri, Position position) const {
        return send_hover(std::move(uri), position).wait();
    }
    std::optional<std::optional<Location>> definition(std::string uri, Position position) const {
        return send_definition(std::move(uri), position).wait();
    }
    std::optional<std::optional<std::vector<DocumentLink>>> document_link(std::string uri) const {
        return send_document_link(std::move(uri)).wait();
    }
    std::optional<std::optional<std::vector<Location>>> references(std::string uri, Position position,
                                                                   bool include_declaration) const {
        return send_references(std::move(uri), position, include_declaration).wait();
    }
    std::optional<std::optional<std::vector<SymbolInformation>>> document_symbol(std::string uri) const {
        return send_document_symbol(std::move(uri)).wait();
    }
    std::optional<std::vector<SymbolInformation>> workspace_symbol(std::string query) const {
        return send_workspace_symbol(std::move(query)).wait();
    }
    std::optional<std::optional<Range>> prepare_rename(std::string uri, Position position) const {
        return send_prepare_rename(std::move(uri), position).wait();
    }
    std::optional<std::optional<WorkspaceEdit>> rename(std::string uri, Position position,
                                                       std::string new_name) const {
        return send_rename(std::move(uri), position, std::move(new_name)).wait();
    }
    std::optional<std::optional<std::vector<CompletionItem>>> completion(std::string uri, Position position) const {
        return send_completion(std::move(uri), position).wait();
    }
    std::optional<SemanticTokensReply> semantic_tokens_full(std::string uri) const {
        return send_semantic_tokens_full(std::move(uri)).wait();
    }
    std::optional<SemanticTokensDeltaReply> semantic_tokens_full_delta(std::string uri,
                                                                       std::string previous_result_id) const {
        return send_semantic_tokens_full_delta(std::move(uri), std::move(previous_result_id)).wait();
    }

    // Waits up to `timeout` for the analysis thread to end (after the last
    // sender is gone); lets the process exit with the thread's memory freed.
    bool wait_finished(std::chrono::milliseconds timeout) const;

    std::shared_future<void> finished() const { return finished_; }

    // Drops this handle's sender; the thread ends once no sender is left.
    void disconnect() { sender_ = ChannelSender<Message>(); }

private:
    template <class Reply, class Build>
    ReplyReceiver<Reply> send_request(Build build) const;

    ChannelSender<Message> sender_;
    std::shared_future<void> finished_;
};

}  // namespace vesk::lsp
