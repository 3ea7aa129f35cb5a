// Expression rules whose behaviour depends on input length, which fixtures
// cannot show legibly: the bounded look-ahead that decides whether `if` in a
// block body starts a statement or the block's result expression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The kind name of the first `if` node in the file: IfStatement or IfExpr.
std::string first_if_kind(const Parse& parse) {
    for (const SyntaxNode& node : parse.syntax().descendants()) {
        if (node.kind() == SyntaxKind::IfStatement || node.kind() == SyntaxKind::IfExpr) {
            return std::string(kind_name(node.kind()));
        }
    }
    return "none";
}

struct IfCase {
    const char* name;
    std::string after_if;  // the tokens that follow `if` in the block body
    SyntaxKind expected;
};

TEST(BlockIfDecision, ScansAFixedNumberOfTokens) {
    // The deciding token must lie within the 511 tokens after `if`.
    // "-a" plus 254 times " + a" is 510 tokens; "a" plus 255 times " + a" is 511.
    const std::string cond_510 = "-a" + repeat(" + a", 254);
    const std::string cond_511 = "a" + repeat(" + a", 255);
    const std::string then_stmt = " then let y = 1; else let y = 2;\nx;";
    std::vector<IfCase> cases = {
        {"then_let_is_statement", "c" + then_stmt, SyntaxKind::IfStatement},
        {"then_assert_is_statement", "c then assert c; else assert d;\nx;", SyntaxKind::IfStatement},
        {"then_if_is_statement", "c then if d then let y = 1; else let y = 2; else let y = 3;\nx;",
         SyntaxKind::IfStatement},
        {"then_value_is_expression", "c then 1 else 2;", SyntaxKind::IfExpr},
        {"brace_is_expression", "c { 1; } else { 2; };", SyntaxKind::IfExpr},
        {"brace_inside_parens_is_skipped", "(c) then let y = 1; else let y = 2;\nx;", SyntaxKind::IfStatement},
        {"let_inside_brackets_is_skipped", "[y for y in ys let z = y] == c then 1 else 2;", SyntaxKind::IfExpr},
        {"then_at_token_511_is_seen", cond_510 + then_stmt, SyntaxKind::IfStatement},
        {"then_at_token_512_is_not_seen", cond_511 + then_stmt, SyntaxKind::IfExpr},
        {"no_deciding_token_is_expression", "c", SyntaxKind::IfExpr},
    };
    for (const IfCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "module t.x\nfunction f(x: int32) -> int32 {\nif " + c.after_if + "\n}\n";
        Parse parse = vesk::syntax::parse(text);
        EXPECT_EQ(parse.syntax().text(), text);
        EXPECT_EQ(first_if_kind(parse), kind_name(c.expected));
    }
}

}  // namespace
}  // namespace vesk::syntax
