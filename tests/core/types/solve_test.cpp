// Constraint solving.
//
// Fixtures: each folder under tests/data/types/solve/ is one program (its
// .vesk files in path order). `solved.txt` lists every expression of every
// file in preorder with the type the solver recorded for it, or `-` when it
// recorded none (inference then answers by its own rules):
//   key start..end Kind `text` : type
//
// The substitution's rules (constraint meets, satisfaction, unification,
// expectation, the occurs check) are checked on their own as tables, and
// hostile bodies (100,000 literals, deep nesting, long operator chains) must
// solve in bounded time and stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/types/solve.h"
#include "support/hang_guard.h"
#include "support/program/program_fixture.h"
#include "support/snapshot.h"
#include "syntax/ast/ast.h"

namespace vesk::core::types {
namespace {

namespace fs = std::filesystem;
namespace ast = syntax::ast;
using syntax::SyntaxNode;

// Trims leading spaces, newlines and tabs, keeps at most the first 40 bytes, and turns any
// remaining newline, carriage return or tab into a space so each snapshot record stays on one
// line; for example "\n  let a = 1;\n" becomes "let a = 1; ".
std::string snippet(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) text.remove_prefix(1);
    std::string out(text.substr(0, 40));
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return out;
}

// Walks files in the program's order and each file's nodes as `descendants()` yields them, so the
// output order is fixed by the syntax trees alone. Non-expression nodes are skipped, and an
// expression without a recorded type prints `-`.
std::string render_solved(const Program& program) {
    std::string out;
    for (const ProgramFile& file : program.files) {
        const SolvedTypes& solved = file.resolution.types;
        for (const SyntaxNode& node : file.root.descendants()) {
            if (!ast::Expr::can_cast(node.kind())) continue;
            const auto t = solved.get(node.index());
            const syntax::TextRange r = node.text_range();
            // One record per expression: the file key, the byte range, the kind name, the snippet,
            // then the displayed type.
            out += file.key + " " + std::to_string(r.start) + ".." + std::to_string(r.end) + " " +
                   std::string(syntax::kind_name(node.kind())) + " `" + snippet(node.text()) +
                   "` : " + (t ? solved.table.display(*t) : "-") + "\n";
        }
    }
    return out;
}

class SolveFixture : public ::testing::TestWithParam<fs::path> {};

// `check_snapshot` compares the rendering with `solved.txt` inside the same fixture folder.
TEST_P(SolveFixture, SolutionMatchesSnapshot) {
    const testing::LoadedProgram loaded = testing::load_program_dir(GetParam());
    testing::check_snapshot(GetParam() / "solved.txt", render_solved(loaded.program));
}

INSTANTIATE_TEST_SUITE_P(Data, SolveFixture,
                         ::testing::ValuesIn(testing::fixture_dirs(testing::test_data_dir() / "types" / "solve")),
                         testing::fixture_dir_name);
// With no fixture folders the parameter list is empty, and GoogleTest would otherwise report the
// uninstantiated suite as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SolveFixture);

// A program's solution does not depend on how many threads solved it.
TEST(SolveThreads, OneAndTwoThreadsAgree) {
    // Twelve modules in a ring: m_i imports f from m_((i+1) mod 12), so m11 imports m0. Parameter
    // widths cycle through 8 << (i mod 4), giving uint8, uint16, uint32, uint64, uint8 and so on.
    // Each body passes the literal-bound `a` to the next module's function.
    std::vector<std::pair<std::string, std::string>> sources;
    for (int i = 0; i < 12; ++i) {
        const std::string k = std::to_string(i);
        const std::string next = std::to_string((i + 1) % 12);
        sources.emplace_back("m" + k + ".vesk",
                             "module t.m" + k + "\nimport t.m" + next + " (f" + next + ")\nfunction f" + k +
                                 "(x: uint" + std::to_string(8 << (i % 4)) + ") -> int64 {\n    let a = 1;\n    let r = f" +
                                 next + "(a);\n    2;\n}\n");
    }
    // The same sources load twice, differing only in the last argument, which sets the number of
    // solving threads.
    const auto one = testing::load_program(sources, testing::SyntaxErrors::OnlyInErrFiles, 1);
    const auto two = testing::load_program(sources, testing::SyntaxErrors::OnlyInErrFiles, 2);
    // The whole renderings are compared, so a single expression whose recorded type differs
    // between the two runs fails the test.
    EXPECT_EQ(render_solved(one.program), render_solved(two.program));
}

// --- the substitution's rules

// A program with nothing in it, for the tables and context a Subst needs.
struct Bare {
    // Members initialise in declaration order. `view` borrows `loaded.program.files`, `context`
    // borrows `view`, and `subst` borrows `table` and `context`. Moving any of these members above
    // what it uses would hand it an uninitialised object.
    testing::LoadedProgram loaded = testing::load_program({{"u.vesk", "module u.t\n"}});
    ProgramView view{loaded.program.files};
    TypeContext context{view, 0};
    TypeTable table;
    Subst subst{table, context};
};

// `meet` gives the narrowest constraint both arguments allow, or nullopt when none does. Integer
// meet Signed is SignedInteger, while Integer meet Float has no answer. Several pairs are listed
// in both orders to check symmetry.
TEST(SolveConstraints, MeetTable) {
    using C = Constraint;
    struct Case {
        C a, b;
        std::optional<C> want;
    };
    const std::vector<Case> cases = {
        {C::Unconstrained, C::Float, C::Float},   {C::Numeric, C::Integer, C::Integer},
        {C::Integer, C::Numeric, C::Integer},     {C::Integer, C::Integer, C::Integer},
        {C::Integer, C::Signed, C::SignedInteger}, {C::Integer, C::SignedInteger, C::SignedInteger},
        {C::Integer, C::Float, std::nullopt},     {C::Signed, C::Signed, C::Signed},
        {C::Signed, C::SignedInteger, C::SignedInteger}, {C::Signed, C::Float, C::Float},
        {C::SignedInteger, C::Float, std::nullopt}, {C::Float, C::Integer, std::nullopt},
        {C::Float, C::Signed, C::Float},          {C::SignedInteger, C::SignedInteger, C::SignedInteger},
    };
    for (const Case& c : cases) {
        // The enum is cast to int so that a failing case names both constraints by their numbers.
        EXPECT_EQ(meet(c.a, c.b), c.want) << static_cast<int>(c.a) << " meet " << static_cast<int>(c.b);
    }
}

// Every listed type is tested against all six constraints, and any constraint missing from its
// list must be refused. So uint32 fails Signed, and float types pass Signed but never Integer.
// Names outside the fixed-width set satisfy only Unconstrained.
TEST(SolveConstraints, SatisfiedOnlyByPrimitivesOfTheRightClass) {
    Bare bare;
    TypeTable& t = bare.table;
    using C = Constraint;
    struct Case {
        std::string name;
        std::vector<C> satisfies;
    };
    const std::vector<C> all = {C::Unconstrained, C::Numeric, C::Integer, C::Signed, C::SignedInteger, C::Float};
    const std::vector<Case> cases = {
        {"int8", {C::Unconstrained, C::Numeric, C::Integer, C::Signed, C::SignedInteger}},
        {"int64", {C::Unconstrained, C::Numeric, C::Integer, C::Signed, C::SignedInteger}},
        {"uint32", {C::Unconstrained, C::Numeric, C::Integer}},
        {"float64", {C::Unconstrained, C::Numeric, C::Signed, C::Float}},
        {"float32", {C::Unconstrained, C::Numeric, C::Signed, C::Float}},
        {"int", {C::Unconstrained}},
        {"uint", {C::Unconstrained}},
        {"int3x", {C::Unconstrained}},
        {"integer", {C::Unconstrained}},
        {"float", {C::Unconstrained}},
        {"string", {C::Unconstrained}},
    };
    for (const Case& c : cases) {
        const TypeId type = t.primitive(c.name);
        for (C k : all) {
            const bool want = std::find(c.satisfies.begin(), c.satisfies.end(), k) != c.satisfies.end();
            EXPECT_EQ(satisfied_by(k, t, type), want) << c.name << " constraint " << static_cast<int>(k);
        }
    }
    // A structured type such as an array satisfies Unconstrained but no numeric class, even when
    // its element type would.
    EXPECT_FALSE(satisfied_by(C::Integer, t, t.array(t.primitive("int32"))));
    EXPECT_TRUE(satisfied_by(C::Unconstrained, t, t.array(t.primitive("int32"))));
}

// A term as text: `?` for an unbound variable (with its constraint number).
std::string show(Subst& s, SolveTy term) {
    // The term is resolved first, so a variable already bound prints as whatever it is bound to
    // rather than as a variable.
    const SolveTy r = s.resolve(term);
    switch (s.kind(r)) {
        case TermKind::Var:
            // An unbound variable shows its constraint's enumerator value, not its identity. In
            // the cases below, "?0" is Unconstrained, "?1" Numeric, "?2" Integer, "?4"
            // SignedInteger and "?5" Float, matching the order of `all` above.
            return "?" + std::to_string(static_cast<int>(s.constraint(s.var_id(r))));
        case TermKind::Concrete:
            return s.table().display(s.type(r));
        case TermKind::Array:
            return show(s, s.inner(r)) + "[]";
        case TermKind::Optional:
            return "Optional<" + show(s, s.inner(r)) + ">";
        case TermKind::Tuple: {
            std::string out = "(";
            for (size_t i = 0; i < s.tuple_size(r); ++i) out += (i ? ", " : "") + show(s, s.tuple_element(r, i));
            return out + ")";
        }
    }
    // Reached only if `kind` returns a value outside the five handled kinds.
    return "";
}

// `make` builds both terms inside the Subst it is given, so each case can run against a fresh
// Bare.
struct UnifyCase {
    std::string name;
    std::function<std::pair<SolveTy, SolveTy>(Subst&, TypeTable&)> make;
    std::optional<SolveError> want_error;
    std::string want;  // the answer's display; for an error, the left term's afterwards
};

// Each case is one unification rule. Two variables meet their constraints, so Integer with Signed
// prints "?4". A variable takes a concrete type only if that type satisfies its constraint.
// Unifying with `unknown` succeeds but leaves the variable unbound. A failed case must leave the
// left term as it was.
TEST(SolveSubst, UnifyRules) {
    using C = Constraint;
    const std::vector<UnifyCase> cases = {
        {"same variable", [](Subst& s, TypeTable&) { auto v = s.fresh(C::Integer); return std::pair{v, v}; },
         std::nullopt, "?2"},
        {"variables meet", [](Subst& s, TypeTable&) { return std::pair{s.fresh(C::Integer), s.fresh(C::Signed)}; },
         std::nullopt, "?4"},
        {"variables conflict", [](Subst& s, TypeTable&) { return std::pair{s.fresh(C::Integer), s.fresh(C::Float)}; },
         SolveError::ConstraintConflict, "?2"},
        {"variable takes a width",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Integer), s.concrete(t.primitive("uint8"))}; },
         std::nullopt, "uint8"},
        {"variable refuses a float",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Integer), s.concrete(t.primitive("float64"))}; },
         SolveError::ConstraintViolation, "?2"},
        {"unknown binds nothing",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Integer), s.concrete(t.unknown())}; },
         std::nullopt, "?2"},
        {"unconstrained variable takes a structure",
         [](Subst& s, TypeTable& t) {
             return std::pair{s.fresh(C::Unconstrained), s.array(s.concrete(t.primitive("int32")))};
         },
         std::nullopt, "int32[]"},
        {"constrained variable refuses a structure",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Numeric), s.array(s.concrete(t.bit()))}; },
         SolveError::Mismatch, "?1"},
        {"concrete types join",
         [](Subst& s, TypeTable& t) { return std::pair{s.concrete(t.primitive("int32")), s.concrete(t.unknown())}; },
         std::nullopt, "int32"},
        {"concrete types without a join",
         [](Subst& s, TypeTable& t) { return std::pair{s.concrete(t.primitive("int32")), s.concrete(t.string())}; },
         SolveError::Mismatch, "int32"},
        {"unknown against a structure",
         [](Subst& s, TypeTable& t) { return std::pair{s.concrete(t.unknown()), s.optional(s.fresh(C::Integer))}; },
         SolveError::Mismatch, "unknown"},
        {"arrays unify their elements",
         [](Subst& s, TypeTable& t) {
             return std::pair{s.array(s.fresh(C::Float)), s.array(s.concrete(t.primitive("float32")))};
         },
         std::nullopt, "float32[]"},
        {"tuples position by position",
         [](Subst& s, TypeTable& t) {
             const SolveTy a[] = {s.fresh(C::Integer), s.fresh(C::Float)};
             const SolveTy b[] = {s.concrete(t.primitive("int16")), s.concrete(t.primitive("float64"))};
             return std::pair{s.tuple(a), s.tuple(b)};
         },
         std::nullopt, "(int16, float64)"},
        {"tuples of different lengths",
         [](Subst& s, TypeTable&) {
             const SolveTy a[] = {s.fresh(C::Integer)};
             const SolveTy b[] = {s.fresh(C::Integer), s.fresh(C::Integer)};
             return std::pair{s.tuple(a), s.tuple(b)};
         },
         SolveError::Mismatch, "(?2)"},
        {"occurs check",
         [](Subst& s, TypeTable&) {
             const SolveTy v = s.fresh(C::Unconstrained);
             return std::pair{v, s.optional(v)};
         },
         SolveError::Occurs, "?0"},
    };
    // A new Bare per case keeps bindings made by one case from leaking into the next.
    for (const UnifyCase& c : cases) {
        Bare bare;
        auto [a, b] = c.make(bare.subst, bare.table);
        const SolveResult r = bare.subst.unify(a, b);
        EXPECT_EQ(r.error, c.want_error) << c.name;
        // On success the unified answer is shown; on error the left term is shown instead, to
        // prove the failure bound nothing.
        EXPECT_EQ(show(bare.subst, r.ok() ? r.ty : a), c.want) << c.name;
    }
}

