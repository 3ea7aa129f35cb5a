// Hover's parts: the signature of every declaration kind, and how a
// signature and a type make the Markdown text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lsp/features/features.h"
#include "lsp/features/fixture.h"

namespace vesk::lsp::features::testing {
namespace {

// Declarations of every kind, written so that each part of a signature
// (parameters, return type, backing type, aliased type) shows.
const char* const kDeclarations = R"(//- /shop/common.vesk
module shop.common
struct Money { cents: int64; }
function price(m: Money, count: uint32) -> Money = m;
//- /shop/main.vesk
module shop.main
import shop.common (Money, price)
import shop.common as common
annotation range(lo: int64, hi: int64) | Field |
annotation key | Field |
const LIMIT: uint32 = 10;
const NO_TYPE = 3;
enum Color uint8 { Red = 0; Green = 1; }
enum Plain { A = 0; }
function f(a: uint32, b: string) -> bit = true;
function no_return(a: Money[]) = a;
function no_params() -> Optional<Money> = none;
transform t(x: int32) -> string given (?rates: Money) = "";
contract fair(m: Money) { }
newtype Cents { value: int64; }
variant Shape { Dot; Circle(float64); }
type Pair = (int32, string);
type Prices = Money[];
component Shop;
component Bank;
connection pay from Shop to Bank;
system World { }
)";

struct SignatureCase {
    const char* name;  // as the file's global scope knows it
    const char* signature;
};

TEST(Signature, EveryDeclarationKind) {
    const SignatureCase cases[] = {
        {"range", "annotation range(lo: int64, hi: int64)"},
        {"key", "annotation key"},
        {"LIMIT", "const LIMIT: uint32"},
        {"NO_TYPE", "const NO_TYPE: ?"},
        {"Color", "enum Color uint8"},
        {"Plain", "enum Plain"},
        {"Color.Red", "enum member Color.Red"},
        {"f", "function f(a: uint32, b: string) -> bit"},
        {"no_return", "function no_return(a: Money[]) -> ?"},
        {"no_params", "function no_params() -> Optional<Money>"},
        {"t", "transform t(x: int32) -> string"},
        {"fair", "contract fair"},
        {"Cents", "newtype Cents"},
        {"Shape", "variant Shape"},
        {"Shape.Circle", "variant constructor Shape.Circle"},
        {"Pair", "type Pair = (int32, string)"},
        {"Prices", "type Prices = Money[]"},
        {"Shop", "component Shop"},
        {"pay", "connection pay"},
        {"World", "system World"},
        // Imported: the signature is read from the home file's node, its
        // types named through this file's view of them.
        {"Money", "struct Money"},
        {"price", "function price(m: Money, count: uint32) -> Money"},
        {"common", "import alias common"},
        // Reached through the alias: the name is the one the declaration
        // has, not the path it was reached by.
        {"common.price", "function price(m: Money, count: uint32) -> Money"},
    };
    const Analysed analysed(kDeclarations);
    const FileId file = analysed.file("/shop/main.vesk");
    const core::ModelIndex& index = analysed.snapshot().file(file).resolution.index;
    core::types::Inference& inference = analysed.snapshot().inference(file);
    for (const SignatureCase& c : cases) {
        const auto id = index.globals.get(c.name);
        if (!id) {
            ADD_FAILURE() << "no global " << c.name;
            continue;
        }
        EXPECT_EQ(signature(*id, inference), c.signature) << c.name;
    }
}

TEST(Signature, ProtocolsAndBuiltinsByKindWord) {
    const Analysed analysed(R"(module m
component A;
component B;
global protocol Talk { }
local protocol Side in A { }
function g() -> uint32 = length("x");
)");
    const core::ModelIndex& index = analysed.snapshot().file(0).resolution.index;
    core::types::Inference& inference = analysed.snapshot().inference(0);
    for (const auto& [name, expected] : {std::pair{"Talk", "protocol Talk"}, std::pair{"Side", "protocol Side"}}) {
        const auto id = index.globals.get(name);
        ASSERT_TRUE(id) << name;
        EXPECT_EQ(signature(*id, inference), expected);
    }
    // A built-in has no node: its kind word and name.
    bool found = false;
    for (const core::Decl& decl : index.decls.decls()) {
        if (decl.kind == core::DeclKind::Builtin && decl.name == "length") {
            found = true;
            EXPECT_EQ(signature(decl.id, inference), "builtin function length");
        }
    }
    EXPECT_TRUE(found);
}

// A parameter the parser could not read whole still takes its place in the
// list, as "_" with an unknown type, so the signature never drops one.
TEST(Signature, BrokenParameterShowsAsUnderscore) {
    const Analysed analysed("module m\nfunction convert(amount: int64, to: uint8) -> int64 = amount;\n");
    const auto id = analysed.snapshot().file(0).resolution.index.globals.get("convert");
    ASSERT_TRUE(id);
    EXPECT_EQ(signature(*id, analysed.snapshot().inference(0)), "function convert(amount: int64, _: ?) -> ?");
}

TEST(Render, SignatureAndTypeMakeTheText) {
    struct Case {
        std::optional<std::string> signature;
        std::optional<std::string> type;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "int32", "type: `int32`"},
        {"struct Order", std::nullopt, "```vesk\nstruct Order\n```"},
        {"enum Color uint8", "Color", "```vesk\nenum Color uint8\n```\n\n---\ntype: `Color`"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.signature, c.type), c.text) << c.signature.value_or("-") << " / " << c.type.value_or("-");
    }
}

TEST(ParamName, WrittenNameOrUnderscore) {
    EXPECT_EQ(param_name(std::nullopt), "_");
    const Analysed analysed("module m\nfunction f(size: int32) -> int32 = size;\n");
    const auto root = syntax::ast::Root::cast(analysed.snapshot().file(0).root);
    ASSERT_TRUE(root);
    for (const auto decl : root->decls()) {
        const auto function = syntax::ast::FunctionDecl::cast(decl.syntax());
        ASSERT_TRUE(function);
        for (const auto param : function->function_params()) EXPECT_EQ(param_name(param.name()), "size");
    }
}

}  // namespace
}  // namespace vesk::lsp::features::testing
