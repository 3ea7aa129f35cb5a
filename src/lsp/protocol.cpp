/*
 * Converts the server's LSP structures to nlohmann JSON and checks incoming params JSON back into
 * them. Writers assign members one by one and leave out any optional that holds nothing. Readers
 * are chains of small field helpers that stop at the first member that is missing or has the wrong
 * type or range. Members read before that point may already be written, so a caller must discard
 * `out` when `read` returns false. Document identifiers must also pass `is_absolute_uri`, while
 * workspace folder and root URIs are only checked to be strings.
 */
#include "lsp/protocol.h"

#include <limits>

#include "lsp/uri.h"

namespace vesk::lsp {

namespace {

// The member `name` of an object, or nullptr when absent.
const json* field(const json& object, const char* name) {
    // `find` returns `end()` for a missing key and also when `object` is not an object, so every
    // such case maps to nullptr.
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Absent and null both count as "not given" for optional members.
const json* optional_field(const json& object, const char* name) {
    // A member written as `null` is treated like one that is left out.
    const json* value = field(object, name);
    return value == nullptr || value->is_null() ? nullptr : value;
}

bool read_string(const json* j, std::string& out) {
    if (j == nullptr || !j->is_string()) return false;
    out = j->get<std::string>();
    return true;
}

bool read_bool(const json* j, bool& out) {
    if (j == nullptr || !j->is_boolean()) return false;
    out = j->get<bool>();
    return true;
}

// Floats are rejected even when integral: the protocol's integers are JSON
// integers, and accepting 1.5 would silently truncate.
bool read_u32(const json* j, std::uint32_t& out) {
    if (j == nullptr) return false;
    // Positive integers parsed from text are stored as unsigned, so most inputs take this branch.
    // For example, 4294967296 fails here instead of wrapping to 0.
    if (j->is_number_unsigned()) {
        const auto value = j->get<std::uint64_t>();
        if (value > std::numeric_limits<std::uint32_t>::max()) return false;
        out = static_cast<std::uint32_t>(value);
        return true;
    }
    // `is_number_integer` is also true for unsigned values, which is why the unsigned branch has
    // to come first. Only signed values reach this branch, and -1 fails the range check.
    if (j->is_number_integer()) {
        const auto value = j->get<std::int64_t>();
        if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return false;
        out = static_cast<std::uint32_t>(value);
        return true;
    }
    return false;
}

bool read_i32(const json* j, std::int32_t& out) {
    // This excludes floats, and also strings that hold digits. `is_number_integer` admits both
    // signed and unsigned storage.
    if (j == nullptr || !j->is_number_integer()) return false;
    if (j->is_number_unsigned()) {
        const auto value = j->get<std::uint64_t>();
        // 2147483648 is an integer but exceeds `int32_t`, so it is rejected.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }
    const auto value = j->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// `out` is assigned before the absoluteness check. A relative URI therefore leaves its text in
// `out` even though the call fails.
bool read_uri(const json* j, Uri& out) { return read_string(j, out) && is_absolute_uri(out); }

template <class T>
bool read_member(const json& object, const char* name, T& out) {
    // Unlike `optional_field`, this does not skip null. A null member reaches the type's `read`,
    // and every reader here fails on null.
    const json* value = field(object, name);
    return value != nullptr && read(*value, out);
}

bool read_text_document(const json& object, TextDocumentIdentifier& out) {
    return read_member(object, "textDocument", out);
}

// An empty optional leaves the key out entirely rather than writing null.
template <class T>
void put_optional(json& j, const char* name, const std::optional<T>& value) {
    if (value) j[name] = *value;
}

}  // namespace

// ---- writing ------------------------------------------------------------------------

// Positions, ranges and locations are written in place: answers carry
// thousands of them (workspace symbols, references), and a nested
// initializer list copies each inner object once per level.
void to_json(json& j, const Position& v) {
    // Starting from an empty object drops anything a reused `j` held. The members are then
    // assigned in place, with no temporary objects.
    j = json::object();
    j["line"] = v.line;
    j["character"] = v.character;
}

void to_json(json& j, const Range& v) {
    j = json::object();
    // `operator[]` creates the member as null, and the nested `to_json` turns it into an object.
    to_json(j["start"], v.start);
    to_json(j["end"], v.end);
}

void to_json(json& j, const Location& v) {
    j = json::object();
    j["uri"] = v.uri;
    to_json(j["range"], v.range);
}

// The `range` member goes through the `Range` overload above via ADL, with no special handling.
void to_json(json& j, const TextEdit& v) { j = json{{"range", v.range}, {"newText", v.new_text}}; }

void to_json(json& j, const WorkspaceEdit& v) {
    json changes = json::object();
    // Each URI becomes a key whose value is that file's edit array.
    for (const auto& [uri, edits] : v.changes) changes[uri] = edits;
    j = json{{"changes", std::move(changes)}};
}

void to_json(json& j, const LogMessageParams& v) {
    // Enums are written as their protocol numbers, for example `warning` as 2.
    j = json{{"type", static_cast<int>(v.type)}, {"message", v.message}};
}

void to_json(json& j, const Diagnostic& v) {
    j = json{{"range", v.range}};
    // With no severity the member is left out, rather than written as a default number.
    if (v.severity) j["severity"] = static_cast<int>(*v.severity);
    put_optional(j, "code", v.code);
    put_optional(j, "source", v.source);
    j["message"] = v.message;
}

void to_json(json& j, const PublishDiagnosticsParams& v) {
    j = json{{"uri", v.uri}, {"diagnostics", v.diagnostics}};
    // `version` appears only when set, so a publish without a version has no `version` key.
    put_optional(j, "version", v.version);
}

void to_json(json& j, const MarkupContent& v) { j = json{{"kind", v.kind}, {"value", v.value}}; }

void to_json(json& j, const Hover& v) {
    j = json{{"contents", v.contents}};
    put_optional(j, "range", v.range);
}

void to_json(json& j, const DocumentLink& v) {
    j = json{{"range", v.range}};
    put_optional(j, "target", v.target);
}

void to_json(json& j, const SymbolInformation& v) {
    j = json::object();
    j["name"] = v.name;
    j["kind"] = v.kind;
    to_json(j["location"], v.location);
    put_optional(j, "containerName", v.container_name);
}

void to_json(json& j, const CompletionItem& v) {
    j = json{{"label", v.label}};
    put_optional(j, "kind", v.kind);
    put_optional(j, "detail", v.detail);
    put_optional(j, "documentation", v.documentation);
    put_optional(j, "insertText", v.insert_text);
}

void to_json(json& j, const SemanticTokensLegend& v) {
    j = json{{"tokenTypes", v.token_types}, {"tokenModifiers", v.token_modifiers}};
}

void to_json(json& j, const SemanticTokens& v) {
    j = json::object();
    // An absent result id leaves the member out; `data` is always present, even when it is an
    // empty array.
    put_optional(j, "resultId", v.result_id);
    j["data"] = v.data;
}

void to_json(json& j, const SemanticTokensEdit& v) {
    j = json{{"start", v.start}, {"deleteCount", v.delete_count}};
    // An edit without `data` only deletes `delete_count` entries starting at `start`.
    put_optional(j, "data", v.data);
}

void to_json(json& j, const SemanticTokensDelta& v) {
    j = json::object();
    put_optional(j, "resultId", v.result_id);
    j["edits"] = v.edits;
}

void to_json(json& j, const SemanticTokensFullDeltaResult& v) {
    // The held alternative writes itself, so the answer is a full token set or a delta with no tag
    // to tell them apart.
    std::visit([&j](const auto& alternative) { j = alternative; }, v);
}

void to_json(json& j, const ServerCapabilities& v) {
    // The nested providers are built in place from fixed members. Only the trigger characters, the
    // legend and the flags come from `v`.
    j = json{
        {"textDocumentSync", v.text_document_sync},
        {"hoverProvider", v.hover_provider},
        {"completionProvider", {{"triggerCharacters", v.completion_trigger_characters}}},
        {"definitionProvider", v.definition_provider},
        {"referencesProvider", v.references_provider},
        {"documentSymbolProvider", v.document_symbol_provider},
        {"workspaceSymbolProvider", v.workspace_symbol_provider},
        {"renameProvider", {{"prepareProvider", v.rename_prepare_provider}}},
        {"documentLinkProvider", {{"resolveProvider", v.document_link_resolve_provider}}},
        {"semanticTokensProvider",
         {{"legend", v.semantic_tokens_legend}, {"full", {{"delta", v.semantic_tokens_full_delta}}}}},
    };
}

void to_json(json& j, const ServerInfo& v) {
    j = json{{"name", v.name}};
    put_optional(j, "version", v.version);
}

void to_json(json& j, const InitializeResult& v) {
    j = json{{"capabilities", v.capabilities}, {"serverInfo", v.server_info}};
}

// ---- reading ------------------------------------------------------------------------

bool read(const json& j, Position& out) {
    // Both members are required, and each must be an integer from 0 to 4294967295.
    return j.is_object() && read_u32(field(j, "line"), out.line) && read_u32(field(j, "character"), out.character);
}

bool read(const json& j, Range& out) {
    return j.is_object() && read_member(j, "start", out.start) && read_member(j, "end", out.end);
}

bool read(const json& j, TextDocumentIdentifier& out) { return j.is_object() && read_uri(field(j, "uri"), out.uri); }

bool read(const json& j, TextDocumentItem& out) {
    // All four members are required. `version` must fit in `int32_t`, and the URI must be
    // absolute.
    return j.is_object() && read_uri(field(j, "uri"), out.uri) && read_string(field(j, "languageId"), out.language_id) &&
           read_i32(field(j, "version"), out.version) && read_string(field(j, "text"), out.text);
}

bool read(const json& j, ContentChange& out) {
    if (!j.is_object() || !read_string(field(j, "text"), out.text)) return false;
    // `out` may be reused, so a range left over from an earlier call is cleared first.
    out.range.reset();
    if (const json* range = optional_field(j, "range")) {
        Range r;
        // A range that is present but malformed fails the whole change; it is not treated as
        // absent.
        if (!read(*range, r)) return false;
        out.range = r;
    }
    return true;
}

bool read(const json& j, WorkspaceFolder& out) {
    if (!j.is_object() || !read_string(field(j, "uri"), out.uri)) return false;
    const json* name = field(j, "name");
    // `name` may be missing, but if present it must be a string. A `null` name fails, because
    // `field` does not skip null.
    return name == nullptr || read_string(name, out.name);
}

bool read(const json& j, InitializeParams& out) {
    if (!j.is_object()) return false;
    // Resetting first keeps folders or a root from an earlier call from surviving into this
    // result.
    out = {};
    if (const json* folders = optional_field(j, "workspaceFolders")) {
        if (!folders->is_array()) return false;
        std::vector<WorkspaceFolder> list;
        for (const json& item : *folders) {
            WorkspaceFolder folder;
            // One malformed folder rejects the whole params.
            if (!read(item, folder)) return false;
            list.push_back(std::move(folder));
        }
        out.workspace_folders = std::move(list);
    }
    if (const json* root = optional_field(j, "rootUri")) {
        Uri uri;
        if (!read_string(root, uri)) return false;
        out.root_uri = std::move(uri);
    }
    return true;
}

bool read(const json& j, DidOpenTextDocumentParams& out) {
    // Here `textDocument` is a full item with text, not just an identifier.
    return j.is_object() && read_member(j, "textDocument", out.text_document);
}

bool read(const json& j, DidChangeTextDocumentParams& out) {
    if (!j.is_object() || !read_text_document(j, out.text_document)) return false;
    const json* changes = field(j, "contentChanges");
    if (changes == nullptr || !changes->is_array()) return false;
    // The list is cleared before reading. If a later change fails, the changes read before it stay
    // in `out`.
    out.content_changes.clear();
    for (const json& item : *changes) {
        ContentChange change;
        if (!read(item, change)) return false;
        out.content_changes.push_back(std::move(change));
    }
    return true;
}

bool read(const json& j, DidCloseTextDocumentParams& out) {
    return j.is_object() && read_text_document(j, out.text_document);
}

bool read(const json& j, IgnoredParams&) { return j.is_object(); }

bool read(const json& j, TextDocumentPositionParams& out) {
    return j.is_object() && read_text_document(j, out.text_document) && read_member(j, "position", out.position);
}

bool read(const json& j, ReferenceParams& out) {
    if (!j.is_object() || !read_text_document(j, out.text_document) || !read_member(j, "position", out.position)) {
        return false;
    }
    const json* context = field(j, "context");
    // Both `context` and its boolean `includeDeclaration` are required; a missing one fails the
    // read.
    return context != nullptr && context->is_object() &&
           read_bool(field(*context, "includeDeclaration"), out.include_declaration);
}

bool read(const json& j, RenameParams& out) {
    return j.is_object() && read_text_document(j, out.text_document) && read_member(j, "position", out.position) &&
           read_string(field(j, "newName"), out.new_name);
}

bool read(const json& j, TextDocumentParams& out) { return j.is_object() && read_text_document(j, out.text_document); }

bool read(const json& j, SemanticTokensDeltaParams& out) {
    return j.is_object() && read_text_document(j, out.text_document) &&
           read_string(field(j, "previousResultId"), out.previous_result_id);
}

bool read(const json& j, WorkspaceSymbolParams& out) { return j.is_object() && read_string(field(j, "query"), out.query); }

bool read(const json& j, CancelParams& out) {
    if (!j.is_object()) return false;
    const json* id = field(j, "id");
    // The id is kept as raw JSON, so the string "1" and the number 1 remain different ids.
    if (id == nullptr || !is_valid_request_id(*id)) return false;
    out.id = *id;
    return true;
}

// A float such as 1.0 is not a valid id. Unsigned and negative integers both are.
bool is_valid_request_id(const json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace vesk::lsp
