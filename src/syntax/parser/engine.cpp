#include "syntax/parser/engine.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vesk::syntax::parser {

ParserInput ParserInput::from_tokens(const std::vector<LexedToken>& tokens) {
    ParserInput input;
    // Every token is written and the length advances only past real ones:
    // trivia and real tokens alternate too irregularly for a branch.
    input.kinds.resize(tokens.size());
    input.raw_index.resize(tokens.size());
    size_t n = 0;
    for (uint32_t i = 0; i < tokens.size(); ++i) {
        input.kinds[n] = tokens[i].kind;
        input.raw_index[n] = i;
        n += is_trivia(tokens[i].kind) ? 0 : 1;
    }
    input.kinds.resize(n);
    input.raw_index.resize(n);
    return input;
}

std::ostream& operator<<(std::ostream& os, const Event& e) {
    switch (e.type) {
        case Event::Type::Start:
            os << "Start { kind: " << kind_name(e.kind) << ", forward_parent: ";
            if (e.forward_parent == kNoForwardParent) os << "None";
            else os << "Some(" << e.forward_parent << ")";
            return os << " }";
        case Event::Type::Finish: return os << "Finish";
        case Event::Type::Token: return os << "Token { kind: " << kind_name(e.kind) << " }";
        case Event::Type::Tombstone: return os << "Tombstone";
    }
    return os;
}

Parser::Parser(ParserInput input, std::vector<TextRange> ranges)
    : input_(std::move(input)), ranges_(std::move(ranges)), raw_count_(ranges_.size()) {
    events_.reserve(input_.kinds.size() * 2 + 4);
}

Parser::Parser(ParserInput input, const std::vector<LexedToken>& tokens)
    : input_(std::move(input)), lexed_(tokens.data()), raw_count_(tokens.size()) {
    // Real code averages 2.5 to 2.6 events per non-trivia token; a regrowth
    // copies every event, so reserve with some room.
    events_.reserve(input_.kinds.size() * 3 + 16);
}

TextRange Parser::current_range() const {
    if (pos_ < input_.kinds.size()) return range_of(input_.raw_index[pos_]);
    // At the end (or with no real token at all): the end of the last token,
    // trivia included, or 0 for an empty file.
    return raw_count_ == 0 ? TextRange{} : TextRange::empty_at(range_of(raw_count_ - 1).end);
}

void Marker::abandon(Parser& p) {
    if (pos_ + 1 == p.events_.size()) {
        const Event& e = p.events_[pos_];
        if (e.type != Event::Type::Tombstone) {
            std::ostringstream msg;
            msg << e;
            std::fprintf(stderr, "internal error: entered unreachable code: abandon expected a tombstone, got %s\n",
                         msg.str().c_str());
            std::abort();
        }
        p.events_.pop_back();
    } else {
        p.events_[pos_] = Event::tombstone();
    }
}

void Parser::expect_failed(SyntaxKind k) {
    std::string msg = "expected ";
    msg += kind_name(k);
    push_error(std::move(msg), SyntaxErrorKind::Expected);
}

void Parser::out_of_fuel() {
    if (!at_end()) bump_any();
    fuel_ = kFuel;
}

void Parser::push_error(std::string message, SyntaxErrorKind kind) {
    if (pos_ == quiet_pos_) return;
    errors_.push_back(Diagnostic{std::move(message), current_range(), kind});
}

void Parser::error(std::string message) { push_error(std::move(message), SyntaxErrorKind::Expected); }

void Parser::err_and_bump(std::string message) {
    push_error(std::move(message), SyntaxErrorKind::Unexpected);
    Marker m = start();
    bump_any();
    m.complete(*this, SyntaxKind::Error);
}

void Parser::recover_until(std::string message, TokenSet stop) {
    if (at_any(stop) || at_any(kClosingBrackets)) return;
    push_error(std::move(message), SyntaxErrorKind::Unexpected);
    Marker m = start();
    int64_t depth = 0;
    while (!at_end()) {
        SyntaxKind k = current();
        if (depth == 0 && (stop.contains(k) || kClosingBrackets.contains(k))) break;
        if (kOpeningBrackets.contains(k)) ++depth;
        else if (kClosingBrackets.contains(k)) --depth;
        bump_any();
    }
    m.complete(*this, SyntaxKind::Error);
}

void Parser::recover_run(std::string message, bool stop_after_terminator, bool stop_at_closer,
                         const std::function<bool(const Parser&)>& stop) {
    if (at_end()) return;
    push_error(std::move(message), SyntaxErrorKind::Unexpected);
    Marker m = start();
    SyntaxKind first = current();
    int64_t depth = kOpeningBrackets.contains(first) ? 1 : kClosingBrackets.contains(first) ? -1 : 0;
    bump_any();
    while (!at_end()) {
        SyntaxKind k = current();
        if (depth <= 0) {
            if (stop && stop(*this)) break;
            if (stop_at_closer && kClosingBrackets.contains(k)) break;
        }
        if (kOpeningBrackets.contains(k)) ++depth;
        else if (kClosingBrackets.contains(k)) --depth;
        bump_any();
        if (stop_after_terminator) {
            if (k == SyntaxKind::Semicolon && depth <= 0) break;
            if (k == SyntaxKind::RBrace && depth == 0) break;
        }
    }
    m.complete(*this, SyntaxKind::Error);
}

