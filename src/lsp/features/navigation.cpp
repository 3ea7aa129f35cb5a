#include "lsp/features/navigation.h"

#include <utility>

namespace vesk::lsp::features {

std::optional<FileRange> definition_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    // Will answer the name range of the declaration the name at `offset`
    // resolves to, in the file that declares it.
    static_cast<void>(snapshot);
    static_cast<void>(file);
    static_cast<void>(offset);
    return std::nullopt;
}

std::vector<FileRange> references_at(const Snapshot& snapshot, FileId file, std::uint32_t offset,
                                     bool include_declaration) {
    // Will answer every reference site of that declaration across the
    // program (a per-analysis index of sites by semantic path belongs on the
    // snapshot: `snapshot.index<...>()`).
    static_cast<void>(snapshot);
    static_cast<void>(file);
    static_cast<void>(offset);
    static_cast<void>(include_declaration);
    return {};
}

std::optional<TextRange> prepare_rename_at(const Snapshot& snapshot, FileId file, std::uint32_t offset) {
    // Will answer the range of a renameable name at `offset`.
    static_cast<void>(snapshot);
    static_cast<void>(file);
    static_cast<void>(offset);
    return std::nullopt;
}

namespace {

Location location_of(const Snapshot& snapshot, const FileRange& site) {
    return Location{snapshot.uri(site.file), snapshot.line_index(site.file).range(site.range.start, site.range.end)};
}

}  // namespace

std::optional<Location> answer_definition(RequestContext& request, const TextDocumentPositionParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    const auto target = definition_at(snapshot, *doc.file, request.offset_in(doc, params.position));
    if (!target || !snapshot.is_file(target->file) || snapshot.input(snapshot.uri(target->file)) == nullptr) {
        return std::nullopt;
    }
    return location_of(snapshot, *target);
}

std::optional<std::vector<Location>> answer_references(RequestContext& request, const ReferenceParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file || doc.program_file == nullptr) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    std::vector<Location> out;
    for (const FileRange& site :
         references_at(snapshot, *doc.file, request.offset_in(doc, params.position), params.include_declaration)) {
        if (snapshot.is_file(site.file)) out.push_back(location_of(snapshot, site));
    }
    return out;
}

std::optional<Range> answer_prepare_rename(RequestContext& request, const TextDocumentPositionParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    const auto range = prepare_rename_at(snapshot, *doc.file, request.offset_in(doc, params.position));
    if (!range) return std::nullopt;
    return snapshot.line_index(*doc.file).range(range->start, range->end);
}

std::optional<WorkspaceEdit> answer_rename(RequestContext& request, const RenameParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    WorkspaceEdit edit;
    for (const FileRange& site : references_at(snapshot, *doc.file, request.offset_in(doc, params.position), true)) {
        if (!snapshot.is_file(site.file)) continue;
        const Location at = location_of(snapshot, site);
        edit.changes[at.uri].push_back(TextEdit{at.range, params.new_name});
    }
    if (edit.changes.empty()) return std::nullopt;
    return edit;
}

}  // namespace vesk::lsp::features
