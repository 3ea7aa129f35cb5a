// The parser writes the navigation index while it builds the shared tree;
// SyntaxTree::create rebuilds the index from the shared tree alone. Both
// roads must give the same tree, element by element.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vesk::syntax
