/*
 * Builds lookup tables from diagnostic_kinds.def by expanding its macros once per column, checks
 * at compile time that each message template is well formed and sits under its own kind, and fills
 * templates at run time. A check calls report, which finds the message's kind and renders its
 * template through fill_template. A fill fault stops the process, because it means a check and the
 * list disagree. The tables are indexed by the enums' underlying values, which line up because the
 * header's enums expand the same list in the same order.
 */
#include "core/diagnostic.h"

#include <algorithm>
#include <array>

#include "core/fatal.h"

namespace vesk::core {

namespace {

// Row i of each kind table belongs to the SemanticErrorKind whose value is i, because the enum is
// expanded from the same list in the same order.
constexpr std::array<std::string_view, kSemanticErrorKindCount> kCodes = {
#define VESK_SEMANTIC_ERROR(Name, code, severity) code,
#include "core/diagnostic_kinds.def"
};

constexpr std::array<std::string_view, kSemanticErrorKindCount> kNames = {
#define VESK_SEMANTIC_ERROR(Name, code, severity) #Name,
#include "core/diagnostic_kinds.def"
};

constexpr std::array<SemanticSeverity, kSemanticErrorKindCount> kSeverities = {
#define VESK_SEMANTIC_ERROR(Name, code, severity) SemanticSeverity::severity,
#include "core/diagnostic_kinds.def"
};

// The message tables are indexed by MessageId. kMessageKinds gives each message the kind it is
// listed under.
constexpr std::array<SemanticErrorKind, kMessageCount> kMessageKinds = {
#define VESK_MESSAGE(Kind, Name, text) SemanticErrorKind::Kind,
#include "core/diagnostic_kinds.def"
};

constexpr std::array<std::string_view, kMessageCount> kMessageNames = {
#define VESK_MESSAGE(Kind, Name, text) #Name,
#include "core/diagnostic_kinds.def"
};

constexpr std::array<std::string_view, kMessageCount> kMessageTemplates = {
#define VESK_MESSAGE(Kind, Name, text) text,
#include "core/diagnostic_kinds.def"
};

// A hole name may hold only ASCII letters, digits and underscore. Any other character ends the
// name.
constexpr bool is_hole_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Walks a template once: `on_text` gets each piece of literal text (an
// escaped brace as its single brace), `on_hole` each hole name. False when a
// brace is neither doubled nor part of a `{name}`.
template <typename OnText, typename OnHole>
constexpr bool walk_template(std::string_view text, OnText on_text, OnHole on_hole) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '{' && c != '}') {
            // When no brace remains, find_first_of answers npos and min clamps it to the end, so
            // the rest of the text is one piece.
            const size_t next = std::min(text.find_first_of("{}", i), text.size());
            on_text(text.substr(i, next - i));
            i = next;
            continue;
        }
        // A doubled brace emits a single brace as text: `a{{b` yields the pieces `a`, `{` and `b`.
        if (i + 1 < text.size() && text[i + 1] == c) {
            on_text(text.substr(i, 1));
            i += 2;
            continue;
        }
        // A lone `}` is always stray, because a hole consumes its own closing brace.
        if (c == '}') return false;
        size_t end = i + 1;
        while (end < text.size() && is_hole_char(text[end])) ++end;
        // Rejects an empty name `{}`, a name that runs to the end of the text, and a name followed
        // by anything but `}`. For example, `{a b}` fails at the space.
        if (end == i + 1 || end == text.size() || text[end] != '}') return false;
        // For `x {name}!` the hole is passed as `name`, without braces, and scanning resumes at
        // `!`.
        on_hole(text.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return true;
}

// Runs at compile time, so a stray brace in a template fails the build instead of stopping a run.
constexpr bool every_template_is_well_formed() {
    for (std::string_view text : kMessageTemplates) {
        if (!walk_template(text, [](std::string_view) {}, [](std::string_view) {})) return false;
    }
    return true;
}
static_assert(every_template_is_well_formed(), "a template in diagnostic_kinds.def has a stray brace");

// Each message line names the kind line it follows, so a template cannot
// drift away from its kind when the list is edited.
constexpr bool messages_follow_their_kind() {
    // current holds the last kind line seen. A message that comes before any kind line compares
    // against -1, which matches no kind.
    int current = -1;
    bool ok = true;
#define VESK_SEMANTIC_ERROR(Name, code, severity) current = static_cast<int>(SemanticErrorKind::Name);
#define VESK_MESSAGE(Kind, Name, text) ok = ok && current == static_cast<int>(SemanticErrorKind::Kind);
#include "core/diagnostic_kinds.def"
    return ok;
}
static_assert(messages_follow_their_kind(), "a message in diagnostic_kinds.def is not under its own kind");

// The first argument with that hole wins. fill_template has already rejected duplicates before
// this is called.
std::optional<std::string_view> value_of(std::span<const MessageArg> args, std::string_view hole) {
    for (const MessageArg& arg : args) {
        if (arg.hole == hole) return arg.value;
    }
    return std::nullopt;
}

}  // namespace

// Precondition: kind is a declared enumerator. The value indexes the table directly.
std::string_view code(SemanticErrorKind kind) { return kCodes[static_cast<uint8_t>(kind)]; }

std::string_view kind_name(SemanticErrorKind kind) { return kNames[static_cast<uint8_t>(kind)]; }

// A linear scan. An unknown code gives nullopt.
std::optional<SemanticErrorKind> kind_from_code(std::string_view text) {
    for (uint8_t i = 0; i < kSemanticErrorKindCount; ++i) {
        if (kCodes[i] == text) return static_cast<SemanticErrorKind>(i);
    }
    return std::nullopt;
}

SemanticSeverity default_severity(SemanticErrorKind kind) { return kSeverities[static_cast<uint8_t>(kind)]; }

SemanticErrorKind message_kind(MessageId id) { return kMessageKinds[static_cast<uint16_t>(id)]; }

std::string_view message_name(MessageId id) { return kMessageNames[static_cast<uint16_t>(id)]; }

std::string_view message_template(MessageId id) { return kMessageTemplates[static_cast<uint16_t>(id)]; }

// Repeats are skipped, so `{a} {b} {a}` gives `a`, `b`. A malformed template clears any holes
// already gathered.
std::vector<std::string_view> template_holes(std::string_view text) {
    std::vector<std::string_view> holes;
    const bool ok = walk_template(text, [](std::string_view) {}, [&](std::string_view hole) {
        if (std::find(holes.begin(), holes.end(), hole) == holes.end()) holes.push_back(hole);
    });
    if (!ok) holes.clear();
    return holes;
}

FilledTemplate fill_template(std::string_view text, std::span<const MessageArg> args) {
    // Duplicate hole names among the arguments are rejected pairwise before any text is built.
    for (size_t i = 0; i < args.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (args[j].hole == args[i].hole) return {{}, "hole `" + std::string(args[i].hole) + "` is given twice"};
        }
    }
    FilledTemplate out;
    std::vector<std::string_view> used;
    // A missing value does not stop the walk. Only the first missing hole is recorded, and the
    // walk continues, so a stray brace found later still decides the returned fault.
    const bool ok = walk_template(text, [&](std::string_view piece) { out.text += piece; },
                                  [&](std::string_view hole) {
                                      auto value = value_of(args, hole);
                                      if (!value) {
                                          if (out.fault.empty()) out.fault = "no value for hole `" + std::string(hole) + "`";
                                          return;
                                      }
                                      // The value is appended as it is and never walked, so a
                                      // brace inside it stays text.
                                      out.text += *value;
                                      used.push_back(hole);
                                  });
    // A brace fault takes precedence over a missing value.
    if (!ok) return {{}, "the template has a brace that is neither doubled nor a hole"};
    if (!out.fault.empty()) return {{}, std::move(out.fault)};
    // Each argument must have been used by some hole. With args `name` and `type` and the template
    // `{name}`, this fails on `type`.
    for (const MessageArg& arg : args) {
        if (std::find(used.begin(), used.end(), arg.hole) == used.end()) {
            return {{}, "the template has no hole `" + std::string(arg.hole) + "`"};
        }
    }
    return out;
}

