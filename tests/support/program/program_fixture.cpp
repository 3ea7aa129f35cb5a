/*
 * Parses each (key, text) source, checks when asked that files other than err_ files parsed
 * without errors, and resolves all parses together, keeping them in the result beside the program.
 * load_program_dir gathers a folder's .vesk files with their relative paths as keys, and
 * render_semantic_diagnostics prints every file's diagnostics for snapshots. fixture_dirs and
 * fixture_dir_name list fixture folders and name the parameterised tests after them.
 */
#include "support/program/program_fixture.h"

#include <algorithm>
#include <cctype>

#include "core/validate.h"
#include "support/snapshot.h"
#include "syntax/dump.h"

namespace vesk::testing {

namespace fs = std::filesystem;

namespace {

bool may_hold_syntax_errors(const std::string& key) {
    // Tests only the file's own name: sub/err_x.vesk may hold errors, err_dir/x.vesk may not.
    return fs::path(key).filename().string().rfind("err_", 0) == 0;
}

}  // namespace

LoadedProgram load_program(const std::vector<std::pair<std::string, std::string>>& sources, SyntaxErrors errors,
                           unsigned threads) {
    LoadedProgram loaded;
    std::vector<core::ProgramInput> inputs;
    for (const auto& [key, text] : sources) {
        syntax::Parse parse = syntax::parse(text);
        if (errors == SyntaxErrors::OnlyInErrFiles && !may_hold_syntax_errors(key)) {
            // EXPECT rather than ASSERT: the test is marked failed, but loading goes on and the
            // program is still resolved.
            EXPECT_TRUE(parse.diagnostics.empty())
                << key << " has syntax errors:\n" << syntax::dump_diagnostics(parse.diagnostics);
        }
        inputs.push_back(core::ProgramInput{key, parse.syntax(), parse.tree});
        loaded.parses.push_back(std::move(parse));
    }
    loaded.program = core::Program::resolve(std::move(inputs), threads);
    return loaded;
}

LoadedProgram load_program_dir(const fs::path& dir, SyntaxErrors errors, unsigned threads) {
    std::vector<std::pair<std::string, std::string>> sources;
    for (const fs::path& file : files_with_extension(dir, ".vesk")) {
        // generic_string writes the key with forward slashes on every platform.
        sources.emplace_back(fs::relative(file, dir).generic_string(), read_file(file));
    }
    return load_program(sources, errors, threads);
}

std::string render_semantic_diagnostics(const core::Program& program, ShowCoveredText covered) {
    std::string out;
    const core::types::ProgramView view(program.files);
    for (core::FileIndex i = 0; i < program.files.size(); ++i) {
        const core::ProgramFile& file = program.files[i];
        const std::string_view text = file.root.text();
        out += "== " + file.key + "\n";
        for (const core::SemanticDiagnostic& d : core::semantic_diagnostics(view, i)) {
            out += core::format_diagnostic(d) + "\n";
            // The bounds check keeps substr from throwing on a range past the text or a reversed
            // range; such a diagnostic is printed without its covered text.
            if (covered == ShowCoveredText::Yes && d.range.end <= text.size() && d.range.start <= d.range.end) {
                out += "    at `" + std::string(text.substr(d.range.start, d.range.end - d.range.start)) + "`\n";
            }
        }
    }
    return out;
}

std::vector<fs::path> fixture_dirs(const fs::path& root) {
    std::vector<fs::path> dirs;
    if (!fs::exists(root)) return dirs;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_directory()) dirs.push_back(entry.path());
    }
    // Sorted because directory_iterator gives no fixed order.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

std::string fixture_dir_name(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.filename().string();
    for (char& c : name) {
        // Example: my-case.v2 becomes my_case_v2.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace vesk::testing
