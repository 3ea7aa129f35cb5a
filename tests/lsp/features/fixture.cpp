/*
 * Parses fixture text into per-file stripped texts, one optional cursor and marked ranges, then
 * analyses those texts the way a program is analysed. `split_files` cuts the text at header lines,
 * and `parse_fixture` scans each body once, copying ordinary bytes and turning markers into
 * offsets within the stripped text. `Analysed` turns the files into URI-sorted inputs, resolves
 * them and builds the snapshot that its query methods read. Fixture paths and program files are
 * matched in both directions through `fixture_uri`, so that mapping must stay the same everywhere.
 */
#include "lsp/features/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <tuple>

namespace vesk::lsp::features::testing {

namespace {

constexpr std::string_view kFileHeader = "//- ";
constexpr std::string_view kCursor = "$0";
constexpr std::string_view kOpen = "[[";
constexpr std::string_view kClose = "]]";

// Besides letters, digits and `_`, the characters `/`, `.` and `-` are accepted so that a fixture
// path such as "/shop/common.vesk" can serve as a range name.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '/' || c == '.' || c == '-';
}

// The length of "name:" after an opening marker at `at`, or 0 when the
// range is not named.
std::size_t name_prefix_length(std::string_view text, std::size_t at) {
    // Worked example: in "[[def:x]]", `at` points at 'd'; the scan stops at ':' three bytes on,
    // the next byte 'x' is neither ':' nor white space, so the result is 4, covering "def:".
    std::size_t end = at;
    while (end < text.size() && is_name_char(text[end])) ++end;
    // No name characters, the end of the text, or a stop on anything other than ':' all mean the
    // range has no name.
    if (end == at || end >= text.size() || text[end] != ':') return 0;
    // Refusing "::" and ": " keeps "[[a::b]]" and "[[x: int32]]" as plain ranges of their whole
    // text; a ':' that is the very last byte still counts as ending a name.
    if (end + 1 < text.size() && (text[end + 1] == ':' || std::isspace(static_cast<unsigned char>(text[end + 1])))) {
        return 0;
    }
    return end + 1 - at;
}

// Splits the fixture at its header lines; a text without any is one file.
std::vector<std::pair<std::string, std::string>> split_files(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    // Only a header at the very start splits the fixture; otherwise the whole text, including any
    // later header-like line, becomes the single file "/main.vesk".
    if (!text.starts_with(kFileHeader)) {
        out.emplace_back("/main.vesk", std::string(text));
        return out;
    }
    for (std::size_t at = 0; at < text.size();) {
        // `find` yields npos when there is no further newline; `min` clamps it to the size, so a
        // last line without '\n' still ends at the end of the text.
        const std::size_t line_end = std::min(text.find('\n', at), text.size());
        const std::size_t next = line_end < text.size() ? line_end + 1 : line_end;
        const std::string_view line = text.substr(at, line_end - at);
        if (line.starts_with(kFileHeader)) {
            // Header lines go into no body, and trailing white space such as '\r' is trimmed from
            // the path.
            std::string path(line.substr(kFileHeader.size()));
            while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
            out.emplace_back(std::move(path), std::string());
        } else {
            // Other lines keep their newline and are appended to the latest file; `out.back()`
            // always exists here because the text was checked to begin with a header.
            out.back().second += text.substr(at, next - at);
        }
        at = next;
    }
    return out;
}

}  // namespace

// The length of `stripped.text` at each marker is that marker's offset, so every offset refers to
// the stripped text: in "struct [[Or$0der]] {}" the range opens at 7, the cursor lands at 9 and
// the range closes at 12.
std::optional<Fixture> parse_fixture(std::string_view text, std::string* error) {
    const auto fail = [&](std::string message) -> std::optional<Fixture> {
        if (error != nullptr) *error = std::move(message);
        return std::nullopt;
    };
    Fixture out;
    for (const auto& [path, whole_body] : split_files(text)) {
        const std::string_view body = whole_body;
        const std::size_t file = out.files.size();
        FixtureFile stripped{path, {}};
        // `open` works as a stack: each "]]" closes the innermost range still open, which is what
        // lets ranges nest.
        std::vector<std::size_t> open;  // positions in `out.ranges` of ranges not yet closed
        for (std::size_t i = 0; i < body.size();) {
            const std::string_view rest = body.substr(i);
            const auto here = static_cast<std::uint32_t>(stripped.text.size());
            if (rest.starts_with(kCursor)) {
                // `out.cursor_file` is shared by all files, so a second cursor is refused even
                // when it appears in a different file.
                if (out.cursor_file) return fail("two cursors");
                out.cursor_file = file;
                out.cursor = here;
                i += kCursor.size();
            } else if (rest.starts_with(kOpen)) {
                i += kOpen.size();
                // `i` now points just past "[["; the returned length includes the ':', which the
                // name leaves out but the skip over the prefix includes.
                const std::size_t name_length = name_prefix_length(body, i);
                const std::string name(body.substr(i, name_length == 0 ? 0 : name_length - 1));
                i += name_length;
                open.push_back(out.ranges.size());
                // The range starts empty at the current offset; its end is filled in only when the
                // matching "]]" is reached.
                out.ranges.push_back(MarkedRange{file, TextRange{here, here}, name});
            } else if (rest.starts_with(kClose) && !open.empty()) {
                out.ranges[open.back()].range.end = here;
                open.pop_back();
                i += kClose.size();
            } else {
                stripped.text.push_back(body[i]);
                ++i;
            }
        }
        // Open ranges are checked at the end of each file, so a range cannot span two files.
        if (!open.empty()) return fail("a range opened in " + path + " is not closed");
        out.files.push_back(std::move(stripped));
    }
    return out;
}

