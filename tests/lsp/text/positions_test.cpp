// Converting many offsets at once must give exactly what converting each
// offset on its own gives, in either column unit, whatever order the
// offsets come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "lsp/position.h"
#include "lsp/utf8.h"

namespace vesk::lsp {
namespace {

// The plain way to count characters: decode the line from its start up to
// the offset, the text cut there.
Position character_position(const LineIndex& index, std::string_view text, std::uint32_t offset) {
    offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(text.size()));
    const Position utf16 = index.position(offset);
    const std::uint32_t line_start = index.offset({utf16.line, 0});
    const std::string_view cut = text.substr(line_start, offset - line_start);
    std::uint32_t count = 0;
    for (std::size_t at = 0; at < cut.size(); ++count) at += decode_utf8(cut, at).length;
    return {utf16.line, count};
}

struct TextCase {
    const char* name;
    std::string text;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// Every offset of the text and a few past its end, in several orders: the
// conversion sorts them itself, and equal offsets must all be answered.
std::vector<std::vector<std::uint32_t>> offset_orders(std::size_t size) {
    std::vector<std::uint32_t> ascending;
    for (std::uint32_t offset = 0; offset <= size + 2; ++offset) ascending.push_back(offset);
    ascending.push_back(UINT32_MAX);
    std::vector<std::uint32_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::uint32_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<std::uint32_t> repeated;
    for (const std::uint32_t offset : shuffled) repeated.insert(repeated.end(), {offset, offset / 2, offset});
    return {ascending, descending, shuffled, repeated, {}};
}

class PositionsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PositionsTest, Utf16ColumnsEqualOneByOneConversion) {
    const std::string& text = GetParam().text;
    const LineIndex index(text);
    for (const std::vector<std::uint32_t>& offsets : offset_orders(text.size())) {
        const std::vector<Position> found = index.positions(offsets);
        ASSERT_EQ(found.size(), offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_EQ(found[i], index.position(offsets[i])) << "offset " << offsets[i];
        }
    }
}

TEST_P(PositionsTest, CharacterColumnsEqualDecodingEachLineCut) {
    const std::string& text = GetParam().text;
    const LineIndex index(text);
    for (const std::vector<std::uint32_t>& offsets : offset_orders(text.size())) {
        const std::vector<Position> found = index.positions(offsets, ColumnUnit::Character);
        ASSERT_EQ(found.size(), offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_EQ(found[i], character_position(index, text, offsets[i])) << "offset " << offsets[i];
        }
    }
}

// "\xC3\xA9" U+00E9 (2 bytes), "\xE2\x82\xAC" U+20AC (3 bytes), "\xF0\x9F\x98\x80"
// U+1F600 (4 bytes, a surrogate pair in UTF-16).
INSTANTIATE_TEST_SUITE_P(
    Texts, PositionsTest,
    ::testing::Values(
        TextCase{"empty", ""},
        TextCase{"ascii_lines", "module a\nconst x: int32 = ;\n"},
        TextCase{"multibyte", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n\xE2\x82\xAC\xC3\xA9x"},
        TextCase{"surrogate_pairs", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80x\n\xF0\x9F\x98\x80"},
        TextCase{"crlf", "a\r\nb\r\n\r\nc\xC3\xA9\r\n"},
        TextCase{"lone_cr", "a\rb\r\rc\n\rd\r"},
        TextCase{"trailing_line_feeds", "x\n\n\n"},
        TextCase{"stray_continuation_bytes", "a\x80\x80\xBF b\n\x80"},
        TextCase{"cut_sequences", "\xE2\x82 \xF0\x9F\x98 \xC3\n\xF0\x9F"},
        TextCase{"never_utf8_bytes", "\xFF\xFE\xC0\xAF\xF5\x80\x80\x80\n\xED\xA0\x80"},
        TextCase{"nul_bytes", std::string(40, '\0') + "\n" + std::string(3, '\0')},
        TextCase{"mixed", "module m\r\n/* \xC3\xA9\xF0\x9D\x84\x9E */ struct B\xFF { x: \xF0\x9F\x98\x80; }\r\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PositionsLongLineTest, ManyOffsetsOnOneLine) {
    // The shape that made one-by-one conversion quadratic: thousands of
    // diagnostics on one long line, with wide characters among them.
    std::string text = "module a\n";
    for (int i = 0; i < 600; ++i) text += i % 7 == 0 ? "const \xC3\xA9: \xF0\x9F\x98\x80 = ; " : "const x: int32 = ; ";
    text += "\nlast";
    const LineIndex index(text);
    std::vector<std::uint32_t> offsets;
    for (std::size_t at = text.find("= ;"); at != std::string::npos; at = text.find("= ;", at + 1)) {
        offsets.push_back(static_cast<std::uint32_t>(at + 2));
        offsets.push_back(static_cast<std::uint32_t>(at + 3));
    }
    const std::vector<Position> utf16 = index.positions(offsets);
    const std::vector<Position> characters = index.positions(offsets, ColumnUnit::Character);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        ASSERT_EQ(utf16[i], index.position(offsets[i])) << "offset " << offsets[i];
        ASSERT_EQ(characters[i], character_position(index, text, offsets[i])) << "offset " << offsets[i];
    }
}

}  // namespace
}  // namespace vesk::lsp
