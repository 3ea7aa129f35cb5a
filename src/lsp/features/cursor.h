#pragma once
// What lies under the cursor: the token an editor position means, the
// identifier there, and the declaration that identifier denotes. Navigation,
// hover and completion all start here, so they agree on what a position
// points at.
#include <cstdint>
#include <optional>

#include "core/decl.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "lsp/features/snapshot.h"
#include "syntax/syntax_tree.h"

namespace vesk::lsp::features {

// The token at `offset` of the tree under `root`. Inside a token, that
// token. Where two tokens meet, the cursor belongs to the name it touches:
// the right token when it is an identifier, else the left one when it is an
// identifier or the right one is white space or a comment, else the right
// one. At the very end of the text, the last token. None past the end.
std::optional<syntax::SyntaxToken> token_at(const syntax::SyntaxNode& root, std::uint32_t offset);

// `token_at` when that token is an identifier.
std::optional<syntax::SyntaxToken> ident_at(const syntax::SyntaxNode& root, std::uint32_t offset);

// The declaration (of the analysed file's table) the token at `offset`
// denotes: the nearest enclosing reference site decides (a name reference,
// a member access through the inferred type of its receiver, a written
// type, any recorded site), and a declaration's own name denotes the
// declaration itself. None on anything else or when the site is unresolved.
std::optional<core::DeclId> decl_at(core::types::Inference& inference, std::uint32_t offset);

// `decl_at` with how the declaration was found: `own` when the walk reached
// the declaration's own node rather than a reference site (so the token may
// be any part of the declaration, not only its name).
struct CursorDecl {
    core::DeclId decl;
    bool own = false;
};
std::optional<CursorDecl> cursor_decl_at(core::types::Inference& inference, std::uint32_t offset);
// The same for a program file of a snapshot, through its per-file inference.
std::optional<core::DeclId> decl_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);

}  // namespace vesk::lsp::features
