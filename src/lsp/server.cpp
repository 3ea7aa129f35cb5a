#include "lsp/server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>

#include "lsp/trace.h"
#include "lsp/uri.h"
#include "lsp/veskignore.h"

namespace vesk::lsp {

namespace {

using Clock = std::chrono::steady_clock;

// Handlers mostly wait on the analysis thread, so a few workers suffice.
constexpr std::size_t kWorkerThreads = 4;
// While a long analysis holds every worker, more start, up to this many:
// the reader waits for each request read before a notification to start,
// and must not be stuck there (it would not even read `exit`).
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

std::string format_tokens_trace(std::string_view label, Millis total, Millis resolve, Millis classify,
                                const MetricsSnapshot& deltas) {
    return std::string(label) + ": " + millis_to_string(total) + " ms total (resolve " + millis_to_string(resolve) +
           " ms, classify " + millis_to_string(classify) + " ms) \u2014 " +
           std::to_string(counter_value(deltas, Counter::ident_tokens)) + " identifier tokens, " +
           std::to_string(counter_value(deltas, Counter::inferred_tokens)) +
           " of them resolved through type inference";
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

template <class T>
json to_result_json(const T& value) {
    return json(value);
}

template <class T>
json to_result_json(const std::optional<T>& value) {
    return result_json(value);
}

template <class Params, class Result>
MethodEntry request_entry(Backend& backend, Result (Backend::*handler)(const Params&)) {
    return {MethodEntry::Kind::request,
            [&backend, handler](const json& raw) -> std::optional<std::function<json()>> {
                auto params = parse_as<Params>(raw);
                if (!params) return std::nullopt;
                return [&backend, handler, params = std::move(*params)] {
                    return to_result_json((backend.*handler)(params));
                };
            }};
}

template <class Params>
MethodEntry notification_entry(Backend& backend, void (Backend::*handler)(const Params&)) {
    return {MethodEntry::Kind::notification,
            [&backend, handler](const json& raw) -> std::optional<std::function<json()>> {
                auto params = parse_as<Params>(raw);
                if (!params) return std::nullopt;
                return [&backend, handler, params = std::move(*params)] {
                    (backend.*handler)(params);
                    return json();
                };
            }};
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

SemanticTokensLegend semantic_tokens_legend() {
    return {{"namespace", "type", "struct", "enum", "enumMember", "function", "variable", "parameter", "property",
             "interface", "class", "event"},
            {"declaration", "readonly", "defaultLibrary"}};
}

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

std::optional<Hover> Backend::hover(const TextDocumentPositionParams& params) {
    auto reply = shared_->host.hover(params.text_document.uri, params.position);
    return reply ? std::move(*reply) : std::nullopt;
}

std::optional<Location> Backend::definition(const TextDocumentPositionParams& params) {
    auto reply = shared_->host.definition(params.text_document.uri, params.position);
    return reply ? std::move(*reply) : std::nullopt;
}

std::optional<std::vector<Location>> Backend::references(const ReferenceParams& params) {
    auto reply = shared_->host.references(params.text_document.uri, params.position, params.include_declaration);
    return reply ? std::move(*reply) : std::nullopt;
}

std::optional<std::vector<DocumentLink>> Backend::document_link(const TextDocumentParams& params) {
    auto reply = shared_->host.document_link(params.text_document.uri);
    return reply ? std::move(*reply) : std::nullopt;
}

std::optional<std::vector<SymbolInformation>> Backend::document_symbol(const TextDocumentParams& params) {
    auto reply = shared_->host.document_symbol(params.text_document.uri);
    return reply ? std::move(*reply) : std::nullopt;
}

std::vector<SymbolInformation> Backend::workspace_symbol(const WorkspaceSymbolParams& params) {
    auto reply = shared_->host.workspace_symbol(params.query);
    return reply ? std::move(*reply) : std::vector<SymbolInformation>{};
}

std::optional<Range> Backend::prepare_rename(const TextDocumentPositionParams& params) {
    auto reply = shared_->host.prepare_rename(params.text_document.uri, params.position);
    return reply ? *reply : std::nullopt;
}

std::optional<WorkspaceEdit> Backend::rename(const RenameParams& params) {
    auto reply = shared_->host.rename(params.text_document.uri, params.position, params.new_name);
    return reply ? std::move(*reply) : std::nullopt;
}

std::optional<std::vector<CompletionItem>> Backend::completion(const TextDocumentPositionParams& params) {
    auto reply = shared_->host.completion(params.text_document.uri, params.position);
    return reply ? std::move(*reply) : std::nullopt;
}

std::optional<SemanticTokens> Backend::semantic_tokens_full(const TextDocumentParams& params) {
    const auto start = Clock::now();
    SemanticTokensReply reply = shared_->host.semantic_tokens_full(params.text_document.uri).value_or(SemanticTokensReply{});
    if (shared_->trace) {
        shared_->log_trace(format_tokens_trace("semanticTokens/full", whole_millis(Clock::now() - start),
                                               reply.resolve_ms, reply.classify_ms, reply.deltas));
    }
    return std::move(reply.result);
}

std::optional<SemanticTokensFullDeltaResult> Backend::semantic_tokens_full_delta(
    const SemanticTokensDeltaParams& params) {
    const auto start = Clock::now();
    SemanticTokensDeltaReply reply =
        shared_->host.semantic_tokens_full_delta(params.text_document.uri, params.previous_result_id)
            .value_or(SemanticTokensDeltaReply{});
    if (shared_->trace) {
        shared_->log_trace(format_tokens_trace("semanticTokens/full/delta",
                                               whole_millis(Clock::now() - start), reply.resolve_ms,
                                               reply.classify_ms, reply.deltas));
    }
    return std::move(reply.result);
}

// ---- routing -----------------------------------------------------------------------

MethodTable build_method_table(Backend& backend) {
    MethodTable table;
    table["initialized"] = {MethodEntry::Kind::notification,
                            [&backend](const json&) -> std::optional<std::function<json()>> {
                                // Its params carry nothing; clients send {} or nothing.
                                return [&backend] {
                                    backend.initialized();
                                    return json();
                                };
                            }};
    table["textDocument/didOpen"] = notification_entry(backend, &Backend::did_open);
    table["textDocument/didChange"] = notification_entry(backend, &Backend::did_change);
    table["textDocument/didSave"] = notification_entry(backend, &Backend::did_save);
    table["textDocument/didClose"] = notification_entry(backend, &Backend::did_close);
    table["workspace/didChangeWatchedFiles"] = notification_entry(backend, &Backend::did_change_watched_files);

    table["textDocument/hover"] = request_entry(backend, &Backend::hover);
    table["textDocument/definition"] = request_entry(backend, &Backend::definition);
    table["textDocument/references"] = request_entry(backend, &Backend::references);
    table["textDocument/documentLink"] = request_entry(backend, &Backend::document_link);
    table["textDocument/documentSymbol"] = request_entry(backend, &Backend::document_symbol);
    table["workspace/symbol"] = request_entry(backend, &Backend::workspace_symbol);
    table["textDocument/prepareRename"] = request_entry(backend, &Backend::prepare_rename);
    table["textDocument/rename"] = request_entry(backend, &Backend::rename);
    table["textDocument/completion"] = request_entry(backend, &Backend::completion);
    table["textDocument/semanticTokens/full"] = request_entry(backend, &Backend::semantic_tokens_full);
    table["textDocument/semanticTokens/full/delta"] = request_entry(backend, &Backend::semantic_tokens_full_delta);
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
    if (entry == methods_.end() || entry->second.kind != MethodEntry::Kind::request) {
        send(make_error_response(request.id, rpc_error::method_not_found, "Method not found: " + request.method));
        return;
    }
    auto call = entry->second.bind(request.params);
    if (!call) {
        send(make_error_response(request.id, rpc_error::invalid_params, "Invalid params for " + request.method));
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->id = request.id;
    pending->method = request.method;
    pending->call = std::move(*call);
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
    if (entry == methods_.end() || entry->second.kind != MethodEntry::Kind::notification) return;
    auto call = entry->second.bind(notification.params);
    if (!call) {
        report_("ignoring " + notification.method + ": its params do not have the expected shape");
        return;
    }
    // Requests read before this notification must not see the document
    // change it may carry: start them and let each put its message in the
    // analysis channel before this notification puts its own.
    for (const auto& pending : start_queued_requests()) pending->sent.wait(false);
    (*call)();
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

void Server::run_pending(const std::shared_ptr<Pending>& pending) {
    if (pending->answered.load()) {  // cancelled before it started
        pending->mark_sent();
        return;
    }
    std::function<void()> on_sent = [&pending] { pending->mark_sent(); };
    RequestSentHook::current = &on_sent;
    struct Done {
        const std::shared_ptr<Pending>& pending;
        ~Done() {
            RequestSentHook::current = nullptr;
            pending->mark_sent();  // handlers that send nothing, or that threw
        }
    } done{pending};
    json result;
    try {
        result = pending->call();
    } catch (const std::exception& error) {
        // A fault in a handler must not take the whole server down.
        report_("request " + pending->method + " failed: " + error.what());
        answer(*pending, make_error_response(pending->id, rpc_error::internal_error, "Internal error"));
        return;
    }
    answer(*pending, make_response(pending->id, std::move(result)));
}

std::vector<std::shared_ptr<Server::Pending>> Server::start_queued_requests() {
    std::vector<std::shared_ptr<Pending>> started = std::move(queued_);
    queued_.clear();
    for (const auto& pending : started) {
        runtime_.spawn([this, pending] { run_pending(pending); });
    }
    return started;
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
