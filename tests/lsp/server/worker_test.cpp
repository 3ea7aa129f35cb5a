// The analysis thread's message loop and its staleness bookkeeping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "lsp/host.h"
#include "lsp/uri.h"
#include "support/requests.h"

namespace vesk::lsp {
namespace {

// A worker on its own thread behind a host, as the server runs it.
class WorkerLoop : public ::testing::Test {
protected:
    // The host owns the channel's sender and the worker thread owns its receiver. Every message
    // sent through the host is therefore handled in order on that one thread.
    WorkerLoop() {
        auto [sender, receiver] = make_channel<Message>();
        host_ = std::make_unique<AnalysisHost>(std::move(sender));
        // The thread reaches metrics_ through this. metrics_ is declared before host_ and thread_,
        // so it is already built when the thread starts.
        thread_ = std::thread([this, receiver = std::move(receiver)]() mutable {
            Worker worker(metrics_);
            worker.run(receiver);
        });
    }
    ~WorkerLoop() override {
        host_.reset();  // the last sender: the loop ends
        // The join must follow the reset; while a sender remains, run would keep waiting and the
        // join would never return.
        thread_.join();
    }

    // A document is among the analysis inputs when links are answered with a
    // list (empty for now) rather than "nothing".
    bool analysed(const std::string& uri) {
        // An empty reply means the thread never answered, which fails the test. A reply holding an
        // empty value means the document is not an analysis input.
        const auto reply = testing::ask_document_link(*host_, uri);
        EXPECT_TRUE(reply.has_value()) << "the analysis thread did not answer";
        return reply && reply->has_value();
    }

    std::shared_ptr<Metrics> metrics_ = std::make_shared<Metrics>();
    std::unique_ptr<AnalysisHost> host_;
    std::thread thread_;
};

// The document is opened and closed in turn, fifty messages in all, with a query after each. Even
// steps expect it analysed and odd steps do not, so each query must see the message sent just
// before it.
TEST_F(WorkerLoop, RequestsSeeEveryChangeSentBeforeThem) {
    const std::string uri = "untitled:doc";
    for (int i = 0; i < 50; ++i) {
        if (i % 2 == 0) {
            host_->set_open(uri, "text " + std::to_string(i));
        } else {
            host_->close(uri);
        }
        EXPECT_EQ(analysed(uri), i % 2 == 0) << "after message " << i;
    }
}

TEST_F(WorkerLoop, ChangeToUnopenedDocumentCreatesItsBuffer) {
    // The change carries a range, yet a document with no earlier buffer still becomes an input.
    host_->apply_changes("untitled:new", {ContentChange{Range{{0, 0}, {0, 0}}, "x"}});
    EXPECT_TRUE(analysed("untitled:new"));
}

TEST_F(WorkerLoop, SetRootsForgetsOpenBuffers) {
    host_->set_open("untitled:a", "a");
    ASSERT_TRUE(analysed("untitled:a"));
    // Setting roots, even to an empty list, drops the buffers opened before.
    host_->set_roots({});
    EXPECT_FALSE(analysed("untitled:a"));
}

TEST_F(WorkerLoop, SetRootsReplacesRootsAndForgetsBuffersAndPublished) {
    namespace fs = std::filesystem;
    // The process id in the directory name keeps runs that happen at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("vesk-worker-roots-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "a.vesk") << "module w.a\n";
    const std::string a = *path_to_file_uri(root / "a.vesk");

    host_->set_roots({root});
    // The buffer refers to an undeclared type, unlike the clean text on disk. A non-empty
    // diagnostic list therefore shows the buffer was analysed, not the file.
    host_->set_open(a, "module w.a\nstruct S { x: Missing; }\n");
    host_->set_open("untitled:scratch", "module w.s\n");
    auto first = host_->refresh();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->publish.size(), 2u);
    EXPECT_EQ(first->publish[0].first, a);
    EXPECT_FALSE(first->publish[0].second.empty()) << "the buffer's text was analysed";

    host_->set_roots({root});  // same root again: the buffers are forgotten
    auto second = host_->refresh();
    ASSERT_TRUE(second);
    // `published` was cleared too: every file is published again, nothing is
    // cleared, and a is analysed from disk.
    ASSERT_EQ(second->publish.size(), 1u);
    EXPECT_EQ(second->publish[0].first, a);
    // The disk text "module w.a\n" has no errors, so a is published with an empty list.
    EXPECT_TRUE(second->publish[0].second.empty());
    // The scratch buffer vanished, yet nothing is cleared, because the record of what was
    // published was reset along with the buffers.
    EXPECT_TRUE(second->clear.empty());
    EXPECT_FALSE(analysed("untitled:scratch"));

