// Small lexer cases as tables (kinds of the token sequence, exact
// diagnostics), debug quoting, diagnostic codes, and the coverage invariants
// on odd and random inputs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/snapshot.h"
#include "syntax/diagnostic.h"
#include "syntax/lexer.h"

namespace vesk::syntax {
namespace {

// "Kind:text Kind:text ..." — compact enough for one-line table entries.
std::string kinds_and_texts(std::string_view text) {
    // Each token is printed as its kind name and its exact source slice. A Whitespace token's text
    // is a space, so with the separator the expectations show two spaces after "Whitespace:".
    std::string out;
    for (const LexedToken& t : lex(text).tokens) {
        if (!out.empty()) out += ' ';
        out += kind_name(t.kind);
        out += ':';
        out += text.substr(t.range.start, t.range.len());
    }
    return out;
}

struct TokenCase {
    std::string_view text;
    std::string_view expected;
};

// Makes gtest name a failing case by its escaped input instead of printing raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << debug_quoted(c.text); }

class LexerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, SplitsAsExpected) { EXPECT_EQ(kinds_and_texts(GetParam().text), GetParam().expected); }

// Per these cases, "int"/"uint" followed by digits is a sized type only when the digits have no
// leading zero and no letter follows. int7 and int128 qualify; int0, int08, bare int, uint0, Int8
// and int32x are identifiers. Keywords match case-sensitively and as whole words: "optional",
// "abstractx" and "as_" stay Ident, and a lone "_" is Underscore.
INSTANTIATE_TEST_SUITE_P(
    Words, LexerTokens,
    ::testing::Values(TokenCase{"module a.b;", "ModuleKw:module Whitespace:  Ident:a Dot:. Ident:b Semicolon:;"},
                      TokenCase{"int32 uint8 int0 Int8", "IntType:int32 Whitespace:  UintType:uint8 Whitespace:  "
                                                         "Ident:int0 Whitespace:  Ident:Int8"},
                      TokenCase{"int7 int128 int08 int uint uint0 int32x", "IntType:int7 Whitespace:  IntType:int128 "
                                                                          "Whitespace:  Ident:int08 Whitespace:  "
                                                                          "Ident:int Whitespace:  Ident:uint "
                                                                          "Whitespace:  Ident:uint0 Whitespace:  "
                                                                          "Ident:int32x"},
                      TokenCase{"Optional optional Some value_cast", "OptionalKw:Optional Whitespace:  "
                                                                     "Ident:optional Whitespace:  Ident:Some "
                                                                     "Whitespace:  ValueCastKw:value_cast"},
                      TokenCase{"abstractx as_ true1 _ __ _x", "Ident:abstractx Whitespace:  Ident:as_ Whitespace:  "
                                                               "Ident:true1 Whitespace:  Underscore:_ Whitespace:  "
                                                               "Ident:__ Whitespace:  Ident:_x"},
                      TokenCase{"float32 flatmap none zip transform extensible",
                                "Float32Kw:float32 Whitespace:  FlatmapKw:flatmap Whitespace:  NoneKw:none "
                                "Whitespace:  ZipKw:zip Whitespace:  TransformKw:transform Whitespace:  "
                                "ExtensibleKw:extensible"},
                      TokenCase{"x\xC3\xA9y", "Ident:x LexError:\xC3\xA9 Ident:y"}));

// Matching takes the longest operator at each point. There is no shift-right token, so ">>" is two
// Gt, while "<<" is one LtLt. "<<=" splits as LtLt then Eq, "..." as DotDot then Dot, and "--->"
// as two Minus then Arrow.
INSTANTIATE_TEST_SUITE_P(
    Operators, LexerTokens,
    ::testing::Values(TokenCase{"x<<2", "Ident:x LtLt:<< Integer:2"},
                      TokenCase{"a>>b", "Ident:a Gt:> Gt:> Ident:b"},
                      TokenCase{"<<=", "LtLt:<< Eq:="},
                      TokenCase{"!= ! <= < >= > == => = -> - :: : .. . ++ + && & || |",
                                "Neq:!= Whitespace:  Bang:! Whitespace:  Le:<= Whitespace:  Lt:< Whitespace:  Ge:>= "
                                "Whitespace:  Gt:> Whitespace:  EqEq:== Whitespace:  FatArrow:=> Whitespace:  Eq:= "
                                "Whitespace:  Arrow:-> Whitespace:  Minus:- Whitespace:  ColonColon::: Whitespace:  "
                                "Colon:: Whitespace:  DotDot:.. Whitespace:  Dot:. Whitespace:  PlusPlus:++ "
                                "Whitespace:  Plus:+ Whitespace:  AmpAmp:&& Whitespace:  Amp:& Whitespace:  "
                                "PipePipe:|| Whitespace:  Pipe:|"},
                      TokenCase{"(){}[],;@?*/%^~", "LParen:( RParen:) LBrace:{ RBrace:} LBracket:[ RBracket:] "
                                                   "Comma:, Semicolon:; At:@ Question:? Star:* Slash:/ Percent:% "
                                                   "Caret:^ Tilde:~"},
                      TokenCase{"...", "DotDot:.. Dot:."}, TokenCase{"===", "EqEq:== Eq:="},
                      TokenCase{"--->", "Minus:- Minus:- Arrow:->"}, TokenCase{"##", "LexError:# LexError:#"}));

// Per these cases, an underscore must sit between digits. "1_" ends before it, and a second
// underscore starts an Ident. A leading 0 ends the number, so "007" is three integers. Hex needs a
// lowercase x followed directly by a hex digit, and binary needs a binary digit. An exponent needs
// a nonzero leading digit, no sign and no underscore, and a zero mantissa takes none. A float
// needs digits on both sides of exactly one dot.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LexerTokens,
    ::testing::Values(TokenCase{"0", "Integer:0"}, TokenCase{"1_000", "Integer:1_000"},
                      TokenCase{"1e10", "Integer:1e10"}, TokenCase{"1E7", "Integer:1E7"},
                      TokenCase{"1_", "Integer:1 Underscore:_"}, TokenCase{"1__", "Integer:1 Ident:__"},
                      TokenCase{"1_a", "Integer:1 Ident:_a"}, TokenCase{"007", "Integer:0 Integer:0 Integer:7"},
                      TokenCase{"0x", "Integer:0 Ident:x"}, TokenCase{"0xFf09", "Integer:0xFf09"},
                      TokenCase{"0xfg", "Integer:0xf Ident:g"}, TokenCase{"0x_1", "Integer:0 Ident:x_1"},
                      TokenCase{"0X1", "Integer:0 Ident:X1"}, TokenCase{"0b1012", "Integer:0b101 Integer:2"},
                      TokenCase{"0b", "Integer:0 Ident:b"}, TokenCase{"0b2", "Integer:0 Ident:b2"},
                      TokenCase{"1e03", "Integer:1 Ident:e03"}, TokenCase{"0e1", "Integer:0 Ident:e1"},
                      TokenCase{"1e", "Integer:1 Ident:e"}, TokenCase{"1e5x", "Integer:1e5 Ident:x"},
                      TokenCase{"1e1_0", "Integer:1e1 Ident:_0"}, TokenCase{"0.5", "Float:0.5"},
                      TokenCase{"1_000.25", "Float:1_000.25"}, TokenCase{"1.5e3", "Float:1.5e3"},
                      TokenCase{"1.0e10", "Float:1.0e10"}, TokenCase{"0.5e1", "Float:0.5e1"},
                      TokenCase{"1.", "Integer:1 Dot:."}, TokenCase{".5", "Dot:. Integer:5"},
                      TokenCase{"1..2", "Integer:1 DotDot:.. Integer:2"}, TokenCase{"1.x", "Integer:1 Dot:. Ident:x"},
                      TokenCase{"1.5_0", "Float:1.5 Ident:_0"}, TokenCase{"1.5e+3", "Float:1.5 Ident:e Plus:+ Integer:3"},
                      TokenCase{"1.5e0", "Float:1.5 Ident:e0"}, TokenCase{"1.2.3", "Float:1.2 Dot:. Integer:3"},
                      TokenCase{"00.5", "Integer:0 Float:0.5"}, TokenCase{"1_.5", "Integer:1 Underscore:_ Dot:. Integer:5"},
                      TokenCase{"-1", "Minus:- Integer:1"}));

