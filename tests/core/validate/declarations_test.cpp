// Declaration checks beyond the fixtures: enum values against every width,
// and chains far longer than a fixture would show, where the walks share
// what they learnt.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/types/context.h"
#include "core/validate.h"
#include "core/validate/enum_values.h"
#include "support/program/program_fixture.h"

namespace vesk::core {
namespace {

using syntax::SyntaxKind;

// One literal's source text and the bit count `integer_literal_bits` must return for it;
// `std::nullopt` marks text that does not read as a literal, or a value needing more than 128
// bits.
struct BitsCase {
    const char* text;
    std::optional<unsigned> bits;
};

// Worked counts: 255 fits 8 bits but 256 needs 9, and "1_000" is 1000, which lies between 512 and
// 1024, so it needs 10. The value 0 needs 0 bits in every base. A base prefix with no digits, or
// letters after the digits, gives nothing.
TEST(EnumValues, IntegerLiteralBits) {
    const BitsCase cases[] = {
        {"0", 0u},
        {"1", 1u},
        {"255", 8u},
        {"256", 9u},
        {"1_000", 10u},
        {"0x0", 0u},
        {"0xff", 8u},
        {"0xFF", 8u},
        {"0x00000100", 9u},
        {"0b0", 0u},
        {"0b1111_1111", 8u},  // separators are read wherever they are
        {"1e3", 10u},
        {"1e38", 127u},
        {"1e39", std::nullopt},  // past 128 bits
        {"1e999999999999999999999", std::nullopt},
        {"340282366920938463463374607431768211455", 128u},  // 2^128 - 1
        {"340282366920938463463374607431768211456", std::nullopt},
        {"0xffffffffffffffffffffffffffffffff", 128u},
        {"0x1ffffffffffffffffffffffffffffffff", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
    };
    // Streaming the text names the failing literal, since the cases carry no names of their own.
    for (const BitsCase& c : cases) {
        EXPECT_EQ(validate::integer_literal_bits(c.text), c.bits) << c.text;
    }
}

// A backing type name, the syntax kind and text of one enum value, and whether `enum_value_fits`
// must accept that value for that type.
struct FitsCase {
    const char* backing;
    SyntaxKind kind;
    const char* text;
    bool fits;
};

// Signed widths give one bit to the sign, so int8 stops at 127 and int1 holds only 0. The 128
// one-bits fit uint128 but not int128. Float types take integer literals, but integer types never
// take float literals. `string` takes only strings and `bit` only the true/false keywords.
TEST(EnumValues, FitTheBackingType) {
    const FitsCase cases[] = {
        {"uint8", SyntaxKind::Integer, "255", true},
        {"uint8", SyntaxKind::Integer, "256", false},
        {"int8", SyntaxKind::Integer, "127", true},
        {"int8", SyntaxKind::Integer, "128", false},
        {"int1", SyntaxKind::Integer, "0", true},
        {"int1", SyntaxKind::Integer, "1", false},
        {"uint1", SyntaxKind::Integer, "1", true},
        {"uint128", SyntaxKind::Integer, "0xffffffffffffffffffffffffffffffff", true},
        {"int128", SyntaxKind::Integer, "0xffffffffffffffffffffffffffffffff", false},
        {"uint128", SyntaxKind::Integer, "1e39", false},
        {"uint200", SyntaxKind::Integer, "1e39", true},  // past 128 bits only known to be large
        {"uint8", SyntaxKind::Float, "1.0", false},
        {"int32", SyntaxKind::String, "\"1\"", false},
        {"float32", SyntaxKind::Integer, "3", true},
        {"float64", SyntaxKind::Float, "0.5", true},
        {"float64", SyntaxKind::TrueKw, "true", false},
        {"string", SyntaxKind::String, "\"a\"", true},
        {"string", SyntaxKind::Integer, "1", false},
        {"bit", SyntaxKind::FalseKw, "false", true},
        {"bit", SyntaxKind::Integer, "1", false},
    };
    for (const FitsCase& c : cases) {
        EXPECT_EQ(validate::enum_value_fits(c.backing, c.kind, c.text), c.fits) << c.backing << " " << c.text;
    }
}

// Per declaration name, the codes reported at it.
std::map<std::string, std::string> codes_by_name(const std::string& source) {
    // The source is loaded as one file, main.vesk, so file 0 is the only file whose diagnostics
    // are read.
    const testing::LoadedProgram loaded = testing::load_program({{"main.vesk", source}});
    const types::ProgramView view(loaded.program.files);
    const std::string_view text = loaded.program.files[0].root.text();
    std::map<std::string, std::string> out;
    for (const SemanticDiagnostic& d : semantic_diagnostics(view, 0)) {
        // The key is the source text the diagnostic covers, so a check must report at the name
        // itself. Any text that collects a second code gets them joined with spaces, and an
        // equality test on one code then also proves it was reported only once.
        std::string& codes = out[std::string(text.substr(d.range.start, d.range.end - d.range.start))];
        if (!codes.empty()) codes += " ";
        codes += code(d.kind);
    }
    return out;
}

// Three thousand links: every walk after the first ends where an earlier
// one passed, and each answer must still be the declaration's own.
constexpr int kLinks = 3000;

// C0 through C2999 each alias the next, and (2999 + 1) % 3000 wraps the last back to C0, giving
// one 3000-link cycle. E0 through E3000 form a straight chain that ends at int32, so none of them
// may be reported.
TEST(LongChains, AliasesReportExactlyThoseThatComeBack) {
    std::string source = "module chains.aliases\n";
    for (int i = 0; i < kLinks; ++i) {
        source += "type C" + std::to_string(i) + " = C" + std::to_string((i + 1) % kLinks) + ";\n";
    }
    for (int i = 0; i < kLinks; ++i) source += "type E" + std::to_string(i) + " = E" + std::to_string(i + 1) + ";\n";
    source += "type E" + std::to_string(kLinks) + " = int32;\n";
    // Leads into the cycle from its far end, after the cycle was walked.
    source += "type Lead = C" + std::to_string(kLinks - 1) + ";\n";
    const std::map<std::string, std::string> codes = codes_by_name(source);
    for (int i = 0; i < kLinks; ++i) {
        const auto c = codes.find("C" + std::to_string(i));
        ASSERT_NE(c, codes.end()) << "C" << i << " not reported";
        EXPECT_EQ(c->second, "cyclic-type-alias") << "C" << i;
        EXPECT_FALSE(codes.contains("E" + std::to_string(i))) << "E" << i << " reported";
    }
    EXPECT_EQ(codes.count("Lead"), 1u);
    // 3000 cyclic aliases plus Lead make 3001 keys, so nothing else was reported.
    EXPECT_EQ(codes.size(), static_cast<size_t>(kLinks) + 1);
}

// The same two shapes for inheritance: a 3000-struct loop of C's, each declaring its own field
// c<i>, and a chain of E's ending at E3000.
TEST(LongChains, InheritanceReportsCyclesAndFieldsFromFarAncestors) {
    std::string source = "module chains.structs\n";
    for (int i = 0; i < kLinks; ++i) {
        source += "extensible struct C" + std::to_string(i) + " extends C" + std::to_string((i + 1) % kLinks) + " { c" +
                  std::to_string(i) + ": int32; }\n";
    }
    for (int i = 0; i < kLinks; ++i) {
        source += "extensible struct E" + std::to_string(i) + " extends E" + std::to_string(i + 1) + " { e" +
                  std::to_string(i) + ": int32; }\n";
    }
    source += "extensible struct E" + std::to_string(kLinks) + " { deep: int32; }\n";
    // `deep` is declared by the last struct of the chain only; `c7` by one
    // struct of the loop that Hang extends into.
    source += "struct Leaf extends E0 { deep: int32; }\n";
    source += "struct Hang extends C0 { c7: int32; }\n";
    // Keys are covered text, so `deep` and `c7` name whichever declaration the collision is
    // reported at.
    const std::map<std::string, std::string> codes = codes_by_name(source);
    for (int i = 0; i < kLinks; ++i) {
        const auto c = codes.find("C" + std::to_string(i));
        ASSERT_NE(c, codes.end()) << "C" << i << " not reported";
        EXPECT_EQ(c->second, "cyclic-inheritance") << "C" << i;
        EXPECT_FALSE(codes.contains("E" + std::to_string(i))) << "E" << i << " reported";
    }
    EXPECT_EQ(codes.at("deep"), "inherited-field-collision");
    EXPECT_EQ(codes.at("c7"), "inherited-field-collision");
    // Hang is outside the loop but extends into it, so it is reported as cyclic as well.
    EXPECT_EQ(codes.at("Hang"), "cyclic-inheritance");
    // 3000 loop members plus `deep`, `c7` and Hang make 3003 keys.
    EXPECT_EQ(codes.size(), static_cast<size_t>(kLinks) + 3);
}

}  // namespace
}  // namespace vesk::core
