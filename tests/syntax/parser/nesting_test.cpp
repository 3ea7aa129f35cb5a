// Pathologically nested input: the parser must neither overflow the stack nor
// lose text. Nesting beyond the parser's bound is reported once per run as
// "nesting is too deep", the skip ends with the construct, and what follows
// it is parsed as usual; long flat chains (a + a + ..., a.b.c...) are not
// nesting and parse without any diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

// Builds `s` repeated `n` times; reserving `s.size() * n` up front keeps the 100'000-fold repeats
// from reallocating as they grow, e.g. repeat("(1, ", 2000) is 8000 bytes.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Wraps an expression as the initialiser of a constant so every case is a complete file and the
// nest is the only thing wrong with it.
std::string in_const(const std::string& expr) { return "module t.x\nconst C: int32 = " + expr + ";\n"; }
// Wraps statements in a function with a parameter `x`, so bodies and patterns can refer to `x`.
std::string in_function(const std::string& body) {
    return "module t.x\nfunction f(x: int32) -> int32 {\n" + body + "\n}\n";
}

struct NestingCase {
    const char* name;
    std::string text;
    bool too_deep;  // expect the "nesting is too deep" diagnostic
};

// Levels that cost several tokens each (tuples, calls, if-else) nest 2'000 deep; single-token
// levels nest 100'000 deep. The flat chains are just as long but expect no diagnostic. In
// blocks_2000 the inner blocks end with " };" as statements, while the outermost ends with " }"
// because in_const supplies the final ";". With n = 2 that gives "{ { 1; }; }".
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

// True if at least one diagnostic has exactly this message; duplicates and other diagnostics are
// not ruled out here.
bool has_message(const Parse& parse, std::string_view message) {
    return std::any_of(parse.diagnostics.begin(), parse.diagnostics.end(),
                       [&](const Diagnostic& d) { return d.message == message; });
}

// Every case must give back its exact text. Deep cases must include the depth message; flat ones
// must have no diagnostics at all.
TEST(ParserNesting, DeepInputKeepsTextAndReportsDepth) {
    for (const NestingCase& c : nesting_cases()) {
        SCOPED_TRACE(c.name);
        Parse parse = vesk::syntax::parse(c.text);
        EXPECT_EQ(parse.syntax().text(), c.text);
        if (c.too_deep) {
            EXPECT_TRUE(has_message(parse, "nesting is too deep"));
        } else {
            // The streamed message is evaluated only when the check fails, so front() is read only
            // from a non-empty list.
            EXPECT_TRUE(parse.diagnostics.empty()) << parse.diagnostics.front().message;
        }
    }
}

// One construct nested past the bound, then more of the same body and a
// declaration: the construct costs exactly one diagnostic, and the rest of the
// file is parsed as if it were not there.
struct RecoveryCase {
    // Case name shown by SCOPED_TRACE.
    const char* name;
    // Captureless lambdas in kRecoveryCases convert to this plain function pointer; the result
    // omits the module header, which the test adds.
    std::string (*text)(size_t depth);  // up to the declaration after the construct
};

// Unlike in_function this adds no module line, because RecoveryEndsWithTheConstruct prepends
// "module t.x\n" itself.
std::string function_body(const std::string& body) { return "function f(x: int32) -> int32 {\n" + body + "\n}\n"; }

