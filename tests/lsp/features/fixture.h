#pragma once
// Feature fixtures: a project written as one text, with the cursor and the
// expected ranges marked in it, analysed the way the analysis thread
// analyses a project, so a feature function can be run on it directly.
//
// A fixture is one file, or several each opened by a header line
//
//     //- /orders.vesk
//
// (the path is relative to the fixture's root; files keep the order given).
// Markers, stripped from the text before it is analysed:
//
//     $0            the cursor (at most one in the whole fixture)
//     [[ ... ]]     a marked range
//     [[name:...]]  a named marked range; the name is letters, digits and
//                   `_` `/` `.` `-` (so a fixture path can be a name),
//                   followed by one `:` that is not followed by another `:`
//                   or by white space, so `[[a::b]]` and `[[x: int32]]` are
//                   plain ranges of their whole text
//
// Marked ranges may nest; offsets are those of the stripped text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/features/snapshot.h"
#include "lsp/metrics.h"
#include "lsp/workspace.h"

namespace vesk::lsp::features::testing {

struct FixtureFile {
    std::string path;  // as written in its header ("/main.vesk" for a single file)
    std::string text;  // markers stripped
};

struct MarkedRange {
    std::size_t file = 0;  // position in `Fixture::files`
    TextRange range;
    std::string name;  // empty for a plain range
};

struct Fixture {
    std::vector<FixtureFile> files;
    std::optional<std::size_t> cursor_file;
    std::uint32_t cursor = 0;
    std::vector<MarkedRange> ranges;  // in order of their opening marker
};

// The fixture's files, text and markers; none (with `error` set) when the
// markers are unbalanced or there are two cursors.
std::optional<Fixture> parse_fixture(std::string_view text, std::string* error = nullptr);

// The URI a fixture path gets.
std::string fixture_uri(std::string_view path);

// A fixture analysed: the inputs and program the analysis thread would build
// from those files, and the snapshot features read. Fails the current test
// when the fixture does not parse.
class Analysed {
public:
    explicit Analysed(std::string_view fixture_text);
    Analysed(const Analysed&) = delete;
    Analysed& operator=(const Analysed&) = delete;

    const Fixture& fixture() const { return fixture_; }
    const Snapshot& snapshot() const { return *snapshot_; }

    // The program file of a fixture path.
    FileId file(std::string_view path) const;
    // The cursor's program file and offset (the first file, offset 0, when
    // the fixture has no cursor).
    FileId cursor_file() const;
    std::uint32_t cursor() const { return fixture_.cursor; }

    // The marked ranges named `name` (plain ranges for ""), as program ranges.
    std::vector<FileRange> marked(std::string_view name = "") const;

    // "/main.vesk 2:8-2:13 `Order`": path, one-based line and column (bytes)
    // of both ends, and the text in between; readable in a failure message.
    std::string show(const FileRange& range) const;
    // One range per line, sorted by file order and start.
    std::string show(std::vector<FileRange> ranges) const;
    std::string path_of(FileId file) const;

private:
    Fixture fixture_;
    Metrics metrics_;
    std::vector<Input> inputs_;
    ResolvedProgram program_;
    std::unique_ptr<Snapshot> snapshot_;
};

}  // namespace vesk::lsp::features::testing
