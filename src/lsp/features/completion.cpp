#include "lsp/features/completion.h"

namespace vesk::lsp::features {

std::vector<Completion> complete_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    // Will answer the names in scope at `offset`, or after "." the members
    // of the type `snapshot.inference(file)` gives the receiver.
    static_cast<void>(snapshot);
    static_cast<void>(file);
    static_cast<void>(offset);
    return {};
}

std::optional<std::vector<CompletionItem>> answer_completion(RequestContext& request,
                                                             const TextDocumentPositionParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file || doc.program_file == nullptr) return std::nullopt;
    std::vector<CompletionItem> items;
    for (Completion& c : complete_at(*request.snapshot(), *doc.file, request.offset_in(doc, params.position))) {
        CompletionItem item;
        item.label = std::move(c.label);
        item.kind = c.kind;
        item.detail = std::move(c.detail);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace vesk::lsp::features
