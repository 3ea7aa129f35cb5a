#pragma once
// The trace switch: VESK_LSP_TRACE turns on the timing lines sent to the
// client as `window/logMessage` (type Log).
#include <optional>
#include <string_view>

namespace vesk::lsp {

inline constexpr std::string_view kTraceVariable = "VESK_LSP_TRACE";

// The rule on the raw value (none when the variable is not set): off when
// unset, not valid UTF-8, blank, exactly "0", or "false" in any ASCII case
// (after trimming white space); on for anything else.
bool parse_trace_switch(std::optional<std::string_view> raw);

// Read from the environment once, on first use, for the process lifetime.
bool trace_enabled();

}  // namespace vesk::lsp
