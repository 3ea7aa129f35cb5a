#pragma once
// `vesk-lsp check`: the server's analysis of a project, run once from the
// command line and printed as compiler-style lines, JSON or SARIF.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/position.h"

namespace vesk::lsp {

// What `check` prints on standard output.
enum class CheckFormat : std::uint8_t {
    // `path:line:column: severity: message [code]` lines and a summary.
    text,
    // One JSON array, one object per diagnostic and per line.
    json,
    // A SARIF 2.1.0 log, for code-scanning services.
    sarif,
};

// The format named `name` ("text", "json" or "sarif"), if any.
std::optional<CheckFormat> parse_check_format(std::string_view name);

// One diagnostic as `check` reports it: line and column 1-based, counted in
// Unicode characters; the end is where the range ends (exclusive).
struct CheckRecord {
    std::string_view path;  // as printed, not escaped
    Position start;         // zero-based, as `LineIndex` gives it
    Position end;
    const analysis::Diagnostic* diagnostic = nullptr;
};

// `{"path":…,"line":…,"column":…,"end":{"line":…,"column":…},"severity":…,
// "code":…,"message":…}` on one line. Bytes that are not UTF-8 become U+FFFD.
std::string format_check_json(const CheckRecord& record);

// The relative URI reference of a relative path (separators as "/", other
// bytes outside the unreserved set and "/" percent-encoded), or the `file`
// URI of an absolute one: SARIF's artifact location.
std::string check_artifact_uri(std::string_view path);

// `path:line:column: error|warning: message [code]`, line and column
// 1-based. `start` is where the diagnostic starts: zero-based line and
// column in Unicode characters (`ColumnUnit::Character`).
std::string format_check_line(std::string_view path, Position start, const analysis::Diagnostic& diagnostic);
// The same line appended to `out` (no line feed), for a printer that reuses one buffer.
void append_check_line(std::string& out, std::string_view path, Position start,
                       const analysis::Diagnostic& diagnostic);
// The same, the start converted on `index` (the line index of the file's text).
std::string format_check_line(std::string_view path, const LineIndex& index, const analysis::Diagnostic& diagnostic);

// Where each diagnostic starts, for `format_check_line`: one sweep over the
// text for the whole list, however many diagnostics share a line.
std::vector<Position> check_start_positions(const LineIndex& index,
                                            std::span<const analysis::Diagnostic* const> diagnostics);
// Where each diagnostic starts and ends (start of the i-th at 2i, its end
// at 2i + 1), in one sweep as above.
std::vector<Position> check_range_positions(const LineIndex& index,
                                            std::span<const analysis::Diagnostic* const> diagnostics);

// "2 errors, 1 warning in 5 files", then ", 3 skipped" when paths were skipped.
std::string format_check_summary(std::size_t errors, std::size_t warnings, std::size_t files,
                                 std::size_t skipped = 0);

// `text` made safe for a one-line record: line feed, carriage return and tab
// as \n, \r and \t, other C0 controls, DEL and bytes that are not UTF-8 as
// \xNN, C1 controls and U+2028/U+2029 as \uNNNN. Everything else is kept,
// backslashes included (they separate paths on some systems).
std::string escape_for_line(std::string_view text);

// A root as `check` was given it.
struct CheckRoot {
    std::string given;                // as typed, for the printed paths
    std::filesystem::path absolute;   // made absolute and normalised
};

// How `check` names the file of `uri`: its path below the first root that
// holds it, starting with that root as typed, normalised; the file's own
// path when no root holds it, and the URI itself when it names no file.
// Not escaped: names keep their bytes until printed.
std::string check_display_path(const std::vector<CheckRoot>& roots, std::string_view uri);

// The same names, each directory's part made once: a project of thousands
// of files has few directories, and making that part parses a URI and
// walks path names.
class CheckDisplayPaths {
public:
    explicit CheckDisplayPaths(const std::vector<CheckRoot>& roots) : roots_(roots) {}
    std::string of(std::string_view uri);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    const std::vector<CheckRoot>& roots_;
    // Directory URI (up to its last '/') -> its display path; none when the
    // directory part names no path.
    std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>> directories_;
};

// Analyses the roots (none: "."), prints to `out`, reports unusable roots
// and every path under them that could not be analysed to `err`. Returns the
// exit status: 0 without errors, 1 with errors, 2 when a root is missing or
// cannot be listed (nothing is analysed then) or when some path under a root
// was skipped (its line on `err` says why; everything else is analysed and
// printed as usual). `format` chooses what goes to `out`; `err` and the exit
// status are the same in every format.
int run_check(const std::vector<std::string>& roots, std::ostream& out, std::ostream& err,
              bool end_process = false, CheckFormat format = CheckFormat::text);

}  // namespace vesk::lsp
