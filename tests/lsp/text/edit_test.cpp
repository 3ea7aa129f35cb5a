// Applying content changes the way `didChange` delivers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/edit.h"

namespace vesk::lsp {
namespace {

// Builds a change with a range; a change whose range is std::nullopt replaces the whole document
// instead, as the cases below show.
ContentChange ranged(Position start, Position end, std::string text) { return {Range{start, end}, std::move(text)}; }

// One scenario: the starting text, the changes sent, and the text expected once all of them are
// applied.
struct EditCase {
    const char* name;
    std::string before;
    std::vector<ContentChange> changes;  // applied in order
    std::string after;
};

class EditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTest, AppliesChangesInOrder) {
    const EditCase& c = GetParam();
    std::string text = c.before;
    // Each change is applied to the result of the one before, so later ranges address the already
    // changed text: in several_changes "abc" becomes "abc\nd", then "abc\nD", then "bc\nD".
    for (const ContentChange& change : c.changes) text = apply_content_change(text, change);
    EXPECT_EQ(text, c.after);
}

// A range given end first is swapped, so (0,4)-(0,1) replaces "bcd"; ranges past the end clamp to
// the end of the text and so append; UTF-16 column 2 falls after the four-byte character, at byte
// 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTest,
    ::testing::Values(
        EditCase{"insert", "module a\n", {ranged({0, 7}, {0, 7}, "bc")}, "module bca\n"},
        EditCase{"replace_across_lines", "ab\ncd\nef", {ranged({0, 1}, {2, 1}, "X")}, "aXf"},
        EditCase{"delete", "abcdef", {ranged({0, 1}, {0, 4}, "")}, "aef"},
        EditCase{"end_first_range_is_normalised", "abcdef", {ranged({0, 4}, {0, 1}, "-")}, "a-ef"},
        EditCase{"whole_document_replaces_content", "old text\nhere", {ContentChange{std::nullopt, "new"}}, "new"},
        EditCase{"whole_document_on_empty", "", {ContentChange{std::nullopt, "x"}}, "x"},
        EditCase{"range_past_end_appends", "ab", {ranged({5, 0}, {9, 9}, "!")}, "ab!"},
        EditCase{"column_past_line_end_keeps_crlf", "ab\r\ncd", {ranged({0, 50}, {0, 50}, "!")}, "ab!\r\ncd"},
        EditCase{"utf16_columns_after_emoji", "\xF0\x9F\x98\x80x", {ranged({0, 2}, {0, 3}, "y")}, "\xF0\x9F\x98\x80y"},
        EditCase{"several_changes_each_on_previous_result",
                 "abc",
                 {ranged({0, 3}, {0, 3}, "\nd"), ranged({1, 0}, {1, 1}, "D"), ranged({0, 0}, {0, 1}, "")},
                 "bc\nD"},
        EditCase{"whole_document_then_ranged", "zzz", {ContentChange{std::nullopt, "ab"}, ranged({0, 1}, {0, 2}, "c")},
                 "ac"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::lsp