// `enforce_expectation(actual, expected)` is one-way, unlike unify. A variable in the expected
// position is not bound by a concrete actual, hence Mismatch in the first case. An actual variable
// checked against `unknown` passes and stays unbound.
TEST(SolveSubst, ExpectationIsDirected) {
    using C = Constraint;
    struct Case {
        std::string name;
        std::function<std::pair<SolveTy, SolveTy>(Subst&, TypeTable&)> make;
        std::optional<SolveError> want;
        std::string actual_after;
    };
    const std::vector<Case> cases = {
        {"expected variable",
         [](Subst& s, TypeTable& t) { return std::pair{s.concrete(t.bit()), s.fresh(C::Unconstrained)}; },
         SolveError::Mismatch, "bit"},
        {"variable takes the expected width",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Integer), s.concrete(t.primitive("uint64"))}; },
         std::nullopt, "uint64"},
        {"variable against unknown",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Integer), s.concrete(t.unknown())}; },
         std::nullopt, "?2"},
        {"integer variable against a string",
         [](Subst& s, TypeTable& t) { return std::pair{s.fresh(C::Integer), s.concrete(t.string())}; },
         SolveError::ConstraintViolation, "?2"},
        {"same concrete", [](Subst& s, TypeTable& t) { return std::pair{s.concrete(t.bit()), s.concrete(t.bit())}; },
         std::nullopt, "bit"},
        {"different concrete",
         [](Subst& s, TypeTable& t) { return std::pair{s.concrete(t.bit()), s.concrete(t.string())}; },
         SolveError::Mismatch, "bit"},
        {"unconstrained variable takes the expected structure",
         [](Subst& s, TypeTable& t) {
             return std::pair{s.fresh(C::Unconstrained), s.optional(s.concrete(t.primitive("int8")))};
         },
         std::nullopt, "Optional<int8>"},
        {"element by element",
         [](Subst& s, TypeTable& t) {
             return std::pair{s.array(s.fresh(C::Float)), s.array(s.concrete(t.primitive("float32")))};
         },
         std::nullopt, "float32[]"},
        {"structure against a concrete type",
         [](Subst& s, TypeTable& t) { return std::pair{s.array(s.fresh(C::Float)), s.concrete(t.string())}; },
         SolveError::Mismatch, "?5[]"},
    };
    for (const Case& c : cases) {
        Bare bare;
        auto [actual, expected] = c.make(bare.subst, bare.table);
        EXPECT_EQ(bare.subst.enforce_expectation(actual, expected), c.want) << c.name;
        // Only the actual term is inspected afterwards, since it is the side the expectation may
        // bind.
        EXPECT_EQ(show(bare.subst, actual), c.actual_after) << c.name;
    }
}

