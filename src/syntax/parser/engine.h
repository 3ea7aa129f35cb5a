#pragma once
// The parser engine: state, markers and the primitives every grammar rule is
// written with. Rules emit events; they never build the tree themselves.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/diagnostic.h"
#include "syntax/parser/event.h"
#include "syntax/parser/input.h"
#include "syntax/parser/token_set.h"

namespace vesk::syntax::parser {

class Parser;
class CompletedMarker;

// An open node: the index of its event, a Tombstone until completed.
class Marker {
public:
    explicit Marker(uint32_t pos) : pos_(pos) {}
    CompletedMarker complete(Parser& p, SyntaxKind kind);
    void abandon(Parser& p);
    uint32_t pos() const { return pos_; }

private:
    uint32_t pos_;
};

// A finished node: the index of its Start event.
class CompletedMarker {
public:
    CompletedMarker(uint32_t pos, SyntaxKind kind) : pos_(pos), kind_(kind) {}
    // Opens a new node that, once completed, wraps this one.
    Marker precede(Parser& p) const;
    SyntaxKind kind() const { return kind_; }
    uint32_t pos() const { return pos_; }

private:
    uint32_t pos_;
    SyntaxKind kind_;
};

// Recursion depth at which nested constructs stop descending (see
// Parser::enter / recover_too_deep). Deep enough for any hand-written file,
// shallow enough for the smallest thread stack we run on, sanitizers included.
inline constexpr uint32_t kMaxNesting = 256;
inline constexpr uint32_t kFuel = 256;

// What a nesting rule parses, which decides where the skip past the bound
// ends. Either way groups (brackets, and `choice`, `branch` or `listen`
// blocks up to their `end`) are skipped whole, and the skip stops before a
// closer it did not open, so the rules around it find their own closers.
struct Nested {
    // An expression, type or pattern: it ends where the rule around it goes
    // on, before a separator (`;`, `,`, `=`, `=>`), a `then`/`else` of an
    // `if` it did not open, or the `{` of a body after an `if` condition or
    // loop invariant.
    static constexpr Nested part() { return Nested{}; }
    // A statement or protocol block among statements that begin with one of
    // `starts`: it ends after its own `;`, `}` or `end` where the next
    // statement (or a closer) follows, so the `else` branches of the `if`s
    // it opened and the `with` branches of a `parallel` go with it.
    static constexpr Nested statement(TokenSet starts) { return Nested{true, starts}; }

    bool is_statement = false;
    TokenSet next_statement;
};

// Tokens that only ever begin a declaration or an import: whatever precedes
// them is unfinished, so no skip past the nesting bound goes beyond one.
inline constexpr TokenSet kDeclarationKeywords{
    SyntaxKind::AbstractKw, SyntaxKind::AnnotationKw, SyntaxKind::ComponentKw, SyntaxKind::ConnectionKw,
    SyntaxKind::ConstKw,    SyntaxKind::ContractKw,   SyntaxKind::EnumKw,      SyntaxKind::ExtensibleKw,
    SyntaxKind::FunctionKw, SyntaxKind::GlobalKw,     SyntaxKind::LocalKw,     SyntaxKind::MessageKw,
    SyntaxKind::NewtypeKw,  SyntaxKind::StructKw,     SyntaxKind::SystemKw,    SyntaxKind::TransformKw,
    SyntaxKind::TypeKw,     SyntaxKind::VariantKw};

class Parser {
public:
    Parser(ParserInput input, std::vector<TextRange> ranges);
    // Reads token ranges straight from the lexer's list, which must outlive
    // the parser (no copy of every range).
    Parser(ParserInput input, const std::vector<LexedToken>& tokens);

    // --- looking at tokens
    SyntaxKind current() const { return nth(0); }
    SyntaxKind nth(size_t n) const {
        size_t i = pos_ + n;
        return i < input_.kinds.size() ? input_.kinds[i] : SyntaxKind::Eof;
    }
    bool at(SyntaxKind k) const { return current() == k; }
    bool at_any(TokenSet set) const { return set.contains(current()); }
    bool at_end() const { return pos_ >= input_.kinds.size(); }
    // The current token's range; at the end, the empty range at the end of
    // the last token (0 for an empty file).
    TextRange current_range() const;

    // --- building
    Marker start();
    void bump(SyntaxKind k);
    void bump_any();
    bool eat(SyntaxKind k);
    bool expect(SyntaxKind k);
    void error(std::string message);
    void err_and_bump(std::string message);
    void recover_until(std::string message, TokenSet stop);
    void recover_run(std::string message, bool stop_after_terminator, bool stop_at_closer,
                     const std::function<bool(const Parser&)>& stop);
    // The loop guard: call once per iteration of every grammar loop.
    void step();

    // --- struct literal restriction
    bool no_struct_literals() const { return no_struct_literals_; }
    template <typename F>
    auto with_struct_literals(F&& rule) {
        return with_flag(false, std::forward<F>(rule));
    }
    template <typename F>
    auto without_struct_literals(F&& rule) {
        return with_flag(true, std::forward<F>(rule));
    }

