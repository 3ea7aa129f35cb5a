// Semantic tokens: the legend, the relative encoding, the single-edit delta,
// the counters, and result ids and deltas as the analysis thread keeps them
// while a document is edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "lsp/features/features.h"
#include "lsp/features/fixture.h"
#include "lsp/host.h"
#include "support/requests.h"

namespace vesk::lsp::features::testing {
namespace {

using Tokens = std::vector<std::uint32_t>;

// ---- legend: clients index it, so its order is part of the protocol.

TEST(SemanticTokenLegend, TypesAndModifiersInTheirAnnouncedOrder) {
    const SemanticTokensLegend got = legend();
    EXPECT_EQ(got.token_types, (std::vector<std::string>{"namespace", "type", "struct", "enum", "enumMember",
                                                          "function", "variable", "parameter", "property",
                                                          "interface", "class", "event"}));
    EXPECT_EQ(got.token_modifiers, (std::vector<std::string>{"declaration", "readonly", "defaultLibrary"}));
    for (std::uint32_t i = 0; i < got.token_types.size(); ++i) EXPECT_EQ(token_type_name(i), got.token_types[i]);
    EXPECT_EQ(token_type_name(static_cast<std::uint32_t>(got.token_types.size())), "?");
}

// ---- encode: five numbers per token, each position relative to the
// previous token's start, columns in UTF-16 code units.

TEST(SemanticTokenEncoding, RelativePositionsInUtf16) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<ClassifiedToken> tokens;
        Tokens expected;
    };
    const Case cases[] = {
        {"nothing", "module a\n", {}, {}},
        {"same_line_is_relative_to_previous_start",
         "struct Order { total: int64; }\n",
         {{7, 12, 2, 1}, {15, 20, 8, 1}},
         {0, 7, 5, 2, 1, /**/ 0, 8, 5, 8, 1}},
        {"next_line_starts_from_its_own_column",
         "struct Order {\n    total: int64;\n}\n",
         {{7, 12, 2, 1}, {19, 24, 8, 1}},
         {0, 7, 5, 2, 1, /**/ 1, 4, 5, 8, 1}},
        {"lines_between_are_skipped",
         "a\n\n\n  b\n",
         {{0, 1, 6, 0}, {6, 7, 6, 0}},
         {0, 0, 1, 6, 0, /**/ 3, 2, 1, 6, 0}},
        // "é" is two bytes and one code unit, the emoji four bytes and two.
        {"columns_count_utf16_units",
         "// \xC3\xA9 x \xF0\x9F\x98\x80 yy\n",
         {{6, 7, 6, 0}, {13, 15, 6, 0}},
         {0, 5, 1, 6, 0, /**/ 0, 5, 2, 6, 0}},
        {"modifier_sets_pass_through", "ab cd\n", {{0, 2, 5, 4}, {3, 5, 6, 3}}, {0, 0, 2, 5, 4, /**/ 0, 3, 2, 6, 3}},
        // A range that ends before it starts cannot come from a token, but
        // must not wrap around to a huge length.
        {"inverted_range_has_length_zero", "abcdef\n", {{4, 2, 6, 0}}, {0, 4, 0, 6, 0}},
    };
    for (const Case& c : cases) {
        const LineIndex lines(c.text);
        EXPECT_EQ(encode(c.tokens, lines), c.expected) << c.name;
    }
}

// ---- diff: applying the one edit to the old list gives the new one, and
// the edit keeps the longest common prefix and then the longest suffix.

Tokens apply_edits(Tokens tokens, const std::vector<SemanticTokensEdit>& edits) {
    for (const SemanticTokensEdit& edit : edits) {
        const auto at = tokens.begin() + edit.start;
        tokens.erase(at, at + edit.delete_count);
        if (edit.data) tokens.insert(tokens.begin() + edit.start, edit.data->begin(), edit.data->end());
    }
    return tokens;
}

