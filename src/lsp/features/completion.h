#pragma once
// Completion: the names that fit at a position (after "." the members of
// the value before it).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lsp/features/request.h"

namespace vesk::lsp::features {

// One proposal, before its LSP form.
struct Completion {
    std::string label;
    int kind = 0;  // the protocol's CompletionItemKind number
    std::optional<std::string> detail;
    friend bool operator==(const Completion&, const Completion&) = default;
};

std::vector<Completion> complete_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);

// textDocument/completion: none when the document is not a program file.
std::optional<std::vector<CompletionItem>> answer_completion(RequestContext& request,
                                                             const TextDocumentPositionParams& params);

}  // namespace vesk::lsp::features