    host_->set_roots({});  // no roots: the disk file is gone from the project
    // With no roots left, the file on disk is no longer an input.
    EXPECT_FALSE(analysed(a));
    fs::remove_all(root);
}

TEST_F(WorkerLoop, ResolvesOnlyWhenInputsChange) {
    // Reads how many project resolves that refresh's deltas counted.
    const auto resolves = [](const RefreshOutput& out) { return counter_value(out.deltas, Counter::project_resolves); };
    host_->set_open("untitled:a", "one");
    auto first = host_->refresh();
    ASSERT_TRUE(first);
    EXPECT_EQ(resolves(*first), 1u);

    auto clean = host_->refresh();  // nothing dirty: no walk, no resolve
    ASSERT_TRUE(clean);
    EXPECT_EQ(resolves(*clean), 0u);

    // A disk rescan marks the inputs dirty. Because they come out the same, the refresh does not
    // resolve and resolve_ms stays 0.
    host_->rescan_disk();  // dirty, but the inputs come out the same
    auto rescanned = host_->refresh();
    ASSERT_TRUE(rescanned);
    EXPECT_EQ(resolves(*rescanned), 0u);
    EXPECT_EQ(rescanned->resolve_ms, 0u);

    // A change without a range replaces the whole text.
    host_->apply_changes("untitled:a", {ContentChange{std::nullopt, "two"}});
    auto edited = host_->refresh();
    ASSERT_TRUE(edited);
    EXPECT_EQ(resolves(*edited), 1u);

    // Inputs are compared by content, so resending identical text causes no resolve.
    host_->apply_changes("untitled:a", {ContentChange{std::nullopt, "two"}});  // same text again
    auto undone = host_->refresh();
    ASSERT_TRUE(undone);
    EXPECT_EQ(resolves(*undone), 0u);
}

// The URI belongs to no root and no buffer. Each query still gets an answer whose inner value is
// empty: nullopt for most kinds, no edit for rename, an empty list for workspace symbols, and no
// result for semantic tokens.
TEST_F(WorkerLoop, UnanswerableRequestsGetTheEmptyReplyOfTheirKind) {
    const std::string uri = "file:///nowhere/x.vesk";
    const Position at{0, 0};
    // The outer value being set means the analysis thread answered at all.
    ASSERT_TRUE(testing::ask_hover(*host_, uri, at));
    EXPECT_FALSE(testing::ask_hover(*host_, uri, at)->has_value());
    EXPECT_FALSE(testing::ask_definition(*host_, uri, at)->has_value());
    EXPECT_FALSE(testing::ask_references(*host_, uri, at, true)->has_value());
    EXPECT_FALSE(testing::ask_document_symbol(*host_, uri)->has_value());
    EXPECT_FALSE(testing::ask_prepare_rename(*host_, uri, at)->has_value());
    EXPECT_FALSE(testing::ask_rename(*host_, uri, at, "n")->edit.has_value());
    EXPECT_FALSE(testing::ask_completion(*host_, uri, at)->has_value());
    EXPECT_TRUE(testing::ask_workspace_symbol(*host_, "")->empty());
    EXPECT_FALSE(testing::ask_semantic_tokens_full(*host_, uri)->result.has_value());
    EXPECT_FALSE(testing::ask_semantic_tokens_full_delta(*host_, uri, "0")->result.has_value());
}

TEST(WorkspaceTest, ChangeWithoutBufferStartsFromEmptyText) {
    Workspace workspace;
    // With no buffer yet, the range is applied to empty text, so the result is exactly the
    // inserted text.
    workspace.apply_change("file:///a.vesk", ContentChange{Range{{3, 4}, {5, 6}}, "inserted"});
    EXPECT_EQ(workspace.open().at("file:///a.vesk"), "inserted");
}

TEST(WorkspaceTest, OpenBuffersBecomeInputsSortedByUri) {
    Workspace workspace;
    Metrics metrics;
    workspace.set_open("untitled:b", "B");
    workspace.set_open("file:///z.vesk", "Z");
    workspace.set_open("untitled:a", "A");
    workspace.close("untitled:b");
    EXPECT_EQ(workspace.collect_inputs(metrics), (std::vector<Input>{{"file:///z.vesk", "Z"}, {"untitled:a", "A"}}));
}

TEST(DiffTokensTest, FindsTheSingleChangedSpan) {
    using Tokens = std::vector<std::uint32_t>;
    // Each token is five numbers, so a, b and c are one token each.
    const Tokens a{0, 0, 3, 1, 0};
    const Tokens b{1, 2, 4, 2, 1};
    const Tokens c{0, 4, 1, 6, 0};
    struct Case {
        const char* name;
        Tokens old_tokens;
        Tokens new_tokens;
        std::vector<SemanticTokensEdit> edits;
    };
    const auto cat = [](std::initializer_list<Tokens> parts) {
        Tokens out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Each expected edit is start, delete count and new data, counted in numbers rather than
    // tokens. For example, replace_middle keeps five numbers of prefix and five of suffix and
    // swaps the five at offset 5 for c. At most one edit is expected, and none when the lists are
    // equal. In all_new, neither end matches, so all five old numbers are replaced.
    const Case cases[] = {
        {"equal", cat({a, b}), cat({a, b}), {}},
        {"both_empty", {}, {}, {}},
        {"append", cat({a}), cat({a, b}), {{5, 0, b}}},
        {"prepend", cat({b}), cat({a, b}), {{0, 0, a}}},
        {"replace_middle", cat({a, b, a}), cat({a, c, a}), {{5, 5, c}}},
        {"delete_end", cat({a, b}), cat({a}), {{5, 5, Tokens{}}}},
        {"all_new", cat({a}), cat({b, c}), {{0, 5, cat({b, c})}}},
        // Prefix and suffix may not overlap: [a a] -> [a] keeps one a.
        {"repeated_tokens", cat({a, a}), cat({a}), {{5, 5, Tokens{}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(features::diff_tokens(c.old_tokens, c.new_tokens), c.edits) << c.name;
}

}  // namespace
}  // namespace vesk::lsp
