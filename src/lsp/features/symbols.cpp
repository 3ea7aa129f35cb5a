/*
 * Builds editor outlines from each program file's declaration table and searches them.
 * `file_symbols` turns listed declarations into `Symbol`s through `symbol_kind` and `symbol_of`.
 * `answer_document_symbols` converts one file's list to protocol positions on each request.
 * `SymbolIndex::build` does the same for every file once per snapshot, storing each lower-cased
 * name and its `byte_set`. A workspace query is lower-cased, then `matching_symbols` rejects
 * entries by `byte_set` before the slower `subsequence_match` scan.
 */
#include "lsp/features/symbols.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/ast_ext.h"
#include "lsp/utf8.h"

namespace vesk::lsp::features {

namespace {

// The protocol's SymbolKind numbers used by the outline.
enum : std::uint8_t {
    kSymbolNamespace = 3,
    kSymbolClass = 5,
    kSymbolProperty = 7,
    kSymbolConstructor = 9,
    kSymbolEnum = 10,
    kSymbolInterface = 11,
    kSymbolFunction = 12,
    kSymbolConstant = 14,
    kSymbolEnumMember = 22,
    kSymbolStruct = 23,
    kSymbolEvent = 24,
    kSymbolTypeParameter = 26,
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One outline entry for `decl`, when it is listed and its node is in the tree.
std::optional<Symbol> symbol_of(const core::Decl& decl, const syntax::SyntaxNode& root) {
    const auto kind = symbol_kind(decl.kind);
    // A declaration of an unlisted kind, one without a syntax pointer, or one whose pointer does
    // not resolve in `root` gives no entry.
    if (!kind || !decl.ptr) return std::nullopt;
    const auto node = decl.ptr->to_node(root);
    if (!node) return std::nullopt;
    Symbol out;
    const auto segments = decl.path.segments();
    // A path with no local qualifier and at least two segments is named by its second segment,
    // with the first as container. For example, segments {"Color", "Red"} give "Red" in "Color".
    // Any other path uses the declaration's own name and no container.
    if (!decl.path.local_qualifier() && segments.size() >= 2) {
        out.name = std::string(segments[1]);
        out.container = std::string(segments[0]);
    } else {
        out.name = std::string(decl.name);
    }
    // The range covers only the declaration's name within its node, not the whole declaration.
    out.range = core::name_span(core::decl_name(*node), *node);
    out.kind = *kind;
    return out;
}

}  // namespace

std::optional<std::uint8_t> symbol_kind(core::DeclKind kind) {
    using core::DeclKind;
    switch (kind) {
        case DeclKind::Annotation: return kSymbolProperty;
        case DeclKind::Const: return kSymbolConstant;
        case DeclKind::Enum:
        case DeclKind::Variant: return kSymbolEnum;
        case DeclKind::EnumMember: return kSymbolEnumMember;
        case DeclKind::Function:
        case DeclKind::Transform: return kSymbolFunction;
        case DeclKind::Contract:
        case DeclKind::GlobalProtocol:
        case DeclKind::LocalProtocol: return kSymbolInterface;
        case DeclKind::Struct:
        case DeclKind::Newtype: return kSymbolStruct;
        case DeclKind::VariantConstructor: return kSymbolConstructor;
        case DeclKind::TypeAlias: return kSymbolTypeParameter;
        case DeclKind::Component: return kSymbolClass;
        case DeclKind::Connection: return kSymbolEvent;
        case DeclKind::System: return kSymbolNamespace;
        case DeclKind::Builtin:
        case DeclKind::Module:
        case DeclKind::Local: return std::nullopt;
    }
    // Reached only for a value that no case above names; such a kind gets no entry.
    return std::nullopt;
}

std::string lower_case(std::string_view text) {
    // Most names are ASCII; ICU is only needed beyond it.
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // ICU lower-cases with the root locale, so no language-specific rules apply. The UTF-8 result
    // may be longer or shorter than the input.
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::vector<Symbol> file_symbols(const Snapshot& snapshot, FileId file) {
    std::vector<Symbol> out;
    // An id at or past `file_count` gives an empty outline instead of indexing out of range.
    if (!snapshot.is_file(file)) return out;
    const core::ProgramFile& program_file = snapshot.file(file);
    for (const core::Decl& decl : program_file.resolution.index.decls.decls()) {
        if (auto symbol = symbol_of(decl, program_file.root)) out.push_back(std::move(*symbol));
    }
    return out;
}

bool subsequence_match(std::string_view query, std::string_view candidate) {
    // An ASCII byte of valid UTF-8 is always a whole scalar, so an ASCII
    // query can be matched byte by byte.
    if (is_ascii(query)) {
        // Each query byte is searched from just past the previous hit; taking the earliest hit
        // never loses a match. For example, "sb" in "symbol" finds 's' at 0, then 'b' at 3, so it
        // matches. An empty query matches any candidate.
        std::size_t at = 0;
        for (const char wanted : query) {
            at = candidate.find(wanted, at);
            if (at == std::string_view::npos) return false;
            ++at;
        }
        return true;
    }
    // Decodes both strings scalar by scalar, skipping candidate scalars until one equals the
    // wanted scalar. Running out of candidate fails the match.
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

std::uint64_t byte_set(std::string_view text) {
    std::uint64_t out = 0;
    // Byte values 64 apart share a bit: 'a' (97) and '!' (33) both set bit 33. So a shared bit can
    // be a false hit, but a missing bit always means a missing byte.
    for (const char c : text) out |= std::uint64_t{1} << (static_cast<unsigned char>(c) & 63u);
    return out;
}

// The stored byte range is turned into protocol positions through that file's `LineIndex`.
SymbolInformation symbol_information(const Symbol& symbol, const std::string& uri, const LineIndex& lines) {
    return SymbolInformation{symbol.name, symbol.kind, Location{uri, lines.range(symbol.range.start, symbol.range.end)},
                             symbol.container};
}

SymbolIndex SymbolIndex::build(const Snapshot& snapshot) {
    SymbolIndex out;
    // Files are visited from 0 upward, so entries are grouped by file in program order.
    for (FileId file = 0; file < snapshot.file_count(); ++file) {
        const LineIndex& lines = snapshot.line_index(file);
        for (Symbol& symbol : file_symbols(snapshot, file)) {
            // Lower-cased once here, so no query lower-cases names again.
            std::string lowered = lower_case(symbol.name);
            const std::uint64_t bytes = byte_set(lowered);
            const Range range = lines.range(symbol.range.start, symbol.range.end);
            out.entries.push_back(SymbolIndex::Entry{file, std::move(symbol), std::move(lowered), bytes, range});
        }
    }
    return out;
}

std::vector<const SymbolIndex::Entry*> matching_symbols(const SymbolIndex& index, std::string_view lowered_query) {
    std::vector<const SymbolIndex::Entry*> out;
    const std::uint64_t wanted = byte_set(lowered_query);
    for (const SymbolIndex::Entry& entry : index.entries) {
        // A query bit that the name lacks marks a query byte that is absent from the name, so the
        // costly scan is skipped.
        if ((wanted & ~entry.bytes) != 0) continue;
        if (subsequence_match(lowered_query, entry.lowered)) out.push_back(&entry);
    }
    return out;
}

std::optional<std::vector<SymbolInformation>> answer_document_symbols(RequestContext& request,
                                                                      const TextDocumentParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    // No outline when the URI has no program file.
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
    // The query is lower-cased the same way as the index names, which makes matching
    // case-insensitive.
    const std::string query = lower_case(params.query);
    std::vector<SymbolInformation> out;
    const Snapshot* snapshot = request.snapshot();
    if (snapshot == nullptr) return out;
    // The first workspace query on a snapshot builds the index; later queries on the same snapshot
    // reuse it.
    for (const SymbolIndex::Entry* entry : matching_symbols(snapshot->index<SymbolIndex>(), query)) {
        out.push_back(SymbolInformation{entry->symbol.name, entry->symbol.kind,
                                        Location{snapshot->uri(entry->file), entry->range}, entry->symbol.container});
    }
    return out;
}

}  // namespace vesk::lsp::features
