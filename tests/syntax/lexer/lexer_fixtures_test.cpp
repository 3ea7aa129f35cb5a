// Lexer fixtures: every tests/data/lexer/**/*.vesk is lexed and its token
// dump and diagnostics are compared with the .tokens file beside it.
#include <gtest/gtest.h>

#include <cctype>

#include "support/snapshot.h"
#include "syntax/dump.h"
#include "syntax/lexer.h"

namespace vesk::syntax {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::files_with_extension;
using testing::read_file;
using testing::test_data_dir;

// Tokens as `Kind@start..end "text"`, then the diagnostics as
// `start..end code: message`, one per line.
std::string render(std::string_view text, const LexResult& result) {
    std::string out;
    for (const LexedToken& t : result.tokens) {
        out += kind_name(t.kind);
        out += '@';
        out += std::to_string(t.range.start);
        out += "..";
        out += std::to_string(t.range.end);
        out += ' ';
        out += debug_quoted(text.substr(t.range.start, t.range.len()));
        out += '\n';
    }
    out += "--- diagnostics\n";
    out += dump_diagnostics(result.diagnostics);
    return out;
}

fs::path lexer_data_dir() { return test_data_dir() / "lexer"; }

class LexerFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(LexerFixture, MatchesExpected) {
    const fs::path& input = GetParam();
    std::string text = read_file(input);
    fs::path expected = input;
    expected.replace_extension(".tokens");
    check_snapshot(expected, render(text, lex(text)));
}

std::vector<fs::path> lexer_fixtures() { return files_with_extension(lexer_data_dir(), ".vesk"); }

std::string fixture_name(const ::testing::TestParamInfo<fs::path>& info) {
    return testing::fixture_test_name(info.param, lexer_data_dir());
}

INSTANTIATE_TEST_SUITE_P(Data, LexerFixture, ::testing::ValuesIn(lexer_fixtures()), fixture_name);

TEST(LexerFixtures, DataDirectoryIsFound) { EXPECT_FALSE(lexer_fixtures().empty()) << lexer_data_dir(); }

}  // namespace
}  // namespace vesk::syntax
