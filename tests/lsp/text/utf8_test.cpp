// UTF-8 validation and white-space trimming used on environment values.
#include <gtest/gtest.h>

#include <string>

#include "lsp/utf8.h"

namespace vesk::lsp {
namespace {

TEST(Utf8Test, ValidatesWellFormedText) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBD", true},   // U+FFFD itself is fine
        {"\xFF", false},          // never a UTF-8 byte
        {"\xC3", false},          // truncated sequence
        {"\xC0\xAF", false},      // overlong form of '/'
        {"\xED\xA0\x80", false},  // encoded surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"a\x80", false},         // stray continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8Test, TrimsUnicodeWhitespaceOnBothEnds) {
    EXPECT_EQ(trim_unicode_whitespace("  a b \t\n"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0x\xE3\x80\x80"), "x");  // NBSP and ideographic space
    EXPECT_EQ(trim_unicode_whitespace(" \r\n "), "");
    EXPECT_EQ(trim_unicode_whitespace("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace vesk::lsp
