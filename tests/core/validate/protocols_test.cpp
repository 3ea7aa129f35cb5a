// Protocol checks over shapes far larger than real protocols: every fault is
// still reported once, nothing recurses along the input, and the work grows
// with the input rather than with its square (a generous hang guard turns a
// quadratic rescan into a failure).
#include <gtest/gtest.h>

#include <string>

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

const std::string kHead =
    "module long.protocols\n"
    "component A;\ncomponent B;\n"
    "connection ab from A to B;\n"
    "message struct Ping { n: uint32; }\n";

// Every `do tail` but the last is out of place; each asks only whether a
// statement follows it, never rescans the body.
TEST(LongProtocols, EveryDoTailButTheLastOfALongBodyIsReported) {
    const HangGuard guard(120);
    constexpr size_t kStatements = 20'000;
    const Checked c = check_one(kHead + "global protocol P {\n" + repeat("    do tail P;\n", kStatements) + "}\n");
    ASSERT_TRUE(c.parse.diagnostics.empty());
    EXPECT_EQ(c.diagnostics.size(), kStatements - 1);
    EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::DoTailPosition), kStatements - 1);
}

// Thousands of exchanges implied by one connection, each with its own
// message: no diagnostic, and no step that looks at the other statements.
TEST(LongProtocols, ManyExchangesOnOneConnectionAreClean) {
    const HangGuard guard(120);
    constexpr size_t kStatements = 5'000;
    const std::string body = repeat("    exch any p: Ping where p.n > 0 into let q: Ping on ab;\n", kStatements);
    const Checked c = check_one(kHead + "global protocol P {\n" + body + "}\n");
    ASSERT_TRUE(c.parse.diagnostics.empty());
    EXPECT_TRUE(c.diagnostics.empty()) << c.diagnostics.front().message;
}

// A let chain longer than the nominal-type walk follows gives up on names
// and falls back to the inferred type, which still finds the message; and a
// plain value at the end of the same chain is still reported.
TEST(LongProtocols, ALongLetChainIsFollowedWithoutRecursion) {
    const HangGuard guard(120);
    constexpr size_t kLets = 2'000;
    for (const std::string_view start : {"Ping { n = 1; }", "7"}) {
        std::string body = "    let v0 = " + std::string(start) + ";\n";
        for (size_t i = 1; i < kLets; ++i) {
            body += "    let v" + std::to_string(i) + " = v" + std::to_string(i - 1) + ";\n";
        }
        body += "    send v" + std::to_string(kLets - 1) + " on ab;\n";
        const Checked c = check_one(kHead + "local protocol L in A {\n" + body + "}\n");
        ASSERT_TRUE(c.parse.diagnostics.empty());
        const size_t expected = start == "7" ? 1 : 0;
        EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::MessageDataType), expected) << start;
    }
}

// A loop invariant whose leading reference sits under thousands of left
// operands is found by iterating down the chain.
TEST(LongProtocols, ALeftDeepInvariantIsReadIteratively) {
    const HangGuard guard(120);
    constexpr size_t kOperands = 5'000;
    for (const std::string_view lead : {"n", "0"}) {
        const std::string invariant = std::string(lead) + repeat(" + n", kOperands) + " > 0";
        const Checked c = check_one(kHead + "local protocol L in A {\n    var n: uint32 = 0;\n    loop invariant " +
                                    invariant + " { break; }\n}\n");
        ASSERT_TRUE(c.parse.diagnostics.empty());
        const size_t expected = lead == "0" ? 1 : 0;
        EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::LoopInvariantExpression), expected) << lead;
    }
}

}  // namespace
}  // namespace vesk::core