TEST(SemanticTokenDiff, RandomListsRoundTripWithOneMinimalEdit) {
    std::mt19937 random(20261213);
    // A small alphabet of tokens, so lists share long runs and repeats.
    const auto random_list = [&](std::size_t count) {
        Tokens out;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t kind = random() % 3;
            out.insert(out.end(), {kind, kind + 1, 3, kind, 0});
        }
        return out;
    };
    for (int round = 0; round < 2000; ++round) {
        const Tokens old_tokens = random_list(random() % 8);
        Tokens new_tokens = old_tokens;
        // Replace a random span by random tokens (possibly nothing by nothing).
        const std::size_t count = old_tokens.size() / 5;
        const std::size_t from = count == 0 ? 0 : random() % (count + 1);
        const std::size_t to = from + (count - from == 0 ? 0 : random() % (count - from + 1));
        const Tokens inserted = random_list(random() % 3);
        new_tokens.erase(new_tokens.begin() + static_cast<std::ptrdiff_t>(from * 5),
                         new_tokens.begin() + static_cast<std::ptrdiff_t>(to * 5));
        new_tokens.insert(new_tokens.begin() + static_cast<std::ptrdiff_t>(from * 5), inserted.begin(),
                          inserted.end());

        const std::vector<SemanticTokensEdit> edits = diff_tokens(old_tokens, new_tokens);
        ASSERT_EQ(apply_edits(old_tokens, edits), new_tokens) << "round " << round;
        if (old_tokens == new_tokens) {
            EXPECT_TRUE(edits.empty()) << "round " << round;
            continue;
        }
        ASSERT_EQ(edits.size(), 1u) << "round " << round;
        const SemanticTokensEdit& edit = edits[0];
        EXPECT_EQ(edit.start % 5, 0u);
        EXPECT_EQ(edit.delete_count % 5, 0u);
        // Whole tokens only, and no token of the edit's ends could be kept.
        std::size_t prefix = 0;
        while (prefix < old_tokens.size() && prefix < new_tokens.size() && old_tokens[prefix] == new_tokens[prefix]) {
            ++prefix;
        }
        EXPECT_EQ(edit.start, prefix / 5 * 5) << "round " << round;
    }
}

// ---- classify: counters and files it cannot classify.

TEST(SemanticTokenClassify, CountsEveryIdentifierAndEachMemberAccess) {
    const Analysed analysed(
        "$0module shop.count\n"
        "struct Money { amount: int64; }\n"
        "function f(m: Money) -> int64 = m.amount + m.amount + nowhere;\n");
    Metrics metrics;
    classify(analysed.snapshot(), analysed.cursor_file(), metrics);
    // shop, count, Money, amount, f, m, Money, m, amount, m, amount, nowhere.
    EXPECT_EQ(metrics.get(Counter::ident_tokens), 12u) << "unclassified identifiers count too";
    EXPECT_EQ(metrics.get(Counter::inferred_tokens), 2u) << "the two members after a dot";
}

TEST(SemanticTokenClassify, NoFileNoTokens) {
    const Analysed analysed("$0module a\nstruct A { x: int32; }\n");
    Metrics metrics;
    EXPECT_TRUE(classify(analysed.snapshot(), FileId{7}, metrics).empty());
    EXPECT_EQ(metrics.get(Counter::ident_tokens), 0u);
}

