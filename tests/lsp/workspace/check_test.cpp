// The `check` command: its line format, its summary and whole runs over the
// example projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "lsp/check.h"
#include "support/snapshot.h"

namespace vesk::lsp {
namespace {

TEST(CheckFormatTest, SummaryCountsInSingularAndPlural) {
    EXPECT_EQ(format_check_summary(0, 0, 0), "0 errors, 0 warnings in 0 files");
    EXPECT_EQ(format_check_summary(1, 1, 1), "1 error, 1 warning in 1 file");
    EXPECT_EQ(format_check_summary(2, 1, 5), "2 errors, 1 warning in 5 files");
    EXPECT_EQ(format_check_summary(1, 3, 2), "1 error, 3 warnings in 2 files");
}

TEST(CheckFormatTest, LineAndColumnAreOneBasedAndCountCharacters) {
    // "é" is two bytes and "𝄞" four (two UTF-16 units): both count as one.
    const std::string text = "module m\r\n\xC3\xA9\xF0\x9D\x84\x9E bad\n";
    const std::uint32_t bad = static_cast<std::uint32_t>(text.find("bad"));
    struct Case {
        analysis::Diagnostic diagnostic;
        std::string line;
    };
    const Case cases[] = {
        {{"unknown name `bad`", "unresolved-reference", {bad, bad + 3}, 0},
         "f.vesk:2:4: error: unknown name `bad` [unresolved-reference]"},
        {{"first", "expected", {0, 1}, 1}, "f.vesk:1:1: warning: first [expected]"},
        {{"at the end", "expected", {static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(text.size())}, 0},
         "f.vesk:3:1: error: at the end [expected]"},
    };
    const LineIndex index(text);
    for (const Case& c : cases) EXPECT_EQ(format_check_line("f.vesk", index, c.diagnostic), c.line);
}

// Runs `check` from the repository root so the printed paths are relative.
struct CheckRun {
    int status;
    std::string out;
    std::string err;
};

CheckRun run_from_source_dir(const std::vector<std::string>& roots) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(testing::source_dir());
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_check(roots, out, err);
    std::filesystem::current_path(cwd);
    return {status, out.str(), err.str()};
}

TEST(CheckRunTest, ShopExample) {
    // The shop is meant to be clean: its snapshot should hold the summary line
    // only. Any other line there is a finding of the analysis to look at.
    const CheckRun run = run_from_source_dir({"examples/shop"});
    EXPECT_EQ(run.status, run.out.find(": error: ") == std::string::npos ? 0 : 1);
    EXPECT_EQ(run.err, "");
    testing::check_snapshot(testing::test_data_dir() / "check" / "shop.out", run.out);
}

TEST(CheckRunTest, BrokenExampleReportsEveryProblem) {
    const CheckRun run = run_from_source_dir({"examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    testing::check_snapshot(testing::test_data_dir() / "check" / "broken.out", run.out);
}

TEST(CheckRunTest, MissingRootIsAUsageError) {
    const CheckRun run = run_from_source_dir({"examples/shop", "examples/no-such-dir"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk-lsp check: cannot read 'examples/no-such-dir': no such directory\n");
    const CheckRun file = run_from_source_dir({"examples/shop/orders.vesk"});
    EXPECT_EQ(file.status, 2);
    EXPECT_EQ(file.err, "vesk-lsp check: cannot read 'examples/shop/orders.vesk': not a directory\n");
}

}  // namespace
}  // namespace vesk::lsp
