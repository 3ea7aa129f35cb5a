// Local scopes seen from single references, and resolution of inputs that
// stress its walks: very deep expressions, many imports, long import chains.
#include <gtest/gtest.h>

#include "core/ast_ext.h"
#include "core/builtins.h"
#include "core/local_scope.h"
#include "core/program.h"
#include "syntax/parse.h"

namespace vesk::core {
namespace {

// Number of built-in declarations; the tests below add it to expected declaration counts because
// each resolved file's index also lists the built-ins.
constexpr size_t kBuiltinCount = kBuiltinNames.size();

// Wraps one parse so that a test can reach its syntax root through root().
struct Source {
    syntax::Parse parse;
    SyntaxNode root() const { return parse.syntax(); }
};

// The RefExpr whose text is `name` (the first in preorder).
SyntaxNode ref_named(const SyntaxNode& root, std::string_view name) {
    // Walks the whole tree in preorder, looks only at Enter events of RefExpr nodes, and returns
    // the first whose trimmed text equals `name`.
    for (auto e : root.preorder()) {
        if (e.kind != syntax::WalkEventKind::Enter || e.item.kind() != SyntaxKind::RefExpr) continue;
        // The length check comes first, so a longer reference that merely starts with `name` (such
        // as HEREX for HERE) does not match.
        if (meaningful_range(e.item).len() == name.size() &&
            root.text().substr(meaningful_range(e.item).start, name.size()) == name) {
            return e.item;
        }
    }
    // The failure is non-fatal, so the root is returned and the test goes on to fail its own
    // expectations instead of crashing.
    ADD_FAILURE() << "no reference " << name;
    return root;
}

// Parses each text and pushes the parse into `keep`, which the caller holds. Each input gets the
// key f0, f1, … in the order of `texts`, and the inputs are then resolved together as one program.
Program resolve_texts(const std::vector<std::string>& texts, std::vector<syntax::Parse>& keep) {
    std::vector<ProgramInput> inputs;
    for (size_t i = 0; i < texts.size(); ++i) {
        keep.push_back(syntax::parse(texts[i]));
        // EXPECT rather than ASSERT, so a syntax error is reported while resolution still runs on
        // what was parsed.
        EXPECT_TRUE(keep.back().diagnostics.empty()) << "file " << i << " has syntax errors";
        inputs.push_back(ProgramInput{"f" + std::to_string(i), keep.back().syntax(), keep.back().tree});
    }
    return Program::resolve(std::move(inputs));
}

// At HERE the visible bindings are the match arm's `m`, then the earlier lets of the block (`a`,
// `c`, `d`), then the parameters `p` and `q`. `b` is left out because HERE lies in its own
// initializer, and `late` is left out because it comes after.
TEST(CollectLocalBindings, ListsInnerScopesFirstAndSourceOrderWithin) {
    const Source s{syntax::parse(
        "module a.b\n"
        "function f(p: int32, q: int32) -> int32 {\n"
        "    let a = 1;\n"
        "    let (c, d) = (1, 2);\n"
        "    let b = match (a) { some(m) => m + HERE; _ => 0; };\n"
        "    let late = 2;\n"
        "    b;\n"
        "}\n")};
    const BindingList bindings = collect_local_bindings(ref_named(s.root(), "HERE"));
    std::vector<std::string_view> names;
    for (const LocalBinding& b : bindings) names.push_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"m", "a", "c", "d", "p", "q"}));
    // The last binding is parameter `q`, which points at a Name node; the first is the arm's `m`,
    // which points at an IdentPattern.
    EXPECT_EQ(bindings.back().ptr.kind, SyntaxKind::Name);
    EXPECT_EQ(bindings.front().ptr.kind, SyntaxKind::IdentPattern);
}

