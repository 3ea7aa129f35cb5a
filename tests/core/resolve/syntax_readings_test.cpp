// Readings of the syntax tree that resolution and the validators share.
#include <gtest/gtest.h>

#include "core/ast_ext.h"
#include "syntax/parse.h"

namespace vesk::core {
namespace {

// Wraps a parse and adds helpers that find nodes and cut the source text by range.
struct Parsed {
    syntax::Parse parse;
    std::string_view text() const { return parse.syntax().text(); }
    SyntaxNode root() const { return parse.syntax(); }
    // The first node of `kind` in preorder.
    SyntaxNode first(SyntaxKind kind) const {
        for (auto e : root().preorder()) {
            if (e.kind == syntax::WalkEventKind::Enter && e.item.kind() == kind) return e.item;
        }
        ADD_FAILURE() << "no " << syntax::kind_name(kind);
        return root();
    }
    // Cuts the half-open byte range [start, end) out of the source.
    std::string_view slice(TextRange r) const { return text().substr(r.start, r.end - r.start); }
};

// Parses `text` and wraps the result.
Parsed parse(std::string text) { return Parsed{syntax::parse(text)}; }

TEST(ModulePath, ReadsTheTokensAsWritten) {
    struct Case {
        const char* text;
        std::optional<std::string> fqn;
        std::string_view range_text;
    };
    // `module_fqn` joins the path tokens with no spaces, so "a . b" gives "a.b", while the range
    // covers the path exactly as written. The trailing line comment lies outside the range, and
    // `::` is kept.
    const std::vector<Case> cases = {
        {"module a::b.c\n", "a::b.c", "a::b.c"},
        {"module shop.orders // comment\n", "shop.orders", "shop.orders"},
        {"module a . b\n", "a.b", "a . b"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        const SyntaxNode module = p.first(SyntaxKind::ModuleDecl);
        EXPECT_EQ(module_fqn(module), c.fqn) << c.text;
        auto range = module_path_range(module);
        ASSERT_TRUE(range) << c.text;
        EXPECT_EQ(p.slice(*range), c.range_text) << c.text;
    }
    // A `module` keyword with no path gives neither a name nor a range.
    const Parsed empty = parse("module\nstruct S { x: int32; }\n");
    EXPECT_FALSE(module_fqn(empty.first(SyntaxKind::ModuleDecl)));
    EXPECT_FALSE(module_path_range(empty.first(SyntaxKind::ModuleDecl)));
}

TEST(MeaningfulRange, TrimsWhitespaceAndComments) {
    const Parsed p = parse("module a.b\n\n/* doc */ // line\nstruct   S { x: int32; }\n");
    const SyntaxNode s = p.first(SyntaxKind::StructDecl);
    // Leading blank lines and both comment forms are trimmed, but the spacing inside the node
    // stays as written.
    EXPECT_EQ(p.slice(meaningful_range(s)), "struct   S { x: int32; }");
    EXPECT_EQ(p.slice(meaningful_range(p.first(SyntaxKind::Name))), "S");
    EXPECT_EQ(p.slice(name_span(decl_name(s), s)), "S");
    EXPECT_EQ(decl_simple_name(s), "S");
}

TEST(ExactTypeName, WritesTheTypeAsDeclared) {
    // As these cases expect, a qualified name is written as its first segment, so `o.Order` gives
    // "o", also inside generics and tuples. An empty generic argument list shows as "unknown".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"int32", "int32"},
        {"string", "string"},
        {"(int32, string)", "(int32, string)"},
        {"Optional<Order>", "Optional<Order>"},
        {"o.Order", "o"},
        {"Order[][]", "Order[][]"},
        {"(Optional<u.V>, bit[])[]", "(Optional<u>, bit[])[]"},
        {"Optional<>", "Optional<unknown>"},
    };
    for (const auto& [written, expected] : cases) {
        const Parsed p = parse(std::string("module a.b\ntype T = ") + written + ";\n");
        auto alias = ast::TypeAliasDecl::cast(p.first(SyntaxKind::TypeAliasDecl));
        EXPECT_EQ(exact_type_name(alias->ty()), expected) << written;
    }
    EXPECT_EQ(exact_type_name(std::nullopt), "unknown");
}

TEST(ExactTypeName, DeepNestingNeedsNoDeepStack) {
    std::string written = "int32";
    // 100,000 array suffixes must come back exactly as written.
    for (int i = 0; i < 100'000; ++i) written += "[]";
    const Parsed p = parse("module a.b\ntype T = " + written + ";\n");
    auto alias = ast::TypeAliasDecl::cast(p.first(SyntaxKind::TypeAliasDecl));
    EXPECT_EQ(exact_type_name(alias->ty()), written);
}

TEST(ClauseComponentNames, FollowsAnOnConnectionWhenAnEndpointIsMissing) {
    // The first clause names only a sender, so the receiving side is filled from the connection
    // `Line`: Bank, then Line's Client and Shop. `Other`, declared first, is not used, so the
    // connection is looked up by name. The second clause names both endpoints itself.
    const Parsed p = parse(
        "module a.b\n"
        "connection Other from X to Y;\n"
        "connection Line from Client to Shop;\n"
        "global protocol P {\n"
        "    exch 1 from Bank on Line;\n"
        "    exch 1 from A to B on Line;\n"
        "}\n");
    std::vector<std::vector<std::string>> names;
    for (auto e : p.root().preorder()) {
        if (e.kind != syntax::WalkEventKind::Enter) continue;
        if (auto clause = ast::ConnectionClause::cast(e.item)) names.push_back(clause_component_names(*clause, p.root()));
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], (std::vector<std::string>{"Bank", "Client", "Shop"}));
    EXPECT_EQ(names[1], (std::vector<std::string>{"A", "B"}));
}

TEST(RootOfDeathTest, ATreeNotRootedAtRootStopsTheProcess) {
    // Builds a tree by hand whose top node is a StructDecl instead of Root; `root_of` must stop
    // the process with the given message.
    syntax::TreeBuilder b;
    b.start_node(SyntaxKind::StructDecl);
    b.token(SyntaxKind::Ident, "x");
    b.finish_node();
    // The text "x" is exactly the single token's text.
    auto tree = syntax::SyntaxTree::create(b.finish(), "x");
    EXPECT_DEATH(root_of(tree->root()), "the parser roots every tree at a Root node");
    const Parsed p = parse("module a.b\n");
    // On a parsed tree, `root_of` climbs from any node up to the same root the parse returns.
    EXPECT_EQ(root_of(p.first(SyntaxKind::ModuleDecl)), p.root());
}

}  // namespace
}  // namespace vesk::core
