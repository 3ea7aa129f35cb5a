#pragma once
// The LSP face of the server: `Backend` (one handler per LSP method, each a
// message to the analysis thread), the refresh that publishes diagnostics,
// and `Server`, which reads JSON-RPC messages, keeps the lifecycle rules,
// routes methods through a table and answers on a worker pool.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/features/request.h"
#include "lsp/host.h"
#include "lsp/metrics.h"
#include "lsp/protocol.h"
#include "lsp/runtime.h"
#include "lsp/transport.h"

namespace vesk::lsp {

inline constexpr std::string_view kServerName = "vesk-lsp";
inline constexpr std::string_view kServerVersion = "1.1.1";

// The editor's end of the connection, for the notifications the server
// sends on its own.
class Client {
public:
    explicit Client(std::shared_ptr<MessageWriter> writer) : writer_(std::move(writer)) {}

    void log_message(MessageType type, std::string message) const;
    void publish_diagnostics(std::string uri, std::vector<Diagnostic> diagnostics) const;

private:
    std::shared_ptr<MessageWriter> writer_;
};

// Debounce delay for a refresh: the last resolve's duration, kept within
// 30..200 ms so a fast project refreshes quickly and a slow one waits.
std::chrono::milliseconds debounce_delay(std::uint64_t last_resolve_ms);

// The refresh trace line, from a refresh's reply and its total duration.
std::string format_refresh_trace(const RefreshOutput& output, Millis total_ms);

// State shared by every handler and every refresh task.
struct Shared : std::enable_shared_from_this<Shared> {
    Shared(Client client, AnalysisHost host, std::shared_ptr<Metrics> metrics, Runtime& runtime, bool trace)
        : client(std::move(client)), host(std::move(host)), metrics(std::move(metrics)), runtime(runtime),
          trace(trace) {}

    Client client;
    AnalysisHost host;
    std::shared_ptr<Metrics> metrics;
    Runtime& runtime;
    const bool trace;
    // Bumped by every refresh request; a debounced refresh runs only if its
    // generation is still the current one when its delay ends.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint64_t> last_resolve_ms{200};
    std::mutex refresh_mutex;  // one refresh body publishes at a time

    void log_trace(std::string_view message) const;
    // Asks the analysis thread for changed diagnostics and publishes them.
    void refresh();
    // Supersedes every pending debounced refresh, then refreshes.
    void refresh_now();
    // Schedules a refresh after the debounce delay unless another refresh
    // request comes first.
    void schedule_refresh();
};

class Backend {
public:
    // Starts the analysis thread.
    Backend(Client client, Runtime& runtime);
    // On an existing analysis host (tests).
    Backend(Client client, Runtime& runtime, AnalysisHost host, std::shared_ptr<Metrics> metrics, bool trace);

    InitializeResult initialize(const InitializeParams& params);
    void initialized();
    void did_open(const DidOpenTextDocumentParams& params);
    void did_change(const DidChangeTextDocumentParams& params);
    void did_save(const IgnoredParams& params);
    void did_close(const DidCloseTextDocumentParams& params);
    void did_change_watched_files(const IgnoredParams& params);

    // A request in two halves: this sends its message to the analysis
    // thread without blocking (the reader runs it, in the order requests
    // arrived) and returns the wait for the reply, which gives the JSON
    // result (run on a worker). `answer` is a feature's answer function
    // (a row of `features/requests.def`).
    template <class Params, class Answer>
    std::function<features::RequestOutcome()> start_request(Answer answer, Params params);

    Shared& shared() { return *shared_; }
    std::shared_future<void> analysis_finished() const { return analysis_finished_; }

private:
    // Where token requests send their trace line; empty when tracing is off.
    std::function<void(std::string_view)> trace_sink() const;
    void log_scan_config(const std::vector<std::filesystem::path>& roots) const;

