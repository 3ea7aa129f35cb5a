#include "lsp/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "lsp/position.h"

namespace vesk::lsp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kTokenWidth = 5;  // numbers per encoded semantic token

// Refreshes update the last program instead of resolving everything again
// (results are the same; the differential tests hold the two roads equal).
constexpr bool kIncrementalResolve = true;

// Full Unicode lower-casing, so a query matches symbols whatever their case.
std::string lower_case(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::string millis_to_string(Millis value) {
    if (value == 0) return "0";
    std::string digits;
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return {digits.rbegin(), digits.rend()};
}

Millis whole_millis(Clock::duration duration) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    if (nanos <= 0) return 0;
    const Millis total = static_cast<Millis>(nanos);
    return (total / 1'000'000'000) * 1000 + (total % 1'000'000'000) / 1'000'000;
}

// ---- the worker ------------------------------------------------------------------

void Worker::run(ChannelReceiver<Message>& receiver) {
    while (auto message = receiver.recv()) process(std::move(*message));
}

void Worker::process(Message message) {
    std::visit([this](auto& m) { handle(m); }, message);
}

Worker::Freshness Worker::ensure_fresh() {
    if (!dirty_) return {};
    const auto walk_start = Clock::now();
    std::vector<Input> inputs = workspace_.collect_inputs(*metrics_, cache_ ? &cache_->inputs : nullptr);
    const Millis walk = whole_millis(Clock::now() - walk_start);

    // Unchanged inputs (nothing changed on disk, or an edit was undone) keep
    // the last result: resolving is the expensive step.
    if (cache_ && cache_->inputs == inputs) {
        dirty_ = false;
        return {walk, 0};
    }
    const auto resolve_start = Clock::now();
    // The last result is handed over to be updated: files whose result
    // cannot change are moved out of it instead of resolved again.
    ResolvedProgram* previous = kIncrementalResolve && cache_ ? &cache_->program : nullptr;
    ResolvedProgram program = resolve_inputs(inputs, *metrics_, &parse_cache_, previous);
    const Millis resolve = whole_millis(Clock::now() - resolve_start);
    cache_ = Cache{std::move(inputs), std::move(program)};
    dirty_ = false;
    return {walk, resolve};
}

const Input* Worker::find_input(std::string_view uri) const {
    return cache_ ? lsp::find_input(cache_->inputs, uri) : nullptr;
}

void Worker::handle(msg::SetRoots& m) {
    workspace_ = Workspace(std::move(m.roots));
    cache_.reset();
    parse_cache_.clear();
    published_.clear();
    token_cache_.clear();
    dirty_ = true;
}

void Worker::handle(msg::SetOpen& m) {
    workspace_.set_open(m.uri, std::move(m.text));
    dirty_ = true;
}

void Worker::handle(msg::ApplyChanges& m) {
    for (const ContentChange& change : m.changes) workspace_.apply_change(m.uri, change);
    dirty_ = true;
}

void Worker::handle(msg::CloseDocument& m) {
    workspace_.close(m.uri);
    token_cache_.erase(m.uri);
    dirty_ = true;
}

void Worker::handle(msg::RescanDisk&) { dirty_ = true; }

void Worker::handle(msg::RefreshDiagnostics& m) { m.reply.send(refresh_diagnostics()); }

