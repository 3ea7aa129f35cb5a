/*
 * Turns the trace environment variable into one on/off answer, which `trace_enabled` caches for
 * the process.
 */
#include "lsp/trace.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lsp/utf8.h"

namespace vesk::lsp {

bool parse_trace_switch(std::optional<std::string_view> raw) {
    if (!raw || !is_valid_utf8(*raw)) return false;
    const std::string_view value = trim_unicode_whitespace(*raw);
    if (value.empty() || value == "0") return false;
    return !equals_ignoring_ascii_case(value, "false");
}

bool trace_enabled() {
    static const bool enabled = [] {
        // The name is copied into a std::string because `getenv` needs a null-terminated name,
        // which a string_view does not promise.
        const char* raw = std::getenv(std::string(kTraceVariable).c_str());
        return parse_trace_switch(raw ? std::optional<std::string_view>(raw) : std::nullopt);
    }();
    return enabled;
}

}  // namespace vesk::lsp
