/*
 * Looks a request's URI up in the current snapshot and converts protocol positions to byte offsets
 * in the document's analysed text.
 */
#include "lsp/features/request.h"

namespace vesk::lsp::features {

DocumentView RequestContext::document(std::string_view uri) const {
    DocumentView view;
    if (snapshot_ == nullptr) return view;
    view.input = snapshot_->input(uri);
    if (view.input == nullptr) return view;
    view.file = snapshot_->file_of(uri);
    view.program_file = snapshot_->resolved().file_for(uri);
    return view;
}

std::uint32_t RequestContext::offset_in(const DocumentView& document, Position position) const {
    if (document.input == nullptr) return 0;
    if (document.file) return snapshot_->line_index(*document.file).offset(position);
    // An input that is not a program file has no cached index in the snapshot, so one is built for
    // this call.
    return LineIndex(document.input->text).offset(position);
}

}  // namespace vesk::lsp::features
