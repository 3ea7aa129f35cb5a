#include "lsp/server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>

#include "lsp/features/features.h"
#include "lsp/trace.h"
#include "lsp/uri.h"
#include "lsp/veskignore.h"

namespace vesk::lsp {

namespace {

using Clock = std::chrono::steady_clock;

// Handlers mostly wait on the analysis thread, so a few workers suffice.
constexpr std::size_t kWorkerThreads = 4;
// A handler's wait for its reply holds its worker. While a long analysis
// holds every worker, more start, up to this many, so a reply that has come
// is not left queued behind waits for later ones. The reader never waits for
// a worker: it sends requests' messages itself.
constexpr std::size_t kMaxWorkerThreads = 64;
constexpr std::chrono::milliseconds kMinDebounce{30};
constexpr std::chrono::milliseconds kMaxDebounce{200};
// After `exit` (or the end of input): how long accepted requests may take to
// be answered and the analysis thread to wind down before the process ends
// regardless. An analysis cannot be interrupted, and the client has asked us
// to go.
constexpr std::chrono::milliseconds kExitGrace{1000};

constexpr std::string_view kTracePrefix = "vesk-lsp trace | ";
constexpr std::string_view kTraceOnLine =
    "VESK_LSP_TRACE is on: per-refresh and per-semanticTokens timings will be logged here. Unset it to silence them.";

std::string join_roots(const std::vector<std::filesystem::path>& roots) {
    std::string out;
    for (const auto& root : roots) {
        if (!out.empty()) out += ", ";
        out += root.string();
    }
    return out;
}

void log_scan_summary(const Shared& shared) {
    const MetricsSnapshot counters = shared.metrics->snapshot();
    std::string line = "vesk-lsp: project scan found " +
                       std::to_string(counter_value(counters, Counter::files_read)) + " .vesk file(s)";
    if (const auto excluded = counter_value(counters, Counter::ignored_entries); excluded != 0) {
        line += ", excluded " + std::to_string(excluded) + " path(s) by .veskignore";
    }
    shared.client.log_message(MessageType::info, std::move(line));
}

// A feature request: its params parsed as `Params`, answered by `answer`
// on the analysis thread.
template <class Params, class Answer>
MethodEntry request_entry(Backend& backend, Answer answer) {
    MethodEntry entry;
    entry.bind_request = [&backend, answer](const json& raw) -> std::optional<MethodEntry::Start> {
        auto params = parse_as<Params>(raw);
        if (!params) return std::nullopt;
        return [&backend, answer, params = std::move(*params)]() -> MethodEntry::Wait {
            return backend.start_request(answer, params);
        };
    };
    return entry;
}

template <class Params>
MethodEntry notification_entry(Backend& backend, void (Backend::*handler)(const Params&)) {
    MethodEntry entry;
    entry.bind_notification = [&backend, handler](const json& raw) -> std::optional<MethodEntry::Run> {
        auto params = parse_as<Params>(raw);
        if (!params) return std::nullopt;
        return [&backend, handler, params = std::move(*params)] { (backend.*handler)(params); };
    };
    return entry;
}

std::string id_key(const json& id) { return id.dump(); }

}  // namespace

// ---- client ------------------------------------------------------------------------

void Client::log_message(MessageType type, std::string message) const {
    writer_->write(make_notification("window/logMessage", LogMessageParams{type, std::move(message)}));
}

void Client::publish_diagnostics(std::string uri, std::vector<Diagnostic> diagnostics) const {
    writer_->write(make_notification("textDocument/publishDiagnostics",
                                     PublishDiagnosticsParams{std::move(uri), std::move(diagnostics), std::nullopt}));
}

// ---- refresh -----------------------------------------------------------------------

std::chrono::milliseconds debounce_delay(std::uint64_t last_resolve_ms) {
    const auto wanted = std::chrono::milliseconds(std::min<std::uint64_t>(last_resolve_ms, kMaxDebounce.count()));
    return std::clamp(wanted, kMinDebounce, kMaxDebounce);
}

std::string format_refresh_trace(const RefreshOutput& output, Millis total_ms) {
    std::size_t diagnostics = 0;
    for (const auto& [uri, list] : output.publish) diagnostics += list.size();
    const auto& d = output.deltas;
    return "refresh: " + millis_to_string(total_ms) + " ms total (walk+read " + millis_to_string(output.walk_read_ms) +
           " ms, resolve " + millis_to_string(output.resolve_ms) + " ms) \u2014 " +
           std::to_string(counter_value(d, Counter::files_read)) + " files / " +
           std::to_string(counter_value(d, Counter::bytes_read) / 1024) + " KB read, " +
           std::to_string(counter_value(d, Counter::ignored_entries)) + " entries excluded by .veskignore, " +
           std::to_string(counter_value(d, Counter::files_parsed)) + " parsed, " +
           std::to_string(counter_value(d, Counter::project_resolves)) + " project resolve(s), " +
           std::to_string(output.publish.size()) + " publish(es) carrying " + std::to_string(diagnostics) +
           " diagnostics";
}

void Shared::log_trace(std::string_view message) const {
    client.log_message(MessageType::log, std::string(kTracePrefix) + std::string(message));
}

void Shared::refresh() {
    // Refresh bodies may overlap (a debounced one and an immediate one). The
    // analysis thread answers them in order; holding this lock until the
    // publishes are written keeps the editor's last list the newest one.
    std::lock_guard serial(refresh_mutex);
    const auto start = Clock::now();
    std::optional<RefreshOutput> output = host.refresh();
    if (!output) return;  // the analysis thread is gone
    if (output->resolve_ms != 0) last_resolve_ms.store(static_cast<std::uint64_t>(output->resolve_ms));
    for (const auto& [uri, list] : output->publish) {
        metrics->add(Counter::publishes);
        metrics->add(Counter::published_diagnostics, list.size());
        client.publish_diagnostics(uri, list);
    }
    for (const auto& uri : output->clear) client.publish_diagnostics(uri, {});
    // The total runs to the last publish written.
    if (trace) log_trace(format_refresh_trace(*output, whole_millis(Clock::now() - start)));
}

void Shared::refresh_now() {
    generation.fetch_add(1);
    refresh();
}

void Shared::schedule_refresh() {
    const auto delay = debounce_delay(last_resolve_ms.load());
    const std::uint64_t mine = generation.fetch_add(1) + 1;
    // The task holds `Shared` alive until it has run or been dropped.
    runtime.spawn_after(delay, [self = shared_from_this(), mine] {
        if (self->generation.load() != mine) return;
        self->refresh();
    });
}

// ---- backend -----------------------------------------------------------------------

Backend::Backend(Client client, Runtime& runtime) {
    auto metrics = std::make_shared<Metrics>();
    AnalysisHost host = AnalysisHost::spawn(metrics);
    analysis_finished_ = host.finished();
    shared_ = std::make_shared<Shared>(std::move(client), std::move(host), std::move(metrics), runtime, trace_enabled());
}

Backend::Backend(Client client, Runtime& runtime, AnalysisHost host, std::shared_ptr<Metrics> metrics, bool trace)
    : shared_(std::make_shared<Shared>(std::move(client), std::move(host), std::move(metrics), runtime, trace)) {}

SemanticTokensLegend semantic_tokens_legend() { return features::legend(); }

InitializeResult initialize_result() {
    InitializeResult result;
    result.capabilities.completion_trigger_characters = {"."};
    result.capabilities.semantic_tokens_legend = semantic_tokens_legend();
    result.server_info = {std::string(kServerName), std::string(kServerVersion)};
    return result;
}

std::vector<std::filesystem::path> workspace_roots(const InitializeParams& params) {
    std::vector<std::filesystem::path> roots;
    if (params.workspace_folders) {
        for (const WorkspaceFolder& folder : *params.workspace_folders) {
            if (auto path = file_uri_to_path(folder.uri)) roots.push_back(std::move(*path));
        }
    } else if (params.root_uri) {
        if (auto path = file_uri_to_path(*params.root_uri)) roots.push_back(std::move(*path));
    }
    return roots;
}

void Backend::log_scan_config(const std::vector<std::filesystem::path>& roots) const {
    const Client& client = shared_->client;
    if (roots.empty()) {
        client.log_message(MessageType::info, "vesk-lsp: no workspace roots \u2014 only open buffers will be analyzed");
        return;
    }
    client.log_message(MessageType::info, "vesk-lsp: scanning " + std::to_string(roots.size()) +
                                              " root(s): " + join_roots(roots));
    for (const auto& root : roots) {
        const std::size_t rules = Veskignore::load(root).patterns.size();
        if (rules == 0) continue;
        client.log_message(MessageType::info, "vesk-lsp: applying " + std::to_string(rules) +
                                                  " .veskignore pattern(s) from " + root.string() + "/.veskignore");
    }
}

InitializeResult Backend::initialize(const InitializeParams& params) {
    std::vector<std::filesystem::path> roots = workspace_roots(params);
    log_scan_config(roots);
    shared_->host.set_roots(std::move(roots));
    return initialize_result();
}

void Backend::initialized() {
    shared_->runtime.spawn([shared = shared_] {
        shared->client.log_message(MessageType::info, "vesk-lsp ready");
        if (shared->trace) shared->log_trace(kTraceOnLine);
        shared->refresh_now();
        log_scan_summary(*shared);
    });
}

void Backend::did_open(const DidOpenTextDocumentParams& params) {
    shared_->host.set_open(params.text_document.uri, params.text_document.text);
    shared_->runtime.spawn([shared = shared_] { shared->refresh_now(); });
}

void Backend::did_change(const DidChangeTextDocumentParams& params) {
    if (params.content_changes.empty()) return;
    shared_->host.apply_changes(params.text_document.uri, params.content_changes);
    shared_->schedule_refresh();
}

void Backend::did_save(const IgnoredParams&) {}

void Backend::did_close(const DidCloseTextDocumentParams& params) {
    shared_->host.close(params.text_document.uri);
    shared_->runtime.spawn([shared = shared_] { shared->refresh_now(); });
}

void Backend::did_change_watched_files(const IgnoredParams&) {
    shared_->host.rescan_disk();
    shared_->schedule_refresh();
}

std::function<void(std::string_view)> Backend::trace_sink() const {
    if (!shared_->trace) return {};
    return [shared = shared_](std::string_view line) { shared->log_trace(line); };
}

// ---- routing -----------------------------------------------------------------------

MethodTable build_method_table(Backend& backend) {
    MethodTable table;
    table["initialized"].bind_notification = [&backend](const json&) -> std::optional<MethodEntry::Run> {
        // Its params carry nothing; clients send {} or nothing.
        return [&backend] { backend.initialized(); };
    };
    table["textDocument/didOpen"] = notification_entry(backend, &Backend::did_open);
    table["textDocument/didChange"] = notification_entry(backend, &Backend::did_change);
    table["textDocument/didSave"] = notification_entry(backend, &Backend::did_save);
    table["textDocument/didClose"] = notification_entry(backend, &Backend::did_close);
    table["workspace/didChangeWatchedFiles"] = notification_entry(backend, &Backend::did_change_watched_files);


#define VESK_REQUEST(method, Params, answer) table[method] = request_entry<Params>(backend, &features::answer);
#include "lsp/features/requests.def"
#undef VESK_REQUEST
    return table;
}

Server::Server(Backend& backend, std::shared_ptr<MessageWriter> writer, Runtime& runtime, Report report)
    : backend_(backend), writer_(std::move(writer)), runtime_(runtime), report_(std::move(report)),
      methods_(build_method_table(backend)) {}

int Server::serve(FrameReader& reader) {
    while (auto frame = reader.next()) {
        if (!handle_frame(*frame)) break;
    }
    start_queued_requests();
    return state_ == State::shut_down ? 0 : 1;
}

bool Server::handle_frame(const Frame& frame) {
    Incoming incoming = classify_frame(frame);
    if (auto* request = std::get_if<IncomingRequest>(&incoming)) {
        handle_request(*request);
    } else if (auto* notification = std::get_if<IncomingNotification>(&incoming)) {
        if (notification->method == "exit") return false;
        handle_notification(*notification);
    } else if (auto* invalid = std::get_if<InvalidMessage>(&incoming)) {
        const char* usual = invalid->code == rpc_error::parse_error ? "Parse error" : "Invalid request";
        send(make_error_response(invalid->id, invalid->code, invalid->message.empty() ? usual : invalid->message));
    }
    // A response from the client answers nothing we asked: ignored.
    return true;
}

void Server::handle_initialize(IncomingRequest& request) {
    if (state_ != State::uninitialized) {
        send(make_error_response(request.id, rpc_error::invalid_request, "initialize may only be sent once"));
        return;
    }
    const auto params = parse_as<InitializeParams>(request.params);
    if (!params) {
        send(make_error_response(request.id, rpc_error::invalid_params, "Invalid params for initialize"));
        return;
    }
    state_ = State::running;
    send(make_response(request.id, json(backend_.initialize(*params))));
}

void Server::handle_request(IncomingRequest& request) {
    if (state_ == State::shut_down) {
        send(make_error_response(request.id, rpc_error::invalid_request, "Invalid request: the server is shutting down"));
        return;
    }
    if (request.method == "initialize") {
        start_queued_requests();
        handle_initialize(request);
        return;
    }
    if (state_ == State::uninitialized) {
        send(make_error_response(request.id, rpc_error::server_not_initialized, "Server not initialized"));
        return;
    }
    if (request.method == "shutdown") {
        start_queued_requests();
        state_ = State::shut_down;
        send(make_response(request.id, nullptr));
        return;
    }
    const auto entry = methods_.find(request.method);
    if (entry == methods_.end() || !entry->second.bind_request) {
        send(make_error_response(request.id, rpc_error::method_not_found, "Method not found: " + request.method));
        return;
    }
    auto start = entry->second.bind_request(request.params);
    if (!start) {
        send(make_error_response(request.id, rpc_error::invalid_params, "Invalid params for " + request.method));
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->id = request.id;
    pending->method = request.method;
    pending->start = std::move(*start);
    {
        std::lock_guard lock(pending_mutex_);
        pending_[id_key(pending->id)] = pending;
    }
    queued_.push_back(std::move(pending));
}

void Server::handle_notification(IncomingNotification& notification) {
    if (state_ != State::running) return;  // dropped before initialize and after shutdown
    if (notification.method == "$/cancelRequest") {
        if (const auto params = parse_as<CancelParams>(notification.params)) cancel(params->id);
        return;
    }
    const auto entry = methods_.find(notification.method);
    if (entry == methods_.end() || !entry->second.bind_notification) return;
    auto run = entry->second.bind_notification(notification.params);
    if (!run) {
        report_("ignoring " + notification.method + ": its params do not have the expected shape");
        return;
    }
    // Requests read before this notification must not see the document
    // change it may carry: starting them puts their messages in the analysis
    // channel now, ahead of this notification's own.
    start_queued_requests();
    (*run)();
}

void Server::cancel(const json& id) {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(pending_mutex_);
        const auto it = pending_.find(id_key(id));
        if (it == pending_.end()) return;
        pending = it->second;
    }
    answer(*pending, make_error_response(pending->id, rpc_error::request_cancelled, "Request cancelled"));
}

void Server::answer(Pending& pending, const json& message) {
    if (pending.answered.exchange(true)) return;
    send(message);
    std::lock_guard lock(pending_mutex_);
    const auto it = pending_.find(id_key(pending.id));
    if (it != pending_.end() && it->second.get() == &pending) pending_.erase(it);
}

std::optional<MethodEntry::Wait> Server::send_pending(Pending& pending) {
    const MethodEntry::Start start = std::move(pending.start);  // its params are not needed after this
    try {
        return start();
    } catch (const std::exception& error) {
        fail_pending(pending, error);
        return std::nullopt;
    }
}

void Server::finish_pending(Pending& pending, const MethodEntry::Wait& wait) {
    features::RequestOutcome outcome;
    try {
        outcome = wait();
    } catch (const std::exception& error) {
        fail_pending(pending, error);
        return;
    }
    if (auto* refused = std::get_if<features::RequestError>(&outcome)) {
        answer(pending, make_error_response(pending.id, refused->code, refused->message));
        return;
    }
    answer(pending, make_response(pending.id, std::move(std::get<json>(outcome))));
}

void Server::fail_pending(Pending& pending, const std::exception& error) {
    report_("request " + pending.method + " failed: " + error.what());
    answer(pending, make_error_response(pending.id, rpc_error::internal_error, "Internal error"));
}

void Server::start_queued_requests() {
    std::vector<std::shared_ptr<Pending>> started = std::move(queued_);
    queued_.clear();
    for (const auto& pending : started) {
        // Cancelled before it started: answered already, and nothing to ask
        // the analysis thread.
        if (pending->answered.load()) continue;
        // Sending never blocks: however many requests wait on a long
        // analysis, the reader goes on to the next message (`exit` included).
        std::optional<MethodEntry::Wait> wait = send_pending(*pending);
        if (!wait) continue;
        runtime_.spawn([this, pending, wait = std::move(*wait)] { finish_pending(*pending, wait); });
    }
}

// ---- entry -------------------------------------------------------------------------

namespace {

// Ends the process at once with `status`, leaving threads that are still
// busy (and the state they own) to the OS. Standard output is written
// unbuffered, message by message, so nothing queued is lost.
[[noreturn]] void end_process_now(int status) {
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int serve_stdio() {
    // A client that closes its end makes writes fail instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
    const auto report = [](std::string_view line) {
        std::cerr << "vesk-lsp: " << line << '\n';
    };
    auto writer = std::make_shared<MessageWriter>([](std::string_view bytes) { write_all_to_fd(1, bytes); });
    Runtime runtime(kWorkerThreads, kMaxWorkerThreads);
    int status = 1;
    std::shared_future<void> analysis_finished;
    std::chrono::steady_clock::time_point deadline;
    {
        Backend backend(Client(writer), runtime);
        analysis_finished = backend.analysis_finished();
        Server server(backend, writer, runtime, report);
        FdInputBuffer input(0, [&server] { server.start_queued_requests(); });
        std::istream in(&input);
        FrameReader reader(in, report);
        status = server.serve(reader);
        deadline = Clock::now() + kExitGrace;
        // Answer what was accepted, drop pending debounced refreshes. A
        // handler waiting on a long analysis would hold the process for as
        // long as that runs: past the deadline, end without waiting.
        if (!runtime.shutdown_until(deadline)) end_process_now(status);
    }
    // Dropping the backend closed the channel; let the analysis thread wind
    // down so the process ends with its state freed (and leak checkers see
    // none), unless it is in the middle of an analysis.
    if (analysis_finished.valid() && analysis_finished.wait_until(deadline) != std::future_status::ready) {
        end_process_now(status);
    }
    return status;
}

}  // namespace vesk::lsp
