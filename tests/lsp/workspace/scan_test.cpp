// The project scan and input collection over real directories.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <fstream>
#include <set>
#include <string>

#include "lsp/uri.h"
#include "lsp/utf8.h"
#include "lsp/workspace.h"
#include "lsp/workspace/long_path.h"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class TempTree : public ::testing::Test {
protected:
    TempTree() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("vesk-ws-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~TempTree() override {
        std::error_code ec;
        fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    void link(const fs::path& relative, const fs::path& target) {
        fs::create_directories((root_ / relative).parent_path());
        fs::create_symlink(target, root_ / relative);
    }
    std::string uri(const fs::path& relative) const { return *path_to_file_uri(root_ / relative); }

    // The scan's finds, relative to the root and sorted (the file system
    // decides the order).
    std::set<std::string> scan(const Veskignore& rules, Metrics& metrics) {
        std::vector<std::string> components;
        std::vector<std::string> found;
        std::unordered_set<std::string> visited{fs::canonical(root_).native()};
        collect_vesk_files_guarded(root_, rules, components, found, visited, metrics);
        EXPECT_TRUE(components.empty()) << "the component stack is balanced";
        std::set<std::string> out;
        for (const auto& path : found) out.insert(fs::path(path).lexically_relative(root_).string());
        EXPECT_EQ(out.size(), found.size()) << "no path is found twice";
        return out;
    }

    fs::path root_;
};

TEST(VeskExtensionTest, OnlyTheExactLowerCaseExtension) {
    struct Case {
        const char* name;
        bool vesk;
    };
    const Case cases[] = {{"a.vesk", true},  {"a.b.vesk", true}, {"..vesk", true},     {".x.vesk", true},
                          {"A.VESK", false}, {"a.Vesk", false},  {".vesk", false},     {"vesk", false},
                          {"a.vesk.bak", false}, {"a.vesk~", false}, {"a.", false}};
    for (const Case& c : cases) EXPECT_EQ(has_vesk_extension(c.name), c.vesk) << c.name;
}

