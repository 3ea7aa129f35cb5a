#pragma once
// LSP types the server exchanges and their JSON forms. Field names are the
// protocol's; optional fields are left out of the JSON when absent.
//
// Writing: `nlohmann::json j = value;` (ADL `to_json`).
// Reading: `read(json, out)` returns false when the JSON does not have the
// type's shape, which the dispatcher answers with "invalid params". Unknown
// fields are ignored, as clients send many we do not use.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/edit.h"
#include "lsp/position.h"

namespace vesk::lsp {

using json = nlohmann::json;

// A document URI in its serialized form; URIs are compared as strings.
using Uri = std::string;

// ---- basic structures -------------------------------------------------------

struct Location {
    Uri uri;
    Range range;
    friend bool operator==(const Location&, const Location&) = default;
};

struct TextDocumentIdentifier {
    Uri uri;
};

struct TextDocumentItem {
    Uri uri;
    std::string language_id;
    std::int32_t version = 0;
    std::string text;
};

struct TextDocumentPositionParams {
    TextDocumentIdentifier text_document;
    Position position;
};

struct TextEdit {
    Range range;
    std::string new_text;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

struct WorkspaceEdit {
    std::map<Uri, std::vector<TextEdit>> changes;
};

enum class MessageType : int { error = 1, warning = 2, info = 3, log = 4 };

struct LogMessageParams {
    MessageType type = MessageType::info;
    std::string message;
};

enum class DiagnosticSeverity : int { error = 1, warning = 2, information = 3, hint = 4 };

struct Diagnostic {
    Range range;
    std::optional<DiagnosticSeverity> severity;
    std::optional<std::string> code;
    std::optional<std::string> source;
    std::string message;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct PublishDiagnosticsParams {
    Uri uri;
    std::vector<Diagnostic> diagnostics;
    std::optional<std::int32_t> version;
};

struct MarkupContent {
    std::string kind;  // "markdown" or "plaintext"
    std::string value;
};

struct Hover {
    MarkupContent contents;
    std::optional<Range> range;
};

struct DocumentLink {
    Range range;
    std::optional<Uri> target;
};

struct SymbolInformation {
    std::string name;
    int kind = 0;  // the protocol's SymbolKind number
    Location location;
    std::optional<std::string> container_name;
};

struct CompletionItem {
    std::string label;
    std::optional<int> kind;  // the protocol's CompletionItemKind number
    std::optional<std::string> detail;
    std::optional<MarkupContent> documentation;
    std::optional<std::string> insert_text;
};

struct SemanticTokensLegend {
    std::vector<std::string> token_types;
    std::vector<std::string> token_modifiers;
};

struct SemanticTokens {
    std::optional<std::string> result_id;
    std::vector<std::uint32_t> data;
};

struct SemanticTokensEdit {
    std::uint32_t start = 0;
    std::uint32_t delete_count = 0;
    std::optional<std::vector<std::uint32_t>> data;
    friend bool operator==(const SemanticTokensEdit&, const SemanticTokensEdit&) = default;
};

struct SemanticTokensDelta {
    std::optional<std::string> result_id;
    std::vector<SemanticTokensEdit> edits;
};

using SemanticTokensFullDeltaResult = std::variant<SemanticTokens, SemanticTokensDelta>;

// ---- lifecycle ---------------------------------------------------------------

struct WorkspaceFolder {
    Uri uri;
    std::string name;
};

struct InitializeParams {
    std::optional<std::vector<WorkspaceFolder>> workspace_folders;  // null counts as absent
    std::optional<Uri> root_uri;
};

struct ServerCapabilities {
    int text_document_sync = 2;  // incremental
    bool hover_provider = true;
    std::vector<std::string> completion_trigger_characters;
    bool definition_provider = true;
    bool references_provider = true;
    bool document_symbol_provider = true;
    bool workspace_symbol_provider = true;
    bool rename_prepare_provider = true;
    bool document_link_resolve_provider = false;
    SemanticTokensLegend semantic_tokens_legend;
    bool semantic_tokens_full_delta = true;
};

struct ServerInfo {
    std::string name;
    std::optional<std::string> version;
};

struct InitializeResult {
    ServerCapabilities capabilities;
    ServerInfo server_info;
};

// ---- document notifications -----------------------------------------------------

struct DidOpenTextDocumentParams {
    TextDocumentItem text_document;
};

struct DidChangeTextDocumentParams {
    TextDocumentIdentifier text_document;  // the version is not used
    std::vector<ContentChange> content_changes;
};

struct DidCloseTextDocumentParams {
    TextDocumentIdentifier text_document;
};

// Parameters whose content is not used; only their shape (an object) is checked.
struct IgnoredParams {};

// ---- requests -------------------------------------------------------------------

struct ReferenceParams {
    TextDocumentIdentifier text_document;
    Position position;
    bool include_declaration = false;
};

struct RenameParams {
    TextDocumentIdentifier text_document;
    Position position;
    std::string new_name;
};

struct TextDocumentParams {  // documentLink, documentSymbol, semanticTokens/full
    TextDocumentIdentifier text_document;
};

struct SemanticTokensDeltaParams {
    TextDocumentIdentifier text_document;
    std::string previous_result_id;
};

struct WorkspaceSymbolParams {
    std::string query;
};

struct CancelParams {
    json id;  // a number or a string
};

// ---- JSON forms -------------------------------------------------------------------

void to_json(json& j, const Position& v);
void to_json(json& j, const Range& v);
void to_json(json& j, const Location& v);
void to_json(json& j, const TextEdit& v);
void to_json(json& j, const WorkspaceEdit& v);
void to_json(json& j, const LogMessageParams& v);
void to_json(json& j, const Diagnostic& v);
void to_json(json& j, const PublishDiagnosticsParams& v);
void to_json(json& j, const MarkupContent& v);
void to_json(json& j, const Hover& v);
void to_json(json& j, const DocumentLink& v);
void to_json(json& j, const SymbolInformation& v);
void to_json(json& j, const CompletionItem& v);
void to_json(json& j, const SemanticTokensLegend& v);
void to_json(json& j, const SemanticTokens& v);
void to_json(json& j, const SemanticTokensEdit& v);
void to_json(json& j, const SemanticTokensDelta& v);
void to_json(json& j, const SemanticTokensFullDeltaResult& v);
void to_json(json& j, const ServerCapabilities& v);
void to_json(json& j, const ServerInfo& v);
void to_json(json& j, const InitializeResult& v);

// An optional result is null when absent, as the protocol's "T | null".
template <class T>
json result_json(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

bool read(const json& j, Position& out);
bool read(const json& j, Range& out);
bool read(const json& j, TextDocumentIdentifier& out);
bool read(const json& j, TextDocumentItem& out);
bool read(const json& j, ContentChange& out);
bool read(const json& j, WorkspaceFolder& out);
bool read(const json& j, InitializeParams& out);
bool read(const json& j, DidOpenTextDocumentParams& out);
bool read(const json& j, DidChangeTextDocumentParams& out);
bool read(const json& j, DidCloseTextDocumentParams& out);
bool read(const json& j, IgnoredParams& out);
bool read(const json& j, TextDocumentPositionParams& out);
bool read(const json& j, ReferenceParams& out);
bool read(const json& j, RenameParams& out);
bool read(const json& j, TextDocumentParams& out);
bool read(const json& j, SemanticTokensDeltaParams& out);
bool read(const json& j, WorkspaceSymbolParams& out);
bool read(const json& j, CancelParams& out);

template <class T>
std::optional<T> parse_as(const json& j) {
    T out{};
    if (!read(j, out)) return std::nullopt;
    return out;
}

// A request id is a JSON number (integer) or a string.
bool is_valid_request_id(const json& id);

}  // namespace vesk::lsp
