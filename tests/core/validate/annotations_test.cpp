// The keys unique annotations are compared by: one value written in any of
// its forms gives one key, and a value that cannot be read gives none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ast_ext.h"
#include "core/types/context.h"
#include "core/validate.h"
#include "core/validate/unique_annotations.h"
#include "support/hang_guard.h"
#include "support/program/program_fixture.h"

namespace vesk::core {
namespace {

struct KeyCase {
    const char* name;
    std::string arg;  // as written between the parentheses
    std::optional<std::string> key;
};

// The key of the one argument of `@tag(<arg>)`, resolved in a program that
// declares the constant SIXTEEN.
std::optional<std::string> key_of(const std::string& arg) {
    const testing::LoadedProgram loaded = testing::load_program(
        {{"k.vesk", "module t.k\nconst SIXTEEN: int32 = 16;\nannotation tag(v: int32) | Unique |\n@tag(" + arg +
                        ") struct S {}\n"}},
        testing::SyntaxErrors::Allowed);
    const ProgramFile& file = loaded.program.files.front();
    for (const syntax::SyntaxNode& node : file.root.descendants()) {
        if (auto a = ast::AnnotationArg::cast(node)) return arg_key(*a, file.resolution);
    }
    ADD_FAILURE() << "no argument in @tag(" << arg << ")";
    return std::nullopt;
}

class ArgKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ArgKey, IsCanonical) { EXPECT_EQ(key_of(GetParam().arg), GetParam().key) << GetParam().arg; }

const std::string kSixteenF(40, 'F');

INSTANTIATE_TEST_SUITE_P(
    Forms, ArgKey,
    ::testing::Values(
        KeyCase{"decimal", "16", "lit:16"}, KeyCase{"hex", "0x10", "lit:16"}, KeyCase{"hex_upper_digits", "0x1F", "lit:31"},
        KeyCase{"binary", "0b10000", "lit:16"}, KeyCase{"separators", "1_6", "lit:16"}, KeyCase{"zero", "0", "lit:0"},
        KeyCase{"hex_zero", "0x000", "lit:0"}, KeyCase{"negative", "-16", "lit:-16"},
        KeyCase{"hex_past_64_bits", "0x" + kSixteenF, "lit:1461501637330902918203684832716283019655932542975"},
        KeyCase{"binary_64_ones", "0b" + std::string(64, '1'), "lit:18446744073709551615"},
        KeyCase{"decimal_past_64_bits", "123456789012345678901234567890", "lit:123456789012345678901234567890"},
        KeyCase{"integer_with_exponent", "1e3", std::nullopt},
        KeyCase{"float", "1.5", "lit:1.5"}, KeyCase{"float_trailing_zero", "1.50", "lit:1.5"},
        KeyCase{"float_exponent", "0.15e1", "lit:1.5"}, KeyCase{"float_integral", "1.0", "lit:1.0"},
        KeyCase{"float_separators", "1_000.25", "lit:1000.25"}, KeyCase{"float_large", "1.0e16", "lit:1e16"},
        KeyCase{"float_below_exponent_form", "9999999999999998.0", "lit:9999999999999998.0"},
        KeyCase{"float_small", "0.000015", "lit:1.5e-5"}, KeyCase{"float_smallest_fixed", "0.0001", "lit:0.0001"},
        KeyCase{"float_zero", "0.0", "lit:0.0"}, KeyCase{"float_negative", "-2.5", "lit:-2.5"},
        KeyCase{"float_too_large", "1.0e999", std::nullopt},
        KeyCase{"string_as_written", "\"a\\u{41}\"", "lit:\"a\\u{41}\""}, KeyCase{"true", "true", "lit:true"},
        KeyCase{"negated_bit", "-false", "lit:-false"}, KeyCase{"constant", "SIXTEEN", "ref:t.k.SIXTEEN"},
        KeyCase{"negated_constant", "-SIXTEEN", "ref:-t.k.SIXTEEN"}, KeyCase{"unresolved", "Nope", "ref?:Nope"},
        KeyCase{"unresolved_qualified", "-a.Nope", "ref?:-a.Nope"}, KeyCase{"missing_value", "-", std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Rewriting a long hexadecimal literal in decimal costs the square of its
// length; past a bound the literal takes no part instead of stalling.
TEST(ArgKeyBounds, LongHexLiteralsAreBounded) {
    const testing::HangGuard guard(60);  // a stall fails instead of hanging
    EXPECT_EQ(key_of("0x" + std::string(70'000, 'f')), std::nullopt);
    const std::optional<std::string> long_key = key_of("0x1" + std::string(4'000, '0'));
    ASSERT_TRUE(long_key);
    EXPECT_EQ(long_key->size(), std::string("lit:").size() + 4'817);  // 16^4000 has 4,817 decimal digits
    EXPECT_TRUE(long_key->ends_with("6")) << "16^n ends in 6";
}

// Long reference chains and rings of constants: each constant is checked
// against the same graph, built once per file, so a file of 10,000 checks in
// time linear in its size (a search per constant took minutes here).
TEST(ConstCycles, LongChainsAndRingsCheckInLinearTime) {
    const testing::HangGuard guard(60);  // a stall fails instead of hanging
    constexpr int kConsts = 10'000;
    struct Shape {
        const char* name;
        int (*next)(int);
        size_t cyclic;
    };
    const Shape shapes[] = {
        {"chain", [](int k) { return k == 0 ? -1 : k - 1; }, 0},
        {"ring", [](int k) { return (k + 1) % kConsts; }, kConsts},
    };
    for (const Shape& shape : shapes) {
        std::string text = "module t.c\n";
        for (int k = 0; k < kConsts; ++k) {
            const int next = shape.next(k);
            text += "const C" + std::to_string(k) + ": int32 = " +
                    (next < 0 ? std::string("1") : "C" + std::to_string(next) + " + 1") + ";\n";
        }
        const testing::LoadedProgram loaded = testing::load_program({{"c.vesk", text}});
        const types::ProgramView view(loaded.program.files);
        size_t cyclic = 0;
        for (const SemanticDiagnostic& d : semantic_diagnostics(view, 0)) {
            if (d.kind == SemanticErrorKind::CyclicConst) ++cyclic;
        }
        EXPECT_EQ(cyclic, shape.cyclic) << shape.name;
    }
}

}  // namespace
}  // namespace vesk::core