TEST(InternLocal, EveryReferenceToOneBindingSharesOneDeclaration) {
    std::vector<syntax::Parse> keep;
    const Program program = resolve_texts({"module a.b\n"
                                           "function f(p: int32) -> int32 {\n"
                                           "    let total = p;\n"
                                           "    total + total;\n"
                                           "}\n"},
                                          keep);
    const ProgramFile& file = program.files[0];
    std::vector<DeclId> targets;
    for (auto e : file.root.preorder()) {
        if (e.kind != syntax::WalkEventKind::Enter || e.item.kind() != SyntaxKind::RefExpr) continue;
        // Compares only five bytes, so references to `p` are skipped and the two uses of `total`
        // remain.
        if (file.root.text().substr(meaningful_range(e.item).start, 5) != "total") continue;
        auto target = file.resolution.resolutions.target(NodePtr::of(e.item));
        ASSERT_TRUE(target);
        targets.push_back(*target);
    }
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], targets[1]);
    const Decl& decl = file.resolution.index.decls[targets[0]];
    EXPECT_EQ(decl.kind, DeclKind::Local);
    ASSERT_TRUE(decl.ptr);
    EXPECT_EQ(decl.ptr->kind, SyntaxKind::IdentBinding);
    // A local's path combines module, enclosing function, name and the binding's start offset, so
    // equal names in one function stay distinct.
    EXPECT_EQ(decl.path, SemanticPath::local(ModuleName{"a.b"}, "f", "total", decl.ptr->range.start));
    // The binding's range starts at the space after `let`, not at the name, so the six bytes read
    // " total".
    EXPECT_EQ(file.root.text().substr(decl.ptr->range.start, 6), " total");
}

// Joins `n` copies of `item` with `sep` between them. For example "x", " + " and 3 give "x + x +
// x", and n = 0 gives "".
std::string repeat_joined(std::string_view item, std::string_view sep, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i) out += sep;
        out += item;
    }
    return out;
}

// Each function carries 50,000 repeats: a left-deep sum in `f`, a product of the context parameter
// `?p` in `t`, and 50,000 `.y` member accesses in `g` ahead of one unknown name.
TEST(ResolveStress, LongChainsResolveWithoutDeepRecursion) {
    constexpr size_t kLong = 50'000;
    std::vector<syntax::Parse> keep;
    const Program program = resolve_texts(
        {"module a.b\n"
         "function f(x: int32) -> int32 = " + repeat_joined("x", " + ", kLong) + ";\n"
         "transform t(x: int32) -> int32 given (?p: int32) = " + repeat_joined("?p", " * ", kLong) + ";\n"
         "function g(x: int32) -> int32 = x" + repeat_joined(".y", "", kLong) + " + nope;\n"},
        keep);
    const Resolution& r = program.files[0].resolution;
    // `nope` is the only name that fails; none of the `.y` accesses yields a diagnostic.
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].message, "could not resolve reference `nope`");
    size_t resolved = 0;
    // Counts only resolved outcomes, so the failed `nope` adds nothing. The expected total shows
    // that the member accesses add no resolved entry.
    for (const auto& [site, outcome] : r.resolutions.iter()) resolved += outcome.is_resolved();
    EXPECT_EQ(resolved, 2 * kLong + 1);  // every x of f, every ?p of t, the x of g
    EXPECT_EQ(r.index.decls.size(), 3 + kBuiltinCount + 3);  // f, t, g; built-ins; x of f, p, x of g
}

// Every let names the one before it; the global protocol's exchanges after
// an `in` block all see the block's binding.
TEST(ResolveStress, LongBlocksAndProtocolsResolveInOrder) {
    // Builds 5,000 lets, each naming the previous one and ending with x0. A protocol follows in
    // which one `in C` block declares `v`, and 5,000 exchanges after it use `v`.
    constexpr int kLets = 5'000;
    std::string text = "module a.b\ncomponent C;\ncomponent D;\nfunction f(x0: int32) -> int32 {\n";
    for (int i = 1; i <= kLets; ++i) text += "  let x" + std::to_string(i) + " = x" + std::to_string(i - 1) + ";\n";
    text += "  x" + std::to_string(kLets) + " + x0;\n}\nglobal protocol P {\n  in C { let v: int32 = 1; }\n";
    for (int i = 0; i < kLets; ++i) text += "  exch v from C to D;\n";
    text += "}\n";
    std::vector<syntax::Parse> keep;
    const Program program = resolve_texts({text}, keep);
    const Resolution& r = program.files[0].resolution;
    EXPECT_TRUE(r.diagnostics.empty());
    size_t locals = 0;
    for (const Decl& d : r.index.decls.decls()) locals += d.kind == DeclKind::Local;
    // The parameter x0 is also a Local, so the count is 5,001 function locals plus the protocol's
    // `v`.
    EXPECT_EQ(locals, static_cast<size_t>(kLets + 2));  // x0..x5000 and v
}

