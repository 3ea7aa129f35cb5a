#include "lsp/check.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "lsp/position.h"
#include "lsp/uri.h"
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

// The file's path as found under the first root that holds it.
std::string display_path(const std::vector<Root>& roots, const std::string& uri) {
    const auto path = file_uri_to_path(uri);
    if (!path) return uri;
    for (const Root& root : roots) {
        const auto components = components_under(root.absolute, *path);
        if (!components) continue;
        fs::path shown = root.given;
        for (const std::string& part : *components) shown /= part;
        return shown.lexically_normal().string();
    }
    return path->string();
}

struct FileReport {
    std::string path;
    const Input* input = nullptr;
    const std::vector<const analysis::Diagnostic*>* diagnostics = nullptr;  // in report order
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

std::string format_check_summary(std::size_t errors, std::size_t warnings, std::size_t files) {
    return plural(errors, "error") + ", " + plural(warnings, "warning") + " in " + plural(files, "file");
}

int run_check(const std::vector<std::string>& given, std::ostream& out, std::ostream& err, bool end_process) {
    std::vector<Root> roots;
    for (const std::string& text : given.empty() ? std::vector<std::string>{"."} : given) {
        if (const auto problem = check_root(text)) {
            err << "vesk-lsp check: cannot read '" << text << "': " << *problem << "\n";
            return 2;
        }
        std::error_code ec;
        fs::path absolute = fs::absolute(text, ec).lexically_normal();
        if (ec) {
            err << "vesk-lsp check: cannot read '" << text << "': " << ec.message() << "\n";
            return 2;
        }
        roots.push_back({text, std::move(absolute)});
    }

    std::vector<fs::path> paths;
    for (const Root& root : roots) paths.push_back(root.absolute);
    Metrics metrics;
    const std::vector<Input> inputs = Workspace(std::move(paths)).collect_inputs(metrics);
    const ResolvedProgram program = resolve_inputs(inputs, metrics);

    // Only files with something to print need their display path (a few
    // path operations each) and a place in the printed order.
    std::vector<FileReport> files;
    std::vector<std::vector<const analysis::Diagnostic*>> lists;
    lists.reserve(inputs.size());  // never reallocated: `files` points into it
    for (const Input& input : inputs) {
        const auto position = program.index_for(input.uri);
        if (!position) continue;
        // Pointers into the program: a file may hold a million diagnostics.
        std::vector<const analysis::Diagnostic*> list = program.ordered_diagnostics_of(*position);
        if (list.empty()) continue;
        lists.push_back(std::move(list));
        files.push_back({display_path(roots, input.uri), &input, &lists.back()});
    }
    std::stable_sort(files.begin(), files.end(), [](const FileReport& a, const FileReport& b) { return a.path < b.path; });

    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const FileReport& file : files) {
        const std::vector<Position> starts = check_start_positions(LineIndex(file.input->text), *file.diagnostics);
        for (std::size_t i = 0; i < file.diagnostics->size(); ++i) {
            const analysis::Diagnostic& diagnostic = *(*file.diagnostics)[i];
            (diagnostic.severity == 0 ? errors : warnings) += 1;
            out << format_check_line(file.path, starts[i], diagnostic) << '\n';
        }
    }
    out << format_check_summary(errors, warnings, inputs.size()) << "\n";
    const int status = errors == 0 ? 0 : 1;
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
