#pragma once
// Symbols: the outline of one file (document symbols) and a search over the
// outlines of every file (workspace symbols).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/features/request.h"

namespace vesk::lsp::features {

// One outline entry of a file.
struct Symbol {
    std::string name;
    std::optional<std::string> container;  // the enclosing declaration's name, for members
    TextRange range;                       // the declaration's name
    std::uint8_t kind = 0;                 // the protocol's SymbolKind number
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

// The outline entries of `file`, in declaration-table order.
std::vector<Symbol> file_symbols(const Snapshot& snapshot, FileId file);
// Whether `candidate` holds the scalars of `query` in order (both already
// lower-cased).
bool subsequence_match(std::string_view query, std::string_view candidate);
SymbolInformation symbol_information(const Symbol& symbol, const std::string& uri, const LineIndex& lines);

std::optional<std::vector<SymbolInformation>> answer_document_symbols(RequestContext& request,
                                                                      const TextDocumentParams& params);
// Every program file's symbols whose name matches the query, in program
// order; empty without an analysis.
std::vector<SymbolInformation> answer_workspace_symbols(RequestContext& request, const WorkspaceSymbolParams& params);

}  // namespace vesk::lsp::features