namespace {

// The groups a skip past the nesting bound keeps balanced: brackets, and the
// protocol blocks that `end` closes. One count covers them all, as in
// recover_until.
constexpr TokenSet kGroupOpeners =
    kOpeningBrackets | TokenSet{SyntaxKind::ChoiceKw, SyntaxKind::BranchKw, SyntaxKind::ListenKw};
constexpr TokenSet kGroupClosers = kClosingBrackets | TokenSet{SyntaxKind::EndKw};
constexpr TokenSet kSkipNeverPasses = kDeclarationKeywords | TokenSet{SyntaxKind::ImportKw, SyntaxKind::ModuleKw};
// Where the rule around an expression, type or pattern takes over.
constexpr TokenSet kPartEnds{SyntaxKind::Semicolon, SyntaxKind::Comma, SyntaxKind::Eq, SyntaxKind::FatArrow};
// Expression forms that end with a braced body of their own.
constexpr TokenSet kBodyKeywords{SyntaxKind::MatchKw, SyntaxKind::MapKw, SyntaxKind::FilterKw, SyntaxKind::FlatmapKw,
                                 SyntaxKind::FoldKw};
// Tokens an operand can end with: after one, a `{` where struct literals are
// off opens the body that follows the expression, not part of it.
constexpr TokenSet kOperandEnds{SyntaxKind::Ident,    SyntaxKind::Integer,  SyntaxKind::Float,   SyntaxKind::String,
                                SyntaxKind::TrueKw,   SyntaxKind::FalseKw,  SyntaxKind::NoneKw,  SyntaxKind::ZipKw,
                                SyntaxKind::RParen,   SyntaxKind::RBracket, SyntaxKind::RBrace,  SyntaxKind::IntType,
                                SyntaxKind::UintType, SyntaxKind::BitKw,    SyntaxKind::Float32Kw, SyntaxKind::Float64Kw,
                                SyntaxKind::StringKw};

}  // namespace

void Parser::recover_too_deep(Nested what) {
    if (!too_deep_reported_) {
        push_error("nesting is too deep", SyntaxErrorKind::Unexpected);
        too_deep_reported_ = true;
    }
    Marker m = start();
    skip_too_deep(what);
    m.complete(*this, SyntaxKind::Error);
    quiet_pos_ = pos_;
}

// Groups inside the construct are passed over whole (an unclosed one ends
// before the next declaration), so what follows a group (an index, a call, an
// operator, an array suffix) stays with the construct. At its own level `if`
// counts the `then` and `else` it will take, so the branches of an enclosing
// `if` are left to that `if`; a statement goes on past a `;` or `}` that
// anything but the next statement follows (its `else`, a `with` branch).
void Parser::skip_too_deep(Nested what) {
    const bool statement = what.is_statement;
    int64_t depth = 0;
    int64_t open_ifs = 0;
    int64_t open_bodies = 0;  // `match`, `map`, ... whose `{` is still ahead
    SyntaxKind last = SyntaxKind::Eof;
    while (!at_end() && !at_any(kSkipNeverPasses)) {
        SyntaxKind k = current();
        bool ended = false;
        if (depth == 0) {
            if (k == SyntaxKind::IfKw) {
                ++open_ifs;
            } else if (k == SyntaxKind::ThenKw || k == SyntaxKind::ElseKw) {
                if (open_ifs == 0) return;
                if (k == SyntaxKind::ElseKw) --open_ifs;
            } else if (kBodyKeywords.contains(k)) {
                ++open_bodies;
            } else if (k == SyntaxKind::LBrace && open_bodies > 0) {
                --open_bodies;
            } else if (!statement && kPartEnds.contains(k)) {
                return;
            } else if (!statement && k == SyntaxKind::LBrace && no_struct_literals_ && kOperandEnds.contains(last)) {
                return;  // the body after an `if` condition or a loop invariant
            }
            ended = k == SyntaxKind::Semicolon;
        }
        if (kGroupOpeners.contains(k)) {
            ++depth;
        } else if (kGroupClosers.contains(k)) {
            if (depth == 0) return;  // it closes an enclosing construct
            ended = --depth == 0 && (k == SyntaxKind::RBrace || k == SyntaxKind::EndKw);
        }
        bump_any();
        last = k;
        if (statement && ended && (at_end() || at_any(what.next_statement | kGroupClosers))) return;
    }
}

}  // namespace vesk::syntax::parser
