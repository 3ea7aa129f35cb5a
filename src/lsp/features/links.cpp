/*
 * Turns each import into a link to the program file that declares its module. links_in walks the
 * file's import declarations, taking each module path's range and qualified name, and
 * file_declaring scans files in id order for a matching module declaration. answer_document_links
 * converts the ranges to LSP positions and the targets to URIs.
 */
#include "lsp/features/links.h"

#include "core/ast_ext.h"
#include "syntax/ast/ast.h"

namespace vesk::lsp::features {

namespace {

// The first program file that declares `module`; files without a module
// declaration declare none.
std::optional<FileId> file_declaring(const Snapshot& snapshot, const std::string& module) {
    // A linear scan per import, so the lowest id wins when two files declare the same module.
    for (FileId file = 0; file < snapshot.file_count(); ++file) {
        const auto& declared = snapshot.file(file).module;
        if (declared && declared->text == module) return file;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Link> links_in(const Snapshot& snapshot, FileId file) {
    std::vector<Link> out;
    const auto root = syntax::ast::Root::cast(snapshot.file(file).root);
    if (!root) return out;
    for (const syntax::ast::ImportDecl import : root->import_decls()) {
        const auto range = core::module_path_range(import.syntax());
        const auto module = core::module_fqn(import.syntax());
        // An import missing a path range or a name, or naming a module no file declares, gives no
        // link.
        if (!range || !module) continue;
        if (const auto target = file_declaring(snapshot, *module)) out.push_back(Link{*range, *target});
    }
    return out;
}

std::optional<std::vector<DocumentLink>> answer_document_links(RequestContext& request,
                                                               const TextDocumentParams& params) {
    const DocumentView doc = request.document(params.text_document.uri);
    // Unlike completion and hover, any known file is accepted here, not only program files.
    if (!doc.file) return std::nullopt;
    const Snapshot& snapshot = *request.snapshot();
    std::vector<DocumentLink> out;
    for (const Link& link : links_in(snapshot, *doc.file)) {
        out.push_back(DocumentLink{snapshot.line_index(*doc.file).range(link.range.start, link.range.end),
                                   snapshot.uri(link.target)});
    }
    return out;
}

}  // namespace vesk::lsp::features
