// Command-line parsing of the executable.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "lsp/cli.h"

namespace vesk::lsp {
namespace {

// Each case maps an argument list to the action expected. "check" takes paths but no unknown
// option. "--help" or "-h" give help only as the very next word after "check"; after a path they
// are a usage error.
TEST(CommandLineTest, MapsArgumentsToActions) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string_view> args;
        Action action;
    };
    // Serve is chosen by an empty list or by "--stdio" alone. Any extra word after "--stdio" or
    // "--version", a near-miss like "--stdio-please", and an unknown word like "serve" are all
    // usage errors.
    const Case cases[] = {
        {{}, Action::serve},
        {{"--version"}, Action::version},
        {{"-V"}, Action::version},
        {{"--help"}, Action::help},
        {{"-h"}, Action::help},
        {{"--stdio"}, Action::serve},
        {{"--stdio-please"}, Action::usage_error},
        {{"--stdio", "x"}, Action::usage_error},
        {{"serve"}, Action::usage_error},
        {{"--version", "extra"}, Action::usage_error},
        {{"check"}, Action::check},
        {{"check", "a", "b/"}, Action::check},
        {{"check", "--fast"}, Action::usage_error},
        {{"check", "--help"}, Action::help},
        {{"check", "-h"}, Action::help},
        {{"check", "a", "--help"}, Action::usage_error},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse_command_line(c.args);
        // The first argument names the failing case. "(none)" stands in for the empty list because
        // front() on an empty vector is undefined.
        EXPECT_EQ(parsed.action, c.action) << (c.args.empty() ? "(none)" : c.args.front());
        // Every action other than usage_error must leave error empty, and usage_error must always
        // set it.
        EXPECT_EQ(parsed.error.empty(), c.action != Action::usage_error);
    }
}

TEST(CommandLineTest, CheckKeepsItsPathsInOrder) {
    // Paths come back in the order given, not sorted: "b" stays before "a".
    EXPECT_EQ(parse_command_line({"check", "b", "a"}).paths, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(parse_command_line({"check"}).paths.empty());
}

TEST(CommandLineTest, CheckFormatAndEndOfOptions) {
    struct Case {
        std::vector<std::string_view> args;
        CheckFormat format;
        std::vector<std::string> paths;
    };
    // The value of "--format" may be the next word or follow "=", and the option may sit between
    // paths. After "--" every word is a path, even "--format" or another "--"; the last case shows
    // that only the first "--" is consumed.
    const Case cases[] = {
        {{"check", "a"}, CheckFormat::text, {"a"}},
        {{"check", "--format", "json", "a"}, CheckFormat::json, {"a"}},
        {{"check", "a", "--format=sarif", "b"}, CheckFormat::sarif, {"a", "b"}},
        {{"check", "--format", "text"}, CheckFormat::text, {}},
        {{"check", "--", "--format", "-x"}, CheckFormat::text, {"--format", "-x"}},
        {{"check", "--format", "json", "--", "--"}, CheckFormat::json, {"--"}},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse_command_line(c.args);
        // ASSERT ends this case on a mis-parse, so the format and path checks below never run
        // against a wrong action. The parser's error text is printed.
        ASSERT_EQ(parsed.action, CommandLine::Action::check) << parsed.error;
        EXPECT_EQ(parsed.format, c.format) << c.args.back();
        EXPECT_EQ(parsed.paths, c.paths) << c.args.back();
    }
    // These are rejected: a missing value, an empty or unknown value, a repeated "--format" even
    // when the value is the same, and a value in another case ("JSON").
    for (const std::vector<std::string_view>& bad : std::vector<std::vector<std::string_view>>{
             {"check", "--format"}, {"check", "--format", "xml"}, {"check", "--format="},
             {"check", "--format", "json", "--format", "json"}, {"check", "--format", "JSON"}}) {
        EXPECT_EQ(parse_command_line(bad).action, CommandLine::Action::usage_error) << bad.back();
    }
}

TEST(CommandLineTest, HelpNamesEveryModeAndOption) {
    const std::string help = usage_text();
    // Each string must appear literally, so the format list must be spelled exactly "--format
    // text|json|sarif".
    for (const char* word : {"--stdio", "check", "--format text|json|sarif", "--version", "--help", "VESK_LSP_TRACE",
                             "Exit status", "docs/editors.md"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// The version line includes its trailing newline.
TEST(CommandLineTest, VersionLine) { EXPECT_EQ(version_text(), "vesk-lsp 1.1.1\n"); }

}  // namespace
}  // namespace vesk::lsp
