#include "lsp/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "lsp/position.h"

namespace vesk::lsp {

namespace {

using Clock = std::chrono::steady_clock;

// Refreshes update the last program instead of resolving everything again
// (results are the same; the differential tests hold the two roads equal).
constexpr bool kIncrementalResolve = true;

}  // namespace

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
    // The features' view of the last result goes before the result is
    // updated (which moves files out of it).
    snapshot_.reset();
    const auto resolve_start = Clock::now();
    // The last result is handed over to be updated: files whose result
    // cannot change are moved out of it instead of resolved again.
    ResolvedProgram* previous = kIncrementalResolve && cache_ ? &cache_->program : nullptr;
    ResolvedProgram program = resolve_inputs(inputs, *metrics_, &parse_cache_, previous);
    for (std::uint64_t& stamp : program.stamps) {
        if (stamp == 0) stamp = ++last_stamp_;
    }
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
    snapshot_.reset();
    cache_.reset();
    parse_cache_.clear();
    published_.clear();
    token_history_.clear();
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
    token_history_.forget(m.uri);
    dirty_ = true;
}

void Worker::handle(msg::RescanDisk&) { dirty_ = true; }

void Worker::handle(msg::RefreshDiagnostics& m) { m.reply.send(refresh_diagnostics()); }

RefreshOutput Worker::refresh_diagnostics() {
    const MetricsSnapshot before = metrics_->snapshot();
    const Freshness fresh = ensure_fresh();
    RefreshOutput out;
    std::vector<std::uint64_t> stamps;  // of each entry of out.publish
    out.walk_read_ms = fresh.walk_read_ms;
    out.resolve_ms = fresh.resolve_ms;
    if (cache_) {
        const std::vector<std::string>& urls = cache_->program.urls;
        std::size_t next_file = 0;
        std::size_t published_present = 0;  // entries of `published_` met below
        for (const Input& input : cache_->inputs) {
            // The program's files are the inputs in their order, less any
            // input that made no file: one comparison finds the position
            // where a lookup would hash every URI.
            if (next_file == urls.size() || urls[next_file] != input.uri) continue;
            const std::size_t position = next_file++;
            const std::uint64_t stamp = cache_->program.stamps[position];
            const auto last = published_.find(input.uri);
            if (last != published_.end()) ++published_present;
            // Same stamp: the same diagnostics on the same text as last time.
            if (last != published_.end() && last->second.stamp == stamp) continue;
            // Pointers, not copies: a file can hold a million diagnostics,
            // of which at most the bound are published.
            const std::vector<const analysis::Diagnostic*> found = cache_->program.ordered_diagnostics_of(position);
            std::vector<Diagnostic> list;
            if (!found.empty()) list = analysis::to_published_diagnostics(found, LineIndex(input.text));
            if (last != published_.end() && last->second.list == list) {
                last->second.stamp = stamp;
                continue;
            }
            out.publish.emplace_back(input.uri, std::move(list));
            stamps.push_back(stamp);
        }
        // Present: among the inputs and a program file (what the loop above
        // went through). When the loop met every published URI, none is to
        // be cleared and looking each one up again can be spared.
        if (published_present != published_.size()) {
            for (const auto& [uri, list] : published_) {
                if (find_input(uri) == nullptr || !cache_->program.index_for(uri)) out.clear.push_back(uri);
            }
        }
    }
    for (std::size_t i = 0; i < out.publish.size(); ++i) {
        published_[out.publish[i].first] = Published{stamps[i], out.publish[i].second};
    }
    for (const auto& uri : out.clear) published_.erase(uri);
    out.deltas = metrics_delta(before, metrics_->snapshot());
    return out;
}

void Worker::handle(msg::Request& m) {
    if (!m.job) return;
    const MetricsSnapshot before = metrics_->snapshot();
    const Freshness fresh = ensure_fresh();
    if (cache_ && !snapshot_) snapshot_ = std::make_unique<features::Snapshot>(cache_->inputs, cache_->program);
    features::RequestContext request(snapshot_.get(), workspace_, *metrics_, before, fresh, token_history_);
    m.job->run(request);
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

ReplyReceiver<RefreshOutput> AnalysisHost::send_refresh() const {
    return send_message<RefreshOutput>([](auto reply) { return msg::RefreshDiagnostics{std::move(reply)}; });
}

}  // namespace vesk::lsp