TEST(SemanticTokenClassify, DeclarationIdOutsideTheTableHasNoClass) {
    const Analysed analysed("$0module a\nstruct A { x: int32; }\n");
    const core::types::TypeContext context(analysed.snapshot().view(), analysed.cursor_file());
    EXPECT_FALSE(decl_token_kind(context, core::DeclId{1u << 30}).has_value());
    const auto a = analysed.snapshot().file(analysed.cursor_file()).resolution.index.globals.get("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(decl_token_kind(context, *a), (TokenClass{TokenType::Struct, 0}));
}

// A reference and its declaration agree on the type; only the declaration
// carries the declaration bit. Each case marks one declaring name and one
// reference to it, in the same file or in two.
TEST(SemanticTokenClassify, ReferenceHasItsDeclarationsTypeWithoutTheDeclarationBit) {
    const char* const fixtures[] = {
        "$0module m\nconst [[decl:LIMIT]]: int32 = 1;\nconst B: int32 = [[ref:LIMIT]];\n",
        "$0module m\nstruct [[decl:Order]] { x: int32; }\ntype T = [[ref:Order]];\n",
        "$0module m\nnewtype [[decl:Cents]] { v: int64; }\ntype T = [[ref:Cents]];\n",
        "$0module m\nenum [[decl:Color]] uint8 { Red = 0; }\ntype T = [[ref:Color]];\n",
        "$0module m\nvariant [[decl:Shape]] { Dot; }\ntype T = [[ref:Shape]];\n",
        "$0module m\ntype [[decl:Id]] = int64;\ntype T = [[ref:Id]];\n",
        "$0module m\nfunction [[decl:one]]() -> int32 = 1;\nconst B: int32 = [[ref:one]]();\n",
        "$0module m\nfunction f([[decl:x]]: int32) -> int32 = [[ref:x]];\n",
        "$0module m\nfunction f(y: int32) -> int32 { let [[decl:x]] = y; [[ref:x]]; }\n",
        "$0module m\ncontract c([[decl:n]]: int32) { assert [[ref:n]] > 0; }\n",
        "$0module m\ncomponent [[decl:A]];\ncomponent B;\nconnection c from [[ref:A]] to B;\n",
        "$0module m\ncomponent A;\ncomponent B;\nconnection [[decl:c]] from A to B;\nstruct S { x: int32; }\n"
        "global protocol P { exch S from A to B on [[ref:c]]; }\n",
        "$0module m\ncomponent A;\nlocal protocol [[decl:L]] in A { }\nsystem S { [[ref:L]]; }\n",
        // Members after a dot: their class comes through type inference.
        "$0module m\nenum Color uint8 { [[decl:Red]] = 0; }\nconst C: Color = Color.[[ref:Red]];\n",
        "$0module m\nvariant Shape { [[decl:Dot]]; }\nconst S: Shape = Shape.[[ref:Dot]];\n",
        "//- /a.vesk\nmodule a\nfunction [[decl:one]]() -> int32 = 1;\n"
        "//- /b.vesk\n$0module b\nimport a as lib\nconst B: int32 = lib.[[ref:one]]();\n",
        "//- /a.vesk\nmodule a\nstruct Order { x: int32; }\n"
        "//- /b.vesk\n$0module b\nimport a as [[decl:lib]]\ntype T = [[ref:lib]].Order;\n",
    };
    const std::uint32_t declaration = modifier_bit(TokenModifier::Declaration);
    for (const char* fixture : fixtures) {
        const Analysed analysed(fixture);
        const auto at = [&](std::string_view name) -> std::optional<ClassifiedToken> {
            const std::vector<FileRange> marked = analysed.marked(name);
            if (marked.size() != 1) return std::nullopt;
            Metrics metrics;
            for (const ClassifiedToken& t : classify(analysed.snapshot(), marked[0].file, metrics)) {
                if (t.start == marked[0].range.start && t.end == marked[0].range.end) return t;
            }
            return std::nullopt;
        };
        const auto decl = at("decl");
        const auto ref = at("ref");
        if (!decl || !ref) {
            ADD_FAILURE() << "the marked declaration or reference has no token in\n" << fixture;
            continue;
        }
        EXPECT_EQ(decl->token_type, ref->token_type) << fixture;
        EXPECT_EQ(decl->modifiers, ref->modifiers | declaration) << fixture;
        EXPECT_EQ(ref->modifiers & declaration, 0u) << fixture;
    }
}

// ---- through the analysis thread: result ids and deltas while editing.

class TokensOnTheWorker : public ::testing::Test {
protected:
    TokensOnTheWorker() {
        auto [sender, receiver] = make_channel<Message>();
        host_ = std::make_unique<AnalysisHost>(std::move(sender));
        thread_ = std::thread([this, receiver = std::move(receiver)]() mutable {
            Worker worker(metrics_);
            worker.run(receiver);
        });
    }
    ~TokensOnTheWorker() override {
        host_.reset();
        thread_.join();
    }

    SemanticTokens full(const std::string& uri) {
        const auto reply = lsp::testing::ask_semantic_tokens_full(*host_, uri);
        EXPECT_TRUE(reply && reply->result) << "no token list for " << uri;
        return reply && reply->result ? *reply->result : SemanticTokens{};
    }
    SemanticTokensFullDeltaResult delta(const std::string& uri, const std::string& previous) {
        const auto reply = lsp::testing::ask_semantic_tokens_full_delta(*host_, uri, previous);
        EXPECT_TRUE(reply && reply->result) << "no token list for " << uri;
        return reply && reply->result ? *reply->result : SemanticTokensFullDeltaResult{};
    }

    std::shared_ptr<Metrics> metrics_ = std::make_shared<Metrics>();
    std::unique_ptr<AnalysisHost> host_;
    std::thread thread_;
};

TEST_F(TokensOnTheWorker, ResultIdsCountUpAndOnlyTheLastListGetsADelta) {
    const std::string uri = "untitled:ids";
    host_->set_open(uri, "module a\nstruct A { x: int32; }\n");
    EXPECT_EQ(full(uri).result_id, "0");
    const SemanticTokens second = full(uri);
    EXPECT_EQ(second.result_id, "1");

    host_->apply_changes(uri, {ContentChange{std::nullopt, "module a\nstruct A { x: int32; y: int32; }\n"}});
    const SemanticTokensFullDeltaResult edited = delta(uri, "1");
    ASSERT_TRUE(std::holds_alternative<SemanticTokensDelta>(edited));
    EXPECT_EQ(std::get<SemanticTokensDelta>(edited).result_id, "2");
    EXPECT_EQ(std::get<SemanticTokensDelta>(edited).edits,
              (std::vector<SemanticTokensEdit>{{10, 0, Tokens{0, 10, 1, 8, 1}}}))
        << "y lands after x, on its line";

    // "0" is no longer what the client holds: the full list comes back.
    const SemanticTokensFullDeltaResult stale = delta(uri, "0");
    ASSERT_TRUE(std::holds_alternative<SemanticTokens>(stale));
    EXPECT_EQ(std::get<SemanticTokens>(stale).result_id, "3");

    // Unchanged since "3": a delta with no edits.
    const SemanticTokensFullDeltaResult same = delta(uri, "3");
    ASSERT_TRUE(std::holds_alternative<SemanticTokensDelta>(same));
    EXPECT_TRUE(std::get<SemanticTokensDelta>(same).edits.empty());

    // Closing forgets what was sent: after reopening, a delta is a full list.
    host_->close(uri);
    host_->set_open(uri, "module a\n");
    const SemanticTokensFullDeltaResult reopened = delta(uri, "4");
    ASSERT_TRUE(std::holds_alternative<SemanticTokens>(reopened));
    EXPECT_EQ(std::get<SemanticTokens>(reopened).result_id, "5");
}

TEST_F(TokensOnTheWorker, ADocumentWithoutIdentifiersStillTakesAnId) {
    const std::string uri = "untitled:empty";
    host_->set_open(uri, "// nothing but a comment\n");
    const SemanticTokens tokens = full(uri);
    EXPECT_EQ(tokens.result_id, "0");
    EXPECT_TRUE(tokens.data.empty());
    const auto unknown = lsp::testing::ask_semantic_tokens_full(*host_, "untitled:never-opened");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->result) << "a document outside the analysis has no list";
    EXPECT_EQ(full(uri).result_id, "1") << "no id was spent on the unknown document";
}

