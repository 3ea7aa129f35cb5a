#pragma once
// Diagnostics of one file as the analysis produces them (byte ranges) and
// their published LSP form.
#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/position.h"
#include "lsp/protocol.h"

namespace vesk::lsp::analysis {

struct ByteRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct Diagnostic {
    std::string message;
    std::string_view code;  // a static code string such as "unresolved-reference"
    ByteRange range;
    std::uint8_t severity = 0;  // 0 error, 1 warning
};

inline constexpr std::string_view kDiagnosticSource = "vesk";

// The published form: range converted on the file's analysed text,
// severity shifted to the protocol's numbering, source "vesk".
lsp::Diagnostic to_lsp_diagnostic(const Diagnostic& diagnostic, const LineIndex& index);

}  // namespace vesk::lsp::analysis
