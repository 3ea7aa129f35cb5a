// Definition, references, prepare-rename and rename on fixtures whose marked
// ranges are the expected answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/cursor.h"
#include "lsp/features/features.h"
#include "lsp/features/fixture.h"

namespace vesk::lsp::features::testing {
namespace {

// One parameterised case: `name` becomes the gtest case suffix and is all that gets printed, and
// `fixture` is the source text handed to `Analysed`. In it, `$0` places the cursor and `[[...]]`
// marks expected ranges, with `[[tag:...]]` naming one.
struct NavCase {
    const char* name;
    const char* fixture;
};

// gtest finds this overload by argument-dependent lookup and prints only the name. This keeps
// multi-file fixture text out of failure messages and test listings.
void PrintTo(const NavCase& c, std::ostream* out) { *out << c.name; }

// Name generator for the instantiations below. gtest accepts only letters, digits and underscores
// and needs each name unique within a suite, so every case name is written as one CamelCase word.
std::string case_name(const ::testing::TestParamInfo<NavCase>& info) { return info.param.name; }

// Sites in the order given, one per line.
std::string show_in_order(const Analysed& analysed, const std::vector<FileRange>& sites) {
    // Each site is rendered on its own line, so comparing the two strings checks the order of the
    // sites as well as which ones appear.
    std::string out;
    for (const FileRange& site : sites) out += analysed.show(site) + "\n";
    return out;
}

// ---- definition: the one plain marked range is where the cursor's name is
// declared; no marked range means no definition.

class Definition : public ::testing::TestWithParam<NavCase> {};

// Both sides go through `show` so a mismatch prints readable text rather than raw ranges. "(none)"
// stands both for an empty answer and for a fixture with no mark, so those two match only each
// other.
TEST_P(Definition, ReachesTheMarkedName) {
    const Analysed analysed(GetParam().fixture);
    const auto target = definition_at(analysed.snapshot(), analysed.cursor_file(), analysed.cursor());
    const std::vector<FileRange> expected = analysed.marked();
    // More than one plain mark would leave the expected answer ambiguous. ASSERT stops the test
    // before `expected[0]` is read.
    ASSERT_LE(expected.size(), 1u);
    EXPECT_EQ(target ? analysed.show(*target) : "(none)", expected.empty() ? "(none)" : analysed.show(expected[0]));
}

// Cases with no mark expect no definition: unknown imports, builtins, primitives, comments,
// strings, past the end. With a duplicated module, the import resolves to the first file that
// declares it (`a1`). A cursor just after a name still counts as on it.
const NavCase kDefinitionCases[] = {
    {"OwnNameIsItsOwnDefinition", "module m\nstruct [[Or$0der]] {}\n"},
    {"CursorRightAfterTheName", "module m\nstruct [[Order]] {}\nstruct Line { o: Order$0; }\n"},
    {"LocalParameter", "module m\nfunction f([[x]]: int32) -> int32 = x$0 + 1;\n"},
    {"LetBinding", "module m\nfunction f(a: int32) -> int32 {\n    let [[b]] = a;\n    b$0 + 1;\n}\n"},
    {"ConstInAnExpression", "module m\nconst [[LIMIT]]: int32 = 3;\nfunction f() -> int32 = LIM$0IT;\n"},
    {"ImportModulePath",
     "//- /a.vesk\nmodule [[shop.common]]\nstruct Money {}\n"
     "//- /b.vesk\nmodule shop.orders\nimport shop.com$0mon (Money)\n"},
    {"ImportModulePathAtItsEnd",
     "//- /a.vesk\nmodule [[shop.common]]\n//- /b.vesk\nmodule b\nimport shop.common$0 as c\n"},
    {"ImportOfTheFirstFileOfADuplicatedModule",
     "//- /a1.vesk\nmodule [[twice]]\n//- /a2.vesk\nmodule twice\n//- /b.vesk\nmodule b\nimport tw$0ice\n"},
    {"ImportOfAnUnknownModule", "module b\nimport nowh$0ere (X)\n"},
    {"ImportedElementName",
     "//- /a.vesk\nmodule shop.common\nstruct [[Money]] {}\n"
     "//- /b.vesk\nmodule shop.orders\nimport shop.common (Mon$0ey)\n"},
    {"ImportedElementWithAlias",
     "//- /a.vesk\nmodule a\nconst [[LIMIT]]: int32 = 1;\n//- /b.vesk\nmodule b\nimport a (LIM$0IT => Max)\n"},
    {"ImportedElementThatDoesNotExist",
     "//- /a.vesk\nmodule a\n//- /b.vesk\nmodule b\nimport a (Gh$0ost)\n"},
    {"UseOfAnImportedStruct",
     "//- /a.vesk\nmodule shop.common\nstruct [[Money]] {\n    cents: int64;\n}\n"
     "//- /b.vesk\nmodule shop.orders\nimport shop.common (Money)\nstruct Order { total: Mo$0ney; }\n"},
    {"UseThroughAnImportAlias",
     "//- /a.vesk\nmodule shop.orders\nstruct [[Order]] {}\n"
     "//- /b.vesk\nmodule b\nimport shop.orders as o\nstruct Line { order: o.Ord$0er; }\n"},
    {"EnumMemberInAnExpression", "module m\nenum Status uint8 {\n    [[Open]] = 1;\n}\nconst S: Status = Status.Op$0en;\n"},
    {"EnumMemberInAPattern",
     "module m\nenum Status uint8 {\n    [[Open]] = 1;\n}\n"
     "function f(s: Status) -> int32 = match (s) {\n    Status.Op$0en => 1;\n};\n"},
    {"UnresolvedName", "module m\nstruct Order { total: Miss$0ing; }\n"},
    {"PrimitiveType", "module m\nstruct Order { total: int$032; }\n"},
    {"BuiltinFunction", "module m\nfunction f(xs: int32[]) -> int32 = len$0gth(xs);\n"},
    {"InsideAComment", "module m\n// Or$0der\nstruct Order {}\n"},
    {"InsideAString", "module m\nconst s: string = \"Or$0der\";\nstruct Order {}\n"},
    {"PastTheEndOfTheFile", "module m\nstruct Order {}\n$0"},
    {"FileWithSyntaxErrors", "module m\nstruct [[Money]] {\nstruct Order { total: Mon$0ey; \n"},
    {"NonAsciiAroundTheCursor",
     "module m\nconst [[x]]: int32 = 1;\nconst s: string = \"日本\";\nconst b: int32 = /* é */x$0;\n"},
    // The lexer keeps `é_x` as one invalid token: no name there.
    {"NonAsciiGluedToAName", "module m\nconst _x: int32 = 1;\nconst c: int32 = é$0_x;\n"},
};

// Each case runs as `Navigation/Definition.ReachesTheMarkedName/<name>`.
INSTANTIATE_TEST_SUITE_P(Navigation, Definition, ::testing::ValuesIn(kDefinitionCases), case_name);

// ---- references: the plain marked ranges, in order, then the range named
// `decl` when the declaration is included.

class References : public ::testing::TestWithParam<NavCase> {};

// The same cursor is asked twice: with the declaration included and without it. Both answers must
// match the marks in order.
TEST_P(References, ListTheMarkedSitesThenTheDeclaration) {
    const Analysed analysed(GetParam().fixture);
    const Snapshot& snapshot = analysed.snapshot();
    // Plain marks, in fixture order, are the uses. The `decl` ranges are appended after them, so
    // the declaration must come last in the answer that includes it.
    std::vector<FileRange> without = analysed.marked();
    std::vector<FileRange> with = without;
    for (const FileRange& decl : analysed.marked("decl")) with.push_back(decl);
    EXPECT_EQ(show_in_order(analysed, references_at(snapshot, analysed.cursor_file(), analysed.cursor(), true)),
              show_in_order(analysed, with));
    EXPECT_EQ(show_in_order(analysed, references_at(snapshot, analysed.cursor_file(), analysed.cursor(), false)),
              show_in_order(analysed, without));
}

// Only the last identifier of `o.Order` is a site. A parameter's uses stay inside its own
// function, so `g`'s `x` is excluded. Uses through an element alias (`Max`) are references to
// `LIMIT`, and the aliased import element is one too.
const NavCase kReferenceCases[] = {
    {"StructAcrossFiles",
     "//- /shop/common.vesk\nmodule shop.common\nstruct [[decl:Mo$0ney]] {\n    cents: int64;\n}\n"
     "struct Pair { a: [[Money]]; b: Optional<[[Money]]>; }\n"
     "//- /shop/orders.vesk\nmodule shop.orders\nimport shop.common ([[Money]])\n"
     "struct Order {\n    total: [[Money]];\n    refund: [[Money]];\n}\n"},
    {"FromAUseInAnotherFile",
     "//- /a.vesk\nmodule a\nstruct [[decl:Money]] {}\nstruct Pair { a: [[Money]]; }\n"
     "//- /b.vesk\nmodule b\nimport a ([[Money]])\nstruct Order { total: [[Mon$0ey]]; }\n"},
    {"ThroughAnImportAliasTheLastIdentifierIsTheSite",
     "//- /a.vesk\nmodule shop.orders\nstruct [[decl:Order]] {}\n"
     "//- /b.vesk\nmodule b\nimport shop.orders as o\nstruct Line { order: o.[[Ord$0er]]; }\n"},
    {"LocalsStayInTheirFunction",
     "module m\nfunction f([[decl:x]]: int32) -> int32 = [[x]] + [[x$0]];\n"
     "function g(x: int32) -> int32 = x;\n"},
    {"ConstUsedInExpressions",
     "module m\nconst [[decl:LIMIT]]: int32 = 3;\nfunction f() -> int32 = [[LIMIT]] * [[LI$0MIT]];\n"},
    {"EnumMember",
     "module m\nenum Status uint8 {\n    [[decl:Op$0en]] = 1;\n    Closed = 2;\n}\n"
     "function f(s: Status) -> int32 = match (s) {\n    Status.[[Open]] => 1;\n    Status.Closed => 2;\n};\n"},
    {"EnumMemberThroughAMemberAccess",
     "module m\nenum Status uint8 {\n    [[decl:Open]] = 1;\n}\nconst S: Status = Status.[[Op$0en]];\n"
     "function f(s: Status) -> int32 = match (s) {\n    Status.[[Open]] => 1;\n    _ => 0;\n};\n"},
    {"UnresolvedHasNone", "module m\nstruct Order { total: Miss$0ing; }\n"},
    {"KeywordOutsideDeclarationsHasNone", "mod$0ule m\nstruct Order {}\n"},
    {"CommentHasNone", "module m\n// Or$0der\nstruct Order {}\n"},
    {"WhitespaceInADeclarationHasNone", "module m\nstruct Order {   $0   }\n"},
    {"FromAnImportElement",
     "//- /a.vesk\nmodule a\nstruct [[decl:Money]] {}\n"
     "//- /b.vesk\nmodule b\nimport a ([[Mo$0ney]])\nstruct Order { total: [[Money]]; }\n"},
    {"UsesThroughAnElementAlias",
     "//- /a.vesk\nmodule a\nconst [[decl:LI$0MIT]]: int32 = 1;\n"
     "//- /b.vesk\nmodule b\nimport a ([[LIMIT]] => Max)\nconst c: int32 = [[Max]];\n"},
    {"PastTheEndHasNone", "module m\nstruct Order {}\n$0"},
};

INSTANTIATE_TEST_SUITE_P(Navigation, References, ::testing::ValuesIn(kReferenceCases), case_name);

// ---- prepare-rename: the marked range, or none.

class PrepareRename : public ::testing::TestWithParam<NavCase> {};

// The answer is a range inside the cursor's file. It is paired with `cursor_file()` so it renders
// like the marked `FileRange`.
TEST_P(PrepareRename, AllowsRenamingOnlyProjectNames) {
    const Analysed analysed(GetParam().fixture);
    const auto range = prepare_rename_at(analysed.snapshot(), analysed.cursor_file(), analysed.cursor());
    const std::vector<FileRange> expected = analysed.marked();
    // As in the definition test, at most one mark is allowed, because the single expected range is
    // read from `expected[0]`.
    ASSERT_LE(expected.size(), 1u);
    EXPECT_EQ(range ? analysed.show(FileRange{analysed.cursor_file(), *range}) : "(none)",
              expected.empty() ? "(none)" : analysed.show(expected[0]));
}

// Only project names give a range: declarations, references, parameters and struct fields.
// Builtins, keywords, primitive types, module names, unresolved names, whitespace, comments and
// the end of the file give none. In `Reference` the cursor sits right after `Order`, before `;`,
// and still reaches it.
const NavCase kPrepareRenameCases[] = {
    {"DeclarationName", "module m\nstruct [[Or$0der]] {}\n"},
    {"Reference", "module m\nstruct Order {}\nstruct Line { o: [[Order]]$0; }\n"},
    {"Parameter", "module m\nfunction f(x: int32) -> int32 = [[$0x]] + 1;\n"},
    {"StructFieldName", "module m\nstruct Order {\n    [[to$0tal]]: int64;\n}\n"},
    {"BuiltinCall", "module m\nfunction f(xs: int32[]) -> int32 = len$0gth(xs);\n"},
    {"KeywordOfADeclaration", "module m\nstru$0ct Order {}\n"},
    {"PrimitiveType", "module m\nstruct Order { total: ui$0nt64; }\n"},
    {"ModuleName", "module sh$0op\n"},
    {"Unresolved", "module m\nstruct Order { total: Miss$0ing; }\n"},
    {"Whitespace", "module m\nstruct Order {  $0  }\n"},
    {"Comment", "module m\n/* Or$0der */\nstruct Order {}\n"},
    {"PastTheEnd", "module m\nstruct Order {}\n$0"},
};

INSTANTIATE_TEST_SUITE_P(Navigation, PrepareRename, ::testing::ValuesIn(kPrepareRenameCases), case_name);

// ---- rename: every marked range is rewritten, each once.

class Rename : public ::testing::TestWithParam<NavCase> {};

// The whole list of rename sites is compared with every mark at once.
TEST_P(Rename, RewritesExactlyTheMarkedRanges) {
    const Analysed analysed(GetParam().fixture);
    EXPECT_EQ(analysed.show(rename_sites_at(analysed.snapshot(), analysed.cursor_file(), analysed.cursor())),
              analysed.show(analysed.marked()));
}

// Renaming `LIMIT` rewrites the element in `import a (LIMIT => Max)` but not the later `Max`,
// which goes through the alias. Starting from `Max` renames nothing. Builtins, keywords and
// unresolved names give an empty list.
const NavCase kRenameCases[] = {
    {"StructAcrossFilesWithItsImport",
     "//- /a.vesk\nmodule a\nstruct [[Mo$0ney]] {}\nstruct Pair { a: [[Money]]; }\n"
     "//- /b.vesk\nmodule b\nimport a ([[Money]])\nstruct Order { total: [[Money]]; }\n"},
    {"AliasedImportKeepsItsAlias",
     "//- /a.vesk\nmodule a\nconst [[LI$0MIT]]: int32 = 1;\n"
     "//- /b.vesk\nmodule b\nimport a ([[LIMIT]] => Max)\nconst c: int32 = Max;\n"},
    {"FromAnAliasedUseRenamesNothing",
     "//- /a.vesk\nmodule a\nconst LIMIT: int32 = 1;\n"
     "//- /b.vesk\nmodule b\nimport a (LIMIT => Max)\nconst c: int32 = Ma$0x;\n"},
    {"FromAUse", "module m\nconst [[LIMIT]]: int32 = 3;\nfunction f() -> int32 = [[LIMIT]] + [[LIM$0IT]];\n"},
    {"BuiltinRenamesNothing", "module m\nfunction f(xs: int32[]) -> int32 = len$0gth(xs) + length(xs);\n"},
    {"KeywordRenamesNothing", "module m\nstruct Order {}\nstru$0ct Line { o: Order; }\n"},
    {"UnresolvedRenamesNothing", "module m\nstruct Order { total: Miss$0ing; }\n"},
};

INSTANTIATE_TEST_SUITE_P(Navigation, Rename, ::testing::ValuesIn(kRenameCases), case_name);

// ---- struct fields: a member access reaches the field inference finds
// for its receiver, own or inherited, in any file.

// The range named `def` is the definition; plain ranges (in order) then
// `def` are the references with the declaration, and exactly what a rename
// rewrites.
void check_definition_references_and_rename(const Analysed& analysed) {
    // One helper checks that definition, references-with-declaration and rename agree on the same
    // sites for field cases.
    const Snapshot& snapshot = analysed.snapshot();
    const FileId file = analysed.cursor_file();
    const auto def = analysed.marked("def");
    // An ASSERT inside a void helper returns only from the helper. The caller still sees the
    // failure, and `FieldBindings` stops on it with `ASSERT_NO_FATAL_FAILURE`.
    ASSERT_EQ(def.size(), 1u);
    const auto target = definition_at(snapshot, file, analysed.cursor());
    EXPECT_EQ(target ? analysed.show(*target) : "(none)", analysed.show(def[0]));
    // Expected references are the plain marks in order, then `def`. The same list is also exactly
    // what a rename must rewrite.
    std::vector<FileRange> with = analysed.marked();
    with.push_back(def[0]);
    EXPECT_EQ(show_in_order(analysed, references_at(snapshot, file, analysed.cursor(), true)),
              show_in_order(analysed, with));
    EXPECT_EQ(analysed.show(rename_sites_at(snapshot, file, analysed.cursor())), analysed.show(with));
}

class Fields : public ::testing::TestWithParam<NavCase> {};

TEST_P(Fields, DefinitionReferencesAndRename) {
    check_definition_references_and_rename(Analysed(GetParam().fixture));
}

// Only accesses whose receiver is an `Order` count, so `p.total` on `Other` is left out. The last
// case reaches a field inherited from `Base` in another file, both through `Order` and through
// `Base` itself.
const NavCase kFieldCases[] = {
    {"OwnFieldFromAMemberAccess",
     "module m\nstruct Order {\n    [[def:total]]: int64;\n}\nstruct Other { total: int64; }\n"
     "function f(o: Order, p: Other) -> int64 = o.[[to$0tal]] + p.total + o.[[total]];\n"},
    {"FromTheFieldsOwnName",
     "module m\nstruct Order {\n    [[def:to$0tal]]: int64;\n}\n"
     "function f(o: Order) -> int64 = o.[[total]];\n"},
    {"InheritedFieldInAnotherFile",
     "//- /a.vesk\nmodule a\nabstract struct Base {\n    [[def:id]]: uint64;\n}\n"
     "//- /b.vesk\nmodule b\nimport a (Base)\nstruct Order extends Base { total: int64; }\n"
     "function f(o: Order) -> uint64 = o.[[i$0d]];\n"
     "function g(b: Base) -> uint64 = b.[[id]];\n"},
};

INSTANTIATE_TEST_SUITE_P(Navigation, Fields, ::testing::ValuesIn(kFieldCases), case_name);

// Struct literals name fields through their type reference, which
// resolution answers: these need no inference.
class FieldBindings : public ::testing::TestWithParam<NavCase> {};

TEST_P(FieldBindings, DefinitionReferencesAndRename) {
    const Analysed analysed(GetParam().fixture);
    // Stops here if the helper hit a fatal failure, so prepare-rename is not asked about a cursor
    // whose basic answers already failed.
    ASSERT_NO_FATAL_FAILURE(check_definition_references_and_rename(analysed));
    // Only checks that a range comes back. Its exact extent is already covered by the rename check
    // above.
    EXPECT_TRUE(prepare_rename_at(analysed.snapshot(), analysed.cursor_file(), analysed.cursor()));
}

// `Other { total = 1; }` names a field of another struct, so it is no reference to `Order.total`.
// `count` in the same literal is left out too.
const NavCase kFieldBindingCases[] = {
    {"FromTheFieldsOwnName",
     "module m\nstruct Order {\n    [[def:to$0tal]]: int64;\n    count: int32;\n}\n"
     "struct Other { total: int64; }\n"
     "const A: Order = Order { [[total]] = 1; count = 2; };\nconst B: Other = Other { total = 1; };\n"},
    {"FromABinding",
     "module m\nstruct Order {\n    [[def:total]]: int64;\n}\n"
     "const A: Order = Order { [[tot$0al]] = 1; };\n"},
    {"InheritedFieldAcrossFiles",
     "//- /a.vesk\nmodule a\nabstract struct Base {\n    [[def:id]]: uint64;\n}\n"
     "//- /b.vesk\nmodule b\nimport a (Base)\nstruct Order extends Base { total: int64; }\n"
     "const A: Order = Order { [[i$0d]] = 1; total = 2; };\n"},
};

INSTANTIATE_TEST_SUITE_P(Navigation, FieldBindings, ::testing::ValuesIn(kFieldBindingCases), case_name);

// `check_new_name` returns a reason on rejection and nothing on acceptance.
TEST(RenameNewName, OnlyAnIdentifierThatIsNoKeyword) {
    struct Case {
        const char* new_name;
        const char* reason;  // nullptr: accepted
    };
    // Empty text, spaces, a leading digit, a dot, padding and trailing comments are all rejected
    // as invalid identifiers. `int32` is also rejected that way, not as a keyword. A name with a
    // non-ASCII letter (`café` in UTF-8) is rejected. `struct` and `match` get the keyword message
    // instead.
    const Case cases[] = {
        {"Total", nullptr},
        {"total_2", nullptr},
        {"_x", nullptr},
        {"", "`` is not a valid identifier"},
        {"two words", "`two words` is not a valid identifier"},
        {"2nd", "`2nd` is not a valid identifier"},
        {"a.b", "`a.b` is not a valid identifier"},
        {" padded", "` padded` is not a valid identifier"},
        {"x // note", "`x // note` is not a valid identifier"},
        {"struct", "`struct` is a keyword and cannot be used as a name"},
        {"match", "`match` is a keyword and cannot be used as a name"},
        {"int32", "`int32` is not a valid identifier"},
        {"caf\xC3\xA9", "`caf\xC3\xA9` is not a valid identifier"},
    };
    for (const Case& c : cases) {
        const auto reason = check_new_name(c.new_name);
        // `value_or` turns both sides into strings so accept and reject compare alike. Streaming
        // `new_name` identifies which case failed.
        EXPECT_EQ(reason.value_or("(accepted)"), c.reason ? c.reason : "(accepted)") << c.new_name;
    }
}

// The one-file fixture has no file with id 9. Every request on it must come back empty rather than
// fail.
TEST(NavigationOutsideTheProgram, AnswersNothing) {
    const Analysed analysed("module m\nstruct Order {}\n");
    const Snapshot& snapshot = analysed.snapshot();
    EXPECT_FALSE(definition_at(snapshot, 9, 0));
    EXPECT_TRUE(references_at(snapshot, 9, 0, true).empty());
    EXPECT_FALSE(prepare_rename_at(snapshot, 9, 0));
    EXPECT_TRUE(rename_sites_at(snapshot, 9, 0).empty());
}

// The reference index is built once per analysis, however many requests ask.
TEST(ReferenceIndex, BuiltOncePerSnapshot) {
    // The cursor is on the second use of `Order`, so there are references to index.
    const Analysed analysed("module m\nstruct Order {}\nstruct Line { o: Order; p: Or$0der; }\n");
    const Snapshot& snapshot = analysed.snapshot();
    // The count is taken after `Analysed` is built, so only the requests made below are measured.
    const std::size_t before = snapshot.indices_built();
    // Three reference requests and one rename request together must build exactly one index.
    for (int i = 0; i < 3; ++i) references_at(snapshot, analysed.cursor_file(), analysed.cursor(), true);
    rename_sites_at(snapshot, analysed.cursor_file(), analysed.cursor());
    EXPECT_EQ(snapshot.indices_built(), before + 1);
}

}  // namespace
}  // namespace vesk::lsp::features::testing
