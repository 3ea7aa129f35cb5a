#pragma once
// SyntaxKind: the single enumeration of token and node kinds, generated from
// syntax_kind.def together with names, keyword texts and the range tests.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk::syntax {

enum class SyntaxKind : uint16_t {
#define VESK_TOKEN(Name) Name,
#define VESK_KEYWORD(Name, text) Name,
#define VESK_PUNCT(Name, text) Name,
#define VESK_NODE(Name) Name,
#include "syntax/syntax_kind.def"
};

inline constexpr uint16_t kSyntaxKindCount = static_cast<uint16_t>(SyntaxKind::Error) + 1;
static_assert(kSyntaxKindCount == 259);
static_assert(static_cast<uint16_t>(SyntaxKind::AbstractKw) == 10);
static_assert(static_cast<uint16_t>(SyntaxKind::ZipKw) == 82);
static_assert(static_cast<uint16_t>(SyntaxKind::LParen) == 83);
static_assert(static_cast<uint16_t>(SyntaxKind::LtLt) == 120);
static_assert(static_cast<uint16_t>(SyntaxKind::Eof) == 121);
static_assert(static_cast<uint16_t>(SyntaxKind::Root) == 122);
static_assert(static_cast<uint16_t>(SyntaxKind::Path) == 257);

constexpr uint16_t to_raw(SyntaxKind k) { return static_cast<uint16_t>(k); }

// Stops the process with "invalid SyntaxKind discriminant: <raw>" for raw >= 259.
SyntaxKind from_raw(uint16_t raw);

// The kind's name as written in the list (LParen, Semicolon, ModuleDecl, ...).
// User-visible: parser messages say "expected " followed by it.
std::string_view kind_name(SyntaxKind k);

// The fixed text of a keyword or punctuation kind; empty for every other kind.
std::string_view kind_text(SyntaxKind k);

// The keyword whose text is exactly `word`, if any. Does not allocate.
std::optional<SyntaxKind> keyword_from_text(std::string_view word);

constexpr bool is_trivia(SyntaxKind k) {
    return k == SyntaxKind::Whitespace || k == SyntaxKind::LineComment || k == SyntaxKind::BlockComment;
}
constexpr bool is_keyword(SyntaxKind k) { return to_raw(k) >= to_raw(SyntaxKind::AbstractKw) && to_raw(k) <= to_raw(SyntaxKind::ZipKw); }
constexpr bool is_punct(SyntaxKind k) { return to_raw(k) >= to_raw(SyntaxKind::LParen) && to_raw(k) <= to_raw(SyntaxKind::LtLt); }
// Token kinds are 0..121 (Eof included); nodes are Root..Error.
constexpr bool is_token(SyntaxKind k) { return to_raw(k) <= to_raw(SyntaxKind::Eof); }
constexpr bool is_node(SyntaxKind k) { return to_raw(k) >= to_raw(SyntaxKind::Root); }
constexpr bool is_literal(SyntaxKind k) { return to_raw(k) >= to_raw(SyntaxKind::Integer) && to_raw(k) <= to_raw(SyntaxKind::String); }

// Binding of SyntaxKind to the lossless tree's raw 16-bit kinds.
struct VeskLanguage {
    static SyntaxKind kind_from_raw(uint16_t raw) { return from_raw(raw); }
    static uint16_t kind_to_raw(SyntaxKind k) { return to_raw(k); }
};

}  // namespace vesk::syntax