RefreshOutput Worker::refresh_diagnostics() {
    const MetricsSnapshot before = metrics_->snapshot();
    const Freshness fresh = ensure_fresh();
    RefreshOutput out;
    out.walk_read_ms = fresh.walk_read_ms;
    out.resolve_ms = fresh.resolve_ms;
    if (cache_) {
        for (const Input& input : cache_->inputs) {
            const auto position = cache_->program.index_for(input.uri);
            if (!position) continue;
            // Pointers, not copies: a file can hold a million diagnostics,
            // of which at most the bound are published.
            const std::vector<const analysis::Diagnostic*> found = cache_->program.ordered_diagnostics_of(*position);
            std::vector<Diagnostic> list;
            if (!found.empty()) list = analysis::to_published_diagnostics(found, LineIndex(input.text));
            const auto last = published_.find(input.uri);
            if (last != published_.end() && last->second == list) continue;
            out.publish.emplace_back(input.uri, std::move(list));
        }
        // Present: among the inputs and a program file (what the loop above went through).
        for (const auto& [uri, list] : published_) {
            if (find_input(uri) == nullptr || !cache_->program.index_for(uri)) out.clear.push_back(uri);
        }
    }
    for (const auto& [uri, list] : out.publish) published_[uri] = list;
    for (const auto& uri : out.clear) published_.erase(uri);
    out.deltas = metrics_delta(before, metrics_->snapshot());
    return out;
}

Worker::DocumentView Worker::find_document(std::string_view uri) const {
    DocumentView view;
    view.input = find_input(uri);
    if (view.input == nullptr) return view;
    view.index = cache_->program.index_for(uri);
    view.file = cache_->program.file_for(uri);
    return view;
}

std::optional<Hover> Worker::hover_at(const std::string& uri, Position position) {
    ensure_fresh();
    if (const DocumentView doc = find_document(uri); doc.file != nullptr) {
        const LineIndex index(doc.input->text);
        const std::uint32_t offset = index.offset(position);
        // TODO(hover): the hover at `offset` of `*doc.file`; a hover found is the answer.
        static_cast<void>(offset);
    }
    if (auto reason = workspace_.exclusion_reason(uri)) return Hover{{"markdown", std::move(*reason)}, std::nullopt};
    return std::nullopt;
}

void Worker::handle(msg::HoverAt& m) { m.reply.send(hover_at(m.uri, m.position)); }

