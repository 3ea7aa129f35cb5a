// Parser fixtures: every tests/data/parser/**/*.vesk is parsed and its tree
// dump and diagnostics are compared with the .expected file beside it.
//
// A tree nested past the parser's bound would dump hundreds of levels, each
// indented further; below kShownDepth such a tree is summarised instead (see
// dump_deep_tree), so the snapshot shows where the skipped construct lies.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/snapshot.h"
#include "syntax/dump.h"
#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

namespace fs = std::filesystem;
using testing::check_snapshot;
using testing::files_with_extension;
using testing::read_file;
using testing::test_data_dir;

constexpr size_t kShownDepth = 12;
constexpr size_t kQuotedEnd = 20;  // bytes shown from each end of a long text

size_t tree_depth(const SyntaxNode& root) {
    size_t depth = 0;
    size_t deepest = 0;
    for (const auto& ev : root.preorder()) {
        if (ev.kind == WalkEventKind::Leave) {
            --depth;
            continue;
        }
        deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

std::string quoted_ends(std::string_view text) {
    if (text.size() <= 2 * kQuotedEnd) return debug_quoted(text);
    return debug_quoted(text.substr(0, kQuotedEnd)) + "..." + debug_quoted(text.substr(text.size() - kQuotedEnd));
}

// dump_tree down to kShownDepth; what lies below a node at that depth is
// replaced by one line with its count and depth, and one line per Error node
// among it (its range, depth and the two ends of its text).
std::string dump_deep_tree(const SyntaxNode& root) {
    std::string out;
    std::string hidden;
    size_t depth = 0;
    size_t nodes = 0;
    size_t tokens = 0;
    size_t deepest = 0;
    for (const auto& ev : root.preorder_with_tokens()) {
        if (ev.kind == WalkEventKind::Leave) {
            if (!ev.item.is_node()) continue;
            --depth;
            if (depth == kShownDepth && nodes + tokens > 0) {
                out.append(depth * 2 + 2, ' ');
                out += "... " + std::to_string(nodes) + " nodes, " + std::to_string(tokens) + " tokens down to depth " +
                       std::to_string(deepest) + "\n";
                out += hidden;
                hidden.clear();
                nodes = 0;
                tokens = 0;
                deepest = 0;
            }
            continue;
        }
        if (depth > kShownDepth) {
            deepest = std::max(deepest, depth);
            if (ev.item.is_token()) {
                ++tokens;
            } else {
                ++nodes;
                if (ev.item.kind() == SyntaxKind::Error) {
                    hidden.append(kShownDepth * 2 + 2, ' ');
                    hidden += "... Error@" + std::to_string(ev.item.text_range().start) + ".." +
                              std::to_string(ev.item.text_range().end) + " at depth " + std::to_string(depth) + " " +
                              quoted_ends(ev.item.text()) + "\n";
                }
            }
        } else {
            out.append(depth * 2, ' ');
            out += kind_name(ev.item.kind());
            out += "@" + std::to_string(ev.item.text_range().start) + ".." + std::to_string(ev.item.text_range().end);
            if (ev.item.is_token()) out += " " + debug_quoted(ev.item.text());
            out += '\n';
        }
        if (ev.item.is_node()) ++depth;
    }
    return out;
}

std::string render(const Parse& parse) {
    const SyntaxNode root = parse.syntax();
    std::string out = tree_depth(root) > kShownDepth ? dump_deep_tree(root) : dump_tree(root);
    out += "--- diagnostics\n";
    out += dump_diagnostics(parse.diagnostics);
    return out;
}

class ParserFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(ParserFixture, MatchesExpected) {
    const fs::path& input = GetParam();
    std::string text = read_file(input);
    Parse parse = vesk::syntax::parse(text);
    ASSERT_EQ(parse.syntax().text(), text) << "the tree must reproduce the input";
    fs::path expected = input;
    expected.replace_extension(".expected");
    check_snapshot(expected, render(parse));
}

std::vector<fs::path> parser_fixtures() { return files_with_extension(test_data_dir() / "parser", ".vesk"); }

std::string fixture_name(const ::testing::TestParamInfo<fs::path>& info) {
    return testing::fixture_test_name(info.param, test_data_dir() / "parser");
}

INSTANTIATE_TEST_SUITE_P(Data, ParserFixture, ::testing::ValuesIn(parser_fixtures()), fixture_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ParserFixture);

}  // namespace
}  // namespace vesk::syntax
