// Inference over whole programs.
//
// Fixtures: each folder under tests/data/types/infer/ is one program (its
// .vesk files in path order, keys = relative paths). `types.txt` beside them
// lists, for every file in preorder, each expression with its inferred type
// and each local binding with the type of the value it names:
//   key start..end Kind `text` : type
//   key start..end Kind `text` : type  binding
// (and `incoming` for the type a tuple or typed pattern receives).
//
// The cache is checked against the uncached rules on every expression of the
// fixtures, of examples/ and of a generated project; hostile inputs (very
// long chains, deep brackets, unresolved names) must end with bounded answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/validate.h"
#include "support/program/program_fixture.h"
#include "support/snapshot.h"
#include "syntax/ast/ast.h"

namespace vesk::core::types {
namespace {

namespace fs = std::filesystem;
namespace ast = syntax::ast;
using syntax::SyntaxKind;
using syntax::SyntaxNode;
using testing::check_snapshot;
using testing::test_data_dir;

fs::path fixtures_dir() { return test_data_dir() / "types" / "infer"; }

using testing::LoadedProgram;

// `expect_clean`: whether a syntax error outside an "err_" file fails the test.
LoadedProgram load_sources(const std::vector<std::pair<std::string, std::string>>& sources, bool expect_clean) {
    return testing::load_program(sources, expect_clean ? testing::SyntaxErrors::OnlyInErrFiles
                                                       : testing::SyntaxErrors::Allowed);
}

LoadedProgram load_dir(const fs::path& dir, bool expect_clean) {
    return testing::load_program_dir(dir, expect_clean ? testing::SyntaxErrors::OnlyInErrFiles
                                                       : testing::SyntaxErrors::Allowed);
}

// The node's text without the trivia it starts with, cut to 40 bytes.
std::string snippet(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::string out(text.substr(0, 40));
    for (char& c : out) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return out;
}

// Name nodes that declare a local (parameters, fields, element names).
bool is_binding_name(const SyntaxNode& name) {
    static const ast::KindSet kOwners{
        SyntaxKind::FunctionParam, SyntaxKind::TransformParam, SyntaxKind::ContextParam, SyntaxKind::ContractParam,
        SyntaxKind::StructField,   SyntaxKind::NewtypeField,   SyntaxKind::SendAnyBind,  SyntaxKind::RecvAnyBind,
        SyntaxKind::MapExpr,       SyntaxKind::FilterExpr,     SyntaxKind::FlatmapExpr,  SyntaxKind::FoldAccumulator,
        SyntaxKind::FoldExpr};
    auto parent = name.parent();
    return parent && kOwners.contains(parent->kind());
}

std::string line(const std::string& key, const SyntaxNode& node, const std::string& type, const char* mark) {
    const syntax::TextRange r = node.text_range();
    std::string out = key + " " + std::to_string(r.start) + ".." + std::to_string(r.end) + " " +
                      std::string(syntax::kind_name(node.kind())) + " `" + snippet(node.text()) + "` : " + type;
    if (mark[0] != '\0') out += std::string("  ") + mark;
    return out + "\n";
}

std::string render_file(const ProgramView& view, FileIndex i) {
    const ProgramFile& file = view.files()[i];
    Inference inference(TypeContext(view, i));
    inference.prime();
    std::string out;
    for (auto event : file.root.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter) continue;
        const SyntaxNode& node = event.item;
        const SyntaxKind k = node.kind();
        if (ast::Expr::can_cast(k)) {
            out += line(file.key, node, inference.display(inference.infer_expr(node)), "");
        } else if (k == SyntaxKind::IdentBinding) {
            out += line(file.key, node, inference.display(inference.infer_ident_binding_type(node)), "binding");
        } else if (k == SyntaxKind::IdentPattern) {
            out += line(file.key, node, inference.display(inference.infer_match_pattern_binding_type(node)),
                        "binding");
        } else if (k == SyntaxKind::Name && is_binding_name(node)) {
            out += line(file.key, node, inference.display(inference.infer_named_binding_type(node)), "binding");
        } else if (k == SyntaxKind::TuplePattern || k == SyntaxKind::TypedBinding) {
            out += line(file.key, node, inference.display(inference.pattern_incoming_type(node)), "incoming");
        }
    }
    return out;
}

std::string render_types(const Program& program) {
    const ProgramView view(program.files);
    std::string out;
    for (FileIndex i = 0; i < program.files.size(); ++i) out += render_file(view, i);
    return out;
}

std::vector<fs::path> fixture_dirs() { return testing::fixture_dirs(fixtures_dir()); }

class InferFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(InferFixture, TypesMatchSnapshot) {
    const LoadedProgram loaded = load_dir(GetParam(), true);
    check_snapshot(GetParam() / "types.txt", render_types(loaded.program));
}

INSTANTIATE_TEST_SUITE_P(Data, InferFixture, ::testing::ValuesIn(fixture_dirs()), testing::fixture_dir_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InferFixture);

// --- the cache answers exactly what the rules answer

// Every expression of every file: the primed, cached inference and the
// uncached one display the same type. Answers are compared by display since
// the two tables number their types independently.
void expect_cache_matches_rules(const Program& program, const std::string& what) {
    const ProgramView view(program.files);
    size_t compared = 0;
    for (FileIndex i = 0; i < program.files.size(); ++i) {
        const ProgramFile& file = program.files[i];
        Inference cached(TypeContext(view, i), true);
        cached.prime();
        Inference reference(TypeContext(view, i), false);
        for (const SyntaxNode& node : file.root.descendants()) {
            if (!ast::Expr::can_cast(node.kind())) continue;
            const std::string want = reference.display(reference.infer_expr(node));
            const std::string got = cached.display(cached.infer_expr(node));
            EXPECT_EQ(got, want) << what << ": " << file.key << " " << node.text_range().start << " `"
                                 << snippet(node.text()) << "`";
            ++compared;
        }
        EXPECT_EQ(cached.cuts(), 0u) << what << ": " << file.key;
    }
    EXPECT_GT(compared, 0u) << what;
}

TEST(InferCache, FixturesAnswerLikeTheRules) {
    for (const fs::path& dir : fixture_dirs()) {
        expect_cache_matches_rules(load_dir(dir, false).program, dir.filename().string());
    }
}

TEST(InferCache, ExamplesAnswerLikeTheRules) {
    const fs::path examples = testing::source_dir() / "examples";
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (!entry.is_directory()) continue;
        expect_cache_matches_rules(load_dir(entry.path(), false).program, entry.path().filename().string());
    }
}

