// Workspace symbols: the query matched against every file's outline, and the
// index that answers it once per analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/features.h"
#include "lsp/features/fixture.h"
#include "support/requests.h"

namespace vesk::lsp::features::testing {
namespace {

// Two files; the second imports from the first, and its imported names and
// locals are not its symbols.
constexpr const char* kProject =
    "//- /shop/a.vesk\n"
    "module shop.a\n"
    "struct Order { id: uint64; }\n"
    "function record(x: int32) -> int32 { let inner = x; inner; }\n"
    "const dot: int32 = 1;\n"
    "enum Kind uint8 { Known = 1; Other = 2; }\n"
    "//- /shop/b.vesk\n"
    "module shop.b\n"
    "import shop.a (Order)\n"
    "struct Id$0 { order: Order; }\n"
    "component Bookkeeper;\n";

// "name@path", in the order the query answers.
std::vector<std::string> query_names(const Analysed& analysed, const std::string& query) {
    std::vector<std::string> out;
    for (const SymbolIndex::Entry* entry : matching_symbols(analysed.snapshot().index<SymbolIndex>(), lower_case(query))) {
        out.push_back(entry->symbol.name + "@" + analysed.path_of(entry->file));
    }
    return out;
}

TEST(WorkspaceSymbols, QueryMatchesLowerCasedNamesInProgramOrder) {
    struct Case {
        const char* label;
        std::string query;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> everything = {
        "Order@/shop/a.vesk", "record@/shop/a.vesk", "dot@/shop/a.vesk",   "Kind@/shop/a.vesk",
        "Known@/shop/a.vesk", "Other@/shop/a.vesk",  "Id@/shop/b.vesk",    "Bookkeeper@/shop/b.vesk",
    };
    const Case cases[] = {
        {"subsequence, not prefix", "ord", {"Order@/shop/a.vesk", "record@/shop/a.vesk"}},
        {"upper-case query matches as lower-case", "ORD", {"Order@/shop/a.vesk", "record@/shop/a.vesk"}},
        {"mixed case", "oRd", {"Order@/shop/a.vesk", "record@/shop/a.vesk"}},
        {"empty query lists everything", "", everything},
        {"repeated letters need repeated scalars", "oooo", {}},
        {"two o then k", "ook", {"Bookkeeper@/shop/b.vesk"}},
        {"member matched by its own name", "own", {"Known@/shop/a.vesk"}},
        {"no match", "xyz", {}},
        // The Kelvin sign lower-cases to an ASCII k (full Unicode mapping).
        {"Kelvin sign", "\u212A", {"Kind@/shop/a.vesk", "Known@/shop/a.vesk", "Bookkeeper@/shop/b.vesk"}},
        // Capital I with dot above lower-cases to i and a combining dot, which
        // no ASCII name holds: the whole mapping is kept, not its first scalar.
        {"dotted capital I", "\u0130d", {}},
        {"non-ASCII query, ASCII names", "\u00e9", {}},
    };
    const Analysed analysed(kProject);
    for (const Case& c : cases) EXPECT_EQ(query_names(analysed, c.query), c.expected) << c.label;
}

TEST(WorkspaceSymbols, LowerCasing) {
    struct Case {
        std::string text;
        std::string lowered;
    };
    const Case cases[] = {
        {"Order", "order"},
        {"ORDER_2", "order_2"},
        {"", ""},
        {"\u00c9CLAIR", "\u00e9clair"},       // É
        {"\u212A", "k"},                        // Kelvin sign
        {"\u0130", "i\u0307"},                  // one scalar becomes two
        {"\u1E9E", "\u00df"},                   // capital sharp s
        {"\u03A3\u03A3", "\u03c3\u03c2"},       // final sigma at the end of a word
        {"\xff", "\ufffd"},                     // malformed UTF-8 becomes the replacement character
    };
    for (const Case& c : cases) EXPECT_EQ(lower_case(c.text), c.lowered) << c.text;
}

// The index keeps protocol ranges converted once; they must be what the
// document's own line index gives, also after non-ASCII text on the line.
TEST(WorkspaceSymbols, IndexRangesAreTheFilesUtf16Ranges) {
    const Analysed analysed(
        "//- /a.vesk\nmodule a\nconst S: string = \"\xc3\xa9\xf0\x9f\x8e\x89\"; struct After$0 { x: int32; }\n"
        "//- /b.vesk\nmodule b\r\nstruct Crlf { y: int32; }\r\n");
    const Snapshot& snapshot = analysed.snapshot();
    const SymbolIndex& index = snapshot.index<SymbolIndex>();
    ASSERT_EQ(index.entries.size(), 3u);
    for (const SymbolIndex::Entry& entry : index.entries) {
        EXPECT_EQ(entry.range, snapshot.line_index(entry.file).range(entry.symbol.range.start, entry.symbol.range.end))
            << entry.symbol.name;
    }
    // The string holds 6 bytes but 3 UTF-16 units, so After starts at unit 32, not byte 35.
    const Range after = index.entries[1].range;
    EXPECT_EQ(after.start, (Position{1, 32}));
    EXPECT_EQ(after.end, (Position{1, 37}));
    EXPECT_EQ(index.entries[2].range.start, (Position{1, 7}));
}

// Through the analysis thread: the answer follows the text the editor has,
// and a document the analysis does not know has no outline.
TEST(SymbolRequests, FollowTheEditedTextAndSkipUnknownDocuments) {
    using lsp::testing::ask_document_symbol;
    using lsp::testing::ask_workspace_symbol;
    lsp::testing::HostOnThread on_thread;
    AnalysisHost& host = on_thread.host();
    const std::string uri = "untitled:one";
    const auto before_any = ask_workspace_symbol(host, "");
    host.set_open(uri, "module a\nstruct Order { id: int32; }\n");
    const auto first = ask_workspace_symbol(host, "ord");
    host.apply_changes(uri, {ContentChange{std::nullopt, "module a\nstruct Invoice { id: int32; }\n"}});
    const auto after_edit = ask_workspace_symbol(host, "ord");
    const auto invoice = ask_workspace_symbol(host, "INV");
    const auto outline = ask_document_symbol(host, uri);
    const auto unknown = ask_document_symbol(host, "untitled:never-opened");
    on_thread.stop();

    ASSERT_TRUE(before_any && first && after_edit && invoice && outline && unknown);
    EXPECT_TRUE(before_any->empty());
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0].name, "Order");
    EXPECT_EQ((*first)[0].location.uri, uri);
    EXPECT_TRUE(after_edit->empty()) << "the old name is gone with the old analysis";
    ASSERT_EQ(invoice->size(), 1u);
    EXPECT_EQ((*invoice)[0].name, "Invoice");
    EXPECT_EQ((*invoice)[0].kind, 23);
    ASSERT_TRUE(outline->has_value());
    ASSERT_EQ((*outline)->size(), 1u);
    EXPECT_EQ((**outline)[0].location.range.start, (Position{1, 7}));
    EXPECT_FALSE(unknown->has_value());
}

}  // namespace
}  // namespace vesk::lsp::features::testing
