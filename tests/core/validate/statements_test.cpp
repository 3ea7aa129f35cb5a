// The text rules of the statement checks, and the checks over shapes far
// larger than real code: every diagnostic still comes out, in time that
// grows with the input rather than with its square.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/program.h"
#include "core/validate.h"
#include "core/validate/scopes.h"
#include "core/validate/statements_rules.h"
#include "support/hang_guard.h"
#include "support/program/long_shapes.h"
#include "syntax/parse.h"

namespace vesk::core::validate {
namespace {

using testing::Checked;
using testing::check_one;
using testing::count_kind;
using testing::HangGuard;
using testing::repeat;

struct IndexCase {
    std::string_view member;
    std::optional<uint64_t> index;
};

class TupleFieldIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(TupleFieldIndex, ReadsOnlyUnderscoreAndADecimalNumber) {
    EXPECT_EQ(tuple_field_index(GetParam().member), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TupleFieldIndex,
    ::testing::Values(IndexCase{"_0", 0}, IndexCase{"_1", 1}, IndexCase{"_007", 7}, IndexCase{"_+1", 1},
                      IndexCase{"_18446744073709551615", UINT64_MAX}, IndexCase{"_18446744073709551616", std::nullopt},
                      IndexCase{"_99999999999999999999999999999", std::nullopt}, IndexCase{"_", std::nullopt},
                      IndexCase{"_+", std::nullopt}, IndexCase{"_-", std::nullopt}, IndexCase{"_-1", std::nullopt},
                      IndexCase{"_++1", std::nullopt}, IndexCase{"_1x", std::nullopt},
                      IndexCase{"__1", std::nullopt}, IndexCase{"_ 1", std::nullopt}, IndexCase{"0", std::nullopt},
                      IndexCase{"first", std::nullopt}, IndexCase{"", std::nullopt}),
    [](const ::testing::TestParamInfo<IndexCase>& info) {
        std::string name = "case" + std::to_string(info.index) + "_";
        for (char c : info.param.member) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct CastCase {
    std::string_view source;
    std::string_view target;
    CastClass expected;
};

class ClassifyCast : public ::testing::TestWithParam<CastCase> {};

TEST_P(ClassifyCast, FollowsWidthAndSignedness) {
    EXPECT_EQ(classify_cast(GetParam().source, GetParam().target), GetParam().expected);
}

constexpr CastClass W = CastClass::Widening;
constexpr CastClass S = CastClass::Same;
constexpr CastClass F = CastClass::MayFail;

INSTANTIATE_TEST_SUITE_P(
    Names, ClassifyCast,
    ::testing::Values(
        // same signedness: the widths decide
        CastCase{"int16", "int32", W}, CastCase{"int16", "int16", S}, CastCase{"int16", "int8", F},
        CastCase{"uint8", "uint64", W}, CastCase{"uint64", "uint32", F},
        // unsigned into signed needs a wider target; signed into unsigned never fits
        CastCase{"uint8", "int16", W}, CastCase{"uint16", "int16", F}, CastCase{"uint32", "int16", F},
        CastCase{"int8", "uint16", F}, CastCase{"int8", "uint8", F},
        // widths the lexer accepts that no one uses still compare as numbers
        CastCase{"int7", "int33", W}, CastCase{"uint+8", "uint16", W},
        // floats: only float32 to float64 widens; a float to its own type is unnecessary
        CastCase{"float32", "float64", W}, CastCase{"float64", "float32", F}, CastCase{"float32", "float32", S},
        CastCase{"float64", "float64", S},
        // integers and floats never convert infallibly
        CastCase{"int32", "float64", F}, CastCase{"float32", "int64", F}, CastCase{"uint8", "float32", F},
        // names without a width
        CastCase{"int", "int32", F}, CastCase{"uint", "uint8", F}, CastCase{"int32", "integer", F},
        CastCase{"int99999999999", "int8", F}),
    [](const ::testing::TestParamInfo<CastCase>& info) {
        std::string name = std::to_string(info.index) + "_";
        for (char c : std::string(info.param.source) + "_to_" + std::string(info.param.target)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Each let of a long block looks its names up among all the earlier ones;
// the block is indexed once, not rescanned per let.
TEST(LongBodies, EveryShadowingLetOfALongBlockIsReported) {
    const HangGuard guard(120);
    constexpr size_t kLets = 20'000;
    constexpr size_t kEvery = 1'000;  // every kEvery-th let rebinds the first name
    std::string text = "module long.lets\nfunction f(n: int32) -> int32 {\n";
    for (size_t i = 0; i < kLets; ++i) {
        text += i % kEvery == kEvery - 1 ? "    let v0 = n;\n" : "    let v" + std::to_string(i) + " = n;\n";
    }
    text += "    n;\n}\n";
    const Checked c = check_one(text);
    ASSERT_TRUE(c.parse.diagnostics.empty());
    EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::IllegalShadowing), kLets / kEvery);
}

// Blocks nested in the values of a long block's lets: each inner let looks
// through the outer block too, which is indexed once for all of them.
TEST(LongBodies, LetsInsideTheValuesOfALongBlock) {
    const HangGuard guard(120);
    constexpr size_t kLets = 10'000;
    std::string text = "module long.nested\nfunction f(n: int32) -> int32 {\n";
    for (size_t i = 0; i < kLets; ++i) {
        const std::string k = std::to_string(i);
        text += "    let v" + k + " = { let w" + k + " = n; let v0 = w" + k + "; v0; };\n";
    }
    text += "    n;\n}\n";
    const Checked c = check_one(text);
    ASSERT_TRUE(c.parse.diagnostics.empty());
    // Every inner `let v0` after the first outer let sees the outer v0.
    EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::IllegalShadowing), kLets - 1);
}

// Blocks as the operands of a left-deep chain sit as deep as the chain is
// long; the path to each let is kept from the previous one, not climbed.
TEST(LongBodies, LetsInBlocksAlongALeftDeepChain) {
    const HangGuard guard(120);
    constexpr size_t kBlocks = 10'000;
    std::string text = "module long.chain\nfunction f(s: int32) -> int32 = s";
    for (size_t i = 0; i < kBlocks; ++i) text += " - { let s = 1; s; }";
    text += ";\n";
    const Checked c = check_one(text);
    ASSERT_TRUE(c.parse.diagnostics.empty());
    EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::IllegalShadowing), kBlocks);
}

// The kept path is the path a climb finds, whatever order nodes come in.
TEST(LocalScopesPath, MatchesAClimbInAnyOrder) {
    const syntax::Parse parse = syntax::parse(
        "module p.order\n"
        "function f(n: int32) -> int32 {\n"
        "    let a = { let b = n; b; };\n"
        "    let c = [x for x in [n] if { let d = true; d; }];\n"
        "    n;\n"
        "}\n"
        "function g(m: int32) -> int32 = m - { let e = m; e; };\n");
    const std::vector<SyntaxNode> nodes = parse.syntax().descendants();
    const auto same_path = [](const AncestorPath& kept, const AncestorPath& climbed) {
        if (kept.size() != climbed.size()) return false;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (!(kept.node(i) == climbed.node(i))) return false;
        }
        return kept.scoping() == climbed.scoping();
    };
    LocalScopes forward;
    for (const SyntaxNode& node : nodes) {
        ASSERT_TRUE(same_path(forward.path_to(node), AncestorPath::of(node))) << "preorder, node " << node.index();
    }
    LocalScopes backward;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        ASSERT_TRUE(same_path(backward.path_to(*it), AncestorPath::of(*it))) << "reversed, node " << it->index();
    }
}

