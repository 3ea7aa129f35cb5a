// Type-check fixtures: each folder under tests/data/types/check/ is one
// program. Its .vesk files (keys are their relative paths, inputs in path
// order) are resolved together, and every file's semantic diagnostics are
// compared with expected.txt beside them. Files whose name starts with
// "err_" may hold syntax errors; any other fixture file must parse cleanly,
// so a typo in a fixture cannot pass for a checked case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/program.h"
#include "core/validate.h"
#include "support/snapshot.h"
#include "syntax/dump.h"
#include "syntax/parse.h"

namespace vesk::core {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::files_with_extension;
using testing::read_file;
using testing::test_data_dir;

fs::path fixtures_dir() { return test_data_dir() / "types" / "check"; }

struct LoadedProgram {
    std::vector<syntax::Parse> parses;
    Program program;
};

LoadedProgram load(const fs::path& dir) {
    LoadedProgram loaded;
    std::vector<ProgramInput> inputs;
    for (const fs::path& file : files_with_extension(dir, ".vesk")) {
        syntax::Parse parse = syntax::parse(read_file(file));
        const std::string key = fs::relative(file, dir).generic_string();
        if (fs::path(key).filename().string().rfind("err_", 0) != 0) {
            EXPECT_TRUE(parse.diagnostics.empty())
                << key << " has syntax errors:\n" << syntax::dump_diagnostics(parse.diagnostics);
        }
        inputs.push_back(ProgramInput{key, parse.syntax(), parse.tree});
        loaded.parses.push_back(std::move(parse));
    }
    loaded.program = Program::resolve(std::move(inputs), 1);
    return loaded;
}

// Each diagnostic with the source text it covers, so a wrong range shows in
// the snapshot as wrong text rather than as two numbers.
std::string render_diagnostics(const Program& program) {
    std::string out;
    const types::ProgramView view(program.files);
    for (FileIndex i = 0; i < program.files.size(); ++i) {
        const ProgramFile& file = program.files[i];
        const std::string_view text = file.root.text();
        out += "== " + file.key + "\n";
        for (const SemanticDiagnostic& d : semantic_diagnostics(view, i)) {
            out += format_diagnostic(d) + "\n";
            if (d.range.end <= text.size() && d.range.start <= d.range.end) {
                out += "    at `" + std::string(text.substr(d.range.start, d.range.end - d.range.start)) + "`\n";
            }
        }
    }
    return out;
}

class TypeCheckFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(TypeCheckFixture, MatchesExpected) {
    const fs::path& dir = GetParam();
    const LoadedProgram loaded = load(dir);
    ASSERT_FALSE(loaded.program.files.empty()) << dir << " holds no .vesk file";
    check_snapshot(dir / "expected.txt", render_diagnostics(loaded.program));
}

std::vector<fs::path> check_fixtures() {
    std::vector<fs::path> dirs;
    if (!fs::exists(fixtures_dir())) return dirs;
    for (const auto& entry : fs::directory_iterator(fixtures_dir())) {
        if (entry.is_directory()) dirs.push_back(entry.path());
    }
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

std::string fixture_name(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Data, TypeCheckFixture, ::testing::ValuesIn(check_fixtures()), fixture_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TypeCheckFixture);

}  // namespace
}  // namespace vesk::core
