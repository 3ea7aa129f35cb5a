#pragma once
// Whole-program fixtures: a folder of .vesk files (or a list of texts)
// parsed and resolved together as one program. Keys are the files' paths
// relative to the folder and inputs come in path order. A file whose name
// starts with "err_" may hold syntax errors; any other file must parse
// cleanly when asked, so a typo in a fixture cannot pass for a checked case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/program.h"
#include "syntax/parse.h"

namespace vesk::testing {

struct LoadedProgram {
    std::vector<syntax::Parse> parses;  // the trees the program points into
    core::Program program;
};

enum class SyntaxErrors {
    OnlyInErrFiles,  // a syntax error outside an "err_" file fails the test
    Allowed,         // hostile or borrowed inputs: errors are part of the case
};

// `sources`: (key, text) pairs in program order.
LoadedProgram load_program(const std::vector<std::pair<std::string, std::string>>& sources,
                           SyntaxErrors errors = SyntaxErrors::OnlyInErrFiles, unsigned threads = 1);
// Every .vesk file under `dir`, keyed by its relative path.
LoadedProgram load_program_dir(const std::filesystem::path& dir, SyntaxErrors errors = SyntaxErrors::OnlyInErrFiles,
                               unsigned threads = 1);

enum class ShowCoveredText { No, Yes };

// Every file's semantic diagnostics under a `== key` line, one per line.
// With ShowCoveredText::Yes each is followed by the source text it covers,
// so a wrong range shows in a snapshot as wrong text rather than as two numbers.
std::string render_semantic_diagnostics(const core::Program& program, ShowCoveredText covered);

// The fixture folders directly under `root`, sorted; none if it is missing.
std::vector<std::filesystem::path> fixture_dirs(const std::filesystem::path& root);
// A parameterised test's name for a fixture folder: its name, every character
// that is not a letter or digit made `_`.
std::string fixture_dir_name(const ::testing::TestParamInfo<std::filesystem::path>& info);

}  // namespace vesk::testing
