// The parser writes the navigation index straight from its events and
// builds the shared green tree from it on demand; SyntaxTree::create
// rebuilds the index from the green tree alone. Both roads must give the
// same tree, element by element.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/snapshot.h"
#include "syntax/dump.h"
#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

void check_same_tree(const std::string& text) {
    Parse parsed = parse(text);
    auto rebuilt = SyntaxTree::create(parsed.green(), text);
    ASSERT_EQ(dump_tree(parsed.syntax()), dump_tree(rebuilt->root()));
    // Offset queries walk the index, not the dump: compare them too.
    for (uint32_t offset = 0; offset <= text.size(); ++offset) {
        TokenAtOffset a = parsed.syntax().token_at_offset(offset);
        TokenAtOffset b = rebuilt->root().token_at_offset(offset);
        ASSERT_EQ(a.kind, b.kind) << offset;
        if (a.kind == TokenAtOffset::Kind::None) continue;
        ASSERT_EQ(a.left.text_range(), b.left.text_range()) << offset;
        ASSERT_EQ(a.left.parent().index(), b.left.parent().index()) << offset;
    }
}

TEST(TreePaths, ParsedAndRebuiltTreesAgreeOnTheExamples) {
    for (const auto& path : testing::files_with_extension(testing::source_dir() / "examples" / "shop", ".vesk")) {
        SCOPED_TRACE(path.string());
        check_same_tree(testing::read_file(path));
    }
}

TEST(TreePaths, ParsedAndRebuiltTreesAgreeOnBrokenInput) {
    for (const char* text : {"", "module", "}}}{{{", "struct S { x: int32; assert x > 0; y: int32; }",
                             "module a.b\n@A import x.y\nfunction f() -> int32 = ((1 +;\n// end"}) {
        SCOPED_TRACE(text);
        check_same_tree(text);
    }
}

// The parse leaves the green tree to the first green() call. Callers on
// several threads get one build, it shares exactly what a builder fed the
// same elements shares, and the tree's memory counts it from then on.
TEST(TreePaths, GreenTreeIsBuiltOnceOnDemand) {
    const std::string text =
        testing::read_file(testing::files_with_extension(testing::source_dir() / "examples" / "shop", ".vesk").at(0));
    Parse parsed = parse(text);
    const size_t before = parsed.tree->memory_bytes();
    std::vector<const GreenTree*> seen(4, nullptr);
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = parsed.green().get(); });
        for (std::thread& t : threads) t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (const GreenTree* g : seen) EXPECT_EQ(g, seen[0]);
    EXPECT_EQ(parsed.tree->memory_bytes(), before + green_memory_bytes(parsed.green()));

    TreeBuilder builder;
    for (const auto& event : parsed.syntax().preorder_with_tokens()) {
        if (const auto token = event.item.as_token()) {
            if (event.kind == WalkEventKind::Enter) builder.token(token->kind(), token->text());
        } else if (event.kind == WalkEventKind::Enter) {
            builder.start_node(event.item.kind());
        } else {
            builder.finish_node();
        }
    }
    EXPECT_EQ(green_memory_bytes(builder.finish()), green_memory_bytes(parsed.green()));
}

// A caller that keeps the text (the server) hands it over shared: the tree
// holds that very string, and its memory figure still counts it.
TEST(TreePaths, ParseOfASharedTextKeepsThatText) {
    const auto text = std::make_shared<const std::string>("module a\nstruct S { x: int32; }\n");
    Parse parsed = parse(text);
    EXPECT_EQ(parsed.tree->text().data(), text->data());
    EXPECT_GE(parsed.tree->memory_bytes(), text->size());
    EXPECT_EQ(dump_tree(parsed.syntax()), dump_tree(parse(std::string_view(*text)).syntax()));

    Parse empty = parse(std::shared_ptr<const std::string>());
    EXPECT_EQ(empty.tree->text(), "");
    EXPECT_EQ(empty.syntax().text_range().len(), 0u);
}

}  // namespace
}  // namespace vesk::syntax
