#include "syntax/lexer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vesk::syntax {
namespace {

// What a byte can start. The dispatch in `next_token` switches on this, so
// each token rule is entered from exactly one place.
enum class ByteClass : uint8_t {
    Invalid,     // begins no token (ASCII)
    NonAscii,    // lead or stray byte of a multi-byte sequence: never valid
    Space,       // the six ASCII whitespace bytes
    IdentStart,  // ASCII letter or '_'
    Zero,        // '0': hex/binary prefixes and the lone-zero rule
    Digit,       // '1'..'9'
    Quote,       // '"'
    Slash,       // '/': comment or Slash
    Punct,       // punctuation, possibly the first of a two-byte form
};

// Per-byte flags used inside tokens (identifier continuation, digits, ...).
enum : uint8_t {
    kIdentCont = 1,
    kDigit = 2,
    kHexDigit = 4,
    kSpace = 8,
};

struct ByteTables {
    std::array<ByteClass, 256> cls{};
    std::array<uint8_t, 256> flags{};
    // The one-byte punctuation kind starting with each byte (for Punct bytes).
    std::array<SyntaxKind, 256> punct{};
};

constexpr ByteTables make_byte_tables() {
    ByteTables t{};
    for (int b = 0; b < 256; ++b) {
        t.cls[b] = b < 0x80 ? ByteClass::Invalid : ByteClass::NonAscii;
        t.punct[b] = SyntaxKind::LexError;
    }
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        t.cls[static_cast<unsigned char>(c)] = ByteClass::Space;
        t.flags[static_cast<unsigned char>(c)] |= kSpace;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        t.cls[c] = ByteClass::IdentStart;
        t.cls[c - 'a' + 'A'] = ByteClass::IdentStart;
        t.flags[c] |= kIdentCont;
        t.flags[c - 'a' + 'A'] |= kIdentCont;
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        t.flags[c] |= kHexDigit;
        t.flags[c - 'a' + 'A'] |= kHexDigit;
    }
    t.cls['_'] = ByteClass::IdentStart;
    t.flags['_'] |= kIdentCont;
    for (int c = '0'; c <= '9'; ++c) {
        t.cls[c] = ByteClass::Digit;
        t.flags[c] |= kIdentCont | kDigit | kHexDigit;
    }
    t.cls['0'] = ByteClass::Zero;
    t.cls['"'] = ByteClass::Quote;
    t.cls['/'] = ByteClass::Slash;
    struct P {
        char c;
        SyntaxKind kind;
    };
    constexpr P kPuncts[] = {
        {'(', SyntaxKind::LParen},   {')', SyntaxKind::RParen},    {'{', SyntaxKind::LBrace},
        {'}', SyntaxKind::RBrace},   {'[', SyntaxKind::LBracket},  {']', SyntaxKind::RBracket},
        {',', SyntaxKind::Comma},    {';', SyntaxKind::Semicolon}, {':', SyntaxKind::Colon},
        {'.', SyntaxKind::Dot},      {'@', SyntaxKind::At},        {'|', SyntaxKind::Pipe},
        {'?', SyntaxKind::Question}, {'=', SyntaxKind::Eq},        {'<', SyntaxKind::Lt},
        {'>', SyntaxKind::Gt},       {'+', SyntaxKind::Plus},      {'-', SyntaxKind::Minus},
        {'*', SyntaxKind::Star},     {'%', SyntaxKind::Percent},   {'&', SyntaxKind::Amp},
        {'!', SyntaxKind::Bang},     {'^', SyntaxKind::Caret},     {'~', SyntaxKind::Tilde},
    };
    for (P p : kPuncts) {
        t.cls[static_cast<unsigned char>(p.c)] = ByteClass::Punct;
        t.punct[static_cast<unsigned char>(p.c)] = p.kind;
    }
    return t;
}

constexpr ByteTables kBytes = make_byte_tables();

constexpr bool has_flag(unsigned char b, uint8_t flag) { return (kBytes.flags[b] & flag) != 0; }

// Keyword lookup keyed by (length, first byte): every keyword text starts
// with a lower-case letter or 'O' and is 2 to 11 bytes long, so a small
// bucket table narrows each identifier to at most a few candidates, compared
// with memcmp. Faster than a binary search over all 73 texts for the short
// identifiers that dominate real code.
constexpr size_t kMaxKeywordLen = 11;

