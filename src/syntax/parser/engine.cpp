#include "syntax/parser/engine.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vesk::syntax::parser {

ParserInput ParserInput::from_tokens(const std::vector<LexedToken>& tokens) {
    ParserInput input;
    input.kinds.reserve(tokens.size() / 2 + 1);
    input.raw_index.reserve(tokens.size() / 2 + 1);
    for (uint32_t i = 0; i < tokens.size(); ++i) {
        if (is_trivia(tokens[i].kind)) continue;
        input.kinds.push_back(tokens[i].kind);
        input.raw_index.push_back(i);
    }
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
    : input_(std::move(input)), ranges_(std::move(ranges)) {
    events_.reserve(input_.kinds.size() * 2 + 4);
}

TextRange Parser::current_range() const {
    if (pos_ < input_.kinds.size()) return ranges_[input_.raw_index[pos_]];
    if (input_.kinds.empty()) {
        // No real token at all: the end is 0 for an empty file, or the end of
        // the trivia-only text otherwise.
        return ranges_.empty() ? TextRange{} : TextRange::empty_at(ranges_.back().end);
    }
    return TextRange::empty_at(ranges_.back().end);
}

Marker Parser::start() {
    auto pos = static_cast<uint32_t>(events_.size());
    events_.push_back(Event::tombstone());
    return Marker(pos);
}

CompletedMarker Marker::complete(Parser& p, SyntaxKind kind) {
    p.events_[pos_] = Event::start(kind);
    p.events_.push_back(Event::finish());
    return CompletedMarker(pos_, kind);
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

Marker CompletedMarker::precede(Parser& p) const {
    Marker m = p.start();
    Event& e = p.events_[pos_];
    if (e.type == Event::Type::Start) e.forward_parent = m.pos();
    return m;
}

void Parser::advance() {
    ++pos_;
    fuel_ = kFuel;
}

void Parser::bump(SyntaxKind k) {
    events_.push_back(Event::token(k));
    advance();
}

void Parser::bump_any() {
    if (at_end()) return;
    bump(current());
}

bool Parser::eat(SyntaxKind k) {
    if (!at(k)) return false;
    bump(k);
    return true;
}

bool Parser::expect(SyntaxKind k) {
    if (eat(k)) return true;
    std::string msg = "expected ";
    msg += kind_name(k);
    push_error(std::move(msg), SyntaxErrorKind::Expected);
    return false;
}

void Parser::push_error(std::string message, SyntaxErrorKind kind) {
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

void Parser::step() {
    if (fuel_ > 0) {
        --fuel_;
        return;
    }
    if (!at_end()) bump_any();
    fuel_ = kFuel;
}

void Parser::recover_too_deep() {
    push_error("nesting is too deep", SyntaxErrorKind::Unexpected);
    Marker m = start();
    int64_t depth = 0;
    while (!at_end()) {
        SyntaxKind k = current();
        if (kOpeningBrackets.contains(k)) {
            ++depth;
        } else if (kClosingBrackets.contains(k)) {
            if (depth == 0) break;
            --depth;
            if (depth == 0) {
                bump_any();
                break;
            }
        }
        bump_any();
    }
    m.complete(*this, SyntaxKind::Error);
}

}  // namespace vesk::syntax::parser
