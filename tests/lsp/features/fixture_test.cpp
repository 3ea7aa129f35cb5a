// The fixture format itself: what a feature test marks is what it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/fixture.h"

namespace vesk::lsp::features::testing {
namespace {

// `ranges` holds each marked range flattened by `describe`, with an empty name for a plain range,
// for example "0:7-12:".
struct ParseCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> texts;   // per file, stripped
    std::vector<std::string> ranges;  // "file:start-end:name"
    int cursor_file;                  // -1: none
    std::uint32_t cursor;
};

std::string describe(const MarkedRange& range) {
    return std::to_string(range.file) + ":" + std::to_string(range.range.start) + "-" +
           std::to_string(range.range.end) + ":" + range.name;
}

class FixtureParse : public ::testing::TestWithParam<ParseCase> {};

// The test checks the stripped text of each file, the ranges in the order of their opening
// markers, and the cursor. The cursor's offset is compared only when a cursor file is expected.
TEST_P(FixtureParse, StripsMarkersAndKeepsTheirOffsets) {
    const ParseCase& c = GetParam();
    std::string error;
    const auto fixture = parse_fixture(c.fixture, &error);
    ASSERT_TRUE(fixture) << error;
    std::vector<std::string> texts;
    for (const FixtureFile& file : fixture->files) texts.push_back(file.text);
    EXPECT_EQ(texts, c.texts);
    std::vector<std::string> ranges;
    for (const MarkedRange& range : fixture->ranges) ranges.push_back(describe(range));
    EXPECT_EQ(ranges, c.ranges);
    if (c.cursor_file < 0) {
        EXPECT_FALSE(fixture->cursor_file);
    } else {
        ASSERT_TRUE(fixture->cursor_file);
        EXPECT_EQ(*fixture->cursor_file, static_cast<std::size_t>(c.cursor_file));
        EXPECT_EQ(fixture->cursor, c.cursor);
    }
}

// In "two_files", the range and the cursor are offsets into the second file's stripped text
// "import a\n": the "a" spans 7-8 and the cursor follows it at 8.
const ParseCase kParseCases[] = {
    {"plain_text", "module a\n", {"module a\n"}, {}, -1, 0},
    {"cursor_and_range", "struct [[Or$0der]] {}", {"struct Order {}"}, {"0:7-12:"}, 0, 9},
    {"named_range", "[[def:x]] = [[y]]", {"x = y"}, {"0:0-1:def", "0:4-5:"}, -1, 0},
    {"nested_ranges", "[[outer:a [[inner:b]] c]]", {"a b c"}, {"0:0-5:outer", "0:2-3:inner"}, -1, 0},
    // A path or a typed field inside a range is text, not a range name.
    {"path_is_not_a_name", "[[a::b]]", {"a::b"}, {"0:0-4:"}, -1, 0},
    {"field_is_not_a_name", "[[x: int32]]", {"x: int32"}, {"0:0-8:"}, -1, 0},
    {"closer_without_opener_is_text", "a]]", {"a]]"}, {}, -1, 0},
    {"two_files",
     "//- /a.vesk\nmodule a\n//- /b.vesk\nimport [[a]]$0\n",
     {"module a\n", "import a\n"},
     {"1:7-8:"},
     1,
     8},
};

INSTANTIATE_TEST_SUITE_P(Cases, FixtureParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each text must be refused and must set a message: an unclosed "[[", two cursors in one file, and
// cursors in two different files.
TEST(FixtureParseErrors, UnclosedRangeAndSecondCursorAreRefused) {
    for (const char* text : {"[[a", "$0 $0", "//- /a.vesk\n$0\n//- /b.vesk\n$0\n"}) {
        std::string error;
        EXPECT_FALSE(parse_fixture(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace vesk::lsp::features::testing
