// Edits through the worker: what it has published after a series of edits
// (each refresh updating the last program) must be what a fresh worker
// publishes for the final texts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lsp/host.h"

namespace vesk::lsp {
namespace {

// A worker on its own thread behind a host, as the server runs it.
class RunningWorker {
public:
    RunningWorker() {
        auto [sender, receiver] = make_channel<Message>();
        host_ = std::make_unique<AnalysisHost>(std::move(sender));
        thread_ = std::thread([this, receiver = std::move(receiver)]() mutable {
            Worker worker(metrics_);
            worker.run(receiver);
        });
    }
    ~RunningWorker() {
        host_.reset();
        thread_.join();
    }
    const AnalysisHost& host() const { return *host_; }

    // Refreshes and folds what it publishes and clears into `published`.
    void refresh() {
        auto out = host_->refresh();
        ASSERT_TRUE(out);
        for (auto& [uri, list] : out->publish) published[uri] = std::move(list);
        for (const auto& uri : out->clear) published.erase(uri);
    }

    std::map<std::string, std::vector<Diagnostic>> published;

private:
    std::shared_ptr<Metrics> metrics_ = std::make_shared<Metrics>();
    std::unique_ptr<AnalysisHost> host_;
    std::thread thread_;
};

// Variants of one file of module t.m<k>, which imports the two modules
// before it (cyclically): imported types, an imported connection, a
// duplicate module, a broken reference, a syntax error.
std::vector<std::string> variants_of(int k, int files) {
    const std::string K = std::to_string(k);
    const std::string a = std::to_string((k + files - 1) % files);
    const std::string b = std::to_string((k + files - 2) % files);
    const std::string head = "module t.m" + K + "\nimport t.m" + a + " (Rec" + a + ", Link" + a + ")\nimport t.m" + b +
                             " as a" + b + "\n";
    const std::string body = "component C" + K + ";\ncomponent D" + K + ";\nconnection Link" + K + " from C" + K +
                             " to D" + K + ";\n";
    return {
        head + "struct Rec" + K + " {\n    x: Rec" + a + ";\n    y: a" + b + ".Rec" + b + ";\n}\n" + body,
        head + "struct Rec" + K + " {\n    x: Missing;\n}\n" + body,
        head + "struct RecZ" + K + " {\n    x: Rec" + a + ";\n}\n" + body,
        head + "struct Rec" + K + " {\n    x: Rec" + a + "\n" + body,
        "module t.m" + a + "\nstruct Rec" + K + " {}\n",
        head + "struct Rec" + K + " {\n    x: Rec" + a + ";\n}\nlocal protocol P" + K + " in C" + K +
            " {\n    send 1 on Link" + a + ";\n}\n" + body,
    };
}

TEST(WorkerUpdate, PublishedAfterEditsEqualsFreshAnalysis) {
    constexpr int kFiles = 6;
    std::vector<std::vector<std::string>> variants;
    std::vector<std::string> texts;
    RunningWorker edited;
    for (int k = 0; k < kFiles; ++k) {
        variants.push_back(variants_of(k, kFiles));
        texts.push_back(variants.back().front());
        edited.host().set_open("untitled:f" + std::to_string(k), texts.back());
    }
    edited.refresh();
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const int k = static_cast<int>(rng() % kFiles);
        texts[k] = variants[k][rng() % variants[k].size()];
        edited.host().apply_changes("untitled:f" + std::to_string(k), {ContentChange{std::nullopt, texts[k]}});
        edited.refresh();

        RunningWorker fresh;
        for (int f = 0; f < kFiles; ++f) fresh.host().set_open("untitled:f" + std::to_string(f), texts[f]);
        fresh.refresh();
        ASSERT_EQ(edited.published, fresh.published) << "round " << round << ", edited file " << k;
    }
}

// Two files of one package use an annotation declared `| Unique |` in a
// third, and neither imports the other: an edit of the first use moves the
// report in or out of the second file, which the update does not resolve
// again. It must be published all the same.
TEST(WorkerUpdate, PublishesAFileWhoseUniqueAnnotationReportMoved) {
    const std::string decl = "module t.a\nannotation Tag(v: uint16) | Struct Unique |\n";
    const auto user = [](const std::string& module, const std::string& arg) {
        return "module t." + module + "\nimport t.a (Tag)\n@Tag(" + arg + ") struct S {}\n";
    };
    // (file, text) edits in order, then how many diagnostics the last file has.
    struct Step {
        int file;
        std::string text;
        size_t last_file_diagnostics;
    };
    const std::vector<Step> steps{
        {1, user("b", "2"), 0},
        {1, user("b", "0x1"), 1},
        {0, decl + "@Tag(1) struct First {}\n", 1},
        {0, decl, 1},
        {1, user("b", "3"), 0},
    };
    std::vector<std::string> texts{decl, user("b", "1"), user("c", "1")};
    RunningWorker edited;
    for (size_t k = 0; k < texts.size(); ++k) edited.host().set_open("untitled:f" + std::to_string(k), texts[k]);
    edited.refresh();
    ASSERT_EQ(edited.published["untitled:f2"].size(), 1u);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        texts[step.file] = step.text;
        edited.host().apply_changes("untitled:f" + std::to_string(step.file), {ContentChange{std::nullopt, step.text}});
        edited.refresh();
        RunningWorker fresh;
        for (size_t k = 0; k < texts.size(); ++k) fresh.host().set_open("untitled:f" + std::to_string(k), texts[k]);
        fresh.refresh();
        ASSERT_EQ(edited.published, fresh.published) << "step " << i;
        EXPECT_EQ(edited.published["untitled:f2"].size(), step.last_file_diagnostics) << "step " << i;
    }
}

}  // namespace
}  // namespace vesk::lsp