std::string fixture_uri(std::string_view path) {
    return "file:///fixture" + std::string(path.starts_with('/') ? "" : "/") + std::string(path);
}

Analysed::Analysed(std::string_view fixture_text) {
    std::string error;
    auto parsed = parse_fixture(fixture_text, &error);
    // A parse failure is recorded against the test, and construction then goes on with an empty
    // fixture, so later lookups report their own failures instead of crashing.
    if (!parsed) {
        ADD_FAILURE() << "fixture: " << error;
        parsed.emplace();
    }
    fixture_ = std::move(*parsed);
    for (const FixtureFile& file : fixture_.files) inputs_.push_back(Input{fixture_uri(file.path), file.text});
    // The analysis thread's inputs are sorted by URI; so are these.
    std::stable_sort(inputs_.begin(), inputs_.end(), [](const Input& a, const Input& b) { return a.uri < b.uri; });
    // The program is resolved from the sorted inputs first, and the snapshot is then built from
    // both, so these two steps must stay in this order.
    program_ = resolve_inputs(inputs_, metrics_);
    snapshot_ = std::make_unique<Snapshot>(inputs_, program_);
}

// An unknown path fails the test and falls back to file 0 so that the caller can carry on.
FileId Analysed::file(std::string_view path) const {
    const auto found = snapshot_->file_of(fixture_uri(path));
    if (!found) {
        ADD_FAILURE() << "no program file " << path;
        return 0;
    }
    return *found;
}

// The fixture's file order and the program's URI order can differ, so the cursor's file is mapped
// through its path rather than used as a FileId.
FileId Analysed::cursor_file() const {
    return file(fixture_.files.at(fixture_.cursor_file.value_or(0)).path);
}

std::vector<FileRange> Analysed::marked(std::string_view name) const {
    std::vector<FileRange> out;
    for (const MarkedRange& marked : fixture_.ranges) {
        if (marked.name == name) out.push_back(FileRange{file(fixture_.files[marked.file].path), marked.range});
    }
    return out;
}

// This does a reverse lookup by comparing URIs; a program file that comes from no fixture path is
// shown by its raw URI.
std::string Analysed::path_of(FileId file) const {
    for (const FixtureFile& f : fixture_.files) {
        if (fixture_uri(f.path) == snapshot_->uri(file)) return f.path;
    }
    return snapshot_->uri(file);
}

// A FileId that is out of range yields a placeholder line rather than a failure, so a broken
// result still prints.
std::string Analysed::show(const FileRange& range) const {
    if (!snapshot_->is_file(range.file)) return "<file " + std::to_string(range.file) + " out of range>";
    const std::string_view text = snapshot_->text(range.file);
    // Worked example: offset 16 in "module m\nstruct Order {}" gives before = "module m\nstruct ",
    // which holds one '\n', so the line is 2; that newline sits at 8, so the column is 16 - 9 + 1
    // = 8, giving "2:8".
    const auto at = [&](std::uint32_t offset) {
        const std::string_view before = text.substr(0, std::min<std::size_t>(offset, text.size()));
        const auto line = std::count(before.begin(), before.end(), '\n') + 1;
        const auto line_start = before.rfind('\n');
        const auto column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
        return std::to_string(line) + ":" + std::to_string(column);
    };
    // The end and then the start are clamped so that `substr` stays in bounds for ranges past the
    // text or reversed; the printed positions still come from the unclamped offsets.
    const std::uint32_t end = std::min<std::uint32_t>(range.range.end, static_cast<std::uint32_t>(text.size()));
    const std::uint32_t start = std::min(range.range.start, end);
    return path_of(range.file) + " " + at(range.range.start) + "-" + at(range.range.end) + " `" +
           std::string(text.substr(start, end - start)) + "`";
}

// The ranges are taken by value and sorted by file, start and end, so the output does not depend
// on the order in which a feature returned them.
std::string Analysed::show(std::vector<FileRange> ranges) const {
    std::sort(ranges.begin(), ranges.end(), [](const FileRange& a, const FileRange& b) {
        return std::tie(a.file, a.range.start, a.range.end) < std::tie(b.file, b.range.start, b.range.end);
    });
    std::string out;
    for (const FileRange& range : ranges) out += show(range) + "\n";
    return out;
}

}  // namespace vesk::lsp::features::testing
