// Parser fixtures: every tests/data/parser/**/*.vesk is parsed and its tree
// dump and diagnostics are compared with the .expected file beside it.
#include <gtest/gtest.h>

#include "support/snapshot.h"
#include "syntax/dump.h"
#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::files_with_extension;
using testing::read_file;
using testing::test_data_dir;

std::string render(const Parse& parse) {
    std::string out = dump_tree(parse.syntax());
    out += "--- diagnostics\n";
    out += dump_diagnostics(parse.diagnostics);
    return out;
}

class ParserFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(ParserFixture, MatchesExpected) {
    const fs::path& input = GetParam();
    std::string text = read_file(input);
    Parse parse = vesk::syntax::parse(text);
    ASSERT_EQ(parse.syntax().text(), text) << "the tree must reproduce the input";
    fs::path expected = input;
    expected.replace_extension(".expected");
    check_snapshot(expected, render(parse));
}

std::vector<fs::path> parser_fixtures() { return files_with_extension(test_data_dir() / "parser", ".vesk"); }

std::string fixture_name(const ::testing::TestParamInfo<fs::path>& info) {
    return testing::fixture_test_name(info.param, test_data_dir() / "parser");
}

INSTANTIATE_TEST_SUITE_P(Data, ParserFixture, ::testing::ValuesIn(parser_fixtures()), fixture_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ParserFixture);

}  // namespace
}  // namespace vesk::syntax
