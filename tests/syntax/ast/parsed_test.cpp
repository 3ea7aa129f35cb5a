// The typed view over trees the parser builds: every node of the example
// project and of the parser fixtures casts consistently, and the accessor
// cases hold for parsed source text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/snapshot.h"
#include "syntax/ast/ast.h"
#include "syntax/parse.h"
#include "tree_text.h"

namespace vesk::syntax::testing {
namespace {

namespace ast = vesk::syntax::ast;
namespace fs = std::filesystem;

// Example project files come first, then parser fixtures, each group sorted; a missing directory
// adds nothing.
std::vector<fs::path> sample_files() {
    std::vector<fs::path> files = vesk::testing::files_with_extension(vesk::testing::source_dir() / "examples", ".vesk");
    for (fs::path& p : vesk::testing::files_with_extension(vesk::testing::test_data_dir() / "parser", ".vesk")) {
        files.push_back(std::move(p));
    }
    return files;
}

TEST(ParsedAst, EveryNodeOfTheSamplesCastsConsistently) {
    std::vector<fs::path> files = sample_files();
    if (files.empty()) GTEST_SKIP() << "no examples or parser fixtures found";
    for (const fs::path& file : files) {
        // Adds the file path to every failure reported in this iteration.
        SCOPED_TRACE(file.string());
        std::string text = vesk::testing::read_file(file);
        Parse parse = vesk::syntax::parse(text);
        // ASSERT ends the test at the first file whose root fails to cast, before check_casts runs
        // on it.
        ASSERT_TRUE(ast::Root::cast(parse.syntax()));
        check_casts(parse.syntax());
    }
}

// The first node of type T in the parse of `text`.
template <typename T>
struct Parsed {
    // The whole parse result is kept next to the found node, so tests read the node while the
    // parse it came from is still held.
    Parse parse;
    std::optional<T> node;
};

template <typename T>
Parsed<T> parse_first(const std::string& text) {
    Parsed<T> out{vesk::syntax::parse(text), std::nullopt};
    // A preorder walk finds the outermost, leftmost match first; for "a - b - c" that is the outer
    // BinaryExpr, whose lhs is "a - b".
    for (WalkEvent<SyntaxNode> ev : out.parse.syntax().preorder()) {
        if (ev.kind != WalkEventKind::Enter) continue;
        // The assignment inside the condition stores each cast result and stops at the first one
        // that succeeds.
        if ((out.node = T::cast(ev.item))) break;
    }
    // A missing node is recorded as a failure, and callers then skip their checks on it.
    EXPECT_TRUE(out.node) << "no " << kind_name(T::KIND) << " in: " << text;
    return out;
}

// A node's text without the trivia the parser attaches in front of it.
template <typename T>
std::string text_of(const std::optional<T>& node) {
    // The parser puts leading trivia inside a node's text, so it is stripped here: a text such as
    // " b" becomes "b", and text made only of whitespace becomes empty.
    if (!node) return "<absent>";
    std::string_view text = node->syntax().text();
    size_t start = text.find_first_not_of(" \t\r\n");
    return std::string(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

TEST(ParsedAst, BinaryOperator) {
    struct Case {
        const char* expr;
        const char* lhs;
        const char* op;
        const char* rhs;
        size_t op_offset;  // in `expr`
    };
    const Case cases[] = {
        {"a + b", "a", "+", "b", 2},
        {"a >> b", "a", ">", "b", 2},
        {"a > b", "a", ">", "b", 2},
        {"a - b - c", "a - b", "-", "c", 6},
        {"a + b * c", "a", "+", "b * c", 2},
    };
    // Expected offsets are absolute, so they are the prefix length, 28 characters, plus the offset
    // within the case: "a + b" puts its operator at 30.
    const std::string prefix = "module m.n\nconst c: int32 = ";
    for (const Case& c : cases) {
        auto p = parse_first<ast::BinaryExpr>(prefix + c.expr + ";");
        // The failure is already recorded by parse_first, so the rest of the case is skipped.
        if (!p.node) continue;
        EXPECT_EQ(text_of(p.node->lhs()), c.lhs) << c.expr;
        EXPECT_EQ(text_of(p.node->rhs()), c.rhs) << c.expr;
        ASSERT_TRUE(p.node->op_token()) << c.expr;
        EXPECT_EQ(p.node->op_token()->text(), c.op) << c.expr;
        EXPECT_EQ(p.node->op_token()->text_range().start, prefix.size() + c.op_offset) << c.expr;
    }
}

TEST(ParsedAst, IndexAndSlice) {
    auto slice = parse_first<ast::ArrayAccessExpr>("module m.n\nconst c: int32 = x[1..3];");
    if (slice.node) {
        EXPECT_EQ(text_of(slice.node->base()), "x");
        EXPECT_EQ(text_of(slice.node->index()), "1");
        EXPECT_EQ(text_of(slice.node->end()), "3");
        EXPECT_TRUE(slice.node->dot_dot_token());
    }
    auto index = parse_first<ast::ArrayAccessExpr>("module m.n\nconst c: int32 = x[1];");
    if (index.node) {
        EXPECT_EQ(text_of(index.node->base()), "x");
        EXPECT_EQ(text_of(index.node->index()), "1");
        EXPECT_FALSE(index.node->end());
        EXPECT_FALSE(index.node->dot_dot_token());
    }
}

TEST(ParsedAst, EnumMemberWithStringValue) {
    // A string value still sits in an IntegerLiteral node; only integer_token() tells "a" apart
    // from 2.
    auto p = parse_first<ast::EnumDecl>("module m.n\nenum E string { A = \"a\"; B = 2; }");
    if (!p.node) return;
    EXPECT_TRUE(p.node->primitive_type());
    std::vector<std::optional<ast::IntegerLiteral>> values;
    for (ast::EnumMember member : p.node->enum_members()) values.push_back(member.value());
    ASSERT_EQ(values.size(), 2u);
    ASSERT_TRUE(values[0] && values[1]);
    EXPECT_EQ(text_of(values[0]), "\"a\"");
    EXPECT_FALSE(values[0]->integer_token());
    EXPECT_TRUE(values[1]->integer_token());
}

TEST(ParsedAst, FunctionWithMissingBody) {
    // The declaration ends after its return type with no body, and carries exactly one annotation,
    // @pure.
    auto p = parse_first<ast::FunctionDecl>("module m.n\n@pure function f(x: int32, y: T) -> uint8\n");
    if (!p.node) return;
    EXPECT_FALSE(p.node->body());
    EXPECT_EQ(text_of(p.node->name()), "f");
    EXPECT_EQ(text_of(p.node->ty()), "uint8");
    EXPECT_EQ(std::distance(p.node->function_params().begin(), p.node->function_params().end()), 2);
    EXPECT_EQ(std::distance(p.node->annotation_uses().begin(), p.node->annotation_uses().end()), 1);
}

// The stray tokens before the first declaration go into Error nodes that decls() skips.
TEST(ParsedAst, DeclsSkipLeadingStrayTokens) {
    Parse parse = vesk::syntax::parse("1 ) struct S { x: int32; }\ncomponent C;\n");
    auto root = ast::Root::cast(parse.syntax());
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->module_decl());
    std::vector<SyntaxKind> kinds;
    for (ast::Decl d : root->decls()) kinds.push_back(d.kind());
    EXPECT_EQ(kinds, (std::vector<SyntaxKind>{SyntaxKind::StructDecl, SyntaxKind::ComponentDecl}));
    bool has_error_child = false;
    // Only the root's direct children are scanned for Error nodes.
    for (SyntaxNode child : parse.syntax().children()) has_error_child |= child.kind() == SyntaxKind::Error;
    EXPECT_TRUE(has_error_child) << "the stray tokens are in Error nodes under Root";
}

}  // namespace
}  // namespace vesk::syntax::testing
