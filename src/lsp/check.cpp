#include "lsp/check.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "lsp/position.h"
#include "lsp/uri.h"
#include "lsp/utf8.h"
#include "lsp/workspace.h"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

std::string plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

struct Root {
    std::string given;  // as typed, for the printed paths
    fs::path absolute;
};

// Why `path` cannot serve as a root, if it cannot.
std::optional<std::string> check_root(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return "no such directory";
    if (!fs::is_directory(status)) return "not a directory";
    fs::directory_iterator listing(path, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

// The path as found under the first root that holds it, escaped for one line.
// Names keep their bytes until escaped: two names that differ only in bytes
// that are not UTF-8 must not print alike.
std::string display_path(const std::vector<Root>& roots, const fs::path& path) {
    for (const Root& root : roots) {
        const auto components = raw_components_under(root.absolute, path);
        if (!components) continue;
        fs::path shown = root.given;
        for (const std::string& part : *components) shown /= part;
        return escape_for_line(shown.lexically_normal().string());
    }
    return escape_for_line(path.string());
}

std::string display_uri(const std::vector<Root>& roots, const std::string& uri) {
    const auto path = file_uri_to_path(uri);
    return path ? display_path(roots, *path) : escape_for_line(uri);
}

// "vesk-lsp check: skipped 'PATH': REASON" for every path the scan could not
// analyse, sorted by path.
std::vector<std::string> skip_lines(const std::vector<Root>& roots, const std::vector<SkippedPath>& skipped) {
    std::vector<std::pair<std::string, std::string>> shown;
    shown.reserve(skipped.size());
    for (const SkippedPath& skip : skipped) shown.emplace_back(display_path(roots, skip.path), escape_for_line(skip.reason));
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::vector<std::string> lines;
    lines.reserve(shown.size());
    for (const auto& [path, reason] : shown) lines.push_back("vesk-lsp check: skipped '" + path + "': " + reason);
    return lines;
}

struct FileReport {
    std::string path;
    const Input* input = nullptr;
    std::vector<const analysis::Diagnostic*> diagnostics;  // in report order, into the program
};

}  // namespace

std::string format_check_line(std::string_view path, Position start, const analysis::Diagnostic& diagnostic) {
    return std::string(path) + ":" + std::to_string(std::uint64_t{start.line} + 1) + ":" +
           std::to_string(std::uint64_t{start.character} + 1) + ": " +
           (diagnostic.severity == 0 ? "error" : "warning") + ": " + diagnostic.message + " [" +
           std::string(diagnostic.code) + "]";
}

std::string format_check_line(std::string_view path, const LineIndex& index, const analysis::Diagnostic& diagnostic) {
    const std::uint32_t start[] = {diagnostic.range.start};
    return format_check_line(path, index.positions(start, ColumnUnit::Character).front(), diagnostic);
}

std::vector<Position> check_start_positions(const LineIndex& index,
                                            std::span<const analysis::Diagnostic* const> diagnostics) {
    std::vector<std::uint32_t> starts;
    starts.reserve(diagnostics.size());
    for (const analysis::Diagnostic* diagnostic : diagnostics) starts.push_back(diagnostic->range.start);
    return index.positions(starts, ColumnUnit::Character);
}

std::string format_check_summary(std::size_t errors, std::size_t warnings, std::size_t files, std::size_t skipped) {
    std::string line = plural(errors, "error") + ", " + plural(warnings, "warning") + " in " + plural(files, "file");
    if (skipped != 0) line += ", " + std::to_string(skipped) + " skipped";
    return line;
}

std::string escape_for_line(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const DecodedScalar scalar = decode_utf8(text, at);
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool invalid = scalar.value == 0xFFFD && scalar.length == 1;
        const std::uint32_t c = scalar.value;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (invalid || c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            // C1 controls and the Unicode line separators end a line for some readers.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
        } else {
            out.append(text.substr(at, scalar.length));
        }
        at += scalar.length;
    }
    return out;
}

int run_check(const std::vector<std::string>& given, std::ostream& out, std::ostream& err, bool end_process) {
    std::vector<Root> roots;
    for (const std::string& text : given.empty() ? std::vector<std::string>{"."} : given) {
        if (const auto problem = check_root(text)) {
            err << "vesk-lsp check: cannot read '" << escape_for_line(text) << "': " << *problem << "\n";
            return 2;
        }
        std::error_code ec;
        fs::path absolute = fs::absolute(text, ec).lexically_normal();
        if (ec) {
            err << "vesk-lsp check: cannot read '" << escape_for_line(text) << "': " << ec.message() << "\n";
            return 2;
        }
        roots.push_back({text, std::move(absolute)});
    }

    std::vector<fs::path> paths;
    for (const Root& root : roots) paths.push_back(root.absolute);
    Metrics metrics;
    const CollectedInputs collected = Workspace(std::move(paths)).collect(metrics);
    const std::vector<Input>& inputs = collected.inputs;
    // Named before anything else: a run that could not see every file must
    // not read as a pass.
    const std::vector<std::string> skipped = skip_lines(roots, collected.skipped);
    for (const std::string& line : skipped) err << line << '\n';
    const ResolvedProgram program = resolve_inputs(inputs, metrics);

    // Only files with something to print need their display path (a few
    // path operations each) and a place in the printed order.
    std::vector<FileReport> files;
    for (const Input& input : inputs) {
        const auto position = program.index_for(input.uri);
        if (!position) continue;
        // Pointers into the program: a file may hold a million diagnostics.
        std::vector<const analysis::Diagnostic*> list = program.ordered_diagnostics_of(*position);
        if (list.empty()) continue;
        files.push_back({display_uri(roots, input.uri), &input, std::move(list)});
    }
    std::stable_sort(files.begin(), files.end(), [](const FileReport& a, const FileReport& b) { return a.path < b.path; });

    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const FileReport& file : files) {
        const std::vector<Position> starts = check_start_positions(LineIndex(file.input->text), file.diagnostics);
        for (std::size_t i = 0; i < file.diagnostics.size(); ++i) {
            const analysis::Diagnostic& diagnostic = *file.diagnostics[i];
            (diagnostic.severity == 0 ? errors : warnings) += 1;
            out << format_check_line(file.path, starts[i], diagnostic) << '\n';
        }
    }
    out << format_check_summary(errors, warnings, inputs.size(), skipped.size()) << "\n";
    const int status = !skipped.empty() ? 2 : errors == 0 ? 0 : 1;
    if (end_process) {
        // A command-line run ends here: unwinding would spend a tenth of a
        // large project's run freeing trees and tables the OS takes back
        // anyway.
        out.flush();
        err.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace vesk::lsp
