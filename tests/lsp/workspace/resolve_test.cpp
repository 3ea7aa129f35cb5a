// Turning inputs into a resolved program and per-file diagnostics.
#include <gtest/gtest.h>

#include "lsp/workspace.h"

namespace vesk::lsp {
namespace {

// Keeps only each diagnostic's code, in list order, so a test can check which diagnostics came out
// without pinning their ranges or messages.
std::vector<std::string> codes(const std::vector<analysis::Diagnostic>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.emplace_back(d.code);
    return out;
}

// Every file's diagnostics with all their fields, one per line.
std::string render(const ResolvedProgram& program) {
    // Two programs render alike only when they list the same files in the same order, each with
    // the same diagnostics in the same order, down to range, severity, code and message.
    std::string out;
    for (const auto& [uri, list] : program.diagnostics_by_uri()) {
        out += "== " + uri + "\n";
        for (const auto& d : list) {
            out += std::to_string(d.range.start) + ".." + std::to_string(d.range.end) + " " +
                   std::to_string(d.severity) + " " + std::string(d.code) + ": " + d.message + "\n";
        }
    }
    return out;
}

TEST(ResolveInputsTest, EveryFileGetsItsSortedDiagnostics) {
    // The three inputs are an unresolved field type, a syntax error, and a URI that names no file,
    // which is resolved like the rest.
    const std::vector<Input> inputs{
        {"file:///p/a.vesk", "module p.a\n\nstruct A { c: Missing; }\n"},
        {"file:///p/b.vesk", "module p.b\n\nstruct B { x: int32 }\n"},  // missing ';'
        {"untitled:clean", "module p.c\n"},
    };
    Metrics metrics;
    const ResolvedProgram program = resolve_inputs(inputs, metrics);
    // `urls` keeps input order, so b's index is 1. A URI that is not among the inputs gives
    // nullopt from `index_for` and null from `file_for`.
    EXPECT_EQ(program.urls, (std::vector<std::string>{"file:///p/a.vesk", "file:///p/b.vesk", "untitled:clean"}));
    EXPECT_EQ(program.index_for("file:///p/b.vesk"), 1u);
    EXPECT_EQ(program.index_for("file:///p/zzz.vesk"), std::nullopt);
    ASSERT_NE(program.file_for("untitled:clean"), nullptr);
    EXPECT_EQ(program.file_for("untitled:other"), nullptr);
    // Each of the three inputs is parsed once, within a single project resolve.
    EXPECT_EQ(metrics.get(Counter::files_parsed), 3u);
    EXPECT_EQ(metrics.get(Counter::project_resolves), 1u);

    const auto by_uri = program.diagnostics_by_uri();
    // Every input has an entry, even the clean one, whose list is empty.
    ASSERT_EQ(by_uri.size(), 3u);
    EXPECT_EQ(codes(by_uri.at("file:///p/a.vesk")), std::vector<std::string>{"unresolved-reference"});
    EXPECT_FALSE(by_uri.at("file:///p/b.vesk").empty());
    EXPECT_EQ(by_uri.at("file:///p/b.vesk").front().code, "expected");
    EXPECT_TRUE(by_uri.at("untitled:clean").empty());
    for (const auto& [uri, list] : by_uri) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](const auto& x, const auto& y) { return x.range.start < y.range.start; }))
            << uri;
    }
}

TEST(ResolveInputsTest, ReusedParsesGiveTheSameResults) {
    std::vector<Input> inputs{
        {"file:///p/a.vesk", "module p.a\nimport p.b (B)\nstruct A { b: B; }\n"},
        {"file:///p/b.vesk", "module p.b\nstruct B { x: int32; }\n"},
    };
    Metrics metrics;
    ParseCache cache;
    const ResolvedProgram first = resolve_inputs(inputs, metrics, &cache);
    // After the first call the cache holds one parse per input.
    EXPECT_EQ(cache.size(), 2u);

    // Renaming B breaks a's import although a's text is unchanged.
    inputs[1].text = "module p.b\nstruct C { x: int32; }\n";
    // The same inputs are resolved with the cache and without it; the uncached result is the
    // reference the cached one must match.
    const ResolvedProgram cached = resolve_inputs(inputs, metrics, &cache);
    const ResolvedProgram fresh = resolve_inputs(inputs, metrics);
    EXPECT_EQ(cached.program.files[0].tree, first.program.files[0].tree) << "a was not parsed again";
    EXPECT_NE(cached.program.files[1].tree, first.program.files[1].tree) << "b was parsed again";
    const auto expected = fresh.diagnostics_by_uri();
    const auto actual = cached.diagnostics_by_uri();
    // Messages and ranges must agree position by position in each file.
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [uri, list] : expected) {
        ASSERT_EQ(actual.at(uri).size(), list.size()) << uri;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(actual.at(uri)[i].message, list[i].message);
            EXPECT_EQ(actual.at(uri)[i].range, list[i].range);
        }
    }
    // Guards against an empty comparison: a still reports errors, so resolution reran over a's
    // reused tree.
    EXPECT_FALSE(actual.at("file:///p/a.vesk").empty());

    inputs.pop_back();  // a file that left the project leaves the cache
    resolve_inputs(inputs, metrics, &cache);
    // Only a's parse remains once b is dropped.
    EXPECT_EQ(cache.size(), 1u);
}

// Updating the last result after an edit: the file that cannot be affected
// is moved over with its diagnostics, the rest come out as from scratch.
TEST(ResolveInputsTest, UpdatedProgramGivesTheSameResults) {
    std::vector<Input> inputs{
        {"file:///p/a.vesk", "module p.a\nimport p.b (B)\nstruct A { b: B; }\n"},
        {"file:///p/b.vesk", "module p.b\nstruct B { x: int32; }\n"},
        {"file:///p/c.vesk", "module p.c\nstruct C { x: Nope; }\n"},
    };
    Metrics metrics;
    ParseCache cache;
    ResolvedProgram previous = resolve_inputs(inputs, metrics, &cache);
    inputs[1].text = "module p.b\nstruct C { x: int32; }\n";
    // Passing the previous result lets files whose outcome cannot change be carried over, not
    // resolved again.
    ResolvedProgram updated = resolve_inputs(inputs, metrics, &cache, &previous);
    const ResolvedProgram fresh = resolve_inputs(inputs, metrics);
    // One file is carried over: c, which neither changed nor imports b.
    EXPECT_EQ(updated.files_reused, 1u);
    EXPECT_EQ(render(updated), render(fresh));
    // Both of a's uses of the now-missing B are reported.
    EXPECT_EQ(codes(updated.diagnostics_by_uri().at("file:///p/a.vesk")),
              (std::vector<std::string>{"unresolved-reference", "unresolved-reference"}));
    // c's own error survives being carried over.
    EXPECT_EQ(codes(updated.diagnostics_by_uri().at("file:///p/c.vesk")),
              std::vector<std::string>{"unresolved-reference"});

    // A changed module name cannot be updated: resolved in full, same result.
    inputs[2].text = "module p.d\nstruct C { x: Nope; }\n";
    const ResolvedProgram again = resolve_inputs(inputs, metrics, &cache, &updated);
    // With c's module renamed, nothing is carried over, and the result still equals a resolve from
    // scratch.
    EXPECT_EQ(again.files_reused, 0u);
    EXPECT_EQ(render(again), render(resolve_inputs(inputs, metrics)));
}

}  // namespace
}  // namespace vesk::lsp
