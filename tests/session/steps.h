#pragma once
// One step of a fuzzed editing session and its one-line text form, so that a
// failing run can be written down as it goes and replayed exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::session {

// Kinds of step. A disk step (write, remove, rename) is always followed by
// the rescan a watched-files notification sends, so the analysis never
// legitimately lags behind the disk when diagnostics are compared.
#define VESK_SESSION_STEP_KINDS(X) \
    X(write)                       \
    X(remove)                      \
    X(rename)                      \
    X(open)                        \
    X(change)                      \
    X(close)                       \
    X(request)                     \
    X(refresh)

enum class StepKind {
#define X(name) name,
    VESK_SESSION_STEP_KINDS(X)
#undef X
};

#define VESK_SESSION_REQUEST_KINDS(X) \
    X(hover)                          \
    X(definition)                     \
    X(references)                     \
    X(links)                          \
    X(symbols)                        \
    X(workspace_symbols)              \
    X(prepare_rename)                 \
    X(rename)                         \
    X(completion)                     \
    X(tokens_full)                    \
    X(tokens_delta)

enum class RequestKind {
#define X(name) name,
    VESK_SESSION_REQUEST_KINDS(X)
#undef X
};
inline constexpr int kRequestKinds = 0
#define X(name) +1
    VESK_SESSION_REQUEST_KINDS(X)
#undef X
    ;

struct Place {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
};

// One LSP content change; no range replaces the whole text.
struct Change {
    std::optional<std::pair<Place, Place>> range;
    std::string text;
};

// Documents and files are named relative to the session's base directory
// ("root/m1.vesk", "outside/x.vesk") or by a non-file URI ("untitled:n"),
// so a recorded session replays in any temporary directory.
struct Step {
    StepKind kind = StepKind::refresh;
    std::string name;   // file or document
    std::string other;  // rename target; a request's query, new name or result id
    std::string text;   // bytes written, or the text opened
    std::vector<Change> changes;
    RequestKind request = RequestKind::hover;
    Place at;
    bool flag = false;  // references: include the declaration
};

std::string_view kind_name(StepKind kind);
std::string_view request_name(RequestKind kind);

// The step on one line (strings percent-escaped, so any bytes survive).
std::string encode_step(const Step& step);
// None when the line is not a step written by `encode_step`.
std::optional<Step> decode_step(std::string_view line);

// A short readable summary for logs: long texts are abbreviated.
std::string describe_step(const Step& step);

}  // namespace vesk::session
