#include "lsp/features/hover.h"

namespace vesk::lsp::features {

std::optional<std::string> hover_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    // Will answer the signature of the declaration the name at `offset`
    // denotes and, for values, the type `snapshot.inference(file)` gives.
    static_cast<void>(snapshot);
    static_cast<void>(file);
    static_cast<void>(offset);
    return std::nullopt;
}

std::optional<Hover> answer_hover(RequestContext& request, const TextDocumentPositionParams& params) {
    const std::string& uri = params.text_document.uri;
    if (const DocumentView doc = request.document(uri); doc.file && doc.program_file != nullptr) {
        if (auto text = hover_at(*request.snapshot(), *doc.file, request.offset_in(doc, params.position))) {
            return Hover{{"markdown", std::move(*text)}, std::nullopt};
        }
    }
    if (auto reason = request.exclusion_reason(uri)) return Hover{{"markdown", std::move(*reason)}, std::nullopt};
    return std::nullopt;
}

}  // namespace vesk::lsp::features
