#pragma once
// Conversion between byte offsets into a file's UTF-8 text and LSP
// positions (zero-based line, UTF-16 code unit within the line).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::lsp {

struct Position {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
    Position start;
    Position end;
    friend bool operator==(const Range&, const Range&) = default;
};

// What a column counts. LSP positions count UTF-16 code units; `check`
// prints columns in Unicode characters, as compilers do.
enum class ColumnUnit : std::uint8_t {
    // One per lead byte, two for a lead byte of a four-byte form.
    Utf16,
    // One per scalar as `decode_utf8` reads the line from its start; a
    // sequence cut off by the offset counts one per byte before it.
    Character,
};

// Line starts of one text. Only line feed ends a line; a carriage return is
// an ordinary character except that `offset` never lands after one that
// ends a line. The index refers to the text: keep the text alive.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);

    // Offset (clamped to the text) to its line and UTF-16 column.
    Position position(std::uint32_t offset) const;
    // Line and UTF-16 column to a byte offset. Lines past the end give the
    // end of the text; columns past the end of a line give the end of its
    // content (before any CR LF); a column inside a surrogate pair gives the
    // start of that character.
    std::uint32_t offset(Position position) const;
    Range range(std::uint32_t start, std::uint32_t end) const;

    // The positions of many offsets, in the order given, each exactly what
    // `position` gives (or, for `Character`, its column in characters).
    // Converting offsets one by one scans a line from its start for each
    // one, which is quadratic when thousands of diagnostics share a long
    // line; this sorts the offsets and sweeps the text once.
    std::vector<Position> positions(std::span<const std::uint32_t> offsets,
                                    ColumnUnit unit = ColumnUnit::Utf16) const;

    std::size_t line_count() const { return line_starts_.size(); }

private:
    std::string_view text_;
    std::vector<std::uint32_t> line_starts_;  // never empty: line 0 starts at 0
};

}  // namespace vesk::lsp
