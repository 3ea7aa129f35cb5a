// Pathologically nested input: the parser must neither overflow the stack nor
// lose text. Nesting beyond the parser's bound is reported once per run as
// "nesting is too deep"; long flat chains (a + a + ..., a.b.c...) are not
// nesting and parse without any diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string in_const(const std::string& expr) { return "module t.x\nconst C: int32 = " + expr + ";\n"; }
std::string in_function(const std::string& body) {
    return "module t.x\nfunction f(x: int32) -> int32 {\n" + body + "\n}\n";
}

struct NestingCase {
    const char* name;
    std::string text;
    bool too_deep;  // expect the "nesting is too deep" diagnostic
};

std::vector<NestingCase> nesting_cases() {
    constexpr size_t kDeep = 2'000;
    constexpr size_t kHuge = 100'000;
    constexpr size_t kLong = 100'000;
    return {
        {"parens_2000", in_const(repeat("(", kDeep) + "1" + repeat(")", kDeep)), true},
        {"blocks_2000", in_const(repeat("{ ", kDeep) + "1;" + repeat(" };", kDeep - 1) + " }"), true},
        {"tuples_2000", in_const(repeat("(1, ", kDeep) + "1" + repeat(")", kDeep)), true},
        {"arrays_2000", in_const(repeat("[", kDeep) + "1" + repeat("]", kDeep)), true},
        {"calls_2000", in_const(repeat("f(", kDeep) + "1" + repeat(")", kDeep)), true},
        {"unclosed_parens_100k", in_const(repeat("(", kHuge)), true},
        {"unclosed_brackets_100k", in_const(repeat("[", kHuge)), true},
        {"unclosed_braces_100k", in_const(repeat("{", kHuge)), true},
        {"balanced_parens_100k", in_const(repeat("(", kHuge) + "1" + repeat(")", kHuge)), true},
        {"unary_minus_100k", in_const(repeat("-", kHuge) + "1"), true},
        {"if_else_chain_2000", in_const(repeat("if a then 1 else ", kDeep) + "2"), true},
        {"some_calls_2000", in_const(repeat("some(", kDeep) + "1" + repeat(")", kDeep)), true},
        {"optional_types_100k",
         "module t.x\ntype T = " + repeat("Optional<", kHuge) + "int32" + repeat(">", kHuge) + ";\n", true},
        {"tuple_types_2000", "module t.x\ntype T = " + repeat("(int32, ", kDeep) + "int32" + repeat(")", kDeep) + ";\n",
         true},
        {"tuple_let_patterns_2000",
         in_function("let " + repeat("(a, ", kDeep) + "b" + repeat(")", kDeep) + " = x;\nx;"), true},
        {"some_match_patterns_2000",
         in_function("match (x) { " + repeat("some(", kDeep) + "y" + repeat(")", kDeep) + " => 1; };"), true},
        {"then_if_statements_2000",
         "module t.x\ncontract c {\n" + repeat("if p then ", kDeep) + "assert a;" + repeat(" else assert b;", kDeep) +
             "\nassert q;\n}\n",
         true},
        {"binary_chain_100k", in_const("1" + repeat(" + 1", kLong)), false},
        {"member_chain_100k", in_const("a" + repeat(".b", kLong)), false},
        {"index_chain_100k", in_const("a" + repeat("[0]", kLong)), false},
    };
}

bool has_message(const Parse& parse, std::string_view message) {
    return std::any_of(parse.diagnostics.begin(), parse.diagnostics.end(),
                       [&](const Diagnostic& d) { return d.message == message; });
}

TEST(ParserNesting, DeepInputKeepsTextAndReportsDepth) {
    for (const NestingCase& c : nesting_cases()) {
        SCOPED_TRACE(c.name);
        Parse parse = vesk::syntax::parse(c.text);
        EXPECT_EQ(parse.syntax().text(), c.text);
        if (c.too_deep) {
            EXPECT_TRUE(has_message(parse, "nesting is too deep"));
        } else {
            EXPECT_TRUE(parse.diagnostics.empty()) << parse.diagnostics.front().message;
        }
    }
}

// Up to the bound nesting is ordinary syntax: a hand-written file never
// meets the limit.
TEST(ParserNesting, ModerateNestingHasNoDiagnostics) {
    constexpr size_t kModerate = 100;
    std::vector<std::string> texts = {
        in_const(repeat("(", kModerate) + "1" + repeat(")", kModerate)),
        in_const(repeat("{ ", kModerate) + "1;" + repeat(" };", kModerate - 1) + " }"),
        in_const(repeat("-", kModerate) + "1"),
        "module t.x\ntype T = " + repeat("Optional<", kModerate) + "int32" + repeat(">", kModerate) + ";\n",
    };
    for (const std::string& text : texts) {
        Parse parse = vesk::syntax::parse(text);
        EXPECT_EQ(parse.syntax().text(), text);
        EXPECT_TRUE(parse.diagnostics.empty()) << text.substr(0, 60) << ": " << parse.diagnostics.front().message;
    }
}

}  // namespace
}  // namespace vesk::syntax