// Many exchanges after `in` blocks: one naming only an undeclared
// connection, the other with explicit endpoints after thousands of blocks.
TEST(ResolveStress, ManyExchangesAfterInBlocksResolveAsBefore) {
    constexpr int kMany = 3'000;
    const std::string head = "const MAX: int32 = 3;\ncomponent Client;\ncomponent Shop;\nglobal protocol P {\n";
    std::string on_missing = "module m.x\n" + head + "  in Client { let a: int32 = 1; }\n";
    // `MAX` resolves, but `Missing` is declared nowhere, so each of the 3,000 exchanges yields
    // exactly one diagnostic.
    for (int i = 0; i < kMany; ++i) on_missing += "  exch MAX on Missing;\n";
    on_missing += "}\n";
    std::string many_blocks = "module m.y\n" + head;
    // Every block declares a distinct name, so thousands of blocks precede the exchanges without
    // any duplicate bindings.
    for (int i = 0; i < kMany; ++i) many_blocks += "  in Client { let a" + std::to_string(i) + ": int32 = 1; }\n";
    for (int i = 0; i < kMany; ++i) many_blocks += "  exch MAX from Client to Shop;\n";
    many_blocks += "}\n";
    std::vector<syntax::Parse> keep;
    const Program program = resolve_texts({on_missing, many_blocks}, keep);
    const Resolution& missing = program.files[0].resolution;
    EXPECT_EQ(missing.diagnostics.size(), static_cast<size_t>(kMany));
    for (const auto& d : missing.diagnostics) EXPECT_EQ(d.message, "could not resolve reference `Missing`");
    EXPECT_TRUE(program.files[1].resolution.diagnostics.empty());
}

// The in-block group picks the earliest binding among the blocks of any
// participant, and reads a connection's endpoints from its first declaration.
TEST(CollectLocalBindings, InBlockGroupFollowsBlockOrderAndFirstConnection) {
    // `K` is declared twice and its first declaration joins B and C. Only the C and B blocks
    // before the exchange can contribute: A is not an endpoint of that first `K`, and the last
    // block comes after the exchange.
    const Source s{syntax::parse(
        "module m.x\ncomponent A;\ncomponent B;\ncomponent C;\n"
        "connection K from B to C;\nconnection K from A to C;\n"
        "global protocol P {\n"
        "  in C { let v: int32 = 1; }\n"
        "  in A { let v: int32 = 2; let w: int32 = 3; }\n"
        "  in B { let v: int32 = 4; }\n"
        "  exch HERE on K;\n"
        "  in A { let late: int32 = 5; }\n"
        "}\n")};
    const SyntaxNode here = ref_named(s.root(), "HERE");
    std::vector<std::pair<std::string_view, uint32_t>> seen;
    for (const LocalBinding& b : collect_local_bindings(here)) seen.emplace_back(b.name, b.ptr.range.start);
    ASSERT_EQ(seen.size(), 2u);  // C's v and B's v: K's first declaration joins B and C
    EXPECT_EQ(seen[0].first, "v");
    EXPECT_EQ(seen[1].first, "v");
    // Bindings come in block order, so C's `v`, written earlier, comes before B's.
    EXPECT_LT(seen[0].second, seen[1].second);
    // A single cache serves all three lookups below, so its state must not change their answers.
    ScopeCache cache;
    auto found = find_local_binding(here, "v", cache);
    ASSERT_TRUE(found);
    // Among equal names, the lookup picks the earliest binding, which is C's `v`.
    EXPECT_EQ(found->ptr.range.start, seen[0].second);
    // `w` lives only in A's block and `late` comes after the exchange, so neither is visible.
    EXPECT_FALSE(find_local_binding(here, "w", cache));
    EXPECT_FALSE(find_local_binding(here, "late", cache));
}

