// The `check` command: its line format, its summary and whole runs over the
// example projects.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lsp/check.h"
#include "lsp/uri.h"
#include "lsp/workspace/long_path.h"
#include "support/snapshot.h"

namespace vesk::lsp {
namespace {

TEST(CheckFormatTest, SummaryCountsInSingularAndPlural) {
    EXPECT_EQ(format_check_summary(0, 0, 0), "0 errors, 0 warnings in 0 files");
    EXPECT_EQ(format_check_summary(1, 1, 1), "1 error, 1 warning in 1 file");
    EXPECT_EQ(format_check_summary(2, 1, 5), "2 errors, 1 warning in 5 files");
    EXPECT_EQ(format_check_summary(1, 3, 2), "1 error, 3 warnings in 2 files");
    EXPECT_EQ(format_check_summary(0, 0, 0, 2), "0 errors, 0 warnings in 0 files, 2 skipped");
}

TEST(CheckFormatTest, EscapesWhatWouldBreakTheLine) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"dir/plain name.vesk", "dir/plain name.vesk"},
        {"a\nb.vesk", "a\\nb.vesk"},
        {"a\r\tb", "a\\r\\tb"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
        {"bad \xFF\xC3 byte", "bad \\xff\\xc3 byte"},
        {"nel \xC2\x85 ls \xE2\x80\xA8", "nel \\u0085 ls \\u2028"},
        {"kept: \xC3\xA9 \xF0\x9D\x84\x9E back\\slash", "kept: \xC3\xA9 \xF0\x9D\x84\x9E back\\slash"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_for_line(c.text), c.shown) << c.shown;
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

TEST(CheckFormatTest, JsonRecordFieldsAndEscaping) {
    const analysis::Diagnostic diagnostic{"could not resolve `a\"b`", "unresolved-reference", {0, 1}, 1};
    struct Case {
        std::string path;
        std::string json;
    };
    const Case cases[] = {
        {"d/a.vesk",
         R"({"path":"d/a.vesk","line":3,"column":5,"end":{"line":4,"column":1},"severity":"warning",)"
         R"("code":"unresolved-reference","message":"could not resolve `a\"b`"})"},
        // Control characters are JSON escapes; a byte that is not UTF-8 cannot
        // be written as JSON text and becomes U+FFFD instead of failing.
        {std::string("t\tn\n\x01\xFF\xC3\xA9"),
         "{\"path\":\"t\\tn\\n\\u0001\xEF\xBF\xBD\xC3\xA9\",\"line\":3,\"column\":5,\"end\":{\"line\":4,\"column\":1},"
         "\"severity\":\"warning\",\"code\":\"unresolved-reference\",\"message\":\"could not resolve `a\\\"b`\"}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_check_json({c.path, {2, 4}, {3, 0}, &diagnostic}), c.json) << escape_for_line(c.path);
    }
}

TEST(CheckFormatTest, SarifArtifactUris) {
    struct Case {
        std::string path;
        std::string uri;
    };
    const Case cases[] = {
        {"dir/a_b-c.~1.vesk", "dir/a_b-c.~1.vesk"},
        {"odd name/#?%.vesk", "odd%20name/%23%3F%25.vesk"},
        {"t\tx/\xC3\xA9\xFF", "t%09x/%C3%A9%FF"},
        {"/abs/odd name.vesk", "file:///abs/odd%20name.vesk"},
    };
    for (const Case& c : cases) EXPECT_EQ(check_artifact_uri(c.path), c.uri) << escape_for_line(c.path);
}

// Printed paths are made once per directory and completed per file; they must
// read exactly as the direct road (URI to path, path under its root,
// normalised) names each file, whatever the root looked like as typed.
TEST(CheckFormatTest, DisplayPathsPerDirectoryEqualTheDirectRoad) {
    namespace fs = std::filesystem;
    const fs::path cwd = fs::current_path();
    const std::vector<std::string> given = {".", "./", "sub/..", "sub", "sub/", "sub//deeper/.", "../up",
                                            cwd.string() + "/abs", "/"};
    std::vector<CheckRoot> roots;
    for (const std::string& text : given) roots.push_back({text, fs::absolute(text).lexically_normal()});
    const std::vector<std::string> directories = {"", "sub", "sub/deeper", "with space", "pct%2F", "Ã©tÿ"};
    const std::vector<std::string> names = {"m.vesk", "odd name.vesk", "pct%41.vesk", "q?x#y.vesk",
                                            "badÿ.vesk", "back\\slash.vesk", "...vesk", "nl\nx.vesk"};
    std::vector<std::string> uris;
    for (const CheckRoot& root : roots) {
        for (const std::string& directory : directories) {
            for (const std::string& name : names) {
                uris.push_back(*path_to_file_uri(root.absolute / directory / name));
            }
        }
    }
    uris.push_back(*path_to_file_uri(cwd.root_path() / "elsewhere-than-any-root" / "x.vesk"));
    uris.push_back("untitled:not-a-file");
    for (std::size_t pass = 0; pass < 2; ++pass) {  // the second pass finds every directory made
        CheckDisplayPaths display(roots);
        // One pass in order, one in reverse, so directories are met in other orders.
        for (std::size_t k = 0; k < uris.size(); ++k) {
            const std::string& uri = pass == 0 ? uris[k] : uris[uris.size() - 1 - k];
            EXPECT_EQ(display.of(uri), check_display_path(roots, uri)) << uri;
            EXPECT_EQ(display.of(uri), check_display_path(roots, uri)) << uri << " (again)";
        }
    }
    // Each root alone, so the first root holding a file is each one in turn.
    for (const CheckRoot& root : roots) {
        const std::vector<CheckRoot> one = {root};
        CheckDisplayPaths display(one);
        for (const std::string& uri : uris) EXPECT_EQ(display.of(uri), check_display_path(one, uri)) << uri;
    }
}

// Runs `check` from the repository root so the printed paths are relative.
struct CheckRun {
    int status;
    std::string out;
    std::string err;
};

CheckRun run_in(const std::filesystem::path& dir, const std::vector<std::string>& roots) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_check(roots, out, err);
    std::filesystem::current_path(cwd);
    return {status, out.str(), err.str()};
}

CheckRun run_from_source_dir(const std::vector<std::string>& roots) { return run_in(testing::source_dir(), roots); }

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

// A project with paths `check` cannot analyse: each is named on stderr, the
// rest is checked as usual, and the status says the run was incomplete.
class CheckSkipTest : public ::testing::Test {
protected:
    CheckSkipTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("vesk-check-" + std::string(info->name()) + "-" +
                                                        std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "p");
    }
    ~CheckSkipTest() override {
        std::error_code ec;
        std::filesystem::permissions(dir_ / "p" / "locked", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(dir_ / "p" / relative, std::ios::binary) << text;
    }

    std::filesystem::path dir_;
};

TEST_F(CheckSkipTest, NamesEverySkippedPathAndFailsTheRun) {
    write("ok.vesk", "module p.ok\n\nstruct A { x: int32; }\n");
    write("latin1.vesk", "module p.latin1 // caf\xE9\n");
    write("two\nlines.vesk", std::string("module p.nl\n\nstruct B { x: Nope; }\n"));
    write("tab\tbad\xFF.vesk", std::string("\xFF"));
    const testing_support::TooLongChain chain(dir_ / "p", "deep.vesk", "module p.deep\n");
    ASSERT_TRUE(chain.ok());
    std::string locked_line;
    if (::geteuid() != 0) {  // root reads anything
        std::filesystem::create_directories(dir_ / "p" / "locked");
        write("locked/hidden.vesk", "module p.hidden\n");
        std::filesystem::permissions(dir_ / "p" / "locked", std::filesystem::perms::none);
        locked_line = "vesk-lsp check: skipped 'p/locked': Permission denied\n";
    }

    const CheckRun run = run_in(dir_, {"p"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out,
              "p/two\\nlines.vesk:3:15: error: could not resolve reference `Nope` [unresolved-reference]\n"
              "1 error, 0 warnings in 2 files, " +
                  std::to_string(locked_line.empty() ? 3 : 4) + " skipped\n");
    // Sorted by path; the chain's first directory past the limit stands for
    // everything below it.
    std::string deep = "p";
    std::size_t levels = 0;
    while ((dir_ / deep).string().size() < PATH_MAX) {
        deep += "/" + chain.name();
        ++levels;
    }
    ASSERT_GT(levels, 1u);
    EXPECT_EQ(run.err, "vesk-lsp check: skipped 'p/latin1.vesk': not valid UTF-8\n" + locked_line +
                           "vesk-lsp check: skipped '" + deep + "': File name too long\n"
                           "vesk-lsp check: skipped 'p/tab\\tbad\\xff.vesk': not valid UTF-8\n");
}

TEST_F(CheckSkipTest, CleanRunWithNothingSkippedPasses) {
    write("ok.vesk", "module p.ok\n\nstruct A { x: int32; }\n");
    const CheckRun run = run_in(dir_, {"p"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0 errors, 0 warnings in 1 file\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vesk::lsp
