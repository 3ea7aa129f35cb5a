#include "lsp/position.h"

#include <algorithm>
#include <cstring>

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

}  // namespace vesk::lsp
