#pragma once
// Semantic problems: one record per problem, appended to a list that the
// check continues after. Severity is chosen where a diagnostic is made.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/text_range.h"

namespace vesk::core {

enum class SemanticSeverity : uint8_t { Error = 0, Warning = 1 };

enum class SemanticErrorKind : uint8_t {
#define VESK_SEMANTIC_ERROR(Name, code) Name,
#include "core/diagnostic_kinds.def"
};

inline constexpr uint8_t kSemanticErrorKindCount = [] {
    uint8_t n = 0;
#define VESK_SEMANTIC_ERROR(Name, code) ++n;
#include "core/diagnostic_kinds.def"
    return n;
}();
static_assert(kSemanticErrorKindCount == 95);
static_assert(static_cast<uint8_t>(SemanticErrorKind::DuplicateModule) == 5);
static_assert(static_cast<uint8_t>(SemanticErrorKind::NonExhaustiveMatch) == 72);
static_assert(static_cast<uint8_t>(SemanticErrorKind::RecvAssumptionType) == 94);

// The code editors show ("unresolved-reference", ...).
std::string_view code(SemanticErrorKind kind);
// The enumerator's name (UnresolvedReference, ...).
std::string_view kind_name(SemanticErrorKind kind);
// The kind whose code is `text`, if any.
std::optional<SemanticErrorKind> kind_from_code(std::string_view text);

struct SemanticDiagnostic {
    std::string message;
    syntax::TextRange range;
    SemanticSeverity severity = SemanticSeverity::Error;
    SemanticErrorKind kind = SemanticErrorKind::UnresolvedReference;

    // An error of `kind`.
    static SemanticDiagnostic make(SemanticErrorKind kind, syntax::TextRange range, std::string message) {
        return SemanticDiagnostic{std::move(message), range, SemanticSeverity::Error, kind};
    }

    friend bool operator==(const SemanticDiagnostic&, const SemanticDiagnostic&) = default;
};

using Diagnostics = std::vector<SemanticDiagnostic>;

inline void push(Diagnostics& list, SemanticErrorKind kind, syntax::TextRange range, std::string message) {
    list.push_back(SemanticDiagnostic{std::move(message), range, SemanticSeverity::Error, kind});
}
inline void push_warning(Diagnostics& list, SemanticErrorKind kind, syntax::TextRange range, std::string message) {
    list.push_back(SemanticDiagnostic{std::move(message), range, SemanticSeverity::Warning, kind});
}

// Stable sort by range start: diagnostics at one start keep their order.
void sort_by_start(Diagnostics& list);

// "start..end severity code: message", the line form of fixtures and logs.
std::string format_diagnostic(const SemanticDiagnostic& d);

std::ostream& operator<<(std::ostream& os, const SemanticDiagnostic& d);

}  // namespace vesk::core
