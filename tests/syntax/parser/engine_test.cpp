// The engine's primitives, driven directly on token kinds: markers, recovery
// and the loop guard. Events are rendered compactly so each case reads as the
// node structure it produced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parser/engine.h"

namespace vesk::syntax::parser {
namespace {

using K = SyntaxKind;

// Tokens laid out one byte apart: token i covers i..i+1.
Parser parser_over(std::vector<K> kinds) {
    // raw_index is the identity, so no trivia sits between tokens. The one-byte ranges make error
    // ranges in expectations read as token indexes: "3..4" is the fourth token.
    ParserInput input;
    std::vector<TextRange> ranges;
    for (uint32_t i = 0; i < kinds.size(); ++i) {
        input.kinds.push_back(kinds[i]);
        input.raw_index.push_back(i);
        ranges.push_back({i, i + 1});
    }
    return Parser(std::move(input), std::move(ranges));
}

// "(Error Ident)" style rendering, following forward parents like tree
// building does.
std::string render(const std::vector<Event>& events) {
    // Works on a copy because following a forward parent overwrites that event with a tombstone.
    // The outer loop then skips it instead of opening it a second time.
    std::vector<Event> ev = events;
    std::string out;
    for (size_t i = 0; i < ev.size(); ++i) {
        switch (ev[i].type) {
            case Event::Type::Start: {
                // The chain holds this start, then each precede built on top of it. For
                // PrecedeWrapsACompletedNode it is RefExpr, then BinaryExpr, then
                // TypeAscriptionExpr. Reversed, that prints "(TypeAscriptionExpr (BinaryExpr
                // (RefExpr", outermost first.
                std::vector<K> chain{ev[i].kind};
                for (uint32_t fp = ev[i].forward_parent; fp != kNoForwardParent;) {
                    chain.push_back(ev[fp].kind);
                    uint32_t next = ev[fp].forward_parent;
                    ev[fp] = Event::tombstone();
                    fp = next;
                }
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    out += "(";
                    out += kind_name(*it);
                    out += " ";
                }
                break;
            }
            case Event::Type::Finish:
                // Drops the trailing space so a node closes as "(Name Ident)" and an empty node as
                // "(Error)".
                if (!out.empty() && out.back() == ' ') out.pop_back();
                out += ") ";
                break;
            case Event::Type::Token:
                out += kind_name(ev[i].kind);
                out += " ";
                break;
            case Event::Type::Tombstone:
                break;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string render_errors(Parser& p) {
    std::string out;
    for (const Diagnostic& d : p.take_errors()) {
        // One line per diagnostic: token-index range, diagnostic code, then message.
        out += std::to_string(d.range.start) + ".." + std::to_string(d.range.end) + " " +
               std::string(code(d.kind)) + ": " + d.message + "\n";
    }
    return out;
}

TEST(Markers, CompleteWrapsBumpedTokens) {
    Parser p = parser_over({K::Ident, K::Semicolon});
    Marker m = p.start();
    p.bump(K::Ident);
    // Completing the marker turns its start event into a Name node around the tokens bumped since
    // start. The Semicolon bumped afterwards falls outside it.
    m.complete(p, K::Name);
    p.bump(K::Semicolon);
    EXPECT_EQ(render(p.events()), "(Name Ident) Semicolon");
}

TEST(Markers, PrecedeWrapsACompletedNode) {
    Parser p = parser_over({K::Ident, K::Plus, K::Ident});
    Marker lhs = p.start();
    p.bump(K::Ident);
    CompletedMarker done = lhs.complete(p, K::RefExpr);
    // The new marker's node encloses the completed RefExpr. render reaches it through the RefExpr
    // start's forward_parent, not through an event placed before it.
    Marker bin = done.precede(p);
    p.bump(K::Plus);
    Marker rhs = p.start();
    p.bump(K::Ident);
    rhs.complete(p, K::RefExpr);
    CompletedMarker outer = bin.complete(p, K::BinaryExpr);
    // A second precede nests again, outermost first.
    outer.precede(p).complete(p, K::TypeAscriptionExpr);
    EXPECT_EQ(render(p.events()), "(TypeAscriptionExpr (BinaryExpr (RefExpr Ident) Plus (RefExpr Ident)))");
}

TEST(Markers, AbandonLastEventRemovesIt) {
    Parser p = parser_over({K::Ident});
    Marker m = p.start();
    // The marker's start is the last event, so abandoning removes it outright.
    m.abandon(p);
    EXPECT_TRUE(p.events().empty());
}

TEST(Markers, AbandonEarlierEventLeavesATombstone) {
    Parser p = parser_over({K::Ident});
    Marker m = p.start();
    p.bump(K::Ident);
    // Later events exist, so the start stays in place as a tombstone; only its type changes.
    m.abandon(p);
    ASSERT_EQ(p.events().size(), 2u);
    EXPECT_EQ(p.events()[0].type, Event::Type::Tombstone);
    EXPECT_EQ(render(p.events()), "Ident");
}

TEST(MarkersDeathTest, AbandonOfANonTombstoneStops) {
    EXPECT_DEATH(
        {
            Parser p = parser_over({});
            p.start().complete(p, K::Name);
            Marker(1).abandon(p);  // the last event is the Finish, not a tombstone
        },
        "internal error: entered unreachable code: abandon expected a tombstone, got Finish");
}

TEST(Primitives, ExpectNamesTheKindAndConsumesNothing) {
    Parser p = parser_over({K::Ident});
    // A mismatch records "expected <Kind>" at the current token and consumes nothing. A match
    // consumes the token, so the later RBrace check is made at the end.
    EXPECT_FALSE(p.expect(K::Semicolon));
    EXPECT_TRUE(p.expect(K::Ident));
    EXPECT_FALSE(p.expect(K::RBrace));
    EXPECT_EQ(render(p.events()), "Ident");
    // At the end the range is empty at the end of the last token.
    EXPECT_EQ(render_errors(p), "0..1 expected: expected Semicolon\n1..1 expected: expected RBrace\n");
}

TEST(Primitives, ErrAndBumpAtEndMakesAnEmptyErrorNode) {
    Parser p = parser_over({});
    // Even with no token left, the error node is still emitted. It is empty, and its error range
    // is the empty range 0..0.
    p.err_and_bump("boom");
    EXPECT_EQ(render(p.events()), "(Error)");
    EXPECT_EQ(render_errors(p), "0..0 unexpected: boom\n");
}

struct RecoverUntilCase {
    const char* name;
    friend void PrintTo(const RecoverUntilCase& c, std::ostream* os) { *os << c.name; }
    std::vector<K> tokens;
    std::string tree;
    std::string errors;
};

class RecoverUntil : public ::testing::TestWithParam<RecoverUntilCase> {};

TEST_P(RecoverUntil, SkipsToTheStopSet) {
    const auto& c = GetParam();
    Parser p = parser_over(c.tokens);
    // Only Semicolon is in the stop set. The cases show that a closer at depth zero stops the skip
    // as well, and that nothing is recorded when the skip starts at a stop.
    p.recover_until("skipped", TokenSet{K::Semicolon});
    EXPECT_EQ(render(p.events()), c.tree);
    EXPECT_EQ(render_errors(p), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverUntil,
    ::testing::Values(
        RecoverUntilCase{"at_stop", {K::Semicolon}, "", ""},
        RecoverUntilCase{"at_closer", {K::RBrace}, "", ""},
        RecoverUntilCase{"run_to_stop", {K::Ident, K::Plus, K::Semicolon}, "(Error Ident Plus)", "0..1 unexpected: skipped\n"},
        RecoverUntilCase{"brackets_are_balanced",
                         {K::LParen, K::Semicolon, K::RBracket, K::Ident, K::Semicolon},
                         "(Error LParen Semicolon RBracket Ident)",
                         "0..1 unexpected: skipped\n"},
        RecoverUntilCase{"stops_at_unbalanced_closer", {K::Ident, K::RParen}, "(Error Ident)", "0..1 unexpected: skipped\n"},
        RecoverUntilCase{"runs_to_end", {K::Ident, K::Ident}, "(Error Ident Ident)", "0..1 unexpected: skipped\n"}),
    [](const auto& info) { return info.param.name; });

struct RecoverRunCase {
    const char* name;
    friend void PrintTo(const RecoverRunCase& c, std::ostream* os) { *os << c.name; }
    std::vector<K> tokens;
    bool after_terminator;
    bool at_closer;
    std::string tree;
};

class RecoverRun : public ::testing::TestWithParam<RecoverRunCase> {};

TEST_P(RecoverRun, SkipsOneTokenThenARun) {
    const auto& c = GetParam();
    Parser p = parser_over(c.tokens);
    // The predicate marks StructKw as a place to resume. after_terminator takes a depth-zero
    // Semicolon and stops after it; at_closer stops before a depth-zero closer.
    p.recover_run("skipped", c.after_terminator, c.at_closer, [](const Parser& q) { return q.at(K::StructKw); });
    std::string rendered = render(p.events());
    // Show where parsing resumes after the skipped run.
    if (!p.at_end()) rendered += " | " + std::string(kind_name(p.current()));
    EXPECT_EQ(rendered, c.tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverRun,
    ::testing::Values(
        // The first token is always taken, even when the predicate holds for it.
        RecoverRunCase{"first_token_always_taken", {K::StructKw, K::Ident, K::StructKw}, false, true, "(Error StructKw Ident) | StructKw"},
        RecoverRunCase{"stops_after_semicolon", {K::Integer, K::Semicolon, K::Ident}, true, false, "(Error Integer Semicolon) | Ident"},
        RecoverRunCase{"semicolon_inside_brackets_does_not_stop",
                       {K::LBrace, K::Semicolon, K::RBrace, K::Ident},
                       true, false, "(Error LBrace Semicolon RBrace) | Ident"},
        RecoverRunCase{"closer_at_depth_zero_stops", {K::Integer, K::RBrace}, false, true, "(Error Integer) | RBrace"},
        RecoverRunCase{"closer_ignored_without_flag", {K::Integer, K::RBrace, K::Ident}, false, false, "(Error Integer RBrace Ident)"},
        RecoverRunCase{"predicate_inside_brackets_ignored",
                       {K::LParen, K::StructKw, K::RParen, K::StructKw},
                       false, true, "(Error LParen StructKw RParen) | StructKw"},
        RecoverRunCase{"at_end_records_nothing", {}, true, false, ""}),
    [](const auto& info) { return info.param.name; });

// Past the nesting bound: where the skip of the construct at the current
// token ends, for each kind of construct.
struct TooDeepCase {
    const char* name;
    friend void PrintTo(const TooDeepCase& c, std::ostream* os) { *os << c.name; }
    std::vector<K> tokens;
    Nested what;
    std::string tree;  // the events, then " | " and where parsing resumes
};

Parser parser_at_bound(std::vector<K> tokens) {
    Parser p = parser_over(std::move(tokens));
    // Uses up every nesting level, so the next enter fails as it would in a real parse.
    for (uint32_t i = 0; i < kMaxNesting; ++i) p.enter();
    return p;
}

class TooDeep : public ::testing::TestWithParam<TooDeepCase> {};

TEST_P(TooDeep, SkipEndsWithTheConstruct) {
    const auto& c = GetParam();
    Parser p = parser_at_bound(c.tokens);
    ASSERT_FALSE(p.enter());
    p.recover_too_deep(c.what);
    std::string rendered = render(p.events());
    if (!p.at_end()) rendered += " | " + std::string(kind_name(p.current()));
    EXPECT_EQ(rendered, c.tree);
    EXPECT_NE(render_errors(p).find("nesting is too deep"), std::string::npos);
}

constexpr Nested kPart = Nested::part();
// The set lists kinds that begin a following statement: the skip in the cases stops at AssertKw
// and ExchKw, while a Pipe inside a keyword block is passed over.
constexpr Nested kStatement = Nested::statement(TokenSet{K::AssertKw, K::ExchKw, K::Pipe});

INSTANTIATE_TEST_SUITE_P(
    Cases, TooDeep,
    ::testing::Values(
        TooDeepCase{"group_is_skipped_with_what_follows_it",
                    {K::LParen, K::Minus, K::LParen, K::RParen, K::RParen, K::LBracket, K::Integer, K::RBracket,
                     K::Plus, K::Integer, K::RParen},
                    kPart, "(Error LParen Minus LParen RParen RParen LBracket Integer RBracket Plus Integer) | RParen"},
        TooDeepCase{"part_stops_before_separator",
                    {K::Minus, K::Minus, K::Ident, K::Plus, K::Ident, K::Semicolon},
                    kPart, "(Error Minus Minus Ident Plus Ident) | Semicolon"},
        TooDeepCase{"part_passes_groups_whole",
                    {K::Ident, K::LParen, K::Semicolon, K::RParen, K::Comma},
                    kPart, "(Error Ident LParen Semicolon RParen) | Comma"},
        TooDeepCase{"part_stops_at_enclosing_closer", {K::Minus, K::Ident, K::RParen}, kPart,
                    "(Error Minus Ident) | RParen"},
        TooDeepCase{"part_leaves_enclosing_else",
                    {K::IfKw, K::Ident, K::ThenKw, K::Integer, K::ElseKw, K::Integer, K::ElseKw, K::Integer},
                    kPart, "(Error IfKw Ident ThenKw Integer ElseKw Integer) | ElseKw"},
        TooDeepCase{"part_never_passes_a_declaration", {K::Minus, K::Ident, K::ConstKw, K::Ident}, kPart,
                    "(Error Minus Ident) | ConstKw"},
        TooDeepCase{"unclosed_group_ends_before_a_declaration", {K::LParen, K::Ident, K::TypeKw}, kPart,
                    "(Error LParen Ident) | TypeKw"},
        TooDeepCase{"keyword_block_up_to_its_end",
                    {K::ChoiceKw, K::InKw, K::Ident, K::Pipe, K::BranchKw, K::EndKw, K::EndKw, K::EndKw},
                    kStatement, "(Error ChoiceKw InKw Ident Pipe BranchKw EndKw EndKw) | EndKw"},
        TooDeepCase{"statement_takes_its_semicolon", {K::AssertKw, K::Ident, K::Semicolon, K::AssertKw}, kStatement,
                    "(Error AssertKw Ident Semicolon) | AssertKw"},
        TooDeepCase{"statement_takes_only_its_own_else",
                    {K::IfKw, K::Ident, K::ThenKw, K::AssertKw, K::Ident, K::Semicolon, K::ElseKw, K::AssertKw,
                     K::Ident, K::Semicolon, K::ElseKw},
                    kStatement,
                    "(Error IfKw Ident ThenKw AssertKw Ident Semicolon ElseKw AssertKw Ident Semicolon) | ElseKw"},
        TooDeepCase{"statement_ends_after_its_block",
                    {K::LoopKw, K::LBrace, K::BreakKw, K::Semicolon, K::RBrace, K::ExchKw}, kStatement,
                    "(Error LoopKw LBrace BreakKw Semicolon RBrace) | ExchKw"},
        TooDeepCase{"statement_goes_on_until_the_next_statement",
                    {K::IfKw, K::Ident, K::LBrace, K::RBrace, K::ElseKw, K::LBrace, K::RBrace, K::AssertKw},
                    kStatement, "(Error IfKw Ident LBrace RBrace ElseKw LBrace RBrace) | AssertKw"},
        TooDeepCase{"statement_takes_with_branches",
                    {K::ParallelKw, K::LBrace, K::RBrace, K::WithKw, K::LBrace, K::RBrace, K::ExchKw}, kStatement,
                    "(Error ParallelKw LBrace RBrace WithKw LBrace RBrace) | ExchKw"}),
    [](const auto& info) { return info.param.name; });

// Where struct literals are off (an `if` condition, a loop invariant), a `{`
// after an operand opens the body that follows, unless `match`, `map`, ...
// is still waiting for its own.
TEST(TooDeepBody, BraceAfterAnOperandEndsTheCondition) {
    struct Case {
        std::vector<K> tokens;
        std::string tree;
    };
    const Case cases[] = {
        {{K::Minus, K::Ident, K::LBrace, K::RBrace}, "(Error Minus Ident) | LBrace"},
        {{K::Minus, K::LBrace, K::Ident, K::RBrace, K::LBrace}, "(Error Minus LBrace Ident RBrace) | LBrace"},
        {{K::Bang, K::MatchKw, K::LParen, K::Ident, K::RParen, K::LBrace, K::RBrace, K::LBrace},
         "(Error Bang MatchKw LParen Ident RParen LBrace RBrace) | LBrace"},
    };
    for (const Case& c : cases) {
        Parser p = parser_at_bound(c.tokens);
        ASSERT_FALSE(p.enter());
        // With struct literals off, as in an if condition, the brace after an operand is left for
        // the body that follows. An open match does take its own braces first.
        p.without_struct_literals([&] { p.recover_too_deep(Nested::part()); });
        EXPECT_EQ(render(p.events()) + " | " + std::string(kind_name(p.current())), c.tree);
    }
}

// The rules waiting on a skipped construct unwind silently: errors at the
// token where the skip stopped are dropped until a token is consumed.
TEST(TooDeepErrors, MutedUntilATokenIsConsumed) {
    Parser p = parser_at_bound({K::Minus, K::Ident, K::Semicolon, K::Ident});
    ASSERT_FALSE(p.enter());
    p.recover_too_deep(Nested::part());
    // The skip stopped at the Semicolon. Both this expect and the error below fail there and are
    // muted.
    p.expect(K::RParen);
    p.error("muted");
    // Consuming a token lifts the mute, so the next error is recorded at 3..4.
    p.bump(K::Semicolon);
    p.error("recorded");
    EXPECT_EQ(render_errors(p), "0..1 unexpected: nesting is too deep\n3..4 expected: recorded\n");
}

// Siblings at the bound belong to one nest and one report; a nest begun
// after the parser is back at the outermost level is reported again.
TEST(TooDeepErrors, OneReportPerOutermostNest) {
    // The second skip comes after a Comma but still at the bound, so it belongs to the same nest
    // and adds no report.
    Parser p = parser_at_bound({K::Ident, K::Comma, K::Ident, K::Comma, K::Ident});
    ASSERT_FALSE(p.enter());
    p.recover_too_deep(Nested::part());
    p.bump(K::Comma);
    ASSERT_FALSE(p.enter());
    p.recover_too_deep(Nested::part());
    // The failed enter calls did not count, so kMaxNesting leave calls return to the outermost
    // level.
    for (uint32_t i = 0; i < kMaxNesting; ++i) p.leave();
    p.bump(K::Comma);
    for (uint32_t i = 0; i < kMaxNesting; ++i) p.enter();
    ASSERT_FALSE(p.enter());
    // This nest begins after a return to the outermost level, so it is reported again, at 4..5.
    p.recover_too_deep(Nested::part());
    EXPECT_EQ(render_errors(p), "0..1 unexpected: nesting is too deep\n4..5 unexpected: nesting is too deep\n");
}

TEST(Fuel, ALoopWithoutProgressEventuallyConsumes) {
    Parser p = parser_over({K::Ident, K::Ident});
    int iterations = 0;
    // The iteration limit keeps the test finite if the fuel guard never forces progress.
    while (!p.at_end() && iterations < 10000) {
        p.step();  // a loop that never consumes on its own
        ++iterations;
    }
    EXPECT_TRUE(p.at_end());
    // Per the expectation, each token takes kFuel + 1 step calls before it is consumed, and the
    // two tokens double that.
    EXPECT_EQ(iterations, 2 * (static_cast<int>(kFuel) + 1));
    EXPECT_EQ(render(p.events()), "Ident Ident");
}

TEST(StructLiteralFlag, RestoredAfterTheRule) {
    Parser p = parser_over({});
    EXPECT_FALSE(p.no_struct_literals());
    p.without_struct_literals([&] {
        EXPECT_TRUE(p.no_struct_literals());
        // Each flag change holds only for the rule it wraps, and nested calls restore the outer
        // setting when they return.
        p.with_struct_literals([&] { EXPECT_FALSE(p.no_struct_literals()); });
        EXPECT_TRUE(p.no_struct_literals());
    });
    EXPECT_FALSE(p.no_struct_literals());
}

TEST(Nesting, BoundStopsDescentAndSkipsTheGroup) {
    // Ten more opening parentheses than the bound allows, then an Ident.
    std::vector<K> tokens(kMaxNesting + 10, K::LParen);
    tokens.push_back(K::Ident);
    Parser p = parser_over(tokens);
    uint32_t entered = 0;
    while (p.at(K::LParen)) {
        if (!p.enter()) {
            // At the bound, the skip passes the remaining unclosed parentheses and the Ident,
            // reaching the end of input as the checks below require.
            p.recover_too_deep(Nested::part());
            break;
        }
        ++entered;
        p.bump(K::LParen);
    }
    EXPECT_EQ(entered, kMaxNesting);
    EXPECT_TRUE(p.at_end());
    std::string errors = render_errors(p);
    EXPECT_NE(errors.find("unexpected: nesting is too deep"), std::string::npos) << errors;
}

}  // namespace
}  // namespace vesk::syntax::parser