// Bytes shown readably in a failure message: printable ASCII as it is,
// anything else as \xNN.
std::string escape(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// The scan's check of a new file's bytes skips ASCII a word at a time; it
// must answer as the scalar-by-scalar check does, wherever a longer scalar
// (whole, cut short, or malformed) falls against the word boundaries.
TEST(Utf8SourceTest, AnswersAsTheScalarCheck) {
    const std::vector<std::string> pieces = {"a", "module m;\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E",
                                             "\xFF", "\xC3", "\xE2\x82", "\xF0\x9D\x84", "\x80", "\xC0\x80",
                                             "\xED\xA0\x80", "\xF4\x90\x80\x80", std::string(1, '\0')};
    std::vector<std::string> texts = {""};
    for (const std::string& piece : pieces) {
        // The piece at every offset from 0 to 17 in ASCII, and at the end.
        for (std::size_t before = 0; before < 18; ++before) {
            texts.push_back(std::string(before, 'x') + piece + std::string(9, 'y'));
            texts.push_back(std::string(before, 'x') + piece);
        }
    }
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {  // random mixes of the pieces
        std::string text;
        for (int k = 0; k < 6; ++k) text += pieces[random() % pieces.size()] + std::string(random() % 11, 'z');
        texts.push_back(text);
    }
    for (const std::string& text : texts) EXPECT_EQ(is_utf8_source(text), is_valid_utf8(text)) << escape(text);
}

TEST_F(TempTree, FollowsLinksOncePerTargetAndSkipsWhatIsNotVesk) {
    write("a.vesk", "module a");
    write("UPPER.VESK", "module upper");
    write(".vesk", "module hidden");
    write("sub/b.vesk", "module b");
    link("sub/self", ".");  // its own directory: entered once
    link("sub/up", "..");   // the root: already visited
    write("other/c.vesk", "module c");
    link("alias", "other");  // a sibling directory: its files twice
    link("dangling", "nowhere.vesk");
    link("linked.vesk", "a.vesk");
    Metrics metrics;
    EXPECT_EQ(scan(Veskignore{}, metrics),
              (std::set<std::string>{"a.vesk", "linked.vesk", "sub/b.vesk", "sub/self/b.vesk", "other/c.vesk",
                                     "alias/c.vesk"}));
    EXPECT_EQ(metrics.get(Counter::dirs_read), 5u);  // root, sub, sub/self, other, alias
    EXPECT_EQ(metrics.get(Counter::entries_seen), 16u);
    EXPECT_EQ(metrics.get(Counter::symlinks_seen), 7u);
    EXPECT_EQ(metrics.get(Counter::ignored_entries), 0u);
}

TEST_F(TempTree, IgnoreRulesSkipEachEntryOnce) {
    write(".veskignore", "# generated output\nbuild/\n*.tmp.vesk\n/vendor\n");
    write("keep.vesk", "");
    write("build/x.vesk", "");
    write("build/deeper/y.vesk", "");
    write("src/build/z.vesk", "");
    write("src/build.vesk", "");  // a file named like the directory rule: kept
    write("vendor/w.vesk", "");
    write("src/vendor/v.vesk", "");
    write("a.tmp.vesk", "");
    write("src/b.tmp.vesk", "");
    Metrics metrics;
    EXPECT_EQ(scan(Veskignore::load(root_), metrics),
              (std::set<std::string>{"keep.vesk", "src/build.vesk", "src/vendor/v.vesk"}));
    // build, src/build, vendor, a.tmp.vesk, src/b.tmp.vesk; not the files below.
    EXPECT_EQ(metrics.get(Counter::ignored_entries), 5u);
}

TEST_F(TempTree, LinkToIgnoredNameIsIgnoredWithItsTargetsFlag) {
    write(".veskignore", "out/\n");
    write("real/x.vesk", "");
    link("out", "real");  // the link's name matches a directory-only rule
    write("notes/y.vesk", "");
    link("notes/out", "../real/x.vesk");  // a file named out: the rule does not apply
    Metrics metrics;
    EXPECT_EQ(scan(Veskignore::load(root_), metrics), (std::set<std::string>{"real/x.vesk", "notes/y.vesk"}));
    EXPECT_EQ(metrics.get(Counter::ignored_entries), 1u);
}

TEST_F(TempTree, UnreadableDirectoryContributesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can list any directory";
    write("locked/hidden.vesk", "");
    write("open.vesk", "");
    fs::permissions(root_ / "locked", fs::perms::none);
    Metrics metrics;
    EXPECT_EQ(scan(Veskignore{}, metrics), (std::set<std::string>{"open.vesk"}));
    EXPECT_EQ(metrics.get(Counter::dirs_read), 1u);
}

TEST_F(TempTree, DeepTreeIsWalkedToTheBottom) {
    // Deep but still nameable by one path (PATH_MAX); the walk keeps its own
    // stack and one listing per level, not an open handle.
    fs::path relative;
    for (int i = 0; i < 1000; ++i) relative /= "d";
    write(relative / "leaf.vesk", "module leaf");
    Metrics metrics;
    EXPECT_EQ(scan(Veskignore::parse("*.tmp"), metrics), (std::set<std::string>{(relative / "leaf.vesk").string()}));
    EXPECT_EQ(metrics.get(Counter::dirs_read), 1001u);
}

TEST_F(TempTree, InputsPreferOpenBuffersAndLeaveOutIgnoredOnes) {
    write(".veskignore", "skipped/\n");
    write("a.vesk", "disk a");
    write("b.vesk", "disk b");
    write("bad.vesk", std::string("module \xFF\xFE"));  // not UTF-8: not an input
    write("skipped/s.vesk", "disk s");
    Workspace workspace({root_});
    workspace.set_open(uri("b.vesk"), "buffer b");
    workspace.set_open(uri("skipped/s.vesk"), "buffer s");     // inside an ignored directory
    workspace.set_open(uri("new.vesk"), "unsaved file");       // no file on disk yet
    workspace.set_open("untitled:Untitled-1", "unsaved");      // not a file URI: always kept
    workspace.set_open(uri("notes.txt"), "any extension");     // open buffers need no .vesk
    Metrics metrics;
    const std::vector<Input> inputs = workspace.collect_inputs(metrics);
    std::vector<Input> expected{{uri("a.vesk"), "disk a"},
                                {uri("b.vesk"), "buffer b"},
                                {uri("new.vesk"), "unsaved file"},
                                {uri("notes.txt"), "any extension"},
                                {"untitled:Untitled-1", "unsaved"}};
    std::sort(expected.begin(), expected.end(), [](const Input& x, const Input& y) { return x.uri < y.uri; });
    EXPECT_EQ(inputs, expected);
    EXPECT_EQ(metrics.get(Counter::files_read), 2u);  // a and b; bad.vesk is not counted
    EXPECT_EQ(metrics.get(Counter::bytes_read), 12u);
}

// Everything the scan meets but cannot analyse comes back with the reason;
// what names no file (a dangling link, a link loop, an ignored entry, a pipe
// without the extension) does not. The inputs are those of `collect_inputs`.
TEST_F(TempTree, CollectNamesEveryPathItCouldNotAnalyse) {
    write(".veskignore", "ignored/\n");
    write("good.vesk", "module good");
    write("bad.vesk", std::string("module \xFF\xFE"));
    write("line\nbreak.vesk", "module nl");  // an odd name, but readable
    write("ignored/also-bad.vesk", std::string("\xC3"));
    link("dangling.vesk", "nowhere.vesk");
    link("loop.vesk", "loop.vesk");
    ASSERT_EQ(::mkfifo((root_ / "pipe.vesk").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root_ / "pipe.txt").c_str(), 0600), 0);
    link("pipe-link.vesk", "pipe.vesk");
    const testing_support::TooLongChain chain(root_, "deep.vesk", "module deep");
    ASSERT_TRUE(chain.ok());
    std::set<std::pair<std::string, std::string>> expected{
        {"bad.vesk", "not valid UTF-8"},
        {"pipe.vesk", "not a regular file"},
        {"pipe-link.vesk", "not a regular file"},
    };
    const bool permissions_bite = ::geteuid() != 0;
    if (permissions_bite) {
        write("locked/hidden.vesk", "module hidden");
        write("sealed.vesk", "module sealed");
        fs::permissions(root_ / "locked", fs::perms::none);
        fs::permissions(root_ / "sealed.vesk", fs::perms::none);
        expected.insert({"locked", "Permission denied"});
        expected.insert({"sealed.vesk", "Permission denied"});
    }

    Workspace workspace({root_});
    Metrics metrics;
    const CollectedInputs collected = workspace.collect(metrics);
    std::set<std::pair<std::string, std::string>> skipped;
    std::size_t too_long = 0;
    for (const SkippedPath& skip : collected.skipped) {
        if (skip.reason == "File name too long") {
            ++too_long;
            EXPECT_GE(skip.path.size(), std::size_t{PATH_MAX});
            EXPECT_EQ(skip.path.rfind((root_ / chain.name()).string(), 0), 0u) << "inside the chain";
            continue;
        }
        skipped.insert({fs::path(skip.path).lexically_relative(root_).string(), skip.reason});
    }
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(too_long, 1u) << "the first directory past the limit, nothing below it";
    EXPECT_EQ(collected.skipped.size(), skipped.size() + too_long) << "each path once";
    EXPECT_EQ(collected.inputs, (std::vector<Input>{{uri("good.vesk"), "module good"}, {uri("line\nbreak.vesk"), "module nl"}}));
    Metrics again;
    EXPECT_EQ(workspace.collect_inputs(again), collected.inputs);
    if (permissions_bite) fs::permissions(root_ / "sealed.vesk", fs::perms::owner_all);
}