struct KeywordBuckets {
    struct Entry {
        std::string_view text;
        SyntaxKind kind;
    };
    std::array<Entry, 73> entries{};
    // bucket_start[len][letter] .. bucket_start[len][letter + 1] indexes
    // entries; letter 26 stands for 'O'.
    std::array<std::array<uint8_t, 28>, kMaxKeywordLen + 1> bucket_start{};
};

constexpr size_t keyword_letter(char c) { return c == 'O' ? 26 : static_cast<size_t>(c - 'a'); }

constexpr KeywordBuckets make_keyword_buckets() {
    KeywordBuckets b{};
    KeywordBuckets::Entry all[73]{};
    size_t n = 0;
#define VESK_KEYWORD(Name, text) all[n++] = KeywordBuckets::Entry{text, SyntaxKind::Name};
#include "syntax/syntax_kind.def"
    size_t out = 0;
    for (size_t len = 0; len <= kMaxKeywordLen; ++len) {
        for (size_t letter = 0; letter < 27; ++letter) {
            b.bucket_start[len][letter] = static_cast<uint8_t>(out);
            for (size_t i = 0; i < n; ++i) {
                if (all[i].text.size() == len && keyword_letter(all[i].text[0]) == letter) b.entries[out++] = all[i];
            }
        }
        b.bucket_start[len][27] = static_cast<uint8_t>(out);
    }
    return b;
}

constexpr KeywordBuckets kKeywords = make_keyword_buckets();
static_assert(kKeywords.bucket_start[kMaxKeywordLen][27] == 73, "every keyword lands in a bucket");

bool may_be_keyword_start(char c) { return (c >= 'a' && c <= 'z') || c == 'O'; }

SyntaxKind keyword_or_ident(const char* word, size_t len) {
    if (len < 2 || len > kMaxKeywordLen || !may_be_keyword_start(word[0])) return SyntaxKind::Ident;
    size_t letter = keyword_letter(word[0]);
    size_t lo = kKeywords.bucket_start[len][letter];
    size_t hi = kKeywords.bucket_start[len][letter + 1];
    for (size_t i = lo; i < hi; ++i) {
        if (std::memcmp(kKeywords.entries[i].text.data(), word, len) == 0) return kKeywords.entries[i].kind;
    }
    return SyntaxKind::Ident;
}

