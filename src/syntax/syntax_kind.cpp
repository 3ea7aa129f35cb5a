/*
 * Turns the X-macro list in syntax_kind.def into constant tables: kind names and fixed texts,
 * indexed by raw discriminant, and a keyword table sorted by text for binary search.
 */
#include "syntax/syntax_kind.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace vesk::syntax {
namespace {

// Each macro emits one entry in the same order as the enum, so the raw discriminant indexes the
// array directly.
constexpr std::array<std::string_view, kSyntaxKindCount> kNames = {
#define VESK_TOKEN(Name) #Name,
#define VESK_KEYWORD(Name, text) #Name,
#define VESK_PUNCT(Name, text) #Name,
#define VESK_NODE(Name) #Name,
#include "syntax/syntax_kind.def"
};

// Token and node kinds get an empty view, which kind_text returns for them.
constexpr std::array<std::string_view, kSyntaxKindCount> kTexts = {
#define VESK_TOKEN(Name) std::string_view{},
#define VESK_KEYWORD(Name, text) text,
#define VESK_PUNCT(Name, text) text,
#define VESK_NODE(Name) std::string_view{},
#include "syntax/syntax_kind.def"
};

struct KeywordEntry {
    std::string_view text;
    SyntaxKind kind;
};

// Keywords are listed alphabetically by kind name, which is not quite the
// byte order of their texts ("Optional" and "value_cast"), so sort once at
// compile time and binary-search.
constexpr auto make_keyword_table() {
    // Sized for the keyword kinds AbstractKw..ZipKw, which are 10..82 in the header.
    std::array<KeywordEntry, 73> table{};
    size_t n = 0;
#define VESK_KEYWORD(Name, text) table[n++] = KeywordEntry{text, SyntaxKind::Name};
#include "syntax/syntax_kind.def"
    // Insertion sort by text, run during constant evaluation.
    for (size_t i = 1; i < table.size(); ++i) {
        for (size_t j = i; j > 0 && table[j].text < table[j - 1].text; --j) {
            auto tmp = table[j];
            table[j] = table[j - 1];
            table[j - 1] = tmp;
        }
    }
    return table;
}

constexpr auto kKeywords = make_keyword_table();

}  // namespace

SyntaxKind from_raw(uint16_t raw) {
    if (raw >= kSyntaxKindCount) {
        std::fprintf(stderr, "invalid SyntaxKind discriminant: %u\n", static_cast<unsigned>(raw));
        std::abort();
    }
    return static_cast<SyntaxKind>(raw);
}

std::string_view kind_name(SyntaxKind k) { return kNames[to_raw(k)]; }

std::string_view kind_text(SyntaxKind k) { return kTexts[to_raw(k)]; }

std::optional<SyntaxKind> keyword_from_text(std::string_view word) {
    // Words with lengths outside this range are rejected without searching.
    if (word.size() < 2 || word.size() > 11) return std::nullopt;
    // Lower-bound search: lo ends at the first entry whose text is not less than `word`, so a hit
    // still needs an exact compare.
    size_t lo = 0, hi = kKeywords.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kKeywords[mid].text < word) lo = mid + 1;
        else hi = mid;
    }
    if (lo < kKeywords.size() && kKeywords[lo].text == word) return kKeywords[lo].kind;
    return std::nullopt;
}

}  // namespace vesk::syntax