    // --- nesting bound
    // Every rule that can nest (parenthesised and block expressions, unary
    // operators, nested types and patterns, statements, protocol blocks)
    // enters a level first (through NestingGuard). When the bound is reached
    // `enter` returns false and the construct is skipped by recover_too_deep
    // instead of descending.
    bool enter() {
        if (depth_ >= kMaxNesting) return false;
        ++depth_;
        return true;
    }
    void leave() {
        // Back at the outermost level: the next nest that reaches the bound
        // is a new one and is reported again.
        if (--depth_ == 0) too_deep_reported_ = false;
    }
    // Skips the construct at the current token into an Error node (see
    // skip_too_deep for where it ends) and records "nesting is too deep"
    // (Unexpected) once per outermost nest: the siblings of a construct at
    // the bound meet the bound too, and are part of the same report. The
    // rules that were waiting on the construct then unwind without
    // diagnostics of their own: each "expected X" they would record at the
    // token the skip stopped at is a consequence of the skip, so errors are
    // muted there until a token is consumed.
    void recover_too_deep(Nested what);

    // --- results
    std::vector<Event> take_events() { return std::move(events_); }
    std::vector<Diagnostic> take_errors() { return std::move(errors_); }
    const std::vector<Event>& events() const { return events_; }
    // Markers completed so far: the number of Start events, i.e. of nodes
    // the events open (Root aside).
    uint32_t nodes_completed() const { return nodes_completed_; }

private:
    friend class Marker;
    friend class CompletedMarker;

    template <typename F>
    auto with_flag(bool value, F&& rule) {
        bool saved = no_struct_literals_;
        no_struct_literals_ = value;
        struct Restore {
            Parser& p;
            bool saved;
            ~Restore() { p.no_struct_literals_ = saved; }
        } restore{*this, saved};
        return rule();
    }
    void push_error(std::string message, SyntaxErrorKind kind);
    void skip_too_deep(Nested what);
    // The rare paths of expect and step, kept out of line.
    void expect_failed(SyntaxKind k);
    void out_of_fuel();
    void advance() {
        ++pos_;
        fuel_ = kFuel;
    }

    TextRange range_of(size_t raw) const { return lexed_ ? lexed_[raw].range : ranges_[raw]; }

    ParserInput input_;
    std::vector<TextRange> ranges_;    // when constructed from ranges
    const LexedToken* lexed_ = nullptr;  // when constructed from the lexer's list
    size_t raw_count_ = 0;             // tokens in the full list, trivia included
    uint32_t nodes_completed_ = 0;
    std::vector<Event> events_;
    std::vector<Diagnostic> errors_;
    size_t pos_ = 0;
    uint32_t fuel_ = kFuel;
    uint32_t depth_ = 0;
    bool too_deep_reported_ = false;
    // Errors at this token position are not recorded (see recover_too_deep).
    size_t quiet_pos_ = SIZE_MAX;
    bool no_struct_literals_ = false;
};

// RAII form of enter/leave for grammar rules: `NestingGuard g(p); if (!g) return;`.
// Past the bound the guard has already recovered (recover_too_deep), so the
// rule only has to stop descending.
class NestingGuard {
public:
    explicit NestingGuard(Parser& p, Nested what = Nested::part()) : p_(p), ok_(p.enter()) {
        if (!ok_) p_.recover_too_deep(what);
    }
    ~NestingGuard() {
        if (ok_) p_.leave();
    }
    explicit operator bool() const { return ok_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    Parser& p_;
    bool ok_;
};

// The primitives every rule calls per token or node: inline, as the grammar
// spends most of its time in them.
inline Marker Parser::start() {
    auto pos = static_cast<uint32_t>(events_.size());
    events_.push_back(Event::tombstone());
    return Marker(pos);
}

inline CompletedMarker Marker::complete(Parser& p, SyntaxKind kind) {
    p.events_[pos_] = Event::start(kind);
    p.events_.push_back(Event::finish());
    ++p.nodes_completed_;
    return CompletedMarker(pos_, kind);
}

inline Marker CompletedMarker::precede(Parser& p) const {
    Marker m = p.start();
    Event& e = p.events_[pos_];
    if (e.type == Event::Type::Start) e.forward_parent = m.pos();
    return m;
}

inline void Parser::bump(SyntaxKind k) {
    events_.push_back(Event::token(k));
    advance();
}

inline void Parser::bump_any() {
    if (at_end()) return;
    bump(current());
}

inline bool Parser::eat(SyntaxKind k) {
    if (!at(k)) return false;
    bump(k);
    return true;
}

inline bool Parser::expect(SyntaxKind k) {
    if (eat(k)) return true;
    expect_failed(k);
    return false;
}

inline void Parser::step() {
    if (fuel_ > 0) {
        --fuel_;
        return;
    }
    out_of_fuel();
}

inline constexpr TokenSet kOpeningBrackets{SyntaxKind::LParen, SyntaxKind::LBrace, SyntaxKind::LBracket};
inline constexpr TokenSet kClosingBrackets{SyntaxKind::RParen, SyntaxKind::RBrace, SyntaxKind::RBracket};

}  // namespace vesk::syntax::parser
