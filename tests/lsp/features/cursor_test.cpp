// What a cursor position points at: the token (boundary rules), the
// identifier, and the declaration it denotes.
#include <gtest/gtest.h>

#include <string>

#include "core/decl.h"
#include "lsp/features/cursor.h"
#include "lsp/features/fixture.h"

namespace vesk::lsp::features::testing {
namespace {

// Describes one row of the token table; `$0` in `fixture` marks the cursor.
struct TokenCase {
    const char* name;
    const char* fixture;
    const char* token;  // the text of the token found; nullptr: none
    const char* ident;  // the identifier found; nullptr: none
};

// Prints only the row's name, so gtest output names the failing case instead of dumping the
// struct.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class TokenAt : public ::testing::TestWithParam<TokenCase> {};

// Both lookups run at the same offset: `token_at` may return whitespace, comments, strings,
// keywords or punctuation, while `ident_at` returns something only for an identifier. Both sides
// map nullptr to "(none)", so a missing result compares and prints as text.
TEST_P(TokenAt, FindsTheTokenTheCursorMeans) {
    const TokenCase& c = GetParam();
    const Analysed analysed(c.fixture);
    const syntax::SyntaxNode& root = analysed.snapshot().file(analysed.cursor_file()).root;
    const auto token = token_at(root, analysed.cursor());
    const auto ident = ident_at(root, analysed.cursor());
    EXPECT_EQ(token ? std::string(token->text()) : "(none)", c.token ? c.token : "(none)");
    EXPECT_EQ(ident ? std::string(ident->text()) : "(none)", c.ident ? c.ident : "(none)");
}

// These rows pin down the boundary rules. Between two tokens, an identifier wins over its
// neighbour, and of two identifiers the right one wins. Of two punctuation tokens the right one
// wins, and a punctuation token wins over whitespace. At the end of the text, the last token is
// found.
const TokenCase kTokenCases[] = {
    {"InsideAnIdent", "module m\nstruct Or$0der {}\n", "Order", "Order"},
    {"IdentThenSpace", "module m\nstruct Order$0 {}\n", "Order", "Order"},
    {"IdentThenParen", "module m\nfunction f$0(a: int32) -> int32 = a;\n", "f", "f"},
    {"PunctThenIdent", "module m\nfunction f(a: int32) -> int32 = ($0a);\n", "a", "a"},
    {"IdentThenIdentPrefersRight", "module m\nconst a: int32 = 1;\nconst b: int32 = a +$0a;\n", "a", "a"},
    {"SpaceThenIdent", "module m\nstruct $0Order {}\n", "Order", "Order"},
    {"PunctThenPunct", "module m\nfunction f() -> int32 = ($0);\n", ")", nullptr},
    {"PunctThenSpace", "module m\nstruct Order {$0 }\n", "{", nullptr},
    {"IdentThenComment", "module m\nconst a: int32 = 1;\nconst b: int32 = a$0// tail\n;\n", "a", "a"},
    {"InsideWhitespace", "module m\nstruct Order {  $0  }\n", "    ", nullptr},
    {"InsideComment", "module m\n// Or$0der\nstruct Order {}\n", "// Order", nullptr},
    {"InsideString", "module m\nconst s: string = \"Or$0der\";\n", "\"Order\"", nullptr},
    {"OnKeyword", "module m\nstr$0uct Order {}\n", "struct", nullptr},
    {"StartOfText", "$0module m\n", "module", nullptr},
    {"EndOfText", "module m\nstruct Order {}$0", "}", nullptr},
    {"EndOfTextAfterIdent", "module m$0", "m", "m"},
    // `é` is no identifier character: the cursor after it still finds the name on its right.
    {"NonAsciiNeighbours", "module m\nconst s: string = \"é\";\nconst é$0x: int32 = 1;\n", "x", "x"},
};

// Each row's `name` becomes the test suffix, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cursor, TokenAt, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Offset 100 lies far past the nine bytes of "module m\n"; both lookups must return empty rather
// than fall back to the last token.
TEST(TokenAtPastTheEnd, FindsNothing) {
    const Analysed analysed("module m\n");
    const syntax::SyntaxNode& root = analysed.snapshot().file(0).root;
    EXPECT_FALSE(token_at(root, 100));
    EXPECT_FALSE(ident_at(root, 100));
}

// One row of the declaration table, compared as the kind name and the declaration's name joined by
// one space.
struct DeclCase {
    const char* name;
    const char* fixture;
    // "Kind name" of the declaration found; nullptr: none.
    const char* decl;
};

// Prints only the row's name in gtest output.
void PrintTo(const DeclCase& c, std::ostream* out) { *out << c.name; }

class DeclAt : public ::testing::TestWithParam<DeclCase> {};

// `decl_at` yields only an id, so the test reads the declaration from the cursor file's resolution
// index; the expected text therefore depends on how `core::decl_kind_name` spells each kind.
TEST_P(DeclAt, FindsTheDeclarationTheNameDenotes) {
    const DeclCase& c = GetParam();
    const Analysed analysed(c.fixture);
    const Snapshot& snapshot = analysed.snapshot();
    const FileId file = analysed.cursor_file();
    const auto decl = decl_at(snapshot, file, analysed.cursor());
    std::string got = "(none)";
    if (decl) {
        const core::Decl& d = snapshot.file(file).resolution.index.decls[*decl];
        got = std::string(core::decl_kind_name(d.kind)) + " " + std::string(d.name);
    }
    EXPECT_EQ(got, c.decl ? c.decl : "(none)");
}

// These rows separate resolved names from dead ends. A declaration's own name, a type use, a value
// reference, a parameter (kind "Local"), a builtin call, an imported struct and an enum member
// reached through inference all find a declaration. Unresolved names, primitive type keywords,
// literals, field accesses and names inside broken syntax find none.
const DeclCase kDeclCases[] = {
    {"DeclarationsOwnName", "module m\nstruct Or$0der {}\n", "Struct Order"},
    {"NamedTypeUse", "module m\nstruct Money {}\nstruct Order { total: Mon$0ey; }\n", "Struct Money"},
    {"UnresolvedType", "module m\nstruct Order { total: Mis$0sing; }\n", nullptr},
    {"PrimitiveTypeKeyword", "module m\nstruct Order { total: in$0t32; }\n", nullptr},
    {"ValueReference", "module m\nconst a: int32 = 1;\nconst b: int32 = $0a + 1;\n", "Const a"},
    {"Parameter", "module m\nfunction f(x: int32) -> int32 = x$0 + 1;\n", "Local x"},
    {"BuiltinCall", "module m\nfunction f(xs: int32[]) -> int32 = len$0gth(xs);\n", "Builtin length"},
    // Any token inside a declaration's own node denotes that declaration;
    // features that want a name (rename) ask `ident_at` first.
    {"KeywordOfADeclaration", "module m\nfunc$0tion f(x: int32) -> int32 = x;\n", "Function f"},
    {"WhitespaceInADeclaration", "module m\nstruct Order {   $0   }\n", "Struct Order"},
    {"KeywordOutsideAnyDeclaration", "mod$0ule m\n", nullptr},
    {"Literal", "module m\nconst a: int32 = 1$02;\n", nullptr},
    {"ImportedStruct",
     "//- /a.vesk\nmodule a\nstruct Money {}\n//- /b.vesk\nmodule b\nimport a (Money)\n"
     "struct Order { total: Mo$0ney; }\n",
     "Struct Money"},
    {"MemberAccessThroughInference",
     "module m\nenum Status uint8 {\n    Open = 1;\n}\nconst S: Status = Status.Op$0en;\n", "EnumMember Status.Open"},
    {"FieldAccessIsNoDeclaration", "module m\nstruct S { a: int32; }\nfunction f(s: S) -> int32 = s.a$0;\n", nullptr},
    {"UnresolvedInSyntaxError", "module m\nstruct Order { total: Mon$0ey\n", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cursor, DeclAt, ::testing::ValuesIn(kDeclCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The one-file program has no FileId 7, so `decl_at` must return empty for it.
TEST(DeclAtOutsideTheProgram, FindsNothing) {
    const Analysed analysed("module m\nstruct Order {}\n");
    EXPECT_FALSE(decl_at(analysed.snapshot(), 7, 12));
}

}  // namespace
}  // namespace vesk::lsp::features::testing
