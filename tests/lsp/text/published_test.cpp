// A file's diagnostics in their published form: converted exactly as one by
// one, and bounded, with one closing diagnostic for what is left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lsp/analysis.h"

namespace vesk::lsp {
namespace {

using analysis::kMaxPublishedDiagnostics;

std::vector<const analysis::Diagnostic*> pointers(const std::vector<analysis::Diagnostic>& list) {
    std::vector<const analysis::Diagnostic*> out;
    for (const analysis::Diagnostic& d : list) out.push_back(&d);
    return out;
}

// `count` diagnostics one line apart in "x\n" repeated, each with its own
// message; the severity of the i-th is `severity(i)`.
struct Listed {
    std::string text;
    std::vector<analysis::Diagnostic> diagnostics;
};

template <class Severity>
Listed listed(std::size_t count, Severity severity) {
    Listed out;
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::uint32_t>(out.text.size());
        out.text += "x\n";
        out.diagnostics.push_back({"d" + std::to_string(i), "expected", {at, at + 1}, severity(i)});
    }
    return out;
}

TEST(PublishedDiagnosticsTest, ConvertsEveryRangeAsOneByOne) {
    // Wide characters, CR LF, ranges that nest and overlap (ends out of
    // order), ranges past the end of the text.
    const std::string text = "module m\r\n\xC3\xA9\xF0\x9F\x98\x80 bad \xE2\x82\xAC\nlast";
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::vector<analysis::Diagnostic> list = {
        {"whole", "expected", {0, size}, 0},
        {"module", "expected", {0, 6}, 1},
        {"cr", "expected", {8, 9}, 0},
        {"emoji", "unexpected", {12, 16}, 0},
        {"nested", "expected", {12, 14 + 6}, 0},
        {"bad", "unresolved-reference", {17, 20}, 1},
        {"empty", "expected", {21, 21}, 0},
        {"beyond", "expected", {size - 2, size + 10}, 0},
    };
    const LineIndex index(text);
    const std::vector<Diagnostic> published = analysis::to_published_diagnostics(pointers(list), index);
    ASSERT_EQ(published.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(published[i], analysis::to_lsp_diagnostic(list[i], index)) << list[i].message;
    }
}

TEST(PublishedDiagnosticsTest, BoundsTheListWithOneClosingDiagnostic) {
    const auto errors = [](std::size_t) { return std::uint8_t{0}; };
    const auto warnings = [](std::size_t) { return std::uint8_t{1}; };
    // Warnings up to the bound and one error among those left out.
    const auto one_late_error = [](std::size_t i) { return static_cast<std::uint8_t>(i == kMaxPublishedDiagnostics + 7 ? 0 : 1); };
    struct Case {
        const char* name;
        Listed input;
        std::optional<DiagnosticSeverity> closing_severity;  // none: no closing diagnostic
    };
    const Case cases[] = {
        {"none", listed(0, errors), std::nullopt},
        {"one", listed(1, errors), std::nullopt},
        {"exactly_the_bound", listed(kMaxPublishedDiagnostics, errors), std::nullopt},
        {"one_past_the_bound", listed(kMaxPublishedDiagnostics + 1, errors), DiagnosticSeverity::error},
        {"far_past_the_bound", listed(kMaxPublishedDiagnostics * 3 + 5, warnings), DiagnosticSeverity::warning},
        {"worst_omitted_severity", listed(kMaxPublishedDiagnostics + 20, one_late_error), DiagnosticSeverity::error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& all = c.input.diagnostics;
        const LineIndex index(c.input.text);
        const std::vector<Diagnostic> published = analysis::to_published_diagnostics(pointers(all), index);
        const std::size_t shown = std::min(all.size(), kMaxPublishedDiagnostics);
        ASSERT_EQ(published.size(), shown + (c.closing_severity ? 1 : 0));
        for (std::size_t i = 0; i < shown; ++i) ASSERT_EQ(published[i], analysis::to_lsp_diagnostic(all[i], index));
        if (!c.closing_severity) continue;

        const Diagnostic& closing = published.back();
        const Position first_omitted = index.position(all[shown].range.start);
        EXPECT_EQ(closing.range, (Range{first_omitted, first_omitted}));
        EXPECT_EQ(closing.severity, c.closing_severity);
        EXPECT_EQ(closing.code, std::string(analysis::kOmittedDiagnosticsCode));
        EXPECT_EQ(closing.source, "vesk");
        EXPECT_EQ(closing.message, "too many diagnostics: " + std::to_string(shown) + " shown, " +
                                       std::to_string(all.size() - shown) + " more not shown");
        // The closing diagnostic is a function of the list: publishing the
        // same list again compares equal, so it is not sent again.
        EXPECT_EQ(analysis::to_published_diagnostics(pointers(all), index), published);
    }
}

TEST(ReportOrderTest, EqualsTheStableSortOfBothLists) {
    // Starts drawn from a small range so that many are equal; the message
    // names each entry so that a difference in order shows.
    struct List {
        std::size_t count;
        std::size_t runs;  // ascending runs it is made of; 0: random order
    };
    struct Case {
        const char* name;
        List syntax;
        List semantic;
    };
    const Case cases[] = {
        {"both_empty", {0, 1}, {0, 1}},
        {"one_run_each", {300, 1}, {200, 1}},
        {"lexer_and_parser_runs", {300, 2}, {200, 1}},
        {"many_runs", {300, 9}, {200, 5}},
        {"unordered", {300, 0}, {200, 0}},
        {"syntax_only", {300, 3}, {0, 1}},
        {"semantic_only", {0, 1}, {200, 4}},
    };
    std::mt19937 random(11);
    const auto by_start = [](const analysis::Diagnostic& a, const analysis::Diagnostic& b) {
        return a.range.start < b.range.start;
    };
    const auto make = [&](List shape, std::string_view tag) {
        std::vector<analysis::Diagnostic> list;
        for (std::size_t i = 0; i < shape.count; ++i) {
            const auto start = static_cast<std::uint32_t>(random() % 40);
            list.push_back({std::string(tag) + std::to_string(i), "expected", {start, start}, 0});
        }
        for (std::size_t r = 0; r < shape.runs; ++r) {
            const auto at = [&](std::size_t k) { return list.begin() + static_cast<std::ptrdiff_t>(shape.count * k / shape.runs); };
            std::stable_sort(at(r), at(r + 1), by_start);
        }
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<analysis::Diagnostic> syntax = make(c.syntax, "syntax");
        const std::vector<analysis::Diagnostic> semantic = make(c.semantic, "semantic");

        std::vector<analysis::Diagnostic> expected = syntax;
        expected.insert(expected.end(), semantic.begin(), semantic.end());
        std::stable_sort(expected.begin(), expected.end(), by_start);
        std::vector<std::string> want;
        for (const analysis::Diagnostic& d : expected) want.push_back(d.message);
        std::vector<std::string> got;
        for (const analysis::Diagnostic* d : analysis::report_order(syntax, semantic)) got.push_back(d->message);
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace vesk::lsp
