#pragma once
// Diagnostics of one file as the analysis produces them (byte ranges) and
// their published LSP form.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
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

// The most diagnostics published for one file. Past it an editor shows
// nothing useful (a binary file read as text has one per byte) and every
// publish costs the client a full list; the rest are summed up in one
// closing diagnostic instead. `check` prints them all.
inline constexpr std::size_t kMaxPublishedDiagnostics = 1000;
inline constexpr std::string_view kOmittedDiagnosticsCode = "too-many-diagnostics";

// One entry per syntax error, same order: severity error, the code of its kind.
std::vector<Diagnostic> syntax_diagnostics(const std::vector<syntax::Diagnostic>& diagnostics);

// Every validator's findings for file `file` of a program, as resolved.
std::vector<Diagnostic> semantic_diagnostics(const core::types::ProgramView& program, core::FileIndex file);

// One file's diagnostics in the order they are published and printed: the
// syntax list, then the semantic list, stably sorted by start (equal starts
// keep syntax before semantic and each list's order). Pointers into the two
// lists. Each list comes as a few ascending runs (lexer, parser, resolution,
// validators), which are merged: linear for such lists, however long.
std::vector<const Diagnostic*> report_order(std::span<const Diagnostic> syntax,
                                            std::span<const Diagnostic> semantic);

// The published form: range converted on the file's analysed text,
// severity shifted to the protocol's numbering, source "vesk".
lsp::Diagnostic to_lsp_diagnostic(const Diagnostic& diagnostic, const LineIndex& index);

// A file's list as published (`diagnostics` in report order): the first
// `kMaxPublishedDiagnostics` in their published form and, when there are
// more, one closing diagnostic at the start of the first one left out that
// says how many were left out, as severe as the most severe of them. The
// closing one depends only on the list, so an unchanged list publishes equal.
// Time linear in the text and the published diagnostics.
std::vector<lsp::Diagnostic> to_published_diagnostics(std::span<const Diagnostic* const> diagnostics,
                                                      const LineIndex& index);

}  // namespace vesk::lsp::analysis