TEST_F(TokensOnTheWorker, TheReplyCarriesItsIdentifierCounts) {
    const std::string uri = "untitled:counts";
    host_->set_open(uri, "module a.b\nstruct A { x: int32; }\nfunction f(a: A) -> int32 = a.x;\n");
    const auto reply = lsp::testing::ask_semantic_tokens_full(*host_, uri);
    ASSERT_TRUE(reply);
    // a, b, A, x, f, a, A, a, x
    EXPECT_EQ(counter_value(reply->cost.deltas, Counter::ident_tokens), 9u);
    EXPECT_EQ(counter_value(reply->cost.deltas, Counter::inferred_tokens), 1u);
    const std::string line = format_tokens_trace("semanticTokens/full", 7, reply->cost);
    EXPECT_NE(line.find("9 identifier tokens, 1 of them resolved through type inference"), std::string::npos) << line;
}

// The client's copy, kept up to date by applying each delta, always equals
// a fresh full list, whatever the edit did to the text.
TEST_F(TokensOnTheWorker, AppliedDeltasMatchAFreshFullListOverRandomEdits) {
    const std::string uri = "untitled:random";
    const std::vector<std::string> pieces = {
        "struct Money { amount: int64; currency: Currency; }\n",
        "enum Currency string { Eur = \"EUR\"; Usd = \"USD\"; }\n",
        "const LIMIT: int32 = 3;\n",
        "function twice(x: int64) -> int64 = x + x;\n",
        "function f(m: Money) -> int64 { let d = twice(m.amount); d + LIMIT; }\n",
        "type Wallet = Money[];\n",
        "component A;\ncomponent B;\nconnection c from A to B;\n",
        "global protocol P { exch Money from A to B on c; }\n",
        "struct Broken { x: \n",
        "// a comment with Money in it\n",
        "function g(\xC3\xA9t\xC3\xA9: int64) -> int64 = \xC3\xA9t\xC3\xA9;\n",
    };
    std::mt19937 random(7);
    std::vector<std::string> lines = {"module shop.random\n"};
    const auto text = [&] {
        std::string out;
        for (const std::string& line : lines) out += line;
        return out;
    };
    host_->set_open(uri, text());
    SemanticTokens client = full(uri);
    for (int round = 0; round < 60; ++round) {
        // Insert a piece, drop a line, or rename names in one line.
        const std::size_t at = 1 + random() % lines.size();
        switch (random() % 3) {
            case 0: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), pieces[random() % pieces.size()]); break;
            case 1:
                if (lines.size() > 1) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at - 1 + (at == 1)));
                break;
            default: {
                std::string& line = lines[at - 1];
                std::replace(line.begin(), line.end(), 'o', 'O');
                break;
            }
        }
        host_->apply_changes(uri, {ContentChange{std::nullopt, text()}});
        const SemanticTokensFullDeltaResult answer = delta(uri, *client.result_id);
        ASSERT_TRUE(std::holds_alternative<SemanticTokensDelta>(answer)) << "round " << round;
        const SemanticTokensDelta& d = std::get<SemanticTokensDelta>(answer);
        client.data = apply_edits(client.data, d.edits);
        client.result_id = d.result_id;
        const SemanticTokens fresh = full(uri);
        ASSERT_EQ(client.data, fresh.data) << "round " << round << " text:\n" << text();
        client.result_id = fresh.result_id;
    }
}

}  // namespace
}  // namespace vesk::lsp::features::testing
