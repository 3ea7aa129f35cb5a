// Feature functions on analysed fixtures, and the snapshot they share.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lsp/features/features.h"
#include "lsp/features/fixture.h"
#include "support/requests.h"

namespace vesk::lsp::features::testing {
namespace {

// ---- document links: the marked ranges are exactly the links, and each
// links to the file named by its range's name (a fixture path).

void check_links(const char* fixture) {
    const Analysed analysed(fixture);
    std::vector<std::string> got;
    for (const Link& link : links_in(analysed.snapshot(), analysed.cursor_file())) {
        got.push_back(analysed.show(FileRange{analysed.cursor_file(), link.range}) + " -> " +
                      analysed.path_of(link.target));
    }
    std::vector<std::string> expected;
    for (const MarkedRange& marked : analysed.fixture().ranges) {
        expected.push_back(analysed.show(FileRange{analysed.file(analysed.fixture().files[marked.file].path),
                                                   marked.range}) +
                           " -> " + marked.name);
    }
    EXPECT_EQ(got, expected) << fixture;
}

TEST(DocumentLinks, EachImportOfAKnownModuleLinksToItsFirstFile) {
    const char* const fixtures[] = {
        // Imports in order; an unknown module has no link.
        "//- /shop/common.vesk\nmodule shop.common\nconst A: int32 = 1;\n"
        "//- /shop/orders.vesk\nmodule shop.orders\n"
        "import [[/shop/common.vesk:shop.common]] (A)$0\nimport nowhere.at_all\n"
        "import [[/shop/common.vesk:shop.common]] as common\n",
        // Two files declare the module: the link goes to the first in program order.
        "//- /a1.vesk\nmodule twice\n//- /a2.vesk\nmodule twice\n//- /main.vesk\nmodule main\n$0import [[/a1.vesk:twice]]\n",
        // No imports, no links.
        "module alone$0\n",
    };
    for (const char* fixture : fixtures) check_links(fixture);
}

// ---- workspace symbol matching

TEST(SymbolMatching, QueryScalarsInOrder) {
    struct Case {
        const char* query;
        const char* candidate;
        bool matches;
    };
    const Case cases[] = {
        {"ord", "order", true},  {"ord", "record", true}, {"ord", "dot", false}, {"", "anything", true},
        {"", "", true},          {"a", "", false},        {"aa", "a", false},    {"é", "café", true},
        {"ée", "ée", true},      {"e", "é", false},       {"ob", "bob", true},   {"bb", "bob", true},
        // The bytes of é (C3 A9) both occur in Ã© (C3 83 C2 A9), but not as one scalar.
        {"é", "Ã©", false},      {"Ã©", "Ã©", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subsequence_match(c.query, c.candidate), c.matches) << c.query << " in " << c.candidate;
    }
}

// ---- the snapshot: one per analysis, and its indices built once each

// An index that remembers the text it was built from and how many indices
// the snapshot had already built when it was made.
struct TextLengths {
    std::vector<std::size_t> lengths;
    std::size_t built_before = 0;
    static TextLengths build(const Snapshot& snapshot) {
        TextLengths out;
        out.built_before = snapshot.indices_built();
        for (FileId file = 0; file < snapshot.file_count(); ++file) out.lengths.push_back(snapshot.text(file).size());
        return out;
    }
};

struct DependsOnLengths {
    std::size_t total = 0;
    static DependsOnLengths build(const Snapshot& snapshot) {
        DependsOnLengths out;
        for (std::size_t length : snapshot.index<TextLengths>().lengths) out.total += length;
        return out;
    }
};

TEST(SnapshotIndices, BuiltOnceAndMayUseEachOther) {
    const Analysed analysed("//- /a.vesk\nmodule a\n//- /b.vesk\nmodule bb\n");
    const Snapshot& snapshot = analysed.snapshot();
    EXPECT_EQ(snapshot.indices_built(), 0u);
    const DependsOnLengths& total = snapshot.index<DependsOnLengths>();
    EXPECT_EQ(total.total, std::string("module a\n").size() + std::string("module bb\n").size());
    EXPECT_EQ(snapshot.indices_built(), 2u);
    EXPECT_EQ(&snapshot.index<TextLengths>(), &snapshot.index<TextLengths>());
    EXPECT_EQ(&snapshot.index<DependsOnLengths>(), &total);
    EXPECT_EQ(snapshot.indices_built(), 2u);
}

TEST(SnapshotFiles, InferenceAndLineIndexAreKeptPerFile) {
    const Analysed analysed("//- /a.vesk\nmodule a\n//- /b.vesk\nmodule b\n");
    const Snapshot& snapshot = analysed.snapshot();
    const FileId a = analysed.file("/a.vesk");
    const FileId b = analysed.file("/b.vesk");
    EXPECT_EQ(&snapshot.inference(a), &snapshot.inference(a));
    EXPECT_NE(&snapshot.inference(a), &snapshot.inference(b));
    EXPECT_EQ(&snapshot.line_index(b), &snapshot.line_index(b));
    EXPECT_EQ(snapshot.line_index(b).offset(Position{1, 0}), std::string("module b\n").size());
}

// Through the analysis thread: requests of one analysis share its snapshot
// (and so its indices); an edit brings a new one that sees the new text.
struct SeenIndex {
    const void* index = nullptr;
    std::vector<std::size_t> lengths;
};

SeenIndex see_index(RequestContext& request, const TextDocumentParams&) {
    if (request.snapshot() == nullptr) return {};
    const TextLengths& index = request.snapshot()->index<TextLengths>();
    return {&index, index.lengths};
}

TEST(SnapshotOnTheWorker, KeptWhileTheAnalysisIsAndRebuiltAfterAnEdit) {
    lsp::testing::HostOnThread on_thread;
    AnalysisHost& host = on_thread.host();
    const std::string uri = "untitled:one";
    host.set_open(uri, "module a\n");
    const auto first = host.ask(&see_index, TextDocumentParams{{uri}});
    const auto second = host.ask(&see_index, TextDocumentParams{{uri}});
    host.apply_changes(uri, {ContentChange{std::nullopt, "module abc\n"}});
    const auto edited = host.ask(&see_index, TextDocumentParams{{uri}});
    on_thread.stop();

    ASSERT_TRUE(first && second && edited);
    ASSERT_NE(first->index, nullptr);
    EXPECT_EQ(first->index, second->index) << "one analysis, one index";
    EXPECT_EQ(first->lengths, std::vector<std::size_t>{9});
    EXPECT_EQ(edited->lengths, std::vector<std::size_t>{11}) << "the edit's analysis built its own index";
}

int throw_on_purpose(RequestContext&, const TextDocumentParams&) { throw std::runtime_error("a faulty feature"); }

TEST(SnapshotOnTheWorker, AFeatureThatThrowsLeavesTheThreadAnswering) {
    lsp::testing::HostOnThread on_thread;
    AnalysisHost& host = on_thread.host();
    const std::string uri = "untitled:one";
    host.set_open(uri, "module a\n");
    const auto thrown = host.ask(&throw_on_purpose, TextDocumentParams{{uri}});
    const auto after = host.ask(&see_index, TextDocumentParams{{uri}});
    on_thread.stop();
    EXPECT_FALSE(thrown.has_value()) << "no reply: the request answers its empty result";
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->lengths, std::vector<std::size_t>{9});
}

}  // namespace
}  // namespace vesk::lsp::features::testing
