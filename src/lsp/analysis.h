#pragma once
// Diagnostics of one file as the analysis produces them (byte ranges) and
// their published LSP form.
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "core/program.h"
#include "lsp/position.h"
#include "lsp/protocol.h"
#include "syntax/diagnostic.h"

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

// One entry per syntax error, same order: severity error, the code of its kind.
std::vector<Diagnostic> syntax_diagnostics(const std::vector<syntax::Diagnostic>& diagnostics);

// Every validator's findings for one program file, as resolved.
std::vector<Diagnostic> semantic_diagnostics(const core::ProgramFile& file);

// The published form: range converted on the file's analysed text,
// severity shifted to the protocol's numbering, source "vesk".
lsp::Diagnostic to_lsp_diagnostic(const Diagnostic& diagnostic, const LineIndex& index);

}  // namespace vesk::lsp::analysis