// Each case opens n levels of one construct and then continues with more of the enclosing body.
// With n = 2, "parentheses" yields "const A: int32 = ((1)) * 2;\n", so after the skip the parser
// must still take " * 2;" as part of the same declaration.
const RecoveryCase kRecoveryCases[] = {
    {"unary_minus", [](size_t n) { return "const A: int32 = " + repeat("-", n) + "1 + 2;\n"; }},
    {"unary_minus_without_semicolon", [](size_t n) { return "const A: int32 = " + repeat("!", n) + "x\n"; }},
    {"parentheses", [](size_t n) { return "const A: int32 = " + repeat("(", n) + "1" + repeat(")", n) + " * 2;\n"; }},
    {"calls", [](size_t n) { return "const A: int32 = " + repeat("f(", n) + "1" + repeat(")", n) + ";\n"; }},
    {"unary_arguments",
     [](size_t n) { return "const A: int32 = f(" + repeat("-", n) + "1, " + repeat("~", n) + "2, 3);\n"; }},
    {"indexed_parentheses",
     [](size_t n) { return "const A: int32 = " + repeat("(", n) + "x" + repeat(")[0]", n) + ";\n"; }},
    {"tuple_types_with_array_suffixes",
     [](size_t n) { return "type A = " + repeat("(bit, ", n) + "bit" + repeat(")[]", n) + ";\n"; }},
    {"optional_types",
     [](size_t n) { return "type A = " + repeat("Optional<", n) + "int32" + repeat(">", n) + ";\n"; }},
    {"unclosed_optional_types", [](size_t n) { return "type A = " + repeat("Optional<", n) + "int32;\n"; }},
    {"optional_in_let",
     [](size_t n) {
         return function_body("let y: " + repeat("Optional<", n) + "int32" + repeat(">", n) + " = x;\ny;");
     }},
    {"else_if_expressions", [](size_t n) { return "const A: int32 = " + repeat("if a then 1 else ", n) + "2;\n"; }},
    {"then_if_expressions",
     [](size_t n) { return "const A: int32 = " + repeat("if a then ", n) + "1" + repeat(" else 2", n) + ";\n"; }},
    {"then_if_statements",
     [](size_t n) {
         // n `if p then` heads share one `assert a;` and are closed by n `else` branches; the
         // trailing `assert q;` is a statement in the same contract that must parse normally.
         return "contract c {\n" + repeat("if p then ", n) + "assert a;" + repeat(" else assert b;", n) +
                "\nassert q;\n}\n";
     }},
    {"else_if_statements",
     [](size_t n) { return "contract c {\n" + repeat("if p then assert a; else ", n) + "assert b;\nassert q;\n}\n"; }},
    {"match_in_a_condition",
     [](size_t n) {
         return "contract c {\n" + repeat("if p then assert a; else ", n) +
                "if !match (x) { v => true; _ => false; } then { assert c; } else assert b;\nassert q;\n}\n";
     }},
    {"braced_statements",
     [](size_t n) {
         return "contract c {\n" + repeat("if p then { ", n) + "assert a; " + repeat("} else { assert b; }", n) +
                "\nassert q;\n}\n";
     }},
    {"tuple_let_patterns",
     [](size_t n) { return function_body("let " + repeat("(a, ", n) + "b" + repeat(")", n) + " = x;\nx;"); }},
    {"some_match_patterns",
     [](size_t n) {
         return function_body("match (x) { " + repeat("some(", n) + "y" + repeat(")", n) + " => 1; none => 2; };");
     }},
    {"choice_blocks",
     [](size_t n) {
         // n arms are opened before any `end`, so every arm body holds the next choice; the n
         // `end`s then close them innermost first.
         return "global protocol P {\n" + repeat("choice in A | x => ", n) + repeat("end ", n) +
                "\nexch M from A to B;\n}\n";
     }},
    {"parallel_blocks",
     [](size_t n) {
         return "global protocol P {\n" + repeat("parallel { ", n) + repeat("} with { break; }", n) +
                "\nexch M from A to B;\n}\n";
     }},
    {"in_blocks_with_loops",
     [](size_t n) {
         return "global protocol P {\nin A {\n" + repeat("loop { ", n) + repeat("} ", n) + "\nsend M to b;\n}\n}\n";
     }},
    {"branch_blocks",
     [](size_t n) {
         return "local protocol L in C {\n" + repeat("branch | x => ", n) + repeat("end ", n) + "\nsend M to b;\n}\n";
     }},
    {"listen_blocks",
     [](size_t n) {
         return "local protocol L in C {\n" + repeat("listen | recv m from a => ", n) + repeat("end ", n) +
                "\nsend M to b;\n}\n";
     }},
    {"arm_guard",
     [](size_t n) {
         // Here the nest sits in an arm's guard expression rather than in a block, and a second
         // `else` arm follows it.
         return "local protocol L in C {\nbranch | " + repeat("-", n) + "x => send M to b; | else => break; end\n}\n";
     }},
};

// Counts exact matches, so a construct reported twice is caught, unlike with has_message.
size_t count_message(const Parse& parse, std::string_view message) {
    return std::count_if(parse.diagnostics.begin(), parse.diagnostics.end(),
                         [&](const Diagnostic& d) { return d.message == message; });
}

// Each case runs at two depths. 300 is already past the bound: EachNestIsReported expects a
// diagnostic for 300 levels.
TEST(ParserNesting, RecoveryEndsWithTheConstruct) {
    // Appended after every case; it must come out as the file's last declaration, untouched by the
    // skip.
    const std::string later = "const B: int32 = zzz;";
    for (const RecoveryCase& c : kRecoveryCases) {
        // Far enough past the bound that a skip slower than linear would show.
        for (size_t depth : {size_t{300}, size_t{20'000}}) {
            SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
            const std::string text = "module t.x\n" + c.text(depth) + later + "\n";
            Parse parse = vesk::syntax::parse(text);
            // ASSERT ends the whole test on lost text, since the checks on the tree below would
            // not mean anything then.
            ASSERT_EQ(parse.syntax().text(), text);
            EXPECT_EQ(count_message(parse, "nesting is too deep"), 1u);
            // Exactly one diagnostic in total: the skip must not add stray errors after the
            // construct. back() is read only when this fails.
            EXPECT_EQ(parse.diagnostics.size(), 1u) << parse.diagnostics.back().message;
            // The root's last child must be `later` as a ConstDecl. Cutting at "const" drops any
            // text the node holds before its keyword.
            auto last = parse.syntax().last_child();
            ASSERT_TRUE(last.has_value());
            EXPECT_EQ(last->kind(), SyntaxKind::ConstDecl);
            EXPECT_EQ(last->text().substr(last->text().find("const")), later);
        }
    }
}

// Two nests in one file are two constructs, each reported.
TEST(ParserNesting, EachNestIsReported) {
    // Two separate 300-deep nests of different kinds, unary minus and brackets, one per
    // declaration.
    const std::string text = "module t.x\nconst A: int32 = " + repeat("-", 300) + "1;\nconst B: int32 = " +
                             repeat("[", 300) + "1" + repeat("]", 300) + ";\n";
    Parse parse = vesk::syntax::parse(text);
    // Each nest gives its own diagnostic and nothing else does, so the per-construct report does
    // not stop after the first one.
    EXPECT_EQ(count_message(parse, "nesting is too deep"), 2u);
    EXPECT_EQ(parse.diagnostics.size(), 2u);
}

// Up to the bound nesting is ordinary syntax: a hand-written file never
// meets the limit.
TEST(ParserNesting, ModerateNestingHasNoDiagnostics) {
    // 100 levels stays under the bound for each of the four forms below.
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
        // The first 60 bytes name the failing text, since the loop has no SCOPED_TRACE; front() is
        // read only on failure.
        EXPECT_TRUE(parse.diagnostics.empty()) << text.substr(0, 60) << ": " << parse.diagnostics.front().message;
    }
}

}  // namespace
}  // namespace vesk::syntax
