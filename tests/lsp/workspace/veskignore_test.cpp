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

// What the walk decides: it looks at each prefix as an entry of its own and
// stops at the first one excluded (it never enters an excluded directory).
bool walk_excludes(const Veskignore& rules, const std::vector<std::string>& components, bool is_dir) {
    std::vector<std::string> prefix;
    for (std::size_t i = 0; i < components.size(); ++i) {
        prefix.push_back(components[i]);
        if (rules.excludes_entry(prefix, i + 1 < components.size() || is_dir)) return true;
    }
    return false;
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
        EXPECT_EQ(walk_excludes(rules, c.components, c.is_dir), c.ignored) << shown << (c.is_dir ? " (dir)" : "");
    }
}

// The rule as written: some prefix matches some pattern, an anchored one at
// any length at least its own. Kept naive on purpose, as the yardstick.
bool matches_as_written(const Veskignore& rules, const std::vector<std::string>& components, bool is_dir) {
    for (std::size_t length = 1; length <= components.size(); ++length) {
        const bool dir = length < components.size() || is_dir;
        for (const Pattern& pattern : rules.patterns) {
            if (pattern.dir_only && !dir) continue;
            if (!pattern.anchored) {
                if (glob(pattern.segments.front(), components[length - 1])) return true;
                continue;
            }
            if (length < pattern.segments.size()) continue;
            bool all = true;
            for (std::size_t i = 0; i < pattern.segments.size(); ++i) all = all && glob(pattern.segments[i], components[i]);
            if (all) return true;
        }
    }
    return false;
}

// Every path of up to four names over a small alphabet, under rule sets
// mixing plain, directory-only and anchored patterns of several lengths:
// both checks agree with the rule as written.
TEST(VeskignoreTest, PerEntryCheckAgreesWithTheRuleAsWritten) {
    const char* rule_sets[] = {
        "a\n", "a/\n", "/a\n", "a/b\n", "a/b/\n", "/a/*/b\n", "*b\nb/a/\n", "?\n/b/b\n", "a*/\n*/a\n",
        "b/a/b/a\n", "/ab/\nb*a\n",
    };
    const std::vector<std::string> names{"a", "b", "ab"};
    for (const char* text : rule_sets) {
        const Veskignore rules = Veskignore::parse(text);
        std::vector<std::vector<std::string>> paths{{}};
        for (std::size_t depth = 0; depth < 4; ++depth) {
            const std::size_t before = paths.size();
            for (std::size_t i = 0; i < before; ++i) {
                if (paths[i].size() != depth) continue;
                for (const std::string& name : names) {
                    paths.push_back(paths[i]);
                    paths.back().push_back(name);
                }
            }
        }
        for (const auto& path : paths) {
            for (const bool is_dir : {false, true}) {
                std::string shown;
                for (const auto& part : path) shown += "/" + part;
                const bool expected = matches_as_written(rules, path, is_dir);
                EXPECT_EQ(rules.is_ignored(path, is_dir), expected) << text << shown << (is_dir ? " (dir)" : "");
                EXPECT_EQ(walk_excludes(rules, path, is_dir), expected) << text << shown << (is_dir ? " (dir)" : "");
            }
        }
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
