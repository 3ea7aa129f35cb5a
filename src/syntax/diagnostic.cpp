#include "syntax/diagnostic.h"

#include <cstdint>

namespace vesk::syntax {
namespace {

// Characters a reader cannot see or that would disturb the line a message is
// shown on: the C0 and C1 control blocks, DEL, spaces other than the plain
// ASCII space (a no-break space in a message is indistinguishable from a
// space, yet the lexer rejects it), and the invisible format characters
// (zero-width characters, bidirectional controls, the byte order mark,
// line/paragraph separators, tag characters). Noncharacters are escaped too.
// Everything else, é or 漢 or an emoji, is shown as itself.
bool is_printable(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    if (cp < 0x7F) return true;
    if (cp == 0xA0 || cp == 0xAD || cp == 0x034F || cp == 0x061C || cp == 0x1680 || cp == 0x180E) return false;
    if (cp >= 0x2000 && cp <= 0x200F) return false;  // sized spaces, zero-width, LRM/RLM
    if (cp >= 0x2028 && cp <= 0x202F) return false;  // separators, bidi embeddings, narrow nbsp
    if (cp >= 0x205F && cp <= 0x206F) return false;  // math space, word joiner, invisible operators, isolates
    if (cp == 0x3000 || cp == 0xFEFF) return false;
    if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;  // interlinear annotation controls
    if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;  // noncharacters
    if ((cp & 0xFFFE) == 0xFFFE) return false;       // U+xxFFFE and U+xxFFFF noncharacters
    if (cp >= 0xE0000 && cp <= 0xE007F) return false;  // tag characters
    return true;
}

// Length and code point of the well-formed UTF-8 sequence at `i`, or 0 when
// the byte there does not start one (stray continuation byte, overlong form,
// surrogate, beyond U+10FFFF, or truncated).
struct Decoded {
    uint32_t cp;
    size_t len;
};

Decoded decode_utf8(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    auto in = [&](size_t k, unsigned lo, unsigned hi) { return k < text.size() && byte(k) >= lo && byte(k) <= hi; };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    if (b0 >= 0xC2 && b0 <= 0xDF && in(i + 1, 0x80, 0xBF)) return {((b0 & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu), 2};
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        if (in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF)) {
            return {((b0 & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu), 3};
        }
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) {
            return {((b0 & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                        (byte(i + 3) & 0x3Fu),
                    4};
        }
    }
    return {0, 0};
}

void append_hex_escape(std::string& out, char prefix, uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out += '\\';
    out += prefix;
    out += '{';
    while (n > 0) out += buf[--n];
    out += '}';
}

}  // namespace

std::string_view code(SyntaxErrorKind kind) {
    switch (kind) {
        case SyntaxErrorKind::InvalidToken: return "invalid-token";
        case SyntaxErrorKind::MalformedNumericLiteral: return "malformed-numeric-literal";
        case SyntaxErrorKind::UnterminatedString: return "unterminated-string";
        case SyntaxErrorKind::UnterminatedBlockComment: return "unterminated-block-comment";
        case SyntaxErrorKind::Expected: return "expected";
        case SyntaxErrorKind::Unexpected: return "unexpected";
    }
    return "unknown";
}

// Bytes that are not part of well-formed UTF-8 are written one by one as
// \x{hex}: they are not characters, so \u{...} would misname them, and
// copying them through would put invalid UTF-8 into messages that end up in
// JSON. The result is therefore always valid UTF-8.
std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        Decoded d = decode_utf8(text, i);
        if (d.len == 0) {
            append_hex_escape(out, 'x', static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        switch (d.cp) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (is_printable(d.cp)) out.append(text.substr(i, d.len));
                else append_hex_escape(out, 'u', d.cp);
        }
        i += d.len;
    }
    out += '"';
    return out;
}

}  // namespace vesk::syntax
