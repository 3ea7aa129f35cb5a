// The example project under examples/shop is the showcase of the language:
// every file must parse without a single syntax error and reproduce its text.
// (examples/broken holds deliberately broken files for the checker's demo.)
#include <gtest/gtest.h>

#include "support/snapshot.h"
#include "syntax/dump.h"
#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

namespace fs = std::filesystem;
using testing::files_with_extension;
using testing::read_file;
using testing::source_dir;

fs::path example_dir() { return source_dir() / "examples" / "shop"; }
std::vector<fs::path> example_files() { return files_with_extension(example_dir(), ".vesk"); }

std::string example_name(const ::testing::TestParamInfo<fs::path>& info) {
    return testing::fixture_test_name(info.param, example_dir());
}

class ExampleFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(ExampleFile, ParsesWithoutDiagnosticsAndRoundTrips) {
    std::string text = read_file(GetParam());
    Parse parse = vesk::syntax::parse(text);
    EXPECT_EQ(parse.syntax().text(), text);
    EXPECT_TRUE(parse.diagnostics.empty()) << dump_diagnostics(parse.diagnostics);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleFile, ::testing::ValuesIn(example_files()), example_name);

TEST(Examples, ProjectIsPresent) { EXPECT_FALSE(example_files().empty()) << "no .vesk files under examples/shop"; }

}  // namespace
}  // namespace vesk::syntax
