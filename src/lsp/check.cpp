#include "lsp/check.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lsp/position.h"
#include "lsp/server.h"
#include "lsp/uri.h"
#include "lsp/utf8.h"
#include "lsp/workspace.h"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

std::string plural(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

using Root = CheckRoot;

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

// The path as found under the first root that holds it, not escaped yet.
// Names keep their bytes until escaped: two names that differ only in bytes
// that are not UTF-8 must not print alike.
std::string display_path(const std::vector<Root>& roots, const fs::path& path) {
    for (const Root& root : roots) {
        const auto components = raw_components_under(root.absolute, path);
        if (!components) continue;
        fs::path shown = root.given;
        for (const std::string& part : *components) shown /= part;
        return shown.lexically_normal().string();
    }
    return path.string();
}


// "vesk-lsp check: skipped 'PATH': REASON" for every path the scan could not
// analyse, sorted by path.
std::vector<std::string> skip_lines(const std::vector<Root>& roots, const std::vector<SkippedPath>& skipped) {
    std::vector<std::pair<std::string, std::string>> shown;
    shown.reserve(skipped.size());
    for (const SkippedPath& skip : skipped) {
        shown.emplace_back(escape_for_line(display_path(roots, skip.path)), escape_for_line(skip.reason));
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::vector<std::string> lines;
    lines.reserve(shown.size());
    for (const auto& [path, reason] : shown) lines.push_back("vesk-lsp check: skipped '" + path + "': " + reason);
    return lines;
}

struct FileReport {
    std::string path;  // as found under its root
    std::string shown;  // `path` escaped for one line, the printed order
    const Input* input = nullptr;
    std::vector<const analysis::Diagnostic*> diagnostics;  // in report order, into the program
};

using ordered_json = nlohmann::ordered_json;

// Control characters are escaped by JSON itself; bytes that are not UTF-8
// (only a path can hold them) become U+FFFD instead of stopping the run.
std::string dump_json(const ordered_json& value) { return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

std::string_view severity_name(std::uint8_t severity) { return severity == 0 ? "error" : "warning"; }

std::uint64_t one_based(std::uint32_t zero_based) { return std::uint64_t{zero_based} + 1; }

ordered_json sarif_result(const CheckRecord& record) {
    const analysis::Diagnostic& diagnostic = *record.diagnostic;
    ordered_json region = {{"startLine", one_based(record.start.line)},
                           {"startColumn", one_based(record.start.character)},
                           {"endLine", one_based(record.end.line)},
                           {"endColumn", one_based(record.end.character)}};
    ordered_json artifact = {{"uri", check_artifact_uri(record.path)}};
    if (!fs::path(record.path).is_absolute()) artifact["uriBaseId"] = "%SRCROOT%";
    return {{"ruleId", diagnostic.code},
            {"level", severity_name(diagnostic.severity)},
            {"message", {{"text", diagnostic.message}}},
            {"locations", ordered_json::array({{{"physicalLocation", {{"artifactLocation", artifact}, {"region", region}}}}})}};
}

// Streams the chosen format: the records as they come, then what closes the
// document. A project may hold millions of diagnostics, so nothing holds
// them all as one JSON value.
class CheckPrinter {
public:
    CheckPrinter(CheckFormat format, std::ostream& out) : format_(format), out_(out) {
        switch (format_) {
        case CheckFormat::text:
            break;
        case CheckFormat::json:
            out_ << '[';
            break;
        case CheckFormat::sarif:
            out_ << R"({"$schema":"https://json.schemastore.org/sarif-2.1.0.json","version":"2.1.0","runs":[{)"
                 << R"("columnKind":"unicodeCodePoints","results":[)";
            break;
        }
    }

    void print(const CheckRecord& record, std::string_view shown_path) {
        switch (format_) {
        case CheckFormat::text:
            // One buffer for every line: a project may print millions.
            line_.clear();
            append_check_line(line_, shown_path, record.start, *record.diagnostic);
            line_ += '\n';
            out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
            break;
        case CheckFormat::json:
            out_ << (first_ ? "\n" : ",\n") << format_check_json(record);
            break;
        case CheckFormat::sarif:
            rules_.insert(record.diagnostic->code);
            out_ << (first_ ? "\n" : ",\n") << dump_json(sarif_result(record));
            break;
        }
        first_ = false;
    }

    void finish(std::size_t errors, std::size_t warnings, std::size_t files, const std::vector<std::string>& skipped) {
        switch (format_) {
        case CheckFormat::text:
            out_ << format_check_summary(errors, warnings, files, skipped.size()) << "\n";
            break;
        case CheckFormat::json:
            out_ << (first_ ? "]\n" : "\n]\n");
            break;
        case CheckFormat::sarif:
            out_ << (first_ ? "]," : "\n],") << dump_json(sarif_run_tail(skipped)).substr(1) << "]}\n";
            break;
        }
    }

private:
    // The members of the run that follow its results (the leading "{" is
    // cut off by the caller, which is inside the run object already).
    ordered_json sarif_run_tail(const std::vector<std::string>& skipped) const {
        ordered_json rules = ordered_json::array();
        for (const std::string_view code : rules_) rules.push_back({{"id", code}});
        ordered_json notifications = ordered_json::array();
        for (const std::string& line : skipped) {
            notifications.push_back({{"level", "error"}, {"message", {{"text", line}}}});
        }
        ordered_json tail = {
            {"tool", {{"driver", {{"name", kServerName}, {"version", kServerVersion}, {"rules", rules}}}}},
            // A run that could not read every file must not look like a pass.
            {"invocations", ordered_json::array({{{"executionSuccessful", skipped.empty()},
                                                  {"toolExecutionNotifications", notifications}}})}};
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (const auto base = ec ? std::nullopt : path_to_file_uri(cwd)) {
            tail["originalUriBaseIds"] = {{"%SRCROOT%", {{"uri", base->ends_with('/') ? *base : *base + "/"}}}};
        }
        return tail;
    }

    CheckFormat format_;
    std::ostream& out_;
    bool first_ = true;
    std::string line_;  // the text line being printed
    std::set<std::string_view> rules_;  // the codes of the results, for the rules list
};

}  // namespace

std::string check_display_path(const std::vector<CheckRoot>& roots, std::string_view uri) {
    const auto path = file_uri_to_path(uri);
    return path ? display_path(roots, *path) : std::string(uri);
}

namespace {

// The display path of the file `name` in a directory shown as `directory`.
// Appending one plain name (never empty, "." or "..") to a path and then
// normalising it gives the normalised path with the name appended, except
// that a path normalised to "." (the root typed as ".") leaves the name
// alone.
std::string display_in_directory(std::string_view directory, std::string_view name) {
    if (directory == ".") return std::string(name);
    std::string out;
    out.reserve(directory.size() + 1 + name.size());
    out.append(directory);
    if (!directory.ends_with('/')) out += '/';
    out.append(name);
    return out;
}

}  // namespace

std::string CheckDisplayPaths::of(std::string_view uri) {
    const std::size_t slash = uri.rfind('/');
    if (slash == std::string_view::npos) return check_display_path(roots_, uri);
    const std::string_view encoded_name = uri.substr(slash + 1);
    const std::string name = percent_decode(encoded_name);
    // What the direct road reads differently: a name that decodes to
    // nothing usable, or a URI whose last part is not a plain name.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
        encoded_name.find_first_of("?#") != std::string_view::npos) {
        return check_display_path(roots_, uri);
    }
    const std::string_view directory_uri = uri.substr(0, slash + 1);
    auto it = directories_.find(directory_uri);
    if (it == directories_.end()) {
        const auto directory = file_uri_to_path(directory_uri);
        std::optional<std::string> shown;
        if (directory) shown = display_path(roots_, *directory);
        it = directories_.emplace(std::string(directory_uri), std::move(shown)).first;
    }
    if (!it->second) return check_display_path(roots_, uri);
    return display_in_directory(*it->second, name);
}

std::optional<CheckFormat> parse_check_format(std::string_view name) {
    if (name == "text") return CheckFormat::text;
    if (name == "json") return CheckFormat::json;
    if (name == "sarif") return CheckFormat::sarif;
    return std::nullopt;
}

std::string format_check_json(const CheckRecord& record) {
    const analysis::Diagnostic& diagnostic = *record.diagnostic;
    return dump_json({{"path", record.path},
                      {"line", one_based(record.start.line)},
                      {"column", one_based(record.start.character)},
                      {"end", {{"line", one_based(record.end.line)}, {"column", one_based(record.end.character)}}},
                      {"severity", severity_name(diagnostic.severity)},
                      {"code", diagnostic.code},
                      {"message", diagnostic.message}});
}

std::string check_artifact_uri(std::string_view path) {
    const fs::path as_path(path);
    if (as_path.is_absolute()) {
        if (auto uri = path_to_file_uri(as_path)) return *uri;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || c == '/') {
            uri += c;
        } else if (c == '\\' && fs::path::preferred_separator == '\\') {
            uri += '/';
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

void append_check_line(std::string& out, std::string_view path, Position start,
                       const analysis::Diagnostic& diagnostic) {
    const auto append_number = [&out](std::uint64_t value) {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        out.append(digits, end);
    };
    out.append(path);
    out += ':';
    append_number(one_based(start.line));
    out += ':';
    append_number(one_based(start.character));
    out += ": ";
    out += severity_name(diagnostic.severity);
    out += ": ";
    out += diagnostic.message;
    out += " [";
    out += diagnostic.code;
    out += ']';
}

std::string format_check_line(std::string_view path, Position start, const analysis::Diagnostic& diagnostic) {
    std::string line;
    append_check_line(line, path, start, diagnostic);
    return line;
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

std::vector<Position> check_range_positions(const LineIndex& index,
                                            std::span<const analysis::Diagnostic* const> diagnostics) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(2 * diagnostics.size());
    for (const analysis::Diagnostic* diagnostic : diagnostics) {
        offsets.push_back(diagnostic->range.start);
        offsets.push_back(diagnostic->range.end);
    }
    return index.positions(offsets, ColumnUnit::Character);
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

int run_check(const std::vector<std::string>& given, std::ostream& out, std::ostream& err, bool end_process,
              CheckFormat format) {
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
    CheckDisplayPaths display(roots);
    for (const Input& input : inputs) {
        const auto position = program.index_for(input.uri);
        if (!position) continue;
        // Pointers into the program: a file may hold a million diagnostics.
        std::vector<const analysis::Diagnostic*> list = program.ordered_diagnostics_of(*position);
        if (list.empty()) continue;
        std::string path = display.of(input.uri);
        std::string shown = escape_for_line(path);
        files.push_back({std::move(path), std::move(shown), &input, std::move(list)});
    }
    std::stable_sort(files.begin(), files.end(), [](const FileReport& a, const FileReport& b) { return a.shown < b.shown; });

    std::size_t errors = 0;
    std::size_t warnings = 0;
    CheckPrinter printer(format, out);
    for (const FileReport& file : files) {
        const std::vector<Position> positions = check_range_positions(LineIndex(file.input->text), file.diagnostics);
        for (std::size_t i = 0; i < file.diagnostics.size(); ++i) {
            const analysis::Diagnostic& diagnostic = *file.diagnostics[i];
            (diagnostic.severity == 0 ? errors : warnings) += 1;
            printer.print({file.path, positions[2 * i], positions[2 * i + 1], &diagnostic}, file.shown);
        }
    }
    printer.finish(errors, warnings, inputs.size(), skipped);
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
