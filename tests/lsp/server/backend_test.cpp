// Backend behaviour around the analysis thread: refresh publishing,
// debouncing, initialize's roots and log lines, a dead analysis thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "lsp/server.h"

namespace vesk::lsp {
namespace {

using namespace std::chrono_literals;

// Collects what the server writes, one parsed message per frame.
class Sink {
public:
    // A frame's headers end at a blank line (CRLF CRLF), so the JSON body starts 4 bytes past it.
    // The mutex is there because writes can come from several threads. The callback captures this,
    // so the Sink must outlive every writer it hands out.
    std::shared_ptr<MessageWriter> writer() {
        return std::make_shared<MessageWriter>([this](std::string_view frame) {
            const auto body = frame.substr(frame.find("\r\n\r\n") + 4);
            std::lock_guard lock(mutex_);
            messages_.push_back(json::parse(body));
        });
    }
    // Returns a copy taken under the lock, so callers can iterate while other threads keep
    // writing.
    std::vector<json> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Keeps only window/logMessage notifications and returns their text in write order.
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        for (const json& m : messages()) {
            if (m.value("method", "") == "window/logMessage") out.push_back(m["params"]["message"]);
        }
        return out;
    }
    // Returns the params of each publishDiagnostics notification, in write order.
    std::vector<json> published() {
        std::vector<json> out;
        for (const json& m : messages()) {
            if (m.value("method", "") == "textDocument/publishDiagnostics") out.push_back(m["params"]);
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<json> messages_;
};

// Stands in for the analysis thread: answers refreshes with prepared
// outputs and counts them; every other message is dropped unanswered.
class FakeAnalysis {
public:
    // The loop ends only when recv returns empty, that is once sender_ and every copy handed out
    // through host() are gone. A refresh takes the oldest queued output, or a default
    // RefreshOutput when none is queued. The count is raised before the reply is sent, so
    // wait_for_refreshes never lags behind what the backend has received.
    FakeAnalysis() {
        auto [sender, receiver] = make_channel<Message>();
        sender_ = std::move(sender);
        thread_ = std::thread([this, receiver = std::move(receiver)]() mutable {
            while (auto message = receiver.recv()) {
                if (auto* refresh = std::get_if<msg::RefreshDiagnostics>(&*message)) {
                    RefreshOutput out;
                    {
                        std::lock_guard lock(mutex_);
                        if (!outputs_.empty()) {
                            out = std::move(outputs_.front());
                            outputs_.erase(outputs_.begin());
                        }
                        ++refreshes_;
                    }
                    changed_.notify_all();
                    // The reply is sent outside the lock.
                    refresh->reply.send(std::move(out));
                }
            }
        });
    }
    // Dropping sender_ first lets recv end so the join returns. Backends built from host() hold
    // their own copies, so a FakeAnalysis must be declared before its Backend and therefore
    // destroyed after it.
    ~FakeAnalysis() {
        sender_ = {};
        thread_.join();
    }
    AnalysisHost host() { return AnalysisHost(sender_); }
    void queue(RefreshOutput out) {
        std::lock_guard lock(mutex_);
        outputs_.push_back(std::move(out));
    }
    int refreshes() {
        std::lock_guard lock(mutex_);
        return refreshes_;
    }
    // Gives up after 10 seconds and returns false; this is a hang guard, not a timing expectation.
    bool wait_for_refreshes(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return refreshes_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RefreshOutput> outputs_;
    int refreshes_ = 0;
    ChannelSender<Message> sender_;
    std::thread thread_;
};

// Builds an error diagnostic whose source and code are fixed; only the message varies.
Diagnostic diagnostic(std::string message) {
    Diagnostic d;
    d.message = std::move(message);
    d.source = "vesk";
    d.code = "expected";
    d.severity = DiagnosticSeverity::error;
    return d;
}

// The cases show the delay is the last resolve time in milliseconds, clamped to [30, 200]. For
// example, 12 becomes 30, 120 stays 120, and 900 becomes 200. UINT64_MAX also gives 200, so huge
// values do not overflow.
TEST(DebounceTest, ClampsTheLastResolveDuration) {
    const std::pair<std::uint64_t, std::chrono::milliseconds> cases[] = {
        {0, 30ms}, {12, 30ms}, {30, 30ms}, {120, 120ms}, {200, 200ms}, {900, 200ms}, {UINT64_MAX, 200ms}};
    for (const auto& [last, delay] : cases) EXPECT_EQ(debounce_delay(last), delay) << last;
}

TEST(RefreshTest, PublishesChangedAndClearedFilesAndCountsThem) {
    Sink sink;
    FakeAnalysis analysis;
    Runtime runtime(2);
    auto metrics = std::make_shared<Metrics>();
    // trace is on, so the refresh log line checked below is written.
    Backend backend(Client(sink.writer()), runtime, analysis.host(), metrics, /*trace=*/true);

    RefreshOutput out;
    out.resolve_ms = 42;
    // deltas is indexed by the Counter's numeric value.
    out.deltas[static_cast<std::size_t>(Counter::files_read)] = 3;
    out.deltas[static_cast<std::size_t>(Counter::bytes_read)] = 5000;
    // b.vesk is published with an empty list, which counts as a publish; the entry in clear does
    // not.
    out.publish = {{"file:///a.vesk", {diagnostic("one"), diagnostic("two")}}, {"file:///b.vesk", {}}};
    out.clear = {"file:///gone.vesk"};
    analysis.queue(std::move(out));
    // The sink is read right after this call, so refresh_now must have received the reply and
    // written every publish before it returns.
    backend.shared().refresh_now();

    const auto published = sink.published();
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0]["uri"], "file:///a.vesk");
    EXPECT_EQ(published[0]["diagnostics"].size(), 2u);
    EXPECT_FALSE(published[0].contains("version"));
    EXPECT_EQ(published[1]["uri"], "file:///b.vesk");
    // Publishes come first in their given order, then each cleared file as an empty diagnostics
    // array.
    EXPECT_EQ(published[2], (json{{"uri", "file:///gone.vesk"}, {"diagnostics", json::array()}}));
    // Cleared files are not counted as publishes.
    EXPECT_EQ(metrics->get(Counter::publishes), 2u);
    // Two diagnostics come from a.vesk and none from b.vesk.
    EXPECT_EQ(metrics->get(Counter::published_diagnostics), 2u);
    EXPECT_EQ(backend.shared().last_resolve_ms.load(), 42u);

    const auto logs = sink.log_lines();
    ASSERT_EQ(logs.size(), 1u);
    // The 5000 bytes appear as 4 KB, consistent with whole kilobytes of 1024 bytes.
    EXPECT_TRUE(logs[0].starts_with("vesk-lsp trace | refresh: ")) << logs[0];
    EXPECT_TRUE(logs[0].ends_with(" ms, resolve 42 ms) \u2014 3 files / 4 KB read, 0 entries excluded by "
                                  ".veskignore, 0 parsed, 0 project resolve(s), 2 publish(es) carrying 2 diagnostics"))
        << logs[0];
}

// The second reply has resolve_ms 0, yet last_resolve_ms stays at 77, so a zero counts as no
// measurement. Trace is off and nothing is published, so nothing is written at all.
TEST(RefreshTest, ZeroResolveKeepsTheLastMeasurement) {
    Sink sink;
    FakeAnalysis analysis;
    Runtime runtime(1);
    Backend backend(Client(sink.writer()), runtime, analysis.host(), std::make_shared<Metrics>(), false);
    RefreshOutput measured;
    measured.resolve_ms = 77;
    analysis.queue(std::move(measured));
    analysis.queue(RefreshOutput{});
    backend.shared().refresh_now();
    backend.shared().refresh_now();
    EXPECT_EQ(backend.shared().last_resolve_ms.load(), 77u);
    EXPECT_TRUE(sink.messages().empty());  // nothing to publish, no trace
}

TEST(RefreshTest, BurstOfChangesRefreshesOnce) {
    Sink sink;
    FakeAnalysis analysis;
    Runtime runtime(2);
    Backend backend(Client(sink.writer()), runtime, analysis.host(), std::make_shared<Metrics>(), false);
    // A delay based on 0 clamps to the 30 ms minimum.
    backend.shared().last_resolve_ms = 0;  // the shortest delay
    DidChangeTextDocumentParams change{{"untitled:a"}, {ContentChange{std::nullopt, "x"}}};
    // Each change schedules its own debounced refresh.
    for (int i = 0; i < 3; ++i) backend.did_change(change);
    ASSERT_TRUE(analysis.wait_for_refreshes(1));
    // The earlier two were due first and found their generation superseded.
    runtime.shutdown();
    EXPECT_EQ(analysis.refreshes(), 1);
}

TEST(RefreshTest, ImmediateRefreshSupersedesAPendingDebouncedOne) {
    Sink sink;
    FakeAnalysis analysis;
    Runtime runtime(2);
    Backend backend(Client(sink.writer()), runtime, analysis.host(), std::make_shared<Metrics>(), false);
    backend.shared().last_resolve_ms = 0;
    backend.did_change({{"untitled:a"}, {ContentChange{std::nullopt, "x"}}});
    // When the debounced task comes due it does not refresh again, so the count stays at one.
    backend.shared().refresh_now();
    std::this_thread::sleep_for(100ms);  // well past the 30 ms delay
    runtime.shutdown();
    EXPECT_EQ(analysis.refreshes(), 1);
}

TEST(RefreshTest, EmptyChangeListSchedulesNothing) {
    Sink sink;
    FakeAnalysis analysis;
    Runtime runtime(1);
    Backend backend(Client(sink.writer()), runtime, analysis.host(), std::make_shared<Metrics>(), false);
    backend.did_change({{"untitled:a"}, {}});
    // Generation 0 shows an empty change list leaves the generation untouched.
    EXPECT_EQ(backend.shared().generation.load(), 0u);
}

TEST(BackendTest, DeadAnalysisThreadGivesEmptyAnswers) {
    Sink sink;
    Runtime runtime(1);
    auto [sender, receiver] = make_channel<Message>();
    // With the receiver destroyed, every send through the host fails, so each request gets no
    // reply value.
    receiver = ChannelReceiver<Message>();  // the thread is gone
    Backend backend(Client(sink.writer()), runtime, AnalysisHost(sender), std::make_shared<Metrics>(), true);
    // Every routed request, through its row of the method table.
    const json doc = {{"textDocument", {{"uri", "file:///a.vesk"}}}};
    const json at = {{"textDocument", {{"uri", "file:///a.vesk"}}}, {"position", {{"line", 0}, {"character", 0}}}};
    json references = at;
    references["context"] = {{"includeDeclaration", true}};
    json rename = at;
    rename["newName"] = "n";
    json delta = doc;
    delta["previousResultId"] = "0";
    struct Case {
        std::string method;
        json params;
        json expected;
    };
    // Each document request expects null; workspace/symbol expects an empty array.
    const std::vector<Case> cases = {
        {"textDocument/hover", at, nullptr},
        {"textDocument/definition", at, nullptr},
        {"textDocument/references", references, nullptr},
        {"textDocument/prepareRename", at, nullptr},
        {"textDocument/rename", rename, nullptr},
        {"textDocument/completion", at, nullptr},
        {"textDocument/documentSymbol", doc, nullptr},
        {"workspace/symbol", {{"query", ""}}, json::array()},
        {"textDocument/documentLink", doc, nullptr},
        {"textDocument/semanticTokens/full/delta", delta, nullptr},
        {"textDocument/semanticTokens/full", doc, nullptr},
    };
    const MethodTable table = build_method_table(backend);
    for (const Case& c : cases) {
        const auto entry = table.find(c.method);
        ASSERT_NE(entry, table.end()) << c.method;
        ASSERT_TRUE(entry->second.bind_request) << c.method;
        // bind_request returns an optional callable. Calling it yields another callable, and
        // calling that produces the RequestOutcome, run here on the test thread.
        const auto start = entry->second.bind_request(c.params);
        ASSERT_TRUE(start.has_value()) << c.method;
        const features::RequestOutcome outcome = (*start)()();
        ASSERT_TRUE(std::holds_alternative<json>(outcome)) << c.method;
        EXPECT_EQ(std::get<json>(outcome), c.expected) << c.method;
    }
    // This refresh cannot reach the analysis thread either, so nothing is published and no refresh
    // trace is written even though trace is on.
    backend.shared().refresh_now();
    // No publish and no refresh trace; the token handler still traces, with zeros.
    EXPECT_TRUE(sink.published().empty());
    const auto logs = sink.log_lines();
    // Only the two semantic-token requests log, one line each, in case order.
    ASSERT_EQ(logs.size(), 2u);
    for (const auto& line : logs) {
        EXPECT_TRUE(line.ends_with(" ms, classify 0 ms) \u2014 0 identifier tokens, 0 of them resolved through type "
                                   "inference"))
            << line;
    }
    EXPECT_TRUE(logs[0].starts_with("vesk-lsp trace | semanticTokens/full/delta: ")) << logs[0];
    EXPECT_TRUE(logs[1].starts_with("vesk-lsp trace | semanticTokens/full: ")) << logs[1];
}

// The cases show folders win whenever present, even when empty, and rootUri is used only when
// folders are absent. Only file: URIs become roots, with the scheme removed; other URIs are
// skipped.
TEST(InitializeTest, RootsComeFromFoldersOrRootUri) {
    const auto folders = [](std::vector<std::string> uris) {
        std::vector<WorkspaceFolder> out;
        for (auto& uri : uris) out.push_back({uri, "name"});
        return out;
    };
    struct Case {
        const char* name;
        InitializeParams params;
        std::vector<std::filesystem::path> roots;
    };
    const Case cases[] = {
        {"folders_in_order", {folders({"file:///b", "file:///a"}), std::nullopt}, {"/b", "/a"}},
        {"non_file_folder_skipped", {folders({"file:///a", "vscode-vfs://host/x"}), "file:///ignored"}, {"/a"}},
        {"empty_folders_beat_root_uri", {folders({}), "file:///root"}, {}},
        {"root_uri_alone", {std::nullopt, "file:///root"}, {"/root"}},
        {"non_file_root_uri", {std::nullopt, "untitled:x"}, {}},
        {"nothing", {std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(workspace_roots(c.params), c.roots) << c.name;
}

TEST(InitializeTest, LogsTheScanConfiguration) {
    // The process id keeps concurrent test runs out of each other's directory.
    const auto root = std::filesystem::temp_directory_path() / ("vesk-lsp-init-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // The six lines include a comment, a blank line, a padded CRLF-ended entry and "///"; the
    // expected log counts three of them as patterns.
    std::ofstream(root / ".veskignore") << "# generated\nbuild/\n\n  *.tmp.vesk  \r\n///\n/vendor\n";
    // A root without a .veskignore adds no "applying" line.
    const auto other = root / "no-rules";
    std::filesystem::create_directories(other);

    struct Case {
        InitializeParams params;
        std::vector<std::string> lines;
    };
    const std::string root_uri = "file://" + root.string();
    // In the first case an empty folder list wins over rootUri, so there are no roots and only the
    // warning is logged. In the second, both roots are listed in order and only root's ignore file
    // is reported.
    const Case cases[] = {
        {{std::vector<WorkspaceFolder>{}, root_uri},
         {"vesk-lsp: no workspace roots \u2014 only open buffers will be analyzed"}},
        {{std::vector<WorkspaceFolder>{{root_uri, "r"}, {"file://" + other.string(), "o"}}, std::nullopt},
         {"vesk-lsp: scanning 2 root(s): " + root.string() + ", " + other.string(),
          "vesk-lsp: applying 3 .veskignore pattern(s) from " + root.string() + "/.veskignore"}},
    };
    for (const Case& c : cases) {
        Sink sink;
        FakeAnalysis analysis;
        Runtime runtime(1);
        Backend backend(Client(sink.writer()), runtime, analysis.host(), std::make_shared<Metrics>(), false);
        const json result = backend.initialize(c.params);
        // serverInfo is returned whether or not any roots were found.
        EXPECT_EQ(result["serverInfo"], (json{{"name", "vesk-lsp"}, {"version", "1.1.1"}}));
        EXPECT_EQ(sink.log_lines(), c.lines);
    }
    // Only EXPECT checks come before this line, so the directory is removed even when one of them
    // fails.
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vesk::lsp