// Each unify returns a term that stands above the previous ones, and `acc` follows it, so `first`
// ends up at the bottom of a 100,001-variable chain. Binding `first` to int16 must then show
// through `acc`. Integer meet Numeric stays Integer, so int16 is accepted.
TEST(SolveSubst, ChainsOfVariablesResolveInOneStepAfterwards) {
    Bare bare;
    Subst& s = bare.subst;
    // 100,000 variables unified one after the other: each unification adds
    // a variable above the previous ones. Compression keeps this linear.
    SolveTy acc = s.fresh(Constraint::Integer);
    const SolveTy first = acc;
    for (int i = 0; i < 100'000; ++i) {
        const SolveResult r = s.unify(acc, s.fresh(Constraint::Numeric));
        ASSERT_TRUE(r.ok());
        acc = r.ty;
    }
    ASSERT_TRUE(s.unify(first, s.concrete(bare.table.primitive("int16"))).ok());
    EXPECT_EQ(show(s, acc), "int16");
    EXPECT_EQ(s.to_concrete(first), bare.table.primitive("int16"));
}

TEST(SolveSubst, DeepTermsEndWithoutAnAnswer) {
    Bare bare;
    Subst& s = bare.subst;
    SolveTy deep = s.fresh(Constraint::Unconstrained);
    const SolveTy bottom = deep;
    // This wraps the variable in kMaxTermDepth × 4 layers of Optional, four times past the depth
    // limit.
    for (uint32_t i = 0; i < kMaxTermDepth * 4; ++i) deep = s.optional(deep);
    // Deeper than any type: the occurs check refuses rather than walk on.
    EXPECT_EQ(s.bind(s.var_id(s.fresh(Constraint::Unconstrained)), deep).error, SolveError::Occurs);
    (void)s.unify(deep, s.optional(deep));
    // Binding the bottom variable succeeds, yet the term built over it is still too deep for
    // `to_concrete` to produce a type.
    ASSERT_TRUE(s.bind(s.var_id(bottom), s.concrete(bare.table.bit())).ok());
    EXPECT_EQ(s.to_concrete(deep), std::nullopt);
}