// "int"/"uint" followed by a digit 1-9 and only digits after it.
bool is_sized_int_suffix(const char* p, size_t len) {
    if (len == 0 || p[0] < '1' || p[0] > '9') return false;
    for (size_t i = 1; i < len; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

SyntaxKind classify_word(const char* word, size_t len) {
    if (len == 1 && word[0] == '_') return SyntaxKind::Underscore;
    if (word[0] == 'i' && len > 3 && word[1] == 'n' && word[2] == 't' && is_sized_int_suffix(word + 3, len - 3)) {
        return SyntaxKind::IntType;
    }
    if (word[0] == 'u' && len > 4 && std::memcmp(word, "uint", 4) == 0 && is_sized_int_suffix(word + 4, len - 4)) {
        return SyntaxKind::UintType;
    }
    return keyword_or_ident(word, len);
}

// Length of the well-formed UTF-8 sequence at `p` (lead byte >= 0x80), or 1
// when it is not one: a stray continuation byte, an overlong or surrogate
// form, a value past U+10FFFF or a sequence cut short. Each such byte is an
// invalid character on its own, so a broken sequence never swallows the
// valid text after it.
size_t utf8_sequence_len(const unsigned char* p, const unsigned char* end) {
    auto in = [&](size_t k, unsigned lo, unsigned hi) { return p + k < end && p[k] >= lo && p[k] <= hi; };
    unsigned char b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 1;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 1;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 1;
    }
    return 1;
}

class Lexer {
public:
    explicit Lexer(std::string_view text)
        : base_(reinterpret_cast<const unsigned char*>(text.data())), end_(base_ + text.size()) {}

    LexResult run() {
        LexResult result;
        // Typical code runs at 2.5 to 3 bytes per token (whitespace tokens
        // included). Half the length as capacity means no regrowth for such
        // code and less peak memory than growing past a smaller guess would
        // (old and new buffer live together while the vector moves).
        result.tokens.reserve(static_cast<size_t>(end_ - base_) / 2 + 16);
        diagnostics_ = &result.diagnostics;
        const unsigned char* p = base_;
        while (p < end_) {
            const unsigned char* start = p;
            SyntaxKind kind = next_token(p);
            result.tokens.push_back(LexedToken{range(start, p), kind});
        }
        return result;
    }

private:
    const unsigned char* base_;
    const unsigned char* end_;
    std::vector<Diagnostic>* diagnostics_ = nullptr;

    TextRange range(const unsigned char* start, const unsigned char* end) const {
        return TextRange{static_cast<uint32_t>(start - base_), static_cast<uint32_t>(end - base_)};
    }
    std::string_view text_of(const unsigned char* start, const unsigned char* end) const {
        return {reinterpret_cast<const char*>(start), static_cast<size_t>(end - start)};
    }
    void report(SyntaxErrorKind kind, std::string message, const unsigned char* start, const unsigned char* end) {
        diagnostics_->push_back(Diagnostic{std::move(message), range(start, end), kind});
    }
    bool at(const unsigned char* p, char c) const { return p < end_ && *p == static_cast<unsigned char>(c); }
    bool at_flag(const unsigned char* p, uint8_t flag) const { return p < end_ && has_flag(*p, flag); }

    // Scans one token starting at `p` (p < end_), advances `p` past it and
    // returns its kind. Appends the token's diagnostics, if any.
    SyntaxKind next_token(const unsigned char*& p) {
        const unsigned char* start = p;
        switch (kBytes.cls[*p]) {
            case ByteClass::Space:
                ++p;
                while (at_flag(p, kSpace)) ++p;
                return SyntaxKind::Whitespace;
            case ByteClass::IdentStart:
                ++p;
                while (at_flag(p, kIdentCont)) ++p;
                return classify_word(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
            case ByteClass::Zero: return lex_zero(p);
            case ByteClass::Digit: return lex_decimal(p);
            case ByteClass::Quote: return lex_string(p);
            case ByteClass::Slash: return lex_slash(p);
            case ByteClass::Punct: return lex_punct(p);
            case ByteClass::NonAscii:
                p += utf8_sequence_len(p, end_);
                return invalid_character(start, p);
            case ByteClass::Invalid:
                ++p;
                return invalid_character(start, p);
        }
        ++p;
        return invalid_character(start, p);
    }

    SyntaxKind invalid_character(const unsigned char* start, const unsigned char* end) {
        report(SyntaxErrorKind::InvalidToken, "unexpected character(s): " + debug_quoted(text_of(start, end)), start,
               end);
        return SyntaxKind::LexError;
    }

    // Optional "e"/"E" exponent: a digit 1-9 then digits. Only taken when
    // complete, so 1e03 leaves "e03" for the identifier rule.
    void take_exponent(const unsigned char*& p) const {
        if (p + 1 < end_ && (*p == 'e' || *p == 'E') && p[1] >= '1' && p[1] <= '9') {
            p += 2;
            while (at_flag(p, kDigit)) ++p;
        }
    }

    // After an integer part: ".digits[exponent]" makes a float; otherwise
    // an exponent may follow only when the integer part allows one.
    SyntaxKind finish_number(const unsigned char* start, const unsigned char*& p, bool int_takes_exponent) {
        SyntaxKind kind = SyntaxKind::Integer;
        if (p + 1 < end_ && *p == '.' && has_flag(p[1], kDigit)) {
            p += 2;
            while (at_flag(p, kDigit)) ++p;
            take_exponent(p);
            kind = SyntaxKind::Float;
        } else if (int_takes_exponent) {
            take_exponent(p);
        }
        check_underscores(start, p);
        return kind;
    }

    SyntaxKind lex_zero(const unsigned char*& p) {
        const unsigned char* start = p;
        ++p;
        if (p + 1 < end_ && *p == 'x' && has_flag(p[1], kHexDigit)) {
            p += 2;
            while (at_flag(p, kHexDigit)) ++p;
            return SyntaxKind::Integer;
        }
        if (p + 1 < end_ && *p == 'b' && (p[1] == '0' || p[1] == '1')) {
            p += 2;
            while (at(p, '0') || at(p, '1')) ++p;
            return SyntaxKind::Integer;
        }
        return finish_number(start, p, /*int_takes_exponent=*/false);
    }

    SyntaxKind lex_decimal(const unsigned char*& p) {
        const unsigned char* start = p;
        // Digits and underscores, but the part must end with a digit: any
        // trailing underscores belong to the next token (1_ is 1 then _).
        const unsigned char* last_digit_end = ++p;
        while (p < end_) {
            if (has_flag(*p, kDigit)) last_digit_end = ++p;
            else if (*p == '_') ++p;
            else break;
        }
        p = last_digit_end;
        return finish_number(start, p, /*int_takes_exponent=*/true);
    }

    void check_underscores(const unsigned char* start, const unsigned char* end) {
        std::string_view text = text_of(start, end);
        if (text.find("__") != std::string_view::npos) {
            report(SyntaxErrorKind::MalformedNumericLiteral,
                   "numeric literal " + debug_quoted(text) + " contains consecutive underscores", start, end);
        }
    }

    SyntaxKind lex_string(const unsigned char*& p) {
        const unsigned char* start = p;
        ++p;
        for (;;) {
            // Only '"' and '\\' end ordinary string bytes; skip runs quickly.
            while (p < end_ && *p != '"' && *p != '\\') ++p;
            if (p == end_) break;
            if (*p == '"') {
                ++p;
                return SyntaxKind::String;
            }
            // A backslash: an escape unless the input ends or a line break
            // follows, in which case the string stops before it and the
            // backslash becomes a token of its own.
            if (p + 1 < end_ && p[1] != '\n' && p[1] != '\r') {
                p += 2;
                continue;
            }
            break;
        }
        report(SyntaxErrorKind::UnterminatedString, "unterminated string literal", start, p);
        return SyntaxKind::String;
    }

    SyntaxKind lex_slash(const unsigned char*& p) {
        if (at(p + 1, '/')) {
            p += 2;
            while (p < end_ && *p != '\n' && *p != '\r') ++p;
            return SyntaxKind::LineComment;
        }
        if (at(p + 1, '*')) return lex_block_comment(p);
        ++p;
        return SyntaxKind::Slash;
    }

    SyntaxKind lex_block_comment(const unsigned char*& p) {
        const unsigned char* start = p;
        // The closing "*/" must begin after the opening "/*", so "/*/" is
        // still open.
        const unsigned char* q = p + 2;
        while (q < end_) {
            const void* star = std::memchr(q, '*', static_cast<size_t>(end_ - q));
            if (star == nullptr) break;
            q = static_cast<const unsigned char*>(star) + 1;
            if (q < end_ && *q == '/') {
                p = q + 1;
                return SyntaxKind::BlockComment;
            }
        }
        p = end_;
        report(SyntaxErrorKind::UnterminatedBlockComment, "unterminated block comment", start, p);
        return SyntaxKind::BlockComment;
    }

    SyntaxKind lex_punct(const unsigned char*& p) {
        unsigned char c = *p;
        unsigned char n = p + 1 < end_ ? p[1] : 0;
        SyntaxKind two = SyntaxKind::LexError;
        switch (c) {
            case '!': two = n == '=' ? SyntaxKind::Neq : two; break;
            case '<': two = n == '<' ? SyntaxKind::LtLt : n == '=' ? SyntaxKind::Le : two; break;
            case '>': two = n == '=' ? SyntaxKind::Ge : two; break;
            case '=': two = n == '=' ? SyntaxKind::EqEq : n == '>' ? SyntaxKind::FatArrow : two; break;
            case '-': two = n == '>' ? SyntaxKind::Arrow : two; break;
            case ':': two = n == ':' ? SyntaxKind::ColonColon : two; break;
            case '.': two = n == '.' ? SyntaxKind::DotDot : two; break;
            case '+': two = n == '+' ? SyntaxKind::PlusPlus : two; break;
            case '&': two = n == '&' ? SyntaxKind::AmpAmp : two; break;
            case '|': two = n == '|' ? SyntaxKind::PipePipe : two; break;
            default: break;
        }
        if (two != SyntaxKind::LexError) {
            p += 2;
            return two;
        }
        ++p;
        return kBytes.punct[c];
    }
};

}  // namespace

LexResult lex(std::string_view text) {
    // Ranges are 32-bit; a longer text would silently get wrapped offsets.
    if (text.size() > std::numeric_limits<uint32_t>::max()) {
        std::fprintf(stderr, "text too long for 32-bit offsets: %zu bytes\n", text.size());
        std::abort();
    }
    return Lexer(text).run();
}

}  // namespace vesk::syntax
