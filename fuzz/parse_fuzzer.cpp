// libFuzzer target over lex + parse. Checks the invariants every consumer
// relies on: the tree reproduces the input, tokens are contiguous and cover
// the text, no Eof is ever stored, every diagnostic lies inside the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "syntax/lexer.h"
#include "syntax/parse.h"

namespace {

using namespace vesk::syntax;

// Prints which invariant broke and aborts, so libFuzzer records the current input as a crash.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

// Walks the lexer's tokens in order, starting at offset 0. Each token must begin where the
// previous one ended and be non-empty, so together they split the text with no gaps or overlaps.
// For "a b", the ranges [0,1), [1,2), [2,3) pass, while a gap or an empty token aborts.
void check_tokens(std::string_view text) {
    LexResult lexed = lex(text);
    uint32_t expected_start = 0;
    for (const LexedToken& t : lexed.tokens) {
        if (t.range.start != expected_start || t.range.end <= t.range.start) fail("tokens are not contiguous");
        if (t.kind == SyntaxKind::Eof || !is_token(t.kind)) fail("lexer produced a non-token kind");
        expected_start = t.range.end;
    }
    // This also catches an empty token list for non-empty text, because expected_start then stays
    // 0.
    if (expected_start != text.size()) fail("tokens do not cover the text");
}

void check_tree(std::string_view text) {
    Parse p = parse(text);
    SyntaxNode root = p.syntax();
    if (root.kind() != SyntaxKind::Root) fail("root is not Root");
    if (root.text() != text) fail("tree text differs from input");
    if (root.text_range().start != 0 || root.text_range().end != text.size()) fail("root range");
    uint32_t offset = 0;
    // Only Enter events are examined, so each element is checked once. Preorder visits tokens in
    // source order, which is what makes the offset chain meaningful.
    for (const auto& ev : root.preorder_with_tokens()) {
        if (ev.kind != WalkEventKind::Enter) continue;
        if (ev.item.kind() == SyntaxKind::Eof) fail("Eof in tree");
        if (ev.item.is_token()) {
            if (ev.item.text_range().start != offset) fail("tree tokens are not contiguous");
            offset = ev.item.text_range().end;
        }
    }
    if (offset != text.size()) fail("tree tokens do not cover the text");
    // A diagnostic may have an empty range, but it must end no later than the text does.
    for (const Diagnostic& d : p.diagnostics) {
        if (d.range.start > d.range.end || d.range.end > text.size()) fail("diagnostic outside the text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_tokens(text);
    check_tree(text);
    return 0;
}
