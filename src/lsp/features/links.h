#pragma once
// Document links: each import's module path links to the file that declares
// that module.
#include <optional>
#include <vector>

#include "lsp/features/request.h"

namespace vesk::lsp::features {

// A module path in `file` and the program file it names.
struct Link {
    TextRange range;
    FileId target = 0;
    friend bool operator==(const Link&, const Link&) = default;
};

// One link per import whose module some program file declares (the first
// such file in program order), in import order.
std::vector<Link> links_in(const Snapshot& snapshot, FileId file);

std::optional<std::vector<DocumentLink>> answer_document_links(RequestContext& request,
                                                               const TextDocumentParams& params);

}  // namespace vesk::lsp::features
