// SyntaxKind: raw conversion, the names shown in parser messages, keyword
// texts and the trivia test.
#include <gtest/gtest.h>

#include "syntax/syntax_kind.h"

namespace vesk::syntax {
namespace {

// Error is the last discriminant: 258 converts to Error here, and the death test below rejects
// 259.
TEST(SyntaxKindRaw, LastValidDiscriminantIsError) { EXPECT_EQ(from_raw(258), SyntaxKind::Error); }

TEST(SyntaxKindRaw, RoundTripsEveryKind) {
    for (uint16_t raw = 0; raw < kSyntaxKindCount; ++raw) EXPECT_EQ(to_raw(from_raw(raw)), raw);
}

TEST(SyntaxKindRawDeathTest, OutOfRangeStopsWithFixedMessage) {
    // The language-level kind_from_raw goes through the same check, and the message quotes the
    // rejected raw value.
    EXPECT_DEATH(from_raw(259), "invalid SyntaxKind discriminant: 259");
    EXPECT_DEATH(VeskLanguage::kind_from_raw(65535), "invalid SyntaxKind discriminant: 65535");
}

TEST(SyntaxKindName, MatchesTheListedNamesExactly) {
    struct Case {
        SyntaxKind kind;
        std::string_view name;
    };
    const Case cases[] = {
        {SyntaxKind::LexError, "LexError"},   {SyntaxKind::LParen, "LParen"},     {SyntaxKind::Neq, "Neq"},
        {SyntaxKind::PipePipe, "PipePipe"},   {SyntaxKind::Eof, "Eof"},           {SyntaxKind::LtLt, "LtLt"},
        {SyntaxKind::ValueCastKw, "ValueCastKw"}, {SyntaxKind::Root, "Root"},     {SyntaxKind::Error, "Error"},
        {SyntaxKind::Semicolon, "Semicolon"}, {SyntaxKind::ModuleDecl, "ModuleDecl"},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_name(c.kind), c.name);
}

TEST(SyntaxKindText, KeywordTextsFollowTheirNames) {
    struct Case {
        SyntaxKind kind;
        std::string_view text;
    };
    const Case cases[] = {
        {SyntaxKind::OptionalKw, "Optional"}, {SyntaxKind::ValueCastKw, "value_cast"},
        {SyntaxKind::Float32Kw, "float32"},   {SyntaxKind::FlatmapKw, "flatmap"},
        {SyntaxKind::NoneKw, "none"},         {SyntaxKind::AbstractKw, "abstract"},
        {SyntaxKind::ZipKw, "zip"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kind_text(c.kind), c.text);
        EXPECT_EQ(keyword_from_text(c.text), c.kind) << c.text;
    }
    // Keyword lookup is case-sensitive and matches whole texts only. Neither a case variant, a
    // near miss, the empty text nor a single letter may match.
    for (std::string_view not_keyword : {"optional", "None", "Some", "Float32", "valuecast", "int32", "", "z"}) {
        EXPECT_EQ(keyword_from_text(not_keyword), std::nullopt) << not_keyword;
    }
}

TEST(SyntaxKindText, EveryKeywordRoundTripsThroughItsText) {
    // Assumes that the keywords occupy one contiguous raw range from AbstractKw to ZipKw. A
    // keyword placed outside that range is not checked here.
    for (uint16_t raw = to_raw(SyntaxKind::AbstractKw); raw <= to_raw(SyntaxKind::ZipKw); ++raw) {
        SyntaxKind k = from_raw(raw);
        EXPECT_EQ(keyword_from_text(kind_text(k)), k) << kind_name(k);
    }
}

TEST(SyntaxKindTrivia, OnlyWhitespaceAndComments) {
    for (uint16_t raw = 0; raw < kSyntaxKindCount; ++raw) {
        SyntaxKind k = from_raw(raw);
        bool expected = k == SyntaxKind::Whitespace || k == SyntaxKind::LineComment || k == SyntaxKind::BlockComment;
        EXPECT_EQ(is_trivia(k), expected) << kind_name(k);
    }
    // LexError is not trivia, so the parser meets it as a real token instead of skipping it.
    EXPECT_FALSE(is_trivia(SyntaxKind::LexError)) << "invalid characters reach the parser";
}

}  // namespace
}  // namespace vesk::syntax