INSTANTIATE_TEST_SUITE_P(
    TriviaAndStrings, LexerTokens,
    ::testing::Values(TokenCase{" \t\n\v\f\r", "Whitespace: \t\n\v\f\r"},
                      TokenCase{"//x\r\n", "LineComment://x Whitespace:\r\n"},
                      TokenCase{"/// doc\n//! inner", "LineComment:/// doc Whitespace:\n LineComment://! inner"},
                      TokenCase{"/**/x", "BlockComment:/**/ Ident:x"},
                      TokenCase{"/*/ x */y", "BlockComment:/*/ x */ Ident:y"},
                      TokenCase{"/* /* */ */", "BlockComment:/* /* */ Whitespace:  Star:* Slash:/"},
                      TokenCase{"/***/", "BlockComment:/***/"}, TokenCase{"a/b", "Ident:a Slash:/ Ident:b"},
                      TokenCase{"\"a\\\"b\"c", "String:\"a\\\"b\" Ident:c"},
                      TokenCase{"\"line\nbreak\"", "String:\"line\nbreak\""},
                      TokenCase{"\"a\\\n", "String:\"a LexError:\\ Whitespace:\n"},
                      TokenCase{"\"a\\\r\n", "String:\"a LexError:\\ Whitespace:\r\n"},
                      TokenCase{"\"\\\\\"", "String:\"\\\\\""}, TokenCase{"\"\xC3\xA9\"", "String:\"\xC3\xA9\""}));

