// Type checks over user-written shapes far larger than real code: every
// diagnostic still comes out, with the range the short form would get, in
// time that grows with the input rather than with its square.
#include <gtest/gtest.h>

#include <string>

#include "core/ast_ext.h"
#include "core/program.h"
#include "core/validate.h"
#include "support/hang_guard.h"
#include "support/program/long_shapes.h"
#include "syntax/parse.h"

namespace vesk::core {
namespace {

using testing::Checked;
using testing::check_one;
using testing::count_kind;
using testing::HangGuard;
using testing::repeat;

// `s - s - ... - s` nests each `-` as the left operand of the next, and
// every one of them is reported: the range of each is found without walking
// down the chain again.
TEST(LongShapes, EveryOperatorOfALeftDeepChainIsReported) {
    const HangGuard guard(120);
    constexpr size_t kOperands = 50'000;
    const std::string head = "module long.chain\nfunction f(s: string) -> string = ";
    const std::string chain = "s" + repeat(" - s", kOperands - 1);
    const Checked c = check_one(head + chain + ";\n");
    ASSERT_TRUE(c.parse.diagnostics.empty());
    ASSERT_EQ(c.diagnostics.size(), kOperands - 1);
    const std::string_view text = c.program.files[0].root.text();
    for (const SemanticDiagnostic& d : c.diagnostics) {
        ASSERT_EQ(d.kind, SemanticErrorKind::InvalidOperandTypes);
        ASSERT_EQ(d.message, "operator `-` is only defined for numeric types, got `string`");
        ASSERT_EQ(d.range.start, head.size());
    }
    // The outermost operator covers the whole chain, the innermost `s - s`.
    EXPECT_EQ(text.substr(c.diagnostics.front().range.start, c.diagnostics.front().range.end -
                                                                 c.diagnostics.front().range.start),
              chain);
    EXPECT_EQ(c.diagnostics.back().range.end, head.size() + 5);
}

// Ranges found through the remembered starts are those of the plain scan,
// including nodes that open with trivia or hold nothing else.
TEST(LongShapes, RangesMatchThePlainScan) {
    const std::string text =
        "module long.ranges\n"
        "function f(s: string, u: uint8) -> string {\n"
        "    let a: int32 = /* lead */ (s - s) - (-u) - s;\n"
        "    let b: int32 = [ // first\n s, 1 ] ++ s;\n"
        "    s;\n"
        "}\n";
    const Checked c = check_one(text);
    ASSERT_TRUE(c.parse.diagnostics.empty());
    ASSERT_FALSE(c.diagnostics.empty());
    const SyntaxNode root = c.program.files[0].root;
    for (const SemanticDiagnostic& d : c.diagnostics) {
        bool found = false;
        for (const SyntaxNode& node : root.descendants()) {
            if (meaningful_range(node) == d.range) found = true;
        }
        EXPECT_TRUE(found) << format_diagnostic(d);
    }
}

}  // namespace
}  // namespace vesk::core
