#pragma once
// The parser's output: a flat list of events that tree building turns into
// the lossless tree.
#include <cstdint>
#include <ostream>

#include "syntax/syntax_kind.h"

namespace vesk::syntax::parser {

inline constexpr uint32_t kNoForwardParent = UINT32_MAX;

struct Event {
    enum class Type : uint8_t { Start, Finish, Token, Tombstone };
    Type type = Type::Tombstone;
    SyntaxKind kind = SyntaxKind::Error;          // Start and Token
    uint32_t forward_parent = kNoForwardParent;  // Start: event index of the node to open around this one

    static Event start(SyntaxKind k) { return {Type::Start, k, kNoForwardParent}; }
    static Event finish() { return {Type::Finish, SyntaxKind::Error, kNoForwardParent}; }
    static Event token(SyntaxKind k) { return {Type::Token, k, kNoForwardParent}; }
    static Event tombstone() { return {}; }
};

// The debug form used in invariant messages: Start { kind: X, forward_parent: None }.
std::ostream& operator<<(std::ostream& os, const Event& e);

}  // namespace vesk::syntax::parser
