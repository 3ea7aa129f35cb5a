#include "core/diagnostic.h"

#include <algorithm>
#include <array>

namespace vesk::core {

namespace {

constexpr std::array<std::string_view, kSemanticErrorKindCount> kCodes = {
#define VESK_SEMANTIC_ERROR(Name, code) code,
#include "core/diagnostic_kinds.def"
};

constexpr std::array<std::string_view, kSemanticErrorKindCount> kNames = {
#define VESK_SEMANTIC_ERROR(Name, code) #Name,
#include "core/diagnostic_kinds.def"
};

}  // namespace

std::string_view code(SemanticErrorKind kind) { return kCodes[static_cast<uint8_t>(kind)]; }

std::string_view kind_name(SemanticErrorKind kind) { return kNames[static_cast<uint8_t>(kind)]; }

std::optional<SemanticErrorKind> kind_from_code(std::string_view text) {
    for (uint8_t i = 0; i < kSemanticErrorKindCount; ++i) {
        if (kCodes[i] == text) return static_cast<SemanticErrorKind>(i);
    }
    return std::nullopt;
}

void sort_by_start(Diagnostics& list) {
    std::stable_sort(list.begin(), list.end(), [](const SemanticDiagnostic& a, const SemanticDiagnostic& b) {
        return a.range.start < b.range.start;
    });
}

std::string format_diagnostic(const SemanticDiagnostic& d) {
    std::string out = std::to_string(d.range.start) + ".." + std::to_string(d.range.end);
    out += d.severity == SemanticSeverity::Error ? " error " : " warning ";
    out += code(d.kind);
    out += ": ";
    out += d.message;
    return out;
}

std::ostream& operator<<(std::ostream& os, const SemanticDiagnostic& d) { return os << format_diagnostic(d); }

}  // namespace vesk::core