void Worker::handle(msg::DefinitionAt& m) {
    ensure_fresh();
    std::optional<Location> result;
    if (const DocumentView doc = find_document(m.uri); doc.index) {
        // TODO(navigation): the definition at the position, when its target
        // file is among the inputs.
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::DocumentLinks& m) {
    ensure_fresh();
    std::optional<std::vector<DocumentLink>> result;
    if (const DocumentView doc = find_document(m.uri); doc.index) {
        result.emplace();  // TODO(links): one link per import whose target file exists.
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::ReferencesAt& m) {
    ensure_fresh();
    std::optional<std::vector<Location>> result;
    if (const DocumentView doc = find_document(m.uri); doc.index && doc.file != nullptr) {
        result.emplace();  // TODO(navigation): references, honouring `m.include_declaration`.
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::DocumentSymbols& m) {
    ensure_fresh();
    std::optional<std::vector<SymbolInformation>> result;
    if (const DocumentView doc = find_document(m.uri); doc.file != nullptr) {
        result.emplace();  // TODO(symbols): the file's symbols, flat.
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::WorkspaceSymbols& m) {
    const std::string query = lower_case(m.query);
    ensure_fresh();
    std::vector<SymbolInformation> result;
    if (cache_) {
        const ResolvedProgram& program = cache_->program;
        for (std::size_t i = 0; i < program.program.files.size() && i < program.urls.size(); ++i) {
            // TODO(symbols): the symbols of file i matching `query`.
        }
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::PrepareRenameAt& m) {
    ensure_fresh();
    std::optional<Range> result;
    if (const DocumentView doc = find_document(m.uri); doc.index) {
        // TODO(navigation): the range of the renameable name at the position.
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::RenameAt& m) {
    ensure_fresh();
    std::optional<WorkspaceEdit> result;
    if (const DocumentView doc = find_document(m.uri); doc.index) {
        // TODO(navigation): one edit per reference (declaration included),
        // grouped by URI; none when there is no reference.
    }
    m.reply.send(std::move(result));
}

void Worker::handle(msg::CompletionAt& m) {
    ensure_fresh();
    std::optional<std::vector<CompletionItem>> result;
    if (const DocumentView doc = find_document(m.uri); doc.file != nullptr) {
        result.emplace();  // TODO(completion): the items at the position.
    }
    m.reply.send(std::move(result));
}

Worker::EncodedTokens Worker::encode_tokens(const std::string& uri) {
    EncodedTokens out;
    const MetricsSnapshot before = metrics_->snapshot();
    out.resolve_ms = ensure_fresh().resolve_ms;
    if (const DocumentView doc = find_document(uri); doc.file != nullptr) {
        const auto classify_start = Clock::now();
        // TODO(tokens): classify the identifiers of `*doc.file` and encode
        // them on a LineIndex of `doc.input->text`.
        out.tokens.emplace();
        out.classify_ms = whole_millis(Clock::now() - classify_start);
    }
    out.deltas = metrics_delta(before, metrics_->snapshot());
    return out;
}

void Worker::handle(msg::SemanticTokensFull& m) {
    EncodedTokens encoded = encode_tokens(m.uri);
    SemanticTokensReply reply{std::nullopt, encoded.deltas, encoded.resolve_ms, encoded.classify_ms};
    if (encoded.tokens) {
        const std::uint64_t id = take_result_id();
        token_cache_[m.uri] = {id, *encoded.tokens};
        reply.result = SemanticTokens{std::to_string(id), std::move(*encoded.tokens)};
    }
    m.reply.send(std::move(reply));
}

void Worker::handle(msg::SemanticTokensDelta& m) {
    EncodedTokens encoded = encode_tokens(m.uri);
    SemanticTokensDeltaReply reply{std::nullopt, encoded.deltas, encoded.resolve_ms, encoded.classify_ms};
    if (encoded.tokens) {
        auto previous = token_cache_.extract(m.uri);
        const std::uint64_t id = take_result_id();
        // A delta only makes sense against the list the client holds; any
        // other id (or none cached) gets the full list.
        if (!previous.empty() && m.previous_result_id == std::to_string(previous.mapped().result_id)) {
            reply.result = lsp::SemanticTokensDelta{std::to_string(id),
                                                    diff_tokens(previous.mapped().tokens, *encoded.tokens)};
        } else {
            reply.result = SemanticTokens{std::to_string(id), *encoded.tokens};
        }
        token_cache_[m.uri] = {id, std::move(*encoded.tokens)};
    }
    m.reply.send(std::move(reply));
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

// ---- the sending side ---------------------------------------------------------------

AnalysisHost AnalysisHost::spawn(std::shared_ptr<Metrics> metrics) {
    auto [sender, receiver] = make_channel<Message>();
    std::promise<void> finished;
    std::shared_future<void> finished_future = finished.get_future().share();
    try {
        std::thread([receiver = std::move(receiver), metrics = std::move(metrics),
                     finished = std::move(finished)]() mutable {
            set_current_thread_name(kAnalysisThreadName);
            {
                Worker worker(std::move(metrics));
                worker.run(receiver);
            }
            receiver = ChannelReceiver<Message>();
            finished.set_value();
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("spawn analysis thread\n", stderr);
        std::abort();
    }
    return AnalysisHost(std::move(sender), std::move(finished_future));
}

bool AnalysisHost::wait_finished(std::chrono::milliseconds timeout) const {
    if (!finished_.valid()) return true;
    return finished_.wait_for(timeout) == std::future_status::ready;
}

void AnalysisHost::set_roots(std::vector<std::filesystem::path> roots) const {
    sender_.send(msg::SetRoots{std::move(roots)});
}

void AnalysisHost::set_open(std::string uri, std::string text) const {
    sender_.send(msg::SetOpen{std::move(uri), std::move(text)});
}

void AnalysisHost::apply_changes(std::string uri, std::vector<ContentChange> changes) const {
    sender_.send(msg::ApplyChanges{std::move(uri), std::move(changes)});
}

void AnalysisHost::close(std::string uri) const { sender_.send(msg::CloseDocument{std::move(uri)}); }

void AnalysisHost::rescan_disk() const { sender_.send(msg::RescanDisk{}); }

template <class Reply, class Build>
ReplyReceiver<Reply> AnalysisHost::send_request(Build build) const {
    auto [reply_sender, reply_receiver] = make_reply<Reply>();
    // A failed send drops the message and its reply slot with it, which
    // closes the slot: the wait then gives none at once.
    sender_.send(build(std::move(reply_sender)));
    return std::move(reply_receiver);
}

ReplyReceiver<RefreshOutput> AnalysisHost::send_refresh() const {
    return send_request<RefreshOutput>([](auto reply) { return msg::RefreshDiagnostics{std::move(reply)}; });
}

ReplyReceiver<std::optional<Hover>> AnalysisHost::send_hover(std::string uri, Position position) const {
    return send_request<std::optional<Hover>>(
        [&](auto reply) { return msg::HoverAt{std::move(uri), position, std::move(reply)}; });
}

ReplyReceiver<std::optional<Location>> AnalysisHost::send_definition(std::string uri, Position position) const {
    return send_request<std::optional<Location>>(
        [&](auto reply) { return msg::DefinitionAt{std::move(uri), position, std::move(reply)}; });
}

ReplyReceiver<std::optional<std::vector<DocumentLink>>> AnalysisHost::send_document_link(std::string uri) const {
    return send_request<std::optional<std::vector<DocumentLink>>>(
        [&](auto reply) { return msg::DocumentLinks{std::move(uri), std::move(reply)}; });
}

ReplyReceiver<std::optional<std::vector<Location>>> AnalysisHost::send_references(std::string uri, Position position,
                                                                                   bool include_declaration) const {
    return send_request<std::optional<std::vector<Location>>>([&](auto reply) {
        return msg::ReferencesAt{std::move(uri), position, include_declaration, std::move(reply)};
    });
}

ReplyReceiver<std::optional<std::vector<SymbolInformation>>> AnalysisHost::send_document_symbol(
    std::string uri) const {
    return send_request<std::optional<std::vector<SymbolInformation>>>(
        [&](auto reply) { return msg::DocumentSymbols{std::move(uri), std::move(reply)}; });
}

ReplyReceiver<std::vector<SymbolInformation>> AnalysisHost::send_workspace_symbol(std::string query) const {
    return send_request<std::vector<SymbolInformation>>(
        [&](auto reply) { return msg::WorkspaceSymbols{std::move(query), std::move(reply)}; });
}

ReplyReceiver<std::optional<Range>> AnalysisHost::send_prepare_rename(std::string uri, Position position) const {
    return send_request<std::optional<Range>>(
        [&](auto reply) { return msg::PrepareRenameAt{std::move(uri), position, std::move(reply)}; });
}

ReplyReceiver<std::optional<WorkspaceEdit>> AnalysisHost::send_rename(std::string uri, Position position,
                                                                      std::string new_name) const {
    return send_request<std::optional<WorkspaceEdit>>([&](auto reply) {
        return msg::RenameAt{std::move(uri), std::move(new_name), position, std::move(reply)};
    });
}

ReplyReceiver<std::optional<std::vector<CompletionItem>>> AnalysisHost::send_completion(std::string uri,
                                                                                        Position position) const {
    return send_request<std::optional<std::vector<CompletionItem>>>(
        [&](auto reply) { return msg::CompletionAt{std::move(uri), position, std::move(reply)}; });
}

ReplyReceiver<SemanticTokensReply> AnalysisHost::send_semantic_tokens_full(std::string uri) const {
    return send_request<SemanticTokensReply>(
        [&](auto reply) { return msg::SemanticTokensFull{std::move(uri), std::move(reply)}; });
}

ReplyReceiver<SemanticTokensDeltaReply> AnalysisHost::send_semantic_tokens_full_delta(
    std::string uri, std::string previous_result_id) const {
    return send_request<SemanticTokensDeltaReply>([&](auto reply) {
        return msg::SemanticTokensDelta{std::move(uri), std::move(previous_result_id), std::move(reply)};
    });
}

}  // namespace vesk::lsp