// --- hostile bodies

struct Hostile {
    std::string name;
    std::string source;
};

// The reserve sizes the buffer once, so building 99,999 copies does not keep regrowing the string.
std::string repeat(std::string_view unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Each source stresses one dimension. There are 100,000 array elements, a sum of 99,999 additions,
// 300 nested calls, tuples and options, and self-referencing lets. In many_lets, each v_i pairs
// v_(i-1) with itself, so v_i's type written out has 2^i leaves; v2 already has four.
std::vector<Hostile> hostile_cases() {
    return {
        {"many_literals", "module h.a\nfunction f(k: bit) -> uint8[] = [1" + repeat(", 1", 99'999) + "];\n"},
        {"long_sum", "module h.b\nfunction f(x: int32) -> int64 = x" + repeat(" + 1", 99'999) + ";\n"},
        {"deep_calls", "module h.c\nfunction g(a: uint8) -> uint8 = a;\nfunction f(k: bit) -> uint8 = " +
                           repeat("g(", 300) + "1" + repeat(")", 300) + ";\n"},
        {"deep_tuples", "module h.d\nfunction f(k: bit) -> bit {\n let t = " + repeat("(1, ", 300) + "2" +
                            repeat(")", 300) + ";\n true;\n}\n"},
        {"deep_options", "module h.e\nfunction f(k: bit) -> bit {\n let t = " + repeat("some(", 300) + "none" +
                             repeat(")", 300) + ";\n true;\n}\n"},
        {"many_lets", [] {
             // The body returns v0, the only binding whose type is a plain integer, so the
             // doubling tuples never meet the uint16 return type.
             std::string s = "module h.f\nfunction f(k: bit) -> uint16 {\n let v0 = 1;\n";
             for (int i = 1; i < 20'000; ++i) {
                 s += " let v" + std::to_string(i) + " = (v" + std::to_string(i - 1) + ", v" + std::to_string(i - 1) +
                      ");\n";
             }
             return s + " v0;\n}\n";
         }()},
        {"self_reference", "module h.g\nfunction f(k: bit) -> int32 {\n let x = x + 1;\n let y = y;\n x;\n}\n"},
    };
}

class SolveHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(SolveHostile, SolvesInBoundedTime) {
    // The guard turns a stall into a failed test instead of a hang.
    const testing::HangGuard guard(120);
    // Syntax errors are allowed, so the test checks only that loading, and the solving inside it,
    // finishes.
    const auto loaded = testing::load_program({{"h.vesk", GetParam().source}}, testing::SyntaxErrors::Allowed);
    // Solving ran inside resolution; the solver itself reports nothing.
    EXPECT_EQ(loaded.program.files.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SolveHostile, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

// The uint8[] return type has to reach every one of the 100,000 literals. Counting them proves
// that none was skipped and that every literal got a recorded type.
TEST(SolveHostileResults, ManyLiteralsTakeTheElementWidth) {
    const auto loaded = testing::load_program(
        {{"h.vesk", "module h.a\nfunction f(k: bit) -> uint8[] = [1" + repeat(", 1", 99'999) + "];\n"}});
    const ProgramFile& file = loaded.program.files[0];
    size_t literals = 0;
    for (const SyntaxNode& node : file.root.descendants()) {
        if (node.kind() != syntax::SyntaxKind::IntegerLiteral) continue;
        ++literals;
        const auto t = file.resolution.types.get(node.index());
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(file.resolution.types.table.display(*t), "uint8");
    }
    EXPECT_EQ(literals, 100'000u);
}

// The parameter is bit and unused, so the only source of int64 is the return type. It must flow
// through all 99,999 additions down to the first literal at the far end of the chain.
TEST(SolveHostileResults, LongChainsAreSolvedWholly) {
    const auto loaded = testing::load_program(
        {{"h.vesk", "module h.b\nfunction f(x: bit) -> int64 = 1" + repeat(" + 1", 99'999) + ";\n"}});
    const ProgramFile& file = loaded.program.files[0];
    size_t solved = 0;
    for (const SyntaxNode& node : file.root.descendants()) {
        if (node.kind() != syntax::SyntaxKind::IntegerLiteral) continue;
        const auto t = file.resolution.types.get(node.index());
        // Only literals recorded as int64 are counted, so a literal with no type or a different
        // type lowers the count below 100,000.
        if (t && file.resolution.types.table.display(*t) == "int64") ++solved;
    }
    EXPECT_EQ(solved, 100'000u);
}

}  // namespace
}  // namespace vesk::core::types
