// Offsets <-> LSP positions: UTF-16 columns, CR LF, clamping past the end.
#include <gtest/gtest.h>

#include <string>

#include "lsp/position.h"

namespace vesk::lsp {
namespace {

// One case: the text, an LSP position in it, and the byte offset LineIndex::offset must return for
// it.
struct OffsetCase {
    const char* name;
    std::string text;
    Position position;
    std::uint32_t offset;
};

class OffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTest, ConvertsPositionToOffset) {
    const OffsetCase& c = GetParam();
    const LineIndex index(c.text);
    EXPECT_EQ(index.offset(c.position), c.offset);
}

// "\xF0\x9F\x98\x80" is U+1F600: four UTF-8 bytes, two UTF-16 units.
// "\xC3\xA9" is U+00E9 (two bytes, one unit); "\xE2\x82\xAC" is U+20AC (three bytes, one unit).
INSTANTIATE_TEST_SUITE_P(
    Cases, OffsetTest,
    ::testing::Values(
        OffsetCase{"crlf_column_past_end_stops_before_cr", "a\r\nb", {0, 5}, 1},
        OffsetCase{"crlf_second_line_start", "a\r\nb", {1, 0}, 3},
        OffsetCase{"line_past_end_is_end_of_text", "a\r\nb", {2, 0}, 4},
        OffsetCase{"surrogate_pair_start", "\xF0\x9F\x98\x80x", {0, 0}, 0},
        OffsetCase{"inside_surrogate_pair_lands_before_it", "\xF0\x9F\x98\x80x", {0, 1}, 0},
        OffsetCase{"after_surrogate_pair", "\xF0\x9F\x98\x80x", {0, 2}, 4},
        OffsetCase{"after_char_following_pair", "\xF0\x9F\x98\x80x", {0, 3}, 5},
        OffsetCase{"trailing_newline_gives_empty_last_line", "abc\n", {1, 0}, 4},
        OffsetCase{"far_line_past_end", "abc\n", {7, 0}, 4},
        OffsetCase{"empty_text_origin", "", {0, 0}, 0},
        OffsetCase{"empty_text_any_position", "", {3, 9}, 0},
        OffsetCase{"column_past_end_of_middle_line", "ab\ncd\nef", {1, 99}, 5},
        OffsetCase{"two_and_three_byte_chars_cost_one_unit", "\xC3\xA9\xE2\x82\xAC!", {0, 2}, 5},
        OffsetCase{"lone_cr_is_ordinary_inside_line", "a\rb\nc", {0, 2}, 2},
        OffsetCase{"several_trailing_crs_are_trimmed", "ab\r\r\nc", {0, 9}, 2},
        OffsetCase{"max_values_clamp", "abc", {UINT32_MAX, UINT32_MAX}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse case: a byte offset and the position LineIndex::position must return for it.
struct PositionCase {
    const char* name;
    std::string text;
    std::uint32_t offset;
    Position position;
};

class PositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, ConvertsOffsetToPosition) {
    const PositionCase& c = GetParam();
    const LineIndex index(c.text);
    EXPECT_EQ(index.position(c.offset), c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionTest,
    ::testing::Values(PositionCase{"cr_counts_as_a_character", "a\r\nb", 2, {0, 2}},
                      PositionCase{"start_of_second_line", "a\r\nb", 3, {1, 0}},
                      PositionCase{"after_surrogate_pair", "\xF0\x9F\x98\x80x", 4, {0, 2}},
                      PositionCase{"end_of_text", "\xF0\x9F\x98\x80x", 5, {0, 3}},
                      PositionCase{"offset_past_end_clamps", "ab\ncd", 99, {1, 2}},
                      PositionCase{"empty_text", "", 0, {0, 0}},
                      PositionCase{"empty_last_line", "abc\n", 4, {1, 0}},
                      PositionCase{"at_line_feed", "abc\nd", 3, {0, 3}},
                      PositionCase{"multibyte_columns", "x\n\xC3\xA9\xE2\x82\xAC!", 7, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only LF ends a line, so lone CRs add none; empty text still has one line, and a trailing LF adds
// an empty last line, so three LFs give four lines.
TEST(LineIndexTest, CountsLinesByLineFeedOnly) {
    EXPECT_EQ(LineIndex("").line_count(), 1u);
    EXPECT_EQ(LineIndex("abc\n").line_count(), 2u);
    EXPECT_EQ(LineIndex("a\rb\r").line_count(), 1u);
    EXPECT_EQ(LineIndex("a\r\nb\n\n").line_count(), 4u);
}

TEST(LineIndexTest, RoundTripsEveryCharacterBoundary) {
    const std::string text = "module a\r\n\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9\n\n\xE2\x82\xAC end";
    const LineIndex index(text);
    for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
        // A boundary is the end of the text or any byte that is not a UTF-8 continuation byte (top
        // two bits 10); offsets inside a character have no position to round-trip.
        const bool boundary = offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
        if (!boundary) continue;
        // Between the CR and the LF of a CR LF there is no position of its own:
        // it maps back to the end of the line's content, before the CR.
        const bool inside_crlf = offset > 0 && offset < text.size() && text[offset] == '\n' && text[offset - 1] == '\r';
        if (inside_crlf) {
            EXPECT_EQ(index.offset(index.position(offset)), offset - 1);
            continue;
        }
        // Every other boundary must come back unchanged from position and then offset.
        EXPECT_EQ(index.offset(index.position(offset)), offset) << "offset " << offset;
    }
}

TEST(LineIndexTest, RangeConvertsBothEnds) {
    const LineIndex index("ab\ncd");
    EXPECT_EQ(index.range(1, 4), (Range{{0, 1}, {1, 1}}));
}

}  // namespace
}  // namespace vesk::lsp
