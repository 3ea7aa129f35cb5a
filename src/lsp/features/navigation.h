#pragma once
// Navigation: go to definition, find references, prepare-rename and rename.
// All four start from the name at a position and the declaration it denotes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/features/request.h"
#include "syntax/syntax_tree.h"

namespace vesk::lsp::features {

// Where the name at `offset` of `file` is declared.
std::optional<FileRange> definition_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);
// Every site that denotes the same declaration as the name at `offset`,
// the declaring name itself only when `include_declaration`.
std::vector<FileRange> references_at(const Snapshot& snapshot, FileId file, std::uint32_t offset,
                                     bool include_declaration);
// The range of the name at `offset`, when a rename can start there: an
// identifier that denotes a declaration of the project (not a built-in, not
// a module) or a struct field.
std::optional<TextRange> prepare_rename_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);
// What a rename at `offset` rewrites: the references and the declaring name,
// each range once, files in program order and each file's ranges by start;
// none where `prepare_rename_at` refuses.
std::vector<FileRange> rename_sites_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);
// Why `new_name` cannot name a declaration (not one identifier, or a
// keyword); none when it can.
std::optional<std::string> check_new_name(std::string_view new_name);

// The range of a declaration node's name (its first `Name` child), trimmed
// of trivia; the node's own trimmed range when it has no name.
TextRange name_range(const syntax::SyntaxNode& node);

// A rename answers an edit, or an error when the new name is unusable.
struct RenameReply {
    std::optional<WorkspaceEdit> edit;
    std::optional<RequestError> error;
};

// The requests. Ranges are converted on each target file's analysed text;
// sites in files outside the program's URI list are dropped one by one.
std::optional<Location> answer_definition(RequestContext& request, const TextDocumentPositionParams& params);
std::optional<std::vector<Location>> answer_references(RequestContext& request, const ReferenceParams& params);
std::optional<Range> answer_prepare_rename(RequestContext& request, const TextDocumentPositionParams& params);
// One edit per reference (declaration included) to the new name, grouped by
// URI; none when there is no reference; an invalid-params error, and no
// edit, when the new name is not an identifier or is a keyword.
RenameReply answer_rename(RequestContext& request, const RenameParams& params);
RequestOutcome result_of(std::optional<RenameReply> reply, const ReplyContext& context);

}  // namespace vesk::lsp::features