struct DiagnosticCase {
    std::string_view text;
    std::vector<Diagnostic> expected;
};

void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << debug_quoted(c.text); }

class LexerDiagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

// Compares the whole diagnostic list, so count, order, message text, range and kind all have to
// match.
TEST_P(LexerDiagnostics, ReportsExactly) { EXPECT_EQ(lex(GetParam().text).diagnostics, GetParam().expected); }

using K = SyntaxErrorKind;

INSTANTIATE_TEST_SUITE_P(
    All, LexerDiagnostics,
    ::testing::Values(
        DiagnosticCase{"", {}}, DiagnosticCase{"module a.b; // ok\n/* ok */ \"ok\"", {}},
        DiagnosticCase{"x \"abc", {{"unterminated string literal", {2, 6}, K::UnterminatedString}}},
        DiagnosticCase{"\"a\\\n",
                       {{"unterminated string literal", {0, 2}, K::UnterminatedString},
                        {"unexpected character(s): \"\\\\\"", {2, 3}, K::InvalidToken}}},
        DiagnosticCase{"\"a\\",
                       {{"unterminated string literal", {0, 2}, K::UnterminatedString},
                        {"unexpected character(s): \"\\\\\"", {2, 3}, K::InvalidToken}}},
        DiagnosticCase{"a /* b", {{"unterminated block comment", {2, 6}, K::UnterminatedBlockComment}}},
        DiagnosticCase{"/*/", {{"unterminated block comment", {0, 3}, K::UnterminatedBlockComment}}},
        DiagnosticCase{"1__0",
                       {{"numeric literal \"1__0\" contains consecutive underscores", {0, 4},
                         K::MalformedNumericLiteral}}},
        DiagnosticCase{"1__0.5",
                       {{"numeric literal \"1__0.5\" contains consecutive underscores", {0, 6},
                         K::MalformedNumericLiteral}}},
        DiagnosticCase{"##",
                       {{"unexpected character(s): \"#\"", {0, 1}, K::InvalidToken},
                        {"unexpected character(s): \"#\"", {1, 2}, K::InvalidToken}}},
        DiagnosticCase{"\xC3\xA9", {{"unexpected character(s): \"\xC3\xA9\"", {0, 2}, K::InvalidToken}}},
        DiagnosticCase{"\xEF\xBB\xBFmodule", {{"unexpected character(s): \"\\u{feff}\"", {0, 3}, K::InvalidToken}}},
        DiagnosticCase{"\xC2\xA0", {{"unexpected character(s): \"\\u{a0}\"", {0, 2}, K::InvalidToken}}},
        DiagnosticCase{std::string_view("\0", 1), {{"unexpected character(s): \"\\0\"", {0, 1}, K::InvalidToken}}},
        DiagnosticCase{"\x7F", {{"unexpected character(s): \"\\u{7f}\"", {0, 1}, K::InvalidToken}}},
        // A lone continuation byte, then a sequence cut short by the end.
        DiagnosticCase{"\x80\xE2\x82",
                       {{"unexpected character(s): \"\\x{80}\"", {0, 1}, K::InvalidToken},
                        {"unexpected character(s): \"\\x{e2}\"", {1, 2}, K::InvalidToken},
                        {"unexpected character(s): \"\\x{82}\"", {2, 3}, K::InvalidToken}}}));

