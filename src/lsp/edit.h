#pragma once
// Applying one LSP content change to a document's text.
#include <optional>
#include <string>
#include <string_view>

#include "lsp/position.h"

namespace vesk::lsp {

// Only the range and the text of an LSP change matter; `rangeLength` is
// deliberately not kept, as clients disagree on its unit.
struct ContentChange {
    std::optional<Range> range;  // none: the whole document is replaced
    std::string text;
    friend bool operator==(const ContentChange&, const ContentChange&) = default;
};

// The text after the change. A range given end-first is treated as its
// normal form; positions past the end clamp as in `LineIndex::offset`.
std::string apply_content_change(std::string_view text, const ContentChange& change);

}  // namespace vesk::lsp
