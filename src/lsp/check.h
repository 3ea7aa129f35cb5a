#pragma once
// `vesk-lsp check`: the server's analysis of a project, run once from the
// command line and printed as compiler-style lines.
#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/position.h"

namespace vesk::lsp {

// `path:line:column: error|warning: message [code]`, line and column
// 1-based. `start` is where the diagnostic starts: zero-based line and
// column in Unicode characters (`ColumnUnit::Character`).
std::string format_check_line(std::string_view path, Position start, const analysis::Diagnostic& diagnostic);
// The same, the start converted on `index` (the line index of the file's text).
std::string format_check_line(std::string_view path, const LineIndex& index, const analysis::Diagnostic& diagnostic);

// Where each diagnostic starts, for `format_check_line`: one sweep over the
// text for the whole list, however many diagnostics share a line.
std::vector<Position> check_start_positions(const LineIndex& index,
                                            std::span<const analysis::Diagnostic* const> diagnostics);

// "2 errors, 1 warning in 5 files", then ", 3 skipped" when paths were skipped.
std::string format_check_summary(std::size_t errors, std::size_t warnings, std::size_t files,
                                 std::size_t skipped = 0);

// `text` made safe for a one-line record: line feed, carriage return and tab
// as \n, \r and \t, other C0 controls, DEL and bytes that are not UTF-8 as
// \xNN, C1 controls and U+2028/U+2029 as \uNNNN. Everything else is kept,
// backslashes included (they separate paths on some systems).
std::string escape_for_line(std::string_view text);

// Analyses the roots (none: "."), prints to `out`, reports unusable roots
// and every path under them that could not be analysed to `err`. Returns the
// exit status: 0 without errors, 1 with errors, 2 when a root is missing or
// cannot be listed (nothing is analysed then) or when some path under a root
// was skipped (its line on `err` says why; everything else is analysed and
// printed as usual).
int run_check(const std::vector<std::string>& roots, std::ostream& out, std::ostream& err,
              bool end_process = false);

}  // namespace vesk::lsp
