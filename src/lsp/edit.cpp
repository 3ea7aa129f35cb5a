/*
 * Builds a document's new text from one content change: the change's text alone when no range is
 * given, else the text with the span between the range's two offsets replaced.
 */
#include "lsp/edit.h"

#include <algorithm>

namespace vesk::lsp {

std::string apply_content_change(std::string_view text, const ContentChange& change) {
    if (!change.range) return change.text;
    const LineIndex index(text);
    const std::uint32_t a = index.offset(change.range->start);
    const std::uint32_t b = index.offset(change.range->end);
    // Taking min and max makes an end-first range work the same as its normal form, e.g. offsets 9
    // and 4 both replace bytes 4 up to 9.
    const std::uint32_t low = std::min(a, b);
    const std::uint32_t high = std::max(a, b);
    std::string out;
    out.reserve(text.size() - (high - low) + change.text.size());
    out.append(text.substr(0, low));
    out.append(change.text);
    out.append(text.substr(high));
    return out;
}

}  // namespace vesk::lsp