// A rescan hands back the last text itself for a file whose bytes are the
// same, and reads every other file in full whatever size the last text had.
TEST_F(TempTree, RescanReusesUnchangedTextsAndRereadsChangedOnes) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;  // what the file holds at the rescan
    };
    const std::string big(70000, 'x');
    const Case cases[] = {
        {"same bytes", "module same", "module same"},
        {"same size", "module aaaa", "module bbbb"},
        {"grown far past the last size", "module g", "module g " + big},
        {"shrunk", "module s " + big, "module s"},
        {"emptied", "module e", ""},
        {"no longer UTF-8", "module u", "module \xC3"},
    };
    for (const Case& c : cases) {
        write("f.vesk", c.before);
        Workspace workspace({root_});
        Metrics metrics;
        const std::vector<Input> first = workspace.collect_inputs(metrics);
        ASSERT_EQ(first.size(), 1u) << c.name;
        write("f.vesk", c.after);
        const std::vector<Input> second = workspace.collect_inputs(metrics, &first);
        if (c.after == "module \xC3") {
            EXPECT_TRUE(second.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(second.size(), 1u) << c.name;
        EXPECT_EQ(second[0].text, c.after) << c.name;
        EXPECT_EQ(second[0].text.shares_with(first[0].text), c.before == c.after) << c.name;
        EXPECT_EQ(metrics.get(Counter::files_read), 2u) << c.name;
    }
}

// A rescan sorts its inputs by where their URIs fall among the last
// inputs; it must give exactly what a first scan gives, whatever was added
// (before, between and after the last URIs), removed or opened since, and
// with files met twice through overlapping roots.
TEST_F(TempTree, RescanOrdersInputsAsAFirstScan) {
    for (const char* name : {"b.vesk", "d/x.vesk", "d/y.vesk", "f.vesk", "m.vesk"}) {
        write(name, std::string("module ") + name[0]);
    }
    Workspace workspace({root_, root_ / "d"});
    workspace.set_open(uri("f.vesk"), "buffer f");
    workspace.set_open("untitled:z", "scratch z");
    Metrics metrics;
    const std::vector<Input> first = workspace.collect_inputs(metrics);
    ASSERT_EQ(first.size(), 6u);
    for (const char* name : {"a.vesk", "c.vesk", "d/w.vesk", "d/z.vesk", "e e.vesk", "z.vesk", "b0.vesk"}) {
        write(name, std::string("module new ") + name[0]);
    }
    fs::remove(root_ / "m.vesk");
    workspace.set_open(uri("n.vesk"), "buffer of a new file");
    workspace.set_open(uri("b.vesk"), "buffer b");
    workspace.set_open(uri("m.vesk"), "buffer of a removed file");
    workspace.close("untitled:z");
    workspace.set_open("untitled:a", "scratch a");
    const std::vector<Input> again = workspace.collect_inputs(metrics, &first);
    Metrics fresh;
    EXPECT_EQ(again, workspace.collect_inputs(fresh));
    const auto by_uri = [](const Input& a, const Input& b) { return a.uri < b.uri; };
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), by_uri));
    EXPECT_EQ(std::adjacent_find(again.begin(), again.end(),
                                 [](const Input& a, const Input& b) { return a.uri == b.uri; }),
              again.end());
    EXPECT_EQ(again.size(), 14u);  // 11 files on disk, 2 buffers of files not on it, 1 untitled
}

