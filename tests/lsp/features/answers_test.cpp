// Data-driven feature answers: every fixture under tests/data/features/<feature>/
// (a fixture as `fixture.h` describes, usually with a cursor) is analysed,
// the feature is asked at the cursor, and its answer, written out as text,
// is compared with the `.snap` file beside the fixture. A new case is a new
// fixture file; VESK_UPDATE_SNAPSHOTS=1 writes the expected answers for review.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lsp/features/features.h"
#include "lsp/features/fixture.h"
#include "support/snapshot.h"

namespace vesk::lsp::features::testing {
namespace {

namespace fs = std::filesystem;
using Render = std::function<std::string(const Analysed&)>;

// A feature that finds nothing writes this explicit line, so an empty answer still leaves a
// reviewable snapshot.
std::string show_none() { return "(none)\n"; }

std::string render_hover(const Analysed& a) {
    // Each renderer asks its feature at the fixture's cursor file and offset.
    const auto text = hover_at(a.snapshot(), a.cursor_file(), a.cursor());
    return text ? *text + "\n" : show_none();
}

std::string render_definition(const Analysed& a) {
    const auto target = definition_at(a.snapshot(), a.cursor_file(), a.cursor());
    return target ? a.show(*target) + "\n" : show_none();
}

// References are asked twice, with the declaration included and without it, so one snapshot covers
// both values of the flag.
std::string render_references(const Analysed& a) {
    return "with declaration:\n" + a.show(references_at(a.snapshot(), a.cursor_file(), a.cursor(), true)) +
           "without:\n" + a.show(references_at(a.snapshot(), a.cursor_file(), a.cursor(), false));
}

std::string render_prepare_rename(const Analysed& a) {
    const auto range = prepare_rename_at(a.snapshot(), a.cursor_file(), a.cursor());
    // The rename range comes back without a file, so it is paired with the cursor file before it
    // is shown.
    return range ? a.show(FileRange{a.cursor_file(), *range}) + "\n" : show_none();
}

std::string render_rename(const Analysed& a) {
    const auto sites = rename_sites_at(a.snapshot(), a.cursor_file(), a.cursor());
    return sites.empty() ? "(no edits)\n" : a.show(sites);
}

std::string render_completion(const Analysed& a) {
    std::string out;
    for (const Completion& c : complete_at(a.snapshot(), a.cursor_file(), a.cursor())) {
        // Each proposal becomes one line: the label, the numeric kind, and the detail after a
        // space only when one is present.
        out += c.label + " (kind " + std::to_string(c.kind) + ")" + (c.detail ? " " + *c.detail : "") + "\n";
    }
    return out.empty() ? "(no proposals)\n" : out;
}

std::string render_symbols(const Analysed& a) {
    std::string out;
    // Symbols are listed for every file id from 0 to file_count - 1, not only for the cursor file.
    for (FileId file = 0; file < a.snapshot().file_count(); ++file) {
        for (const Symbol& s : file_symbols(a.snapshot(), file)) {
            out += s.name + " (kind " + std::to_string(s.kind) + ")" + (s.container ? " in " + *s.container : "") +
                   " at " + a.show(FileRange{file, s.range}) + "\n";
        }
    }
    return out.empty() ? "(no symbols)\n" : out;
}

std::string render_links(const Analysed& a) {
    std::string out;
    for (const Link& link : links_in(a.snapshot(), a.cursor_file())) {
        out += a.show(FileRange{a.cursor_file(), link.range}) + " -> " + a.path_of(link.target) + "\n";
    }
    return out.empty() ? "(no links)\n" : out;
}

std::string render_semantic_tokens(const Analysed& a) {
    Metrics metrics;
    std::string out;
    for (const ClassifiedToken& t : classify(a.snapshot(), a.cursor_file(), metrics)) {
        out += a.show(FileRange{a.cursor_file(), TextRange{t.start, t.end}}) + " " +
               std::string(token_type_name(t.token_type));
        // The modifiers are a bit set, and each set bit adds its name. For example, modifiers 5
        // has bits 0 and 2 set and adds two names in bit order.
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if ((t.modifiers >> bit) & 1u) out += " " + std::string(token_modifier_name(bit));
        }
        out += "\n";
    }
    return out.empty() ? "(no tokens)\n" : out;
}

// The directory of each feature's fixtures and how its answer is written.
const std::map<std::string, Render>& renderers() {
    // This is a function-local static, built on its first call. Each key serves both as the
    // directory name under features/ and as the choice of renderer.
    static const std::map<std::string, Render> table = {
        {"hover", render_hover},
        {"definition", render_definition},
        {"references", render_references},
        {"prepare_rename", render_prepare_rename},
        {"rename", render_rename},
        {"completion", render_completion},
        {"symbols", render_symbols},
        {"links", render_links},
        {"semantic_tokens", render_semantic_tokens},
    };
    return table;
}

struct AnswerCase {
    std::string feature;
    fs::path fixture;
};

// There is one case per .vesk file under each feature's directory, grouped by feature in map key
// order.
std::vector<AnswerCase> answer_cases() {
    std::vector<AnswerCase> out;
    for (const auto& [feature, render] : renderers()) {
        for (const fs::path& path :
             vesk::testing::files_with_extension(vesk::testing::test_data_dir() / "features" / feature, ".vesk")) {
            out.push_back({feature, path});
        }
    }
    return out;
}

class FeatureAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(FeatureAnswers, MatchSnapshot) {
    const AnswerCase& c = GetParam();
    const Analysed analysed(vesk::testing::read_file(c.fixture));
    // A fixture without a cursor fails here, before any feature is asked at a missing position.
    ASSERT_TRUE(analysed.fixture().cursor_file) << c.fixture << " has no cursor ($0)";
    fs::path expected = c.fixture;
    // The expected answer sits beside the fixture under the same name with the .snap extension.
    expected.replace_extension(".snap");
    vesk::testing::check_snapshot(expected, renderers().at(c.feature)(analysed));
}

// Test names are derived from each fixture's path relative to features/.
INSTANTIATE_TEST_SUITE_P(Fixtures, FeatureAnswers, ::testing::ValuesIn(answer_cases()), [](const auto& info) {
    return vesk::testing::fixture_test_name(info.param.fixture, vesk::testing::test_data_dir() / "features");
});

// Every feature directory has fixtures, so a misspelt directory or a
// renamed feature does not silently run nothing.
TEST(FeatureAnswerFixtures, EveryFeatureHasSome) {
    // This walks the same table that `answer_cases` reads, so every renderer's directory is
    // checked.
    for (const auto& [feature, render] : renderers()) {
        EXPECT_FALSE(
            vesk::testing::files_with_extension(vesk::testing::test_data_dir() / "features" / feature, ".vesk").empty())
            << feature;
    }
}

}  // namespace
}  // namespace vesk::lsp::features::testing
