// Type-check fixtures: each folder under tests/data/types/check/ is one
// program. Its .vesk files (keys are their relative paths, inputs in path
// order) are resolved together, and every file's semantic diagnostics are
// compared with expected.txt beside them. Files whose name starts with
// "err_" may hold syntax errors; any other fixture file must parse cleanly,
// so a typo in a fixture cannot pass for a checked case.
#include <gtest/gtest.h>

#include "support/program/program_fixture.h"
#include "support/snapshot.h"

namespace vesk::core {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::fixture_dir_name;
using testing::fixture_dirs;
using testing::ShowCoveredText;

fs::path fixtures_dir() { return testing::test_data_dir() / "types" / "check"; }

class TypeCheckFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(TypeCheckFixture, MatchesExpected) {
    const fs::path& dir = GetParam();
    const testing::LoadedProgram loaded = testing::load_program_dir(dir);
    ASSERT_FALSE(loaded.program.files.empty()) << dir << " holds no .vesk file";
    check_snapshot(dir / "expected.txt", render_semantic_diagnostics(loaded.program, ShowCoveredText::Yes));
}

INSTANTIATE_TEST_SUITE_P(Data, TypeCheckFixture, ::testing::ValuesIn(fixture_dirs(fixtures_dir())), fixture_dir_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TypeCheckFixture);

}  // namespace
}  // namespace vesk::core
