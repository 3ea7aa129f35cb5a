#pragma once
// Completion: the names that fit at a position. After "." the next segment
// of the qualified names that start with what precedes the dot (and, for a
// value of a struct or newtype, its fields); elsewhere the local bindings in
// scope, innermost first, then the file's top-level names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/decl.h"
#include "lsp/features/request.h"
#include "syntax/syntax_tree.h"

namespace vesk::lsp::features {

// One proposal, before its LSP form.
struct Completion {
    std::string label;
    int kind = 0;  // the protocol's CompletionItemKind number
    std::optional<std::string> detail;
    friend bool operator==(const Completion&, const Completion&) = default;
};

// CompletionItemKind numbers this server proposes with.
inline constexpr int kCompletionText = 1;
inline constexpr int kCompletionField = 5;
inline constexpr int kCompletionVariable = 6;

// The CompletionItemKind a declaration of `kind` is proposed with.
int completion_kind(core::DeclKind kind);

// The token completion looks back from: inside a token that token, between
// two the one before the cursor (what was just typed).
std::optional<syntax::SyntaxToken> token_before(const syntax::SyntaxNode& root, std::uint32_t offset);

// What stands before `dot` as a qualifier, white space removed; none when
// nothing does.
std::optional<std::string> qualifier_of(const syntax::SyntaxToken& dot);

std::vector<Completion> complete_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);

// textDocument/completion: none when the document is not a program file.
std::optional<std::vector<CompletionItem>> answer_completion(RequestContext& request,
                                                             const TextDocumentPositionParams& params);

}  // namespace vesk::lsp::features
