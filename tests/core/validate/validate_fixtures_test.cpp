// Validator fixtures: tests/data/validate/<area>/<case>/ is one program. Its
// .vesk files (keys are their relative paths, inputs in path order) are
// resolved together, and every file's semantic diagnostics are compared with
// expected.txt beside them. Files whose name starts with "err_" may hold
// syntax errors; any other fixture file must parse cleanly, so a typo in a
// fixture cannot pass for a checked case.
#include <gtest/gtest.h>

#include "support/program/program_fixture.h"
#include "support/snapshot.h"

namespace vesk::core {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::fixture_dirs;
using testing::ShowCoveredText;

fs::path fixtures_dir() { return testing::test_data_dir() / "validate"; }

// Every case folder of every area, in path order.
std::vector<fs::path> case_dirs() {
    std::vector<fs::path> cases;
    for (const fs::path& area : fixture_dirs(fixtures_dir())) {
        for (fs::path& dir : fixture_dirs(area)) cases.push_back(std::move(dir));
    }
    return cases;
}

// "<area>_<case>", so a failure names both.
std::string case_name(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.parent_path().filename().string() + "_" + info.param.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class ValidateFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(ValidateFixture, MatchesExpected) {
    const fs::path& dir = GetParam();
    const testing::LoadedProgram loaded = testing::load_program_dir(dir);
    ASSERT_FALSE(loaded.program.files.empty()) << dir << " holds no .vesk file";
    check_snapshot(dir / "expected.txt", render_semantic_diagnostics(loaded.program, ShowCoveredText::Yes));
}

INSTANTIATE_TEST_SUITE_P(Data, ValidateFixture, ::testing::ValuesIn(case_dirs()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ValidateFixture);

}  // namespace
}  // namespace vesk::core
