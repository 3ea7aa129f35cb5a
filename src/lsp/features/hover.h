#pragma once
// Hover: what the name under the cursor is (its declaration's signature)
// and, for values, its inferred type.
#include <cstdint>
#include <optional>
#include <string>

#include "lsp/features/request.h"

namespace vesk::lsp::features {

// The Markdown hover text at `offset` of `file`, or none when there is
// nothing to show there.
std::optional<std::string> hover_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);

// textDocument/hover. A document an ignore rule keeps out of the project
// shows why, wherever the cursor is.
std::optional<Hover> answer_hover(RequestContext& request, const TextDocumentPositionParams& params);

}  // namespace vesk::lsp::features
