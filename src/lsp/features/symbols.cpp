#include "lsp/features/symbols.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "lsp/utf8.h"

namespace vesk::lsp::features {

namespace {

// Full Unicode lower-casing, so a query matches symbols whatever their case.
std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

}  // namespace

std::vector<Symbol> file_symbols(const Snapshot& snapshot, FileId file) {
    // Will answer one entry per listed declaration of the file's table.
    static_cast<void>(snapshot);
    static_cast<void>(file);
    return {};
}

bool subsequence_match(std::string_view query, std::string_view candidate) {
    std::size_t at = 0;
    for (std::size_t q = 0; q < query.size();) {
        const DecodedScalar wanted = decode_utf8(query, q);
        q += wanted.length;
        for (;;) {
            if (at >= candidate.size()) return false;
            const DecodedScalar seen = decode_utf8(candidate, at);
            at += seen.length;
            if (seen.value == wanted.value) break;
        }
    }
    return true;
}

SymbolInformation symbol_information(const Symbol& symbol, const std::string& uri, const LineIndex& lines) {
    return SymbolInformation{symbol.name, symbol.kind, Location{uri, lines.range(symbol.range.start, symbol.range.end)},
                             symbol.container};
}

std::optional<std::vector<SymbolInformation>> answer_document_symbols(RequestContext& request,
                                                                      const TextDocumentParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    if (!doc.file || doc.program_file == nullptr) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    std::vector<SymbolInformation> out;
    for (const Symbol& symbol : file_symbols(snapshot, *doc.file)) {
        out.push_back(symbol_information(symbol, params.text_document.uri, snapshot.line_index(*doc.file)));
    }
    return out;
}

std::vector<SymbolInformation> answer_workspace_symbols(RequestContext& request,
                                                        const WorkspaceSymbolParams& params) {
    const std::string query = lower_case(params.query);
    std::vector<SymbolInformation> out;
    const Snapshot* snapshot = request.snapshot();
    if (snapshot == nullptr) return out;
    for (FileId file = 0; file < snapshot->file_count(); ++file) {
        for (const Symbol& symbol : file_symbols(*snapshot, file)) {
            if (!subsequence_match(query, lower_case(symbol.name))) continue;
            out.push_back(symbol_information(symbol, snapshot->uri(file), snapshot->line_index(file)));
        }
    }
    return out;
}

}  // namespace vesk::lsp::features
