// Every code of the semantic diagnostic table must be shown by some fixture:
// a rendered diagnostic line ("12..15 error duplicate-declaration-name: ...")
// in an expected output anywhere under tests/data. Codes whose checks do not
// exist yet are listed below; a listed code that a fixture shows fails too,
// so the list can only shrink as the checks land.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/diagnostic.h"
#include "support/snapshot.h"

namespace vesk::core {
namespace {

namespace fs = std::filesystem;

// Codes no check reports yet, by the area that will report them. Delete a
// group when its checks and their fixtures land.
const std::set<std::string_view> kNotBuilt = {
};

// The code of a rendered diagnostic line, "<start>..<end> <severity> <code>: <message>";
// empty for any other line.
std::string_view rendered_code(std::string_view line) {
    size_t at = 0;
    const auto digits = [&] {
        const size_t from = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        return at > from;
    };
    if (!digits() || line.substr(at, 2) != "..") return {};
    at += 2;
    if (!digits() || at >= line.size() || line[at] != ' ') return {};
    ++at;
    for (std::string_view severity : {"error ", "warning "}) {
        if (line.substr(at, severity.size()) != severity) continue;
        const std::string_view rest = line.substr(at + severity.size());
        const size_t colon = rest.find(": ");
        return colon == std::string_view::npos ? std::string_view{} : rest.substr(0, colon);
    }
    return {};
}

// Each code rendered anywhere under `root`, with the first file showing it.
std::map<std::string, fs::path> codes_in_fixtures(const fs::path& root) {
    std::map<std::string, fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string_view code = rendered_code(line);
            if (!code.empty()) found.emplace(std::string(code), entry.path());
        }
    }
    return found;
}

TEST(DiagnosticCoverage, ReadsRenderedLinesOnly) {
    EXPECT_EQ(rendered_code("12..15 error duplicate-declaration-name: duplicate declaration name `A`"),
              "duplicate-declaration-name");
    EXPECT_EQ(rendered_code("0..3 warning non-exhaustive-match: match is not exhaustive"), "non-exhaustive-match");
    EXPECT_EQ(rendered_code("    at `12..15 error x: y`"), "");
    EXPECT_EQ(rendered_code("a.vesk:1:2: error: message [type-mismatch]"), "");
    EXPECT_EQ(rendered_code("12..15 fatal type-mismatch: message"), "");
}

TEST(DiagnosticCoverage, NotBuiltListNamesRealCodes) {
    for (std::string_view listed : kNotBuilt) {
        EXPECT_TRUE(kind_from_code(listed).has_value()) << "\"" << listed << "\" is not a code of the table";
    }
}

TEST(DiagnosticCoverage, EveryBuiltCodeHasAFixtureAndNoUnbuiltCodeDoes) {
    const std::map<std::string, fs::path> found = codes_in_fixtures(testing::test_data_dir());
    std::string uncovered;
    std::string listed_but_shown;
    for (uint8_t k = 0; k < kSemanticErrorKindCount; ++k) {
        const std::string_view c = code(static_cast<SemanticErrorKind>(k));
        const auto shown = found.find(std::string(c));
        const bool not_built = kNotBuilt.contains(c);
        if (shown == found.end() && !not_built) uncovered += "\n  " + std::string(c);
        if (shown != found.end() && not_built) {
            listed_but_shown += "\n  " + std::string(c) + " (in " + shown->second.string() + ")";
        }
    }
    EXPECT_TRUE(uncovered.empty()) << "codes that no fixture's expected output shows; add a fixture:" << uncovered;
    EXPECT_TRUE(listed_but_shown.empty())
        << "codes on the not-built list that fixtures now show; remove them from the list:" << listed_but_shown;
}

}  // namespace
}  // namespace vesk::core