// The last inputs may hold an open buffer's text, which nobody checked: a
// file with the same bytes is still read as a file (and left out when it is
// not UTF-8) once the buffer is closed.
TEST_F(TempTree, ClosedBufferTextIsNotTakenForTheFileBehindIt) {
    struct Case {
        const char* name;
        std::string bytes;  // on disk and in the buffer
        bool is_input;      // after the close
    };
    const Case cases[] = {
        {"not UTF-8", "module \xFF\xFE", false},
        {"UTF-8", "module ok", true},
    };
    for (const Case& c : cases) {
        write("f.vesk", c.bytes);
        Workspace workspace({root_});
        Metrics metrics;
        workspace.set_open(uri("f.vesk"), c.bytes);
        const std::vector<Input> open = workspace.collect_inputs(metrics);
        ASSERT_EQ(open.size(), 1u) << c.name;
        workspace.close(uri("f.vesk"));
        const std::vector<Input> closed = workspace.collect_inputs(metrics, &open);
        ASSERT_EQ(closed.size(), c.is_input ? 1u : 0u) << c.name;
        if (c.is_input) {
            EXPECT_EQ(closed[0].text, c.bytes) << c.name;
        }
    }
}

TEST_F(TempTree, ExclusionReasonNamesTheRootWhoseRuleMatches) {
    write(".veskignore", "gen/\n");
    write("gen/out.vesk", "");
    const Workspace workspace({root_});
    EXPECT_EQ(workspace.exclusion_reason(uri("gen/out.vesk")),
              "This file is excluded from the Vesk project by a `.veskignore` rule in `" + root_.string() +
                  "`.\n\nCross-file analysis, diagnostics, and navigation are unavailable here. Remove the matching "
                  "pattern (or open the file outside this workspace) to analyze it.");
    EXPECT_EQ(workspace.exclusion_reason(uri("main.vesk")), std::nullopt);
    EXPECT_EQ(workspace.exclusion_reason("untitled:gen"), std::nullopt);
    EXPECT_EQ(workspace.exclusion_reason("file:///elsewhere/gen/x.vesk"), std::nullopt);  // under no root
}

TEST(ComponentsUnderTest, LexicalRelativeNames) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(components_under("/w/root", "/w/root/a/b.vesk"), (Parts{"a", "b.vesk"}));
    EXPECT_EQ(components_under("/w/root/", "/w/root/a.vesk"), (Parts{"a.vesk"}));
    EXPECT_EQ(components_under("/w/root", "/w/root"), Parts{});
    EXPECT_EQ(components_under("/w/root", "/w/rooted/a.vesk"), std::nullopt);
    EXPECT_EQ(components_under("/w/root", "/w/other/a.vesk"), std::nullopt);
    EXPECT_EQ(components_under("/w/root", "/w/root/x/../a.vesk"), (Parts{"a.vesk"}));
}

}  // namespace
}  // namespace vesk::lsp