    std::shared_ptr<Shared> shared_;
    std::shared_future<void> analysis_finished_;
};

// The capabilities announced by `initialize`.
InitializeResult initialize_result();
SemanticTokensLegend semantic_tokens_legend();

// The roots named by `initialize`: the workspace folders when the field is
// present (even empty), else the root URI; non-`file` URIs are skipped.
std::vector<std::filesystem::path> workspace_roots(const InitializeParams& params);

// One routed method: turns the raw params into a typed call, or none when
// they do not have the method's shape. Exactly one of the two is set.
struct MethodEntry {
    // A request's second half: waits for its reply and gives the result.
    using Wait = std::function<features::RequestOutcome()>;
    // A request's first half, run on the reading thread in arrival order: puts
    // its message in the analysis channel (never blocks) and returns the wait.
    using Start = std::function<Wait()>;
    // A notification's work, run in arrival order on the reading thread; it
    // must only send messages and spawn tasks.
    using Run = std::function<void()>;

    std::function<std::optional<Start>(const json& params)> bind_request;
    std::function<std::optional<Run>(const json& params)> bind_notification;
};

using MethodTable = std::unordered_map<std::string, MethodEntry>;

// Every handled method except the lifecycle ones (`initialize`,
// `shutdown`, `exit`, `$/cancelRequest`), which the server keeps itself.
MethodTable build_method_table(Backend& backend);

// Reads messages, applies the lifecycle rules and answers. A request is
// started (its message put in the analysis channel, on the reading thread)
// when the reader is about to wait for input or reads a message that must
// come after it; a cancellation read together with its request therefore
// always wins. Only the wait for its reply runs on the runtime's workers.
class Server {
public:
    using Report = std::function<void(std::string_view)>;

    Server(Backend& backend, std::shared_ptr<MessageWriter> writer, Runtime& runtime, Report report);

    // Serves until `exit` or the end of input; returns the exit status:
    // 0 when `shutdown` came first, 1 otherwise.
    int serve(FrameReader& reader);
    // A request read from the client, from dispatch to its answer.
    struct Pending {
        json id;
        std::string method;
        MethodEntry::Start start;
        std::atomic<bool> answered{false};
    };
    // Starts the requests read so far, in the order they were read, and
    // hands their waits to the workers. Runs on the reading thread only.
    void start_queued_requests();

private:
    enum class State { uninitialized, running, shut_down };


    // Returns false once the message was `exit`.
    bool handle_frame(const Frame& frame);
    void handle_request(IncomingRequest& request);
    void handle_notification(IncomingNotification& notification);
    void handle_initialize(IncomingRequest& request);
    void cancel(const json& id);
    // Sends the message of `pending`; none when it failed (and was answered).
    std::optional<MethodEntry::Wait> send_pending(Pending& pending);
    // Waits for the reply of `pending` and answers it.
    void finish_pending(Pending& pending, const MethodEntry::Wait& wait);
    // A fault in a handler answers its request instead of ending the server.
    void fail_pending(Pending& pending, const std::exception& error);
    // Sends `message` as the answer of `pending` unless it was answered
    // (or cancelled) already.
    void answer(Pending& pending, const json& message);
    void send(const json& message) { writer_->write(message); }

    Backend& backend_;
    std::shared_ptr<MessageWriter> writer_;
    Runtime& runtime_;
    Report report_;
    MethodTable methods_;
    State state_ = State::uninitialized;

    std::mutex pending_mutex_;
    std::unordered_map<std::string, std::shared_ptr<Pending>> pending_;  // by id's JSON text
    std::vector<std::shared_ptr<Pending>> queued_;                       // read, not started
};

// Runs the server on standard input and output; returns the exit status.
int serve_stdio();

template <class Params, class Answer>
std::function<features::RequestOutcome()> Backend::start_request(Answer answer, Params params) {
    features::ReplyContext context{std::chrono::steady_clock::now(), trace_sink()};
    return [context = std::move(context),
            reply = shared_->host.send_request(answer, std::move(params))]() mutable -> features::RequestOutcome {
        using features::result_of;  // and the overloads of the reply's own feature
        return result_of(reply.wait(), context);
    };
}

}  // namespace vesk::lsp
