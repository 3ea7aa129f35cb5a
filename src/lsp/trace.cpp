#include "lsp/trace.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool parse_trace_switch(std::optional<std::string_view> raw) {
    if (!raw || !is_valid_utf8(*raw)) return false;
    const std::string_view value = trim_unicode_whitespace(*raw);
    if (value.empty() || value == "0") return false;
    return !equals_ignoring_ascii_case(value, "false");
}

bool trace_enabled() {
    static const bool enabled = [] {
        const char* raw = std::getenv(std::string(kTraceVariable).c_str());
        return parse_trace_switch(raw ? std::optional<std::string_view>(raw) : std::nullopt);
    }();
    return enabled;
}

}  // namespace vesk::lsp