// A valid multi-byte sequence becomes one LexError token. Each byte of an overlong form, a
// surrogate or a value above the Unicode maximum becomes a LexError of its own.
TEST(LexerUtf8, ValidSequencesAreOneTokenInvalidBytesOneEach) {
    struct Case {
        std::string_view text;
        std::vector<uint32_t> token_lengths;
    };
    const Case cases[] = {
        {"\xC3\xA9", {2}},                  // é
        {"\xE2\x82\xAC", {3}},              // €
        {"\xF0\x9F\x98\x80", {4}},          // emoji
        {"\xC0\xAF", {1, 1}},               // overlong '/'
        {"\xED\xA0\x80", {1, 1, 1}},        // surrogate
        {"\xF4\x90\x80\x80", {1, 1, 1, 1}},  // past U+10FFFF
        {"\xFF\xFE", {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> lengths;
        for (const LexedToken& t : lex(c.text).tokens) {
            EXPECT_EQ(t.kind, SyntaxKind::LexError) << debug_quoted(c.text);
            lengths.push_back(t.range.len());
        }
        EXPECT_EQ(lengths, c.token_lengths) << debug_quoted(c.text);
    }
    // A sequence cut short does not swallow the character after it.
    EXPECT_EQ(kinds_and_texts("\xE2\x82x"), "LexError:\xE2 LexError:\x82 Ident:x");
}

// Quotes and backslashes are escaped, and so are control characters and the invisible or
// direction-changing code points listed. Visible non-ASCII text stays literal, and bytes that do
// not form valid UTF-8 print as \x{..}, one per byte.
TEST(DebugQuoted, EscapesWhatCannotBeSeen) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"\\\"\t\r\n", "\"\\\\\\\"\\t\\r\\n\""},
        {std::string_view("a\0b", 3), "\"a\\0b\""},
        {"\x01\x1F\x7F", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"\xC2\x85", "\"\\u{85}\""},                    // C1 next line
        {"\xC3\xA9\xE6\xBC\xA2", "\"\xC3\xA9\xE6\xBC\xA2\""},  // é 漢 stay
        {"\xE2\x80\x8B\xE2\x80\xAE", "\"\\u{200b}\\u{202e}\""},  // zero-width space, RTL override
        {"\xEF\xBB\xBF", "\"\\u{feff}\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"\xFF", "\"\\x{ff}\""},
        {"\xE2\x82", "\"\\x{e2}\\x{82}\""},
        {"'", "\"'\""},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.text), c.expected);
}

TEST(DiagnosticCode, EveryKindHasItsCode) {
    EXPECT_EQ(code(SyntaxErrorKind::InvalidToken), "invalid-token");
    EXPECT_EQ(code(SyntaxErrorKind::MalformedNumericLiteral), "malformed-numeric-literal");
    EXPECT_EQ(code(SyntaxErrorKind::UnterminatedString), "unterminated-string");
    EXPECT_EQ(code(SyntaxErrorKind::UnterminatedBlockComment), "unterminated-block-comment");
    EXPECT_EQ(code(SyntaxErrorKind::Expected), "expected");
    EXPECT_EQ(code(SyntaxErrorKind::Unexpected), "unexpected");
}

