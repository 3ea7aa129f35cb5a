// Match checks over inputs far larger or deeper than real code: patterns and
// types nested hundreds deep, tuples of a thousand elements, a thousand arms
// over a thousand members. What they must show: no stack overflow (the walks
// iterate), the same answers as on small inputs, and no stall (the hang guard
// fails a superlinear walk).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/context.h"
#include "core/validate.h"
#include "support/hang_guard.h"
#include "support/program/program_fixture.h"

namespace vesk::core {
namespace {

using testing::HangGuard;

struct Found {
    std::string message;
    SemanticSeverity severity;
};

// The diagnostics of kinds non-exhaustive-match and incompatible-pattern of
// a one-file program.
std::vector<Found> match_diagnostics(const std::string& text,
                                     testing::SyntaxErrors errors = testing::SyntaxErrors::OnlyInErrFiles) {
    const testing::LoadedProgram loaded = testing::load_program({{"big.vesk", text}}, errors);
    const types::ProgramView view(loaded.program.files);
    std::vector<Found> found;
    for (const SemanticDiagnostic& d : semantic_diagnostics(view, 0)) {
        if (d.kind == SemanticErrorKind::NonExhaustiveMatch || d.kind == SemanticErrorKind::IncompatiblePattern) {
            found.push_back({d.message, d.severity});
        }
    }
    return found;
}

std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// `Optional<...<int32>...>` `depth` deep.
std::string optional_type(int depth) { return repeat("Optional<", depth) + "int32" + repeat(">", depth); }
// `some(...some(x)...)` `depth` deep.
std::string some_pattern(int depth, const std::string& inner) {
    return repeat("some(", depth) + inner + repeat(")", depth);
}

std::string one_match(const std::string& param_type, const std::string& arms) {
    return "module big.m\n\nfunction f(v: " + param_type + ") -> int32 = match (v) {\n" + arms + "};\n";
}

TEST(MatchAtScale, SomePatternsNestedTwoHundredDeep) {
    HangGuard guard(60);
    struct Case {
        const char* name;
        int type_depth;
        std::string innermost;  // the pattern inside 200 some(...)
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"as_deep_as_the_type", 200, "x", {}},
        {"one_level_too_deep", 199, "x", {"optional pattern cannot match a value of type `int32`"}},
        {"literal_at_the_bottom", 200, "\"s\"", {"string literal pattern cannot match a value of type `int32`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string arms = "    " + some_pattern(200, c.innermost) + " => 1;\n    _ => 0;\n";
        std::vector<std::string> messages;
        for (const Found& f : match_diagnostics(one_match(optional_type(c.type_depth), arms))) {
            messages.push_back(f.message);
        }
        EXPECT_EQ(messages, c.expected);
    }
}

// `((((a, b), b), b) ...)` `depth` deep, and its type.
std::string nested_tuple_pattern(int depth, const std::string& innermost) {
    std::string out = innermost;
    for (int i = 0; i < depth; ++i) out = "(" + out + ", b" + std::to_string(i) + ")";
    return out;
}
std::string nested_tuple_type(int depth) {
    std::string out = "bit";
    for (int i = 0; i < depth; ++i) out = "(" + out + ", int32)";
    return out;
}

TEST(MatchAtScale, TuplePatternsNestedTwoHundredDeepAreCoveredIteratively) {
    HangGuard guard(60);
    const std::string type = nested_tuple_type(200);
    EXPECT_TRUE(match_diagnostics(one_match(type, "    " + nested_tuple_pattern(200, "a") + " => 1;\n")).empty());
    const auto uncovered = match_diagnostics(one_match(type, "    " + nested_tuple_pattern(200, "true") + " => 1;\n"));
    ASSERT_EQ(uncovered.size(), 1u);
    EXPECT_EQ(uncovered[0].severity, SemanticSeverity::Warning);
    EXPECT_TRUE(uncovered[0].message.starts_with("non-exhaustive match on `((((")) << uncovered[0].message;
}

// Past the parser's nesting bound the rest of the pattern is skipped with a
// syntax error; what was built is checked as usual: the third some(...)
// meets the int32 inside Optional<Optional<int32>>.
TEST(MatchAtScale, PatternsPastTheParserBoundCostNothing) {
    HangGuard guard(60);
    const std::string text = one_match(optional_type(2), "    " + some_pattern(5000, "x") + " => 1;\n    _ => 0;\n");
    const auto found = match_diagnostics(text, testing::SyntaxErrors::Allowed);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "optional pattern cannot match a value of type `int32`");
}

std::string names(const std::string& prefix, int count, const std::string& separator) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? separator : "") + prefix + std::to_string(i);
    return out;
}

TEST(MatchAtScale, TuplesOfAThousandElements) {
    HangGuard guard(60);
    std::string type = "(" + repeat("int32, ", 999) + "int32)";
    struct Case {
        const char* name;
        std::string pattern;
        std::vector<std::string> expected;
    };
    const std::string uncovered = "non-exhaustive match on `" + type + "`: add a wildcard `_` arm to cover all values";
    const std::vector<Case> cases = {
        {"every_element_named", "(" + names("a", 1000, ", ") + ")", {}},
        {"one_literal", "(7, " + names("a", 999, ", ") + ")", {uncovered}},
        {"one_short",
         "(" + names("a", 999, ", ") + ")",
         {uncovered, "tuple pattern has 999 element(s), but the matched value has 1000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        for (const Found& f : match_diagnostics(one_match(type, "    " + c.pattern + " => 1;\n"))) {
            messages.push_back(f.message);
        }
        EXPECT_EQ(messages, c.expected);
    }
}

// An enum (or variant) of `members` members, and a match with one arm per
// member except those listed in `skipped`.
std::string enum_match(int members, const std::vector<int>& skipped, bool variant) {
    std::string text = "module big.m\n\n";
    text += variant ? "variant Big {\n" : "enum Big uint16 {\n";
    for (int i = 0; i < members; ++i) {
        text += "    M" + std::to_string(i) + (variant ? ";\n" : " = " + std::to_string(i) + ";\n");
    }
    text += "}\n\nfunction f(v: Big) -> int32 = match (v) {\n";
    for (int i = members; i-- > 0;) {  // arms in reverse: the check must not rely on order
        bool skip = false;
        for (int s : skipped) skip = skip || s == i;
        if (!skip) text += "    Big.M" + std::to_string(i) + " => " + std::to_string(i) + ";\n";
    }
    return text + "};\n";
}

TEST(MatchAtScale, AThousandArmsOverAThousandMembers) {
    HangGuard guard(60);
    for (bool variant : {false, true}) {
        SCOPED_TRACE(variant ? "variant" : "enum");
        EXPECT_TRUE(match_diagnostics(enum_match(1000, {}, variant)).empty());
        const auto found = match_diagnostics(enum_match(1000, {0, 500, 999}, variant));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].severity, SemanticSeverity::Warning);
        EXPECT_EQ(found[0].message, std::string("non-exhaustive match: missing ") +
                                        (variant ? "variant constructor(s)" : "enum member(s)") +
                                        " `M0`, `M500`, `M999`");
    }
}

}  // namespace
}  // namespace vesk::core
