#pragma once
// The syntax diagnostic record shared by the lexer, the parser and the server.
#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/text_range.h"

namespace vesk::syntax {

enum class SyntaxErrorKind : uint8_t {
    InvalidToken = 0,
    MalformedNumericLiteral = 1,
    UnterminatedString = 2,
    UnterminatedBlockComment = 3,
    Expected = 4,
    Unexpected = 5,
};

// The code the server publishes for a kind ("invalid-token", "expected", ...).
std::string_view code(SyntaxErrorKind kind);

struct Diagnostic {
    std::string message;
    TextRange range;
    SyntaxErrorKind kind;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// The text between double quotes with \\ \" \t \r \n \0 escaped and other
// non-printable characters as \u{hex} (the form lexer messages quote).
std::string debug_quoted(std::string_view text);

}  // namespace vesk::syntax
