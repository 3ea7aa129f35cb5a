#pragma once
// Navigation: go to definition, find references, prepare-rename and rename.
// All four start from the name at a position and the declaration it denotes.
#include <cstdint>
#include <optional>
#include <vector>

#include "lsp/features/request.h"

namespace vesk::lsp::features {

// Where the name at `offset` of `file` is declared.
std::optional<FileRange> definition_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);
// Every site that denotes the same declaration as the name at `offset`,
// the declaring name itself only when `include_declaration`.
std::vector<FileRange> references_at(const Snapshot& snapshot, FileId file, std::uint32_t offset,
                                     bool include_declaration);
// The range of the name at `offset`, when a rename can start there.
std::optional<TextRange> prepare_rename_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);

// The requests. Ranges are converted on each target file's analysed text;
// sites in files outside the program's URI list are dropped one by one.
std::optional<Location> answer_definition(RequestContext& request, const TextDocumentPositionParams& params);
std::optional<std::vector<Location>> answer_references(RequestContext& request, const ReferenceParams& params);
std::optional<Range> answer_prepare_rename(RequestContext& request, const TextDocumentPositionParams& params);
// One edit per reference (declaration included) to the new name, grouped by
// URI; none when there is no reference.
std::optional<WorkspaceEdit> answer_rename(RequestContext& request, const RenameParams& params);

}  // namespace vesk::lsp::features