// A tuple of a thousand elements taken apart by a pattern one short, and
// accessed past its end.
TEST(LongBodies, ThousandElementTuples) {
    const HangGuard guard(120);
    constexpr size_t kElements = 1'000;
    std::string type = "(";
    std::string pattern = "(";
    for (size_t i = 0; i < kElements; ++i) {
        type += i ? ", int32" : "int32";
        if (i + 1 < kElements) pattern += (i ? ", a" : "a") + std::to_string(i);
    }
    type += ")";
    pattern += ")";
    const std::string text = "module long.tuple\nfunction f(t: " + type + ") -> int32 {\n    let " + pattern +
                             " = t;\n    let last = t._999;\n    let past = t._1000;\n    last;\n}\n";
    const Checked c = check_one(text);
    ASSERT_TRUE(c.parse.diagnostics.empty());
    ASSERT_EQ(c.diagnostics.size(), 2u);
    EXPECT_EQ(c.diagnostics[0].message, "tuple pattern has 999 element(s), but the value has 1000");
    EXPECT_EQ(c.diagnostics[1].message, "tuple index 1000 is out of range for a 1000-element tuple");
}

// Tuple patterns nested far deeper than anyone writes: the names are
// gathered without recursion.
TEST(LongBodies, DeeplyNestedTuplePattern) {
    const HangGuard guard(120);
    constexpr size_t kDepth = 200;
    std::string pattern = "n";
    for (size_t i = 0; i < kDepth; ++i) pattern = "(x" + std::to_string(i) + ", " + pattern + ")";
    const std::string text = "module long.pattern\nfunction f(n: int32) -> int32 {\n    let " + pattern +
                             " = missing;\n    n;\n}\n";
    const Checked c = check_one(text);
    // Only the shadowed parameter and the unresolved value.
    EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::IllegalShadowing), 1u);
    EXPECT_EQ(count_kind(c.diagnostics, SemanticErrorKind::UnresolvedReference), 1u);
}

}  // namespace
}  // namespace vesk::core::validate
