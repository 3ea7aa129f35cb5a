#pragma once
// The analysis thread and the channel that feeds it. Handlers never touch
// analysis state: they send a `Message` through `AnalysisHost` and, for
// requests, wait on a one-shot reply. The thread handles one message at a
// time in arrival order, so every request sees every change sent before it.
#include <chrono>
#include <exception>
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
#include "lsp/features/semantic_tokens.h"
#include "lsp/features/snapshot.h"
#include "lsp/metrics.h"
#include "lsp/protocol.h"
#include "lsp/runtime.h"
#include "lsp/workspace.h"

namespace vesk::lsp {

// ---- replies -------------------------------------------------------------------

struct RefreshOutput {
    MetricsSnapshot deltas{};
    Millis walk_read_ms = 0;
    Millis resolve_ms = 0;
    std::vector<std::pair<std::string, std::vector<Diagnostic>>> publish;  // in input order
    std::vector<std::string> clear;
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
// A request answered by an editor feature (a row of
// `features/requests.def`): its params, answer function and reply slot.
struct Request {
    std::unique_ptr<features::Job> job;
};
}  // namespace msg

using Message = std::variant<msg::SetRoots, msg::SetOpen, msg::ApplyChanges, msg::CloseDocument, msg::RescanDisk,
                             msg::RefreshDiagnostics, msg::Request>;

// ---- the worker ------------------------------------------------------------------

// The last analysis: the exact inputs it was built from and its result.
struct Cache {
    std::vector<Input> inputs;  // sorted by URI
    ResolvedProgram program;
};

// All analysis state; lives on the analysis thread only.
class Worker {
public:
    explicit Worker(std::shared_ptr<Metrics> metrics) : metrics_(std::move(metrics)) {}

    // Handles messages until every sender is gone.
    void run(ChannelReceiver<Message>& receiver);
    void process(Message message);

private:
    using Freshness = features::RequestContext::Freshness;

    void handle(msg::SetRoots& m);
    void handle(msg::SetOpen& m);
    void handle(msg::ApplyChanges& m);
    void handle(msg::CloseDocument& m);
    void handle(msg::RescanDisk& m);
    void handle(msg::RefreshDiagnostics& m);
    void handle(msg::Request& m);

    Freshness ensure_fresh();
    RefreshOutput refresh_diagnostics();
    // The analysed text of a document, when it is among the inputs.
    const Input* find_input(std::string_view uri) const;

    Workspace workspace_;
    std::optional<Cache> cache_;
    ParseCache parse_cache_;  // the parses of `cache_`'s inputs, reused by the next resolve
    // What was last published per URI, and the stamp of the diagnostics it
    // was made from: a refresh converts again only files whose stamp moved.
    struct Published {
        std::uint64_t stamp = 0;
        std::vector<Diagnostic> list;
    };
    std::unordered_map<std::string, Published> published_;
    std::uint64_t last_stamp_ = 0;  // never reset, so a stamp is never handed out twice
    // The features' view of `cache_`, made on the first request it answers
    // and dropped with it (declared after it, so it goes first).
    std::unique_ptr<features::Snapshot> snapshot_;
    features::TokenHistory token_history_;
    std::shared_ptr<Metrics> metrics_;
    bool dirty_ = true;
};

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
    // A feature request: `answer` runs on the analysis thread with `params`
    // once the analysis is up to date.
    template <class Params, class Answer>
    ReplyReceiver<features::ReplyOf<Params, Answer>> send_request(Answer answer, Params params) const;

    std::optional<RefreshOutput> refresh() const { return send_refresh().wait(); }
    template <class Params, class Answer>
    std::optional<features::ReplyOf<Params, Answer>> ask(Answer answer, Params params) const {
        return send_request(answer, std::move(params)).wait();
    }

    // Waits up to `timeout` for the analysis thread to end (after the last
    // sender is gone); lets the process exit with the thread's memory freed.
    bool wait_finished(std::chrono::milliseconds timeout) const;

    std::shared_future<void> finished() const { return finished_; }

    // Drops this handle's sender; the thread ends once no sender is left.
    void disconnect() { sender_ = ChannelSender<Message>(); }

private:
    template <class Reply, class Build>
    ReplyReceiver<Reply> send_message(Build build) const;

    ChannelSender<Message> sender_;
    std::shared_future<void> finished_;
};

namespace detail {

template <class Params, class Answer>
class RequestJob final : public features::Job {
public:
    using Reply = features::ReplyOf<Params, Answer>;
    RequestJob(Answer answer, Params params, ReplySender<Reply> reply)
        : answer_(std::move(answer)), params_(std::move(params)), reply_(std::move(reply)) {}
    // A feature that throws must not take the analysis thread (and every
    // later answer) with it: its reply slot closes unanswered instead, which
    // answers the request with the empty result of its kind.
    void run(features::RequestContext& request) override {
        try {
            reply_.send(answer_(request, params_));
        } catch (const std::exception&) {
            reply_ = ReplySender<Reply>();
        }
    }

private:
    Answer answer_;
    Params params_;
    ReplySender<Reply> reply_;
};

}  // namespace detail

template <class Reply, class Build>
ReplyReceiver<Reply> AnalysisHost::send_message(Build build) const {
    auto [reply_sender, reply_receiver] = make_reply<Reply>();
    // A failed send drops the message and its reply slot with it, which
    // closes the slot: the wait then gives none at once.
    sender_.send(build(std::move(reply_sender)));
    return std::move(reply_receiver);
}

template <class Params, class Answer>
ReplyReceiver<features::ReplyOf<Params, Answer>> AnalysisHost::send_request(Answer answer, Params params) const {
    using Reply = features::ReplyOf<Params, Answer>;
    return send_message<Reply>([&](ReplySender<Reply> reply) {
        return msg::Request{std::make_unique<detail::RequestJob<Params, Answer>>(std::move(answer), std::move(params),
                                                                                std::move(reply))};
    });
}

}  // namespace vesk::lsp
