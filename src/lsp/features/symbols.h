#pragma once
// Symbols: the outline of one file (document symbols) and a search over the
// outlines of every file (workspace symbols).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decl.h"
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

// The protocol's SymbolKind of a declaration kind; none for kinds an
// outline leaves out (built-ins, modules, locals).
std::optional<std::uint8_t> symbol_kind(core::DeclKind kind);

// The outline entries of `file`, in declaration-table order (so an enum's
// members follow it). Imported declarations, built-ins and locals are not
// entries.
std::vector<Symbol> file_symbols(const Snapshot& snapshot, FileId file);
// Whether `candidate` holds the scalars of `query` in order (both already
// lower-cased).
bool subsequence_match(std::string_view query, std::string_view candidate);
// Full Unicode lower-casing of the whole text (one scalar may become
// several: İ gives i and a combining dot).
std::string lower_case(std::string_view text);
SymbolInformation symbol_information(const Symbol& symbol, const std::string& uri, const LineIndex& lines);

// Every file's outline, built once per analysis, with each name already
// lower-cased and each range already in protocol positions, so a workspace
// query only matches and copies.
struct SymbolIndex {
    struct Entry {
        FileId file = 0;
        Symbol symbol;
        std::string lowered;     // `symbol.name`, lower-cased
        std::uint64_t bytes = 0;  // `byte_set` of `lowered`
        Range range;              // `symbol.range` on the file's analysed text
    };
    std::vector<Entry> entries;  // files in program order, each in outline order

    static SymbolIndex build(const Snapshot& snapshot);
};

// Which byte values (folded to 64 bits) occur in `text`: a name lacking a
// byte of the query cannot hold the query, whatever the encoding.
std::uint64_t byte_set(std::string_view text);

// The entries whose lower-cased name holds `query` (lower-cased by the
// caller) as a subsequence, in index order.
std::vector<const SymbolIndex::Entry*> matching_symbols(const SymbolIndex& index, std::string_view lowered_query);

std::optional<std::vector<SymbolInformation>> answer_document_symbols(RequestContext& request,
                                                                      const TextDocumentParams& params);
// Every program file's symbols whose name matches the query, in program
// order; empty without an analysis.
std::vector<SymbolInformation> answer_workspace_symbols(RequestContext& request, const WorkspaceSymbolParams& params);

}  // namespace vesk::lsp::features
