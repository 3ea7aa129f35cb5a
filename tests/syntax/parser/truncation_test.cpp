// A file cut at any byte is what an editor sends while the user types: every
// prefix of a valid file must parse without a crash and reproduce its text,
// with the parser's invariants intact.
#include <gtest/gtest.h>

#include "support/snapshot.h"
#include "syntax/parse.h"

namespace vesk::syntax {
namespace {

void check_invariants(std::string_view text) {
    Parse parse = vesk::syntax::parse(text);
    SyntaxNode root = parse.syntax();
    ASSERT_EQ(root.text(), text);
    uint32_t offset = 0;
    for (const auto& ev : root.preorder_with_tokens()) {
        if (ev.kind != WalkEventKind::Enter || !ev.item.is_token()) continue;
        ASSERT_NE(ev.item.kind(), SyntaxKind::Eof);
        ASSERT_EQ(ev.item.text_range().start, offset);
        offset = ev.item.text_range().end;
    }
    ASSERT_EQ(offset, text.size());
    for (const Diagnostic& d : parse.diagnostics) {
        ASSERT_LE(d.range.start, d.range.end);
        ASSERT_LE(d.range.end, text.size());
    }
}

TEST(Truncation, EveryPrefixOfAnExampleParses) {
    // The protocols file mixes declarations, expressions and both protocol
    // bodies, so its prefixes stop inside every kind of construct.
    std::string text = testing::read_file(testing::source_dir() / "examples" / "shop" / "protocols.vesk");
    ASSERT_FALSE(text.empty());
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        check_invariants(std::string_view(text).substr(0, cut));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(Truncation, EverySuffixOfAnExampleParses) {
    // Suffixes start mid-construct, which exercises top-level recovery.
    std::string text = testing::read_file(testing::source_dir() / "examples" / "shop" / "orders.vesk");
    ASSERT_FALSE(text.empty());
    for (size_t cut = 0; cut <= text.size(); cut += 7) {
        SCOPED_TRACE(cut);
        check_invariants(std::string_view(text).substr(cut));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace vesk::syntax