TEST(ResolveStress, ThousandsOfImportsOfOneModule) {
    std::string importer = "module m.user\n";
    // Each of the 3,000 rounds adds an alias import and a name import that brings in `A` twice,
    // once under the name `B`.
    for (int i = 0; i < 3'000; ++i) importer += "import m.lib as lib\nimport m.lib (A, A => B)\n";
    // Uses all three forms of the imported struct, so the test also checks that every import form
    // resolves.
    importer += "struct U { a: A; b: B; c: lib.A; }\n";
    std::vector<syntax::Parse> keep;
    const Program program = resolve_texts({"module m.lib\nstruct A { x: int32; }\n", importer}, keep);
    const Resolution& r = program.files[1].resolution;
    EXPECT_TRUE(r.diagnostics.empty());
    // lib, lib.A, A and B once each; everything else was visible already.
    EXPECT_EQ(r.index.decls.size(), 1 + 4 + kBuiltinCount);
}

// Module k holds struct Sk whose field has the type of module k-1, imported
// by name; the last module imports only its predecessor, yet ends up knowing
// every struct of the chain.
TEST(ResolveStress, TypesOfImportedDeclarationsAreFollowedTransitively) {
    // Module 0 declares S0, and each later module imports its predecessor's struct by name and
    // uses it as the type of its `prev` field.
    constexpr int kModules = 40;
    std::vector<std::string> texts;
    texts.push_back("module c.m0\nstruct S0 { x: int32; }\n");
    for (int k = 1; k < kModules; ++k) {
        texts.push_back("module c.m" + std::to_string(k) + "\nimport c.m" + std::to_string(k - 1) + " (S" +
                        std::to_string(k - 1) + ")\nstruct S" + std::to_string(k) + " { prev: S" +
                        std::to_string(k - 1) + "; }\n");
    }
    std::vector<syntax::Parse> keep;
    const Program program = resolve_texts(texts, keep);
    const ModelIndex& last = program.files.back().resolution.index;
    // The last module knows the files of all 39 earlier modules, not only the one it imports.
    EXPECT_EQ(last.foreign_files.size(), static_cast<size_t>(kModules - 1));
    // The foreign type references are the `prev` fields of S1 through S38, one per struct, which
    // gives 40 - 2 = 38. S0's field is a built-in type, and S39 belongs to the file itself.
    EXPECT_EQ(last.foreign_type_refs.size(), static_cast<size_t>(kModules - 2));
    for (int k = 0; k < kModules - 1; ++k) {
        auto id = last.decls.by_path(SemanticPath::decl("c.m" + std::to_string(k), "S" + std::to_string(k)));
        ASSERT_TRUE(id) << k;
        // Foreign files are the program's file indexes, which match the positions in `texts`:
        // module k is file k.
        EXPECT_EQ(last.foreign_files.at(*id), static_cast<FileIndex>(k));
        EXPECT_TRUE(last.foreign_nodes.contains(*id));
    }
}

TEST(ResolveStress, ImportCyclesAndSelfImportsEnd) {
    std::vector<syntax::Parse> keep;
    // r.a imports r.b and also itself, while r.b imports r.a back, including through the array
    // type `a.A[]`.
    const Program program = resolve_texts({"module r.a\nimport r.b as b\nimport r.a as a\nstruct A { b: b.B; }\n",
                                           "module r.b\nimport r.a as a\nstruct B { a: a.A; c: a.A[]; }\n"},
                                          keep);
    // Only the self-import of r.a fails; the cycle between the two modules resolves in both
    // directions.
    ASSERT_EQ(program.files[0].resolution.diagnostics.size(), 1u);
    EXPECT_EQ(program.files[0].resolution.diagnostics[0].message, "could not resolve reference `r.a`");
    EXPECT_TRUE(program.files[1].resolution.diagnostics.empty());
}

}  // namespace
}  // namespace vesk::core