// Diagnostic messages travel to the client as JSON strings, which must be
// valid UTF-8 whatever bytes the source held.
bool is_valid_utf8(std::string_view s) {
    // The lead byte gives the sequence length, and len is 0 for a stray continuation byte or a
    // byte of 0xF8 and above. The mask 0x7F >> len keeps the payload bits of the lead byte: 0x1F
    // for 2, 0x0F for 3 and 0x07 for 4. For "\xC0\xAF": len 2, cp = 0xC0 & 0x1F = 0, then (0 << 6)
    // | 0x2F = 0x2F, which is below 0x80 and so rejected as overlong.
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes, so any shorter
        // encoding fails.
        const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Tokens are contiguous, cover the whole text, are token kinds but never
// Eof; every diagnostic lies inside the text with a valid UTF-8 message.
void check_invariants(std::string_view text) {
    // ASSERT_* in a void helper returns only from the helper. Callers that loop must check
    // HasFatalFailure themselves.
    LexResult r = lex(text);
    uint32_t pos = 0;
    for (const LexedToken& t : r.tokens) {
        ASSERT_EQ(t.range.start, pos) << debug_quoted(text);
        // An empty token would leave pos unchanged, so forbidding them also guarantees the lexer
        // moves forward.
        ASSERT_GT(t.range.end, t.range.start) << debug_quoted(text);
        ASSERT_TRUE(is_token(t.kind) && t.kind != SyntaxKind::Eof) << debug_quoted(text);
        pos = t.range.end;
    }
    // Together with the start check, this makes the token texts concatenate to exactly the input.
    ASSERT_EQ(pos, text.size()) << debug_quoted(text);
    for (const Diagnostic& d : r.diagnostics) {
        ASSERT_LE(d.range.start, d.range.end);
        ASSERT_LE(d.range.end, text.size());
        ASSERT_TRUE(is_valid_utf8(d.message)) << d.message;
    }
}

TEST(LexerInvariants, HoldOnOddInputs) {
    // Guards against a checker that accepts everything and so would make the message check
    // meaningless.
    ASSERT_FALSE(is_valid_utf8("\xC3")) << "the message check must be able to fail";
    const std::string_view odd[] = {
        "",      "\"",     "\\",   "/",     "/*",    "/*/",         "*/",   "0x",  "0b",   "1e",
        "1.",    "1_",     "_",    "\r",    "\xF0",  "\xF0\x9F\x98", "\"\\", "a\\", "1__", "9__.__9",
        "int",   "uint1",  "//\n", "\"\r\\",
    };
    for (std::string_view text : odd) check_invariants(text);
    // The input holds NUL bytes, so it needs an explicit length; a plain literal would stop at the
    // first NUL.
    check_invariants(std::string_view("\0\0\"\0", 4));
    // A very long identifier followed by a very long line comment, to check that long single
    // tokens still cover the text.
    check_invariants(std::string(100000, 'x') + "\n" + std::string(50000, '/'));
}

// The shipped example project is real code: it must lex without a single
// lexical diagnostic. (examples/broken is broken on purpose.)
TEST(LexerInvariants, ExampleProjectLexesCleanly) {
    // Every .vesk file under examples/shop is checked. Each must keep the coverage invariants and
    // produce no diagnostics at all.
    for (const auto& path : testing::files_with_extension(testing::source_dir() / "examples" / "shop", ".vesk")) {
        std::string text = testing::read_file(path);
        check_invariants(text);
        EXPECT_TRUE(lex(text).diagnostics.empty()) << path;
    }
}

TEST(LexerInvariants, HoldOnRandomBytes) {
    // A fixed seed makes every run lex the same 3000 inputs, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    // Biased towards bytes that start or end tokens, so that rules meet.
    const std::string_view alphabet = "\"\\/*_.eExb019aiu<>=-!:+&|#\n\r \t\x80\xC3\xA9\xE2\xEF\xBB\xBF";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t len = rng() % 40;
        for (size_t i = 0; i < len; ++i) {
            // About one byte in four is drawn from all 256 values, and the rest come from the
            // alphabet. The input length is 0 to 39.
            text += rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        }
        check_invariants(text);
        // Stops at the first input that breaks an invariant, instead of reporting the same fault
        // for many rounds.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace vesk::syntax
