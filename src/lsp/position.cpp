#include "lsp/position.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

std::uint32_t clamp_to_u32(std::size_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// UTF-16 units of a UTF-8 span: one per scalar, two for the scalars that
// need four bytes (those above U+FFFF). Counting lead bytes avoids decoding.
std::uint32_t utf16_length(std::string_view span) {
    std::uint32_t units = 0;
    for (const char c : span) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
    line_starts_.reserve(text.size() / 32 + 1);
    line_starts_.push_back(0);
    // memchr skips the long runs between line feeds much faster than a byte loop.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at < end;) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr) break;
        at = static_cast<const char*>(found) + 1;
        line_starts_.push_back(clamp_to_u32(static_cast<std::size_t>(at - begin)));
    }
}

Position LineIndex::position(std::uint32_t offset) const {
    offset = std::min(offset, clamp_to_u32(text_.size()));
    // The last line start that is <= offset; line 0 starts at 0, so one exists.
    const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const auto line = static_cast<std::uint32_t>(after - line_starts_.begin() - 1);
    const std::uint32_t start = line_starts_[line];
    return {line, utf16_length(text_.substr(start, offset - start))};
}

std::uint32_t LineIndex::offset(Position position) const {
    if (position.line >= line_starts_.size()) return clamp_to_u32(text_.size());
    const std::size_t start = line_starts_[position.line];
    const std::size_t next = position.line + 1 < line_starts_.size() ? line_starts_[position.line + 1] : text_.size();
    std::string_view content = text_.substr(start, next - start);
    while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    while (!content.empty() && content.back() == '\r') content.remove_suffix(1);

    std::uint32_t budget = position.character;
    std::size_t advanced = 0;
    while (advanced < content.size()) {
        const DecodedScalar scalar = decode_utf8(content, advanced);
        const std::uint32_t cost = scalar.value > 0xFFFF ? 2 : 1;
        if (budget < cost) break;
        budget -= cost;
        advanced += scalar.length;
    }
    return clamp_to_u32(start + advanced);
}

Range LineIndex::range(std::uint32_t start, std::uint32_t end) const { return {position(start), position(end)}; }

namespace {

// The offsets to convert (clamped to the text), ascending, each with its
// place in the caller's order.
std::vector<std::pair<std::uint32_t, std::size_t>> sorted_offsets(std::span<const std::uint32_t> offsets,
                                                                   std::uint32_t text_length) {
    std::vector<std::pair<std::uint32_t, std::size_t>> keys;
    keys.reserve(offsets.size());
    for (std::size_t place = 0; place < offsets.size(); ++place) {
        keys.emplace_back(std::min(offsets[place], text_length), place);
    }
    // Diagnostics come sorted by their start: then there is nothing to do.
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    return keys;
}

// How far the current line has been counted. UTF-16 units are a sum over
// bytes, so the count can stop anywhere. Characters are decoded from the
// line's start, so the count stops at a scalar boundary (`counted_to` may lag
// behind the last offset asked for when that offset cut a sequence).
struct LineSweep {
    std::uint32_t counted_to = 0;
    std::uint32_t counted = 0;

    std::uint32_t utf16_column(std::string_view text, std::uint32_t offset) {
        counted += utf16_length(text.substr(counted_to, offset - counted_to));
        counted_to = offset;
        return counted;
    }

    std::uint32_t character_column(std::string_view text, std::uint32_t offset) {
        while (counted_to < offset) {
            // A byte below 0x80 is a whole character: most lines are ASCII,
            // and counting them needs no decoding.
            if (static_cast<unsigned char>(text[counted_to]) < 0x80) {
                ++counted_to;
                ++counted;
                continue;
            }
            const std::uint32_t length = decode_utf8(text, counted_to).length;
            if (offset - counted_to < length) break;
            counted_to += length;
            ++counted;
        }
        // Counted on the line cut at `offset`, the bytes of a sequence that
        // the cut splits each decode as a replacement character.
        return counted + (offset - counted_to);
    }
};

}  // namespace

std::vector<Position> LineIndex::positions(std::span<const std::uint32_t> offsets, ColumnUnit unit) const {
    std::vector<Position> out(offsets.size());
    std::size_t line = 0;
    LineSweep sweep;
    for (const auto& [offset, place] : sorted_offsets(offsets, clamp_to_u32(text_.size()))) {
        if (line + 1 < line_starts_.size() && line_starts_[line + 1] <= offset) {
            const auto after = std::upper_bound(line_starts_.begin() + static_cast<std::ptrdiff_t>(line) + 1,
                                                line_starts_.end(), offset);
            line = static_cast<std::size_t>(after - line_starts_.begin() - 1);
            sweep = {line_starts_[line], 0};
        }
        std::uint32_t column = 0;
        switch (unit) {
            case ColumnUnit::Utf16: column = sweep.utf16_column(text_, offset); break;
            case ColumnUnit::Character: column = sweep.character_column(text_, offset); break;
        }
        out[place] = {static_cast<std::uint32_t>(line), column};
    }
    return out;
}

}  // namespace vesk::lsp
