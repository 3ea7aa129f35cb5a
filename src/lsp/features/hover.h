#pragma once
// Hover: what the name under the cursor is (its declaration's signature)
// and, for values, its inferred type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/decl.h"
#include "core/types/infer.h"
#include "lsp/features/request.h"
#include "syntax/ast/ast.h"

namespace vesk::lsp::features {

// The Markdown hover text at `offset` of `file`, or none when there is
// nothing to show there.
std::optional<std::string> hover_at(const Snapshot& snapshot, FileId file, std::uint32_t offset);

// The hover of the node chain above `token`: the first expression, written
// type, reference site or declaration on the way to the root decides.
std::optional<std::string> hover_from(const syntax::SyntaxToken& token, core::types::Inference& inference);

// One line saying what declaration `id` (of `inference`'s file) is: its kind
// word and name, and for annotations, consts, enums, functions, transforms
// and aliases what they take and give.
std::string signature(core::DeclId id, core::types::Inference& inference);

// The word that names a declaration kind in a signature.
std::string_view kind_word(core::DeclKind kind);

// The hover text of a signature and a type display form; none when both are
// absent. The caller leaves out an Unknown type.
std::optional<std::string> render(const std::optional<std::string>& signature, const std::optional<std::string>& type);

// The display form of a written type, or "?" when there is none.
std::string type_name(const std::optional<syntax::ast::Type>& type, core::types::Inference& inference);

// A parameter's name as written, or "_" when it has none.
std::string param_name(const std::optional<syntax::ast::Name>& name);

// textDocument/hover. A document an ignore rule keeps out of the project
// shows why, wherever the cursor is.
std::optional<Hover> answer_hover(RequestContext& request, const TextDocumentPositionParams& params);

}  // namespace vesk::lsp::features
