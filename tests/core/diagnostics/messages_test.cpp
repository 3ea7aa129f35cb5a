// The message list: every template rendered into one reviewed listing, the
// kinds' default severities, and the hole filling that render_message and
// report rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostic.h"
#include "support/snapshot.h"

namespace vesk::core {
namespace {

// Any severity other than Error prints as "warning", so the snapshot uses exactly two words.
std::string severity_text(SemanticSeverity s) { return s == SemanticSeverity::Error ? "error" : "warning"; }

// The loops below treat message ids as the numbers 0 to kMessageCount - 1 and convert each index
// into its MessageId.
MessageId message_at(uint16_t i) { return static_cast<MessageId>(i); }

// Every template with each hole filled by `<hole>`, one line per message:
// "code severity MessageName: text". Any change of wording shows in review.
TEST(MessageList, EveryTemplateRendersAsInTheSnapshot) {
    std::string listing;
    for (uint16_t i = 0; i < kMessageCount; ++i) {
        const MessageId id = message_at(i);
        // template_holes names each hole once, in order of first use, so a repeated hole gets one
        // argument and cannot cause the "given twice" fault here.
        const std::vector<std::string_view> holes = template_holes(message_template(id));
        std::vector<std::string> shown;
        // Each hole is filled with its own name in angle brackets, so hole `name` renders as
        // `<name>` and the listing shows where values go.
        for (std::string_view hole : holes) shown.push_back("<" + std::string(hole) + ">");
        std::vector<MessageArg> args;
        for (size_t h = 0; h < holes.size(); ++h) args.push_back(MessageArg{holes[h], shown[h]});
        const FilledTemplate filled = fill_template(message_template(id), args);
        // A non-empty fault means the template itself is malformed, for example a lone brace. The
        // message name identifies which template failed.
        EXPECT_EQ(filled.fault, "") << message_name(id);
        const SemanticErrorKind kind = message_kind(id);
        // Each line reads as "code severity MessageName: text", with the severity taken from the
        // kind's default rather than from the message.
        listing += std::string(code(kind)) + " " + severity_text(default_severity(kind)) + " " +
                   std::string(message_name(id)) + ": " + filled.text + "\n";
    }
    // check_snapshot compares the whole listing with the stored file in one step, so any change to
    // any message shows as a single diff.
    testing::check_snapshot(testing::test_data_dir() / "diagnostics" / "messages.txt", listing);
}

TEST(MessageList, EveryKindHasATemplate) {
    // The counter is indexed by the kind's numeric value, which assumes kinds are numbered 0 to
    // kSemanticErrorKindCount - 1.
    std::vector<int> templates(kSemanticErrorKindCount, 0);
    for (uint16_t i = 0; i < kMessageCount; ++i) ++templates[static_cast<uint8_t>(message_kind(message_at(i)))];
    for (uint8_t k = 0; k < kSemanticErrorKindCount; ++k) {
        // A kind with a zero count has no message, so report could never produce a diagnostic of
        // that kind.
        EXPECT_GT(templates[k], 0) << kind_name(static_cast<SemanticErrorKind>(k)) << " has no message";
    }
}

TEST(MessageList, OnlyNonExhaustiveMatchIsAWarningByDefault) {
    for (uint8_t k = 0; k < kSemanticErrorKindCount; ++k) {
        const auto kind = static_cast<SemanticErrorKind>(k);
        // NonExhaustiveMatch is the only expected warning. The Report test below depends on this
        // when MatchMissingEnumMembers formats as "warning".
        const SemanticSeverity expected =
            kind == SemanticErrorKind::NonExhaustiveMatch ? SemanticSeverity::Warning : SemanticSeverity::Error;
        EXPECT_EQ(default_severity(kind), expected) << kind_name(kind);
    }
}

// One valid fill. name becomes the gtest case name, and expected is the exact text, with no fault,
// that fill_template must return for text and args.
struct FillCase {
    const char* name;
    std::string_view text;
    std::vector<MessageArg> args;
    std::string expected;
};

// Prints only the case name, so a failure report shows which case failed instead of dumping its
// fields.
std::ostream& operator<<(std::ostream& os, const FillCase& c) { return os << c.name; }

class FillTemplate : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillTemplate, FillsEveryHole) {
    const FillCase& c = GetParam();
    const FilledTemplate filled = fill_template(c.text, c.args);
    EXPECT_EQ(filled.fault, "");
    EXPECT_EQ(filled.text, c.expected);
}

// Worked example: in "{{{a}}}", the "{{" becomes "{", "{a}" becomes x and "}}" becomes "}", giving
// "{x}". ValueWithBracesIsText shows that values are inserted verbatim and never scanned for
// holes.
INSTANTIATE_TEST_SUITE_P(
    Valid, FillTemplate,
    ::testing::Values(
        FillCase{"NoHoles", "plain text", {}, "plain text"},
        FillCase{"Empty", "", {}, ""},
        FillCase{"OnlyAHole", "{a}", {{"a", "x"}}, "x"},
        FillCase{"HoleAtStart", "{label} type", {{"label", "function body"}}, "function body type"},
        FillCase{"HoleAtEnd", "got {n}", {{"n", "3"}}, "got 3"},
        FillCase{"AdjacentHoles", "`{prefix}{name}`", {{"prefix", "?"}, {"name", "x"}}, "`?x`"},
        FillCase{"AdjacentHolesFirstEmpty", "`{prefix}{name}`", {{"prefix", ""}, {"name", "x"}}, "`x`"},
        FillCase{"RepeatedHole", "`{n}` and `{n}`", {{"n", "M"}}, "`M` and `M`"},
        FillCase{"ArgsInOtherOrder", "{a} then {b}", {{"b", "2"}, {"a", "1"}}, "1 then 2"},
        FillCase{"EscapedBraces", "{{ {a} }}", {{"a", "x"}}, "{ x }"},
        FillCase{"EscapedBracesAroundHole", "{{{a}}}", {{"a", "x"}}, "{x}"},
        FillCase{"HoleBeforeEscapedBrace", "`{name}{{ expression }}`", {{"name", "Meters"}}, "`Meters{ expression }`"},
        FillCase{"ValueWithBracesIsText", "{a}", {{"a", "{b} }{"}}, "{b} }{"},
        FillCase{"HoleNameWithDigitsAndUnderscore", "[{hole_2}]", {{"hole_2", "v"}}, "[v]"},
        FillCase{"MultiByteTextAroundHoles", "\u2014 {a} \u2026", {{"a", "\u00e9"}}, "\u2014 \u00e9 \u2026"}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// One malformed fill. fault is the exact explanation fill_template must report; the filled text is
// not checked.
struct FaultCase {
    const char* name;
    std::string_view text;
    std::vector<MessageArg> args;
    std::string fault;
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

class FillTemplateFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FillTemplateFault, NamesTheFault) {
    const FaultCase& c = GetParam();
    const FilledTemplate filled = fill_template(c.text, c.args);
    EXPECT_EQ(filled.fault, c.fault);
}

// Every malformed-brace case reports this one text, whatever the brace's position.
constexpr const char* kBrace = "the template has a brace that is neither doubled nor a hole";

// In ClosingBraceAfterHole, "{a}" closes the hole and the final "}" stands alone rather than
// doubled, so it is a brace fault. MissingValue shows that a missing hole is named by the hole's
// name.
INSTANTIATE_TEST_SUITE_P(
    Invalid, FillTemplateFault,
    ::testing::Values(FaultCase{"MissingValue", "`{a}` and `{b}`", {{"a", "1"}}, "no value for hole `b`"},
                      FaultCase{"UnknownHole", "`{a}`", {{"a", "1"}, {"c", "3"}}, "the template has no hole `c`"},
                      FaultCase{"ValueForTemplateWithoutHoles", "plain", {{"a", "1"}}, "the template has no hole `a`"},
                      FaultCase{"HoleGivenTwice", "{a}", {{"a", "1"}, {"a", "2"}}, "hole `a` is given twice"},
                      FaultCase{"LoneOpeningBrace", "a { b", {}, kBrace},
                      FaultCase{"LoneClosingBrace", "a } b", {}, kBrace},
                      FaultCase{"UnterminatedHole", "got {a", {{"a", "1"}}, kBrace},
                      FaultCase{"EmptyHoleName", "got {}", {}, kBrace},
                      FaultCase{"SpaceInHoleName", "{a b}", {}, kBrace},
                      FaultCase{"ClosingBraceAfterHole", "{a}}", {{"a", "1"}}, kBrace}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(TemplateHoles, ListsEachHoleOnceInOrderOfFirstUse) {
    // "{{c}}" is an escaped brace pair, so c is not a hole, and b is listed once even though it
    // appears twice.
    EXPECT_EQ(template_holes("{b} {a} {b} {{c}}"), (std::vector<std::string_view>{"b", "a"}));
    // A template with a brace fault yields no holes at all rather than the holes found before the
    // fault.
    EXPECT_TRUE(template_holes("broken {").empty());
}

TEST(Report, UsesTheMessagesKindAndDefaultSeverity) {
    Diagnostics list;
    // report fills the message's template, then stores it with the message's kind, its default
    // severity and the given range.
    report(list, MessageId::CouldNotResolveReference, {3, 7}, {{"name", "a.b"}});
    report(list, MessageId::MatchMissingEnumMembers, {10, 12}, {{"members", "`Green`, `Blue`"}});
    ASSERT_EQ(list.size(), 2u);
    // format_diagnostic renders "start..end severity code: text", here range {3, 7} with the
    // unresolved-reference code.
    EXPECT_EQ(format_diagnostic(list[0]), "3..7 error unresolved-reference: could not resolve reference `a.b`");
    EXPECT_EQ(format_diagnostic(list[1]),
              "10..12 warning non-exhaustive-match: non-exhaustive match: missing enum member(s) `Green`, `Blue`");
}

TEST(RenderMessage, FillsARealTemplateWithEscapedBraces) {
    // The "{{" and "}}" in the real template come out as single braces after `Meters` is filled
    // in.
    EXPECT_EQ(render_message(MessageId::NewtypeRequiresValueSyntax, {{"name", "Meters"}}),
              "newtype `Meters` requires value syntax `Meters{ expression }`");
}

// render_message treats a fill fault as fatal. It prints "message <Name>: " followed by the fault
// text, so a bad call site is never rendered with holes left in.
TEST(RenderMessageDeathTest, AMissingOrUnknownHoleStopsTheProcess) {
    EXPECT_DEATH(render_message(MessageId::CouldNotResolveReference, {}),
                 "message CouldNotResolveReference: no value for hole `name`");
    EXPECT_DEATH(render_message(MessageId::CouldNotResolveReference, {{"name", "x"}, {"type", "y"}}),
                 "message CouldNotResolveReference: the template has no hole `type`");
}

}  // namespace
}  // namespace vesk::core