std::string render_message(MessageId id, std::initializer_list<MessageArg> args) {
    // The elements of an initializer_list are contiguous, so a span over begin() and size() sees
    // them in place.
    FilledTemplate filled = fill_template(message_template(id), std::span<const MessageArg>(args.begin(), args.size()));
    if (!filled.fault.empty()) {
        stop_process("message " + std::string(message_name(id)) + ": " + filled.fault);
    }
    return std::move(filled.text);
}

void report(Diagnostics& list, MessageId id, syntax::TextRange range, std::initializer_list<MessageArg> args) {
    const SemanticErrorKind kind = message_kind(id);
    // The message is rendered before the push, so a fill fault stops the process without appending
    // anything. The severity always comes from the kind's default.
    list.push_back(SemanticDiagnostic{render_message(id, args), range, default_severity(kind), kind});
}

void sort_by_start(Diagnostics& list) {
    // stable_sort keeps report order among diagnostics with equal starts. The range end is not
    // compared.
    std::stable_sort(list.begin(), list.end(), [](const SemanticDiagnostic& a, const SemanticDiagnostic& b) {
        return a.range.start < b.range.start;
    });
}

std::string format_diagnostic(const SemanticDiagnostic& d) {
    // Yields `3..7 error <code>: <message>` for a range 3..7. Every severity other than Error
    // prints as warning.
    std::string out = std::to_string(d.range.start) + ".." + std::to_string(d.range.end);
    out += d.severity == SemanticSeverity::Error ? " error " : " warning ";
    out += code(d.kind);
    out += ": ";
    out += d.message;
    return out;
}

std::ostream& operator<<(std::ostream& os, const SemanticDiagnostic& d) { return os << format_diagnostic(d); }

}  // namespace vesk::core
