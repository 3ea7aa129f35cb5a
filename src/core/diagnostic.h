#pragma once
// Semantic problems: one record per problem, appended to a list that the
// check continues after. Each kind has a default severity and its message
// templates in diagnostic_kinds.def; a check names a message and supplies the
// values of its holes (`report`), so no wording is written at a call site.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/text_range.h"

namespace vesk::core {

enum class SemanticSeverity : uint8_t { Error = 0, Warning = 1 };

enum class SemanticErrorKind : uint8_t {
#define VESK_SEMANTIC_ERROR(Name, code, severity) Name,
#include "core/diagnostic_kinds.def"
};

inline constexpr uint8_t kSemanticErrorKindCount = [] {
    uint8_t n = 0;
#define VESK_SEMANTIC_ERROR(Name, code, severity) ++n;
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
// The severity a diagnostic of `kind` gets from `report`.
SemanticSeverity default_severity(SemanticErrorKind kind);

// One message template of the list, in list order (grouped by kind).
enum class MessageId : uint16_t {
#define VESK_MESSAGE(Kind, Name, text) Name,
#include "core/diagnostic_kinds.def"
};

inline constexpr uint16_t kMessageCount = [] {
    uint16_t n = 0;
#define VESK_MESSAGE(Kind, Name, text) ++n;
#include "core/diagnostic_kinds.def"
    return n;
}();

// The value of one hole: `{hole}` in the template becomes `value`.
struct MessageArg {
    std::string_view hole;
    std::string_view value;
};

SemanticErrorKind message_kind(MessageId id);
std::string_view message_name(MessageId id);
std::string_view message_template(MessageId id);

// The hole names of a template in order of first appearance, each once.
// Empty for a template that is not well formed (see fill_template).
std::vector<std::string_view> template_holes(std::string_view text);

// A template with its holes filled, or why it could not be: a hole without a
// value, a value for no hole, a hole given twice, or a brace that is neither
// `{{`, `}}` nor part of `{name}`. Values are copied as they are (a brace in a
// value is text, never a hole).
struct FilledTemplate {
    std::string text;
    std::string fault;  // empty when filled
};
FilledTemplate fill_template(std::string_view text, std::span<const MessageArg> args);

// The message's text with its holes filled; a missing or unknown hole is an
// internal fault that stops the process (a check and the list disagree).
std::string render_message(MessageId id, std::initializer_list<MessageArg> args);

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

// Appends a diagnostic of the message's kind, with the kind's default severity.
void report(Diagnostics& list, MessageId id, syntax::TextRange range, std::initializer_list<MessageArg> args);

// Stable sort by range start: diagnostics at one start keep their order.
void sort_by_start(Diagnostics& list);

// "start..end severity code: message", the line form of fixtures and logs.
std::string format_diagnostic(const SemanticDiagnostic& d);

std::ostream& operator<<(std::ostream& os, const SemanticDiagnostic& d);

}  // namespace vesk::core
