// Ignore rules: the line syntax, the segment matcher and prefix matching.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lsp/veskignore.h"

namespace vesk::lsp {
namespace {

TEST(GlobTest, MatchesBySegmentRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"build", "build", true},
        {"build", "Build", false},  // case-sensitive
        {"build", "builds", false},
        {"*", "", true},
        {"*", "anything", true},
        {"?", "", false},
        {"?", "\xC3\xA9", true},  // one character, two bytes
        {"??", "\xC3\xA9", false},
        {"*.tmp.vesk", "a.tmp.vesk", true},
        {"*.tmp.vesk", ".tmp.vesk", true},
        {"*.tmp.vesk", "a.tmp.vesk.bak", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcbc", true},   // backtracking to the last star
        {"a*b*c", "aXbYcZ", false},
        {"**", "deep", true},       // two stars are just stars
        {"a**", "a", true},
        {"*x", "xxx", true},
        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
        {"*", "*", true},
        {"a*", "*", false},
        {"[ab]", "a", false},  // no character classes
        {"!keep.vesk", "!keep.vesk", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(glob(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(VeskignoreTest, ParsesLinesIntoPatterns) {
    using Segments = std::vector<std::string>;
    struct Case {
        const char* text;
        std::vector<Pattern> patterns;
    };
    const Case cases[] = {
        {"", {}},
        {"# comment\n\n   \n", {}},
        {"build/", {{Segments{"build"}, true, false}}},
        {"*.tmp", {{Segments{"*.tmp"}, false, false}}},
        {"/vendor", {{Segments{"vendor"}, false, true}}},
        {"gen/out", {{Segments{"gen", "out"}, false, true}}},
        {"gen//out///", {{Segments{"gen", "out"}, true, true}}},
        {"///", {}},
        {"/", {}},
        {"  spaced.vesk \t\r\nnext\r\n", {{Segments{"spaced.vesk"}, false, false}, {Segments{"next"}, false, false}}},
        {"  # indented comment", {}},
        {"!keep.vesk", {{Segments{"!keep.vesk"}, false, false}}},
        {"a\\ b", {{Segments{"a\\ b"}, false, false}}},  // no escapes
        {"**/x", {{Segments{"**", "x"}, false, true}}},
        {"last line without newline", {{Segments{"last line without newline"}, false, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Veskignore::parse(c.text).patterns, c.patterns) << '"' << c.text << '"';
}

TEST(VeskignoreTest, IgnoresPrefixesMatchingAnyRule) {
    const Veskignore rules = Veskignore::parse("# comment\nbuild/\n*.tmp.vesk\n/vendor\ngen/out\n!keep.vesk\n");
    using Path = std::vector<std::string>;
    struct Case {
        Path components;
        bool is_dir;
        bool ignored;
    };
    const Case cases[] = {
        {{"build"}, true, true},
        {{"build"}, false, false},  // directory-only rule, a file named build
        {{"src", "build"}, true, true},
        {{"src", "build", "x.vesk"}, false, true},  // below an ignored directory
        {{"a.tmp.vesk"}, false, true},
        {{"deep", "er", "a.tmp.vesk"}, false, true},
        {{"vendor"}, true, true},
        {{"vendor", "lib.vesk"}, false, true},
        {{"src", "vendor"}, true, false},  // anchored: only at the root
        {{"src", "vendor", "lib.vesk"}, false, false},
        {{"gen", "out"}, true, true},
        {{"gen", "out", "x.vesk"}, false, true},
        {{"gen", "other.vesk"}, false, false},
        {{"src", "gen", "out"}, true, false},
        {{"!keep.vesk"}, false, true},
        {{"keep.vesk"}, false, false},
        {{"main.vesk"}, false, false},
        {{}, true, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& part : c.components) shown += "/" + part;
        EXPECT_EQ(rules.is_ignored(c.components, c.is_dir), c.ignored) << shown << (c.is_dir ? " (dir)" : "");
    }
}

TEST(VeskignoreTest, NoRulesIgnoreNothing) {
    EXPECT_FALSE(Veskignore{}.is_ignored({"anything"}, false));
}

}  // namespace
}  // namespace vesk::lsp

namespace vesk::lsp {
namespace {

// A FIFO named .veskignore must count as "no rules", not block the loader.
TEST(VeskignoreTest, FifoIsNotReadAsRules) {
    const auto root = std::filesystem::temp_directory_path() / ("veskignore-fifo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ASSERT_EQ(::mkfifo((root / ".veskignore").c_str(), 0600), 0);
    EXPECT_TRUE(Veskignore::load(root).patterns.empty());
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vesk::lsp