TEST(InferCache, GeneratedProjectAnswersLikeTheRules) {
    const fs::path dir = fs::temp_directory_path() / ("vesk_infer_gen_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string cmd = "python3 '" + (testing::source_dir() / "bench" / "gen_project.py").string() + "' '" +
                            dir.string() + "' --files 12 --decls 24 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const LoadedProgram loaded = load_dir(dir, true);
    fs::remove_all(dir);
    ASSERT_EQ(loaded.program.files.size(), 12u);
    expect_cache_matches_rules(loaded.program, "generated");
}

// --- hostile input: answers end, stay bounded, and unresolved is unknown

struct Hostile {
    std::string name;
    std::string source;
    std::string expr_of_interest;  // a display expected for the file's last function body ("" = not checked)
};

std::string repeat(std::string_view unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// The body of the last function declared in the file.
std::optional<SyntaxNode> last_function_body(const SyntaxNode& root) {
    std::optional<SyntaxNode> body;
    if (auto typed = ast::Root::cast(root)) {
        for (ast::Decl d : typed->decls()) {
            if (auto f = d.as<ast::FunctionDecl>()) {
                if (auto b = f->body()) body = b->syntax();
            }
        }
    }
    return body;
}

std::vector<Hostile> hostile_cases() {
    std::vector<Hostile> cases;
    // 200,000 terms: a left-deep tree far past the depth bound.
    cases.push_back({"long_sum", "module h.a\nfunction f(x: int32) -> int32 = x" + repeat(" + 1", 199'999) + ";\n",
                     "int32"});
    // The parser stops nesting at its own bound; whatever it builds ends.
    cases.push_back({"deep_brackets",
                     "module h.b\nfunction f(x: int32) -> int32 = " + repeat("(", 256) + "x" + repeat(")", 256) + ";\n",
                     ""});
    cases.push_back({"deep_arrays",
                     "module h.c\nfunction f(x: int32) -> int32 = " + repeat("[", 256) + "x" + repeat("]", 256) + ";\n",
                     ""});
    // 100,000 member accesses on an unresolved receiver.
    cases.push_back({"long_member_chain", "module h.d\nfunction f() -> int32 = a" + repeat(".b", 100'000) + ";\n",
                     "unknown"});
    // The same on a struct that has the member: a chain of real field accesses.
    cases.push_back({"long_field_chain",
                     "module h.e\nstruct S { b: S; }\nfunction f(a: S) -> S = a" + repeat(".b", 100'000) + ";\n",
                     "S"});
    cases.push_back({"unresolved_everywhere",
                     "module h.f\nfunction f() -> nothing = g(y, z.w, Q { v = u; }, [p, q], if c then d else e, "
                     "match (m) { some(k) => k; }, map(i in is) { i; }, fold(a = s; j in js) { a; }, ?cp, "
                     "value_cast<T>(x), zz[0], nope.nope.nope);\n",
                     "unknown"});
    cases.push_back({"let_from_long_chain",
                     "module h.g\nfunction f() -> int32 {\n let x = 1" + repeat(" + 1", 199'999) + ";\n let y = x;\n y;\n}\n",
                     "int32"});
    // Nothing fixes the width: the solver records none of it and the rules answer.
    cases.push_back({"unfixed_long_chain",
                     "module h.i\nfunction f() {\n let x = 1" + repeat(" + 1", 199'999) + ";\n x;\n}\n",
                     "integer"});
    return cases;
}

class InferHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(InferHostile, EndsWithBoundedAnswers) {
    const Hostile& c = GetParam();
    const LoadedProgram loaded = load_sources({{"h.vesk", c.source}}, false);
    const ProgramView view(loaded.program.files);
    const SyntaxNode root = loaded.program.files[0].root;

    // Uncached: the rules alone must stop at the depth bound, not overflow the stack.
    Inference reference(TypeContext(view, 0), false);
    for (const SyntaxNode& node : root.descendants()) {
        if (ast::Expr::can_cast(node.kind()) && node.parent() && !ast::Expr::can_cast(node.parent()->kind())) {
            (void)reference.infer_expr(node);
        }
    }

    // Primed: every expression has its full answer.
    Inference cached(TypeContext(view, 0), true);
    cached.prime();
    auto body = last_function_body(root);
    ASSERT_TRUE(body.has_value());
    if (!c.expr_of_interest.empty()) {
        EXPECT_EQ(cached.display(cached.infer_expr(*body)), c.expr_of_interest);
    }
    // The whole semantic pass runs on top of it.
    (void)semantic_diagnostics(view, 0);
}

std::string hostile_name(const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, InferHostile, ::testing::ValuesIn(hostile_cases()), hostile_name);

// Past the bound the rules answer Unknown, and such a partial answer is not
// kept: once the operands are known the same question gets the full answer.
// The solved table is emptied: it would answer first.
TEST(InferDepth, CutAnswersAreNotRemembered) {
    const std::string source =
        "module h.z\nfunction f(x: int32) -> int32 = x" + repeat(" + 1", kMaxInferDepth * 2) + ";\n";
    LoadedProgram loaded = load_sources({{"z.vesk", source}}, true);
    loaded.program.files[0].resolution.types = SolvedTypes();
    const ProgramView view(loaded.program.files);
    Inference inference(TypeContext(view, 0), true);
    auto body = last_function_body(loaded.program.files[0].root);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(inference.display(inference.infer_expr(*body)), "unknown");
    EXPECT_GT(inference.cuts(), 0u);
    inference.prime();
    EXPECT_EQ(inference.display(inference.infer_expr(*body)), "int32");
}

}  // namespace
}  // namespace vesk::core::types
