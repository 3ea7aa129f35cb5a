/*
 * Lexes the whole text, parses the tokens that are not trivia into a flat event list, and builds
 * the tree from those events while keeping every lexed token, so the tree's text matches the
 * input. A file is expected to open with a `module` declaration, followed by imports and then
 * top-level declarations.
 */
#include "syntax/parse.h"

#include "syntax/grammar/grammar.h"
#include "syntax/lexer.h"
#include "syntax/parser/engine.h"
#include "syntax/parser/tree.h"

namespace vesk::syntax {
namespace {

using parser::Parser;

void parse_file(Parser& p) {
    if (p.at(SyntaxKind::ModuleKw)) {
        grammar::module_decl(p);
    } else {
        p.error("expected a `module` declaration at the start of the file");
    }
    while (!p.at_end()) {
        if (p.at(SyntaxKind::ImportKw)) {
            grammar::import_decl(p);
            continue;
        }
        // Once a non-import is met, this inner loop runs to the end of the file, so the outer loop
        // repeats only for the leading imports; later imports are still accepted here.
        while (!p.at_end()) {
            if (grammar::at_top_level_decl_start(p)) {
                grammar::top_level_decl(p);
            } else if (p.at(SyntaxKind::ImportKw)) {
                grammar::import_decl(p);
            } else {
                // Skips tokens into one Error node, stopping before a declaration or import start
                // and after a `;` or balanced `}`.
                p.recover_run("expected a top-level declaration", /*stop_after_terminator=*/true,
                              /*stop_at_closer=*/false, [](const Parser& q) {
                                  return grammar::at_top_level_decl_start(q) || q.at(SyntaxKind::ImportKw);
                              });
            }
            p.step();
        }
    }
}

}  // namespace

Parse parse(std::string_view text) { return parse(std::make_shared<const std::string>(text)); }

Parse parse(std::shared_ptr<const std::string> shared) {
    // A null pointer is replaced by an empty string, so the tree always has text to share.
    if (!shared) shared = std::make_shared<const std::string>();
    const std::string_view text = *shared;
    LexResult lexed = lex(text);
    Parser p(parser::ParserInput::from_tokens(lexed.tokens), lexed.tokens);
    parse_file(p);

    Parse result;
    result.tree = parser::build_tree(p.take_events(), p.nodes_completed(), lexed.tokens, std::move(shared));
    result.diagnostics = std::move(lexed.diagnostics);
    // Parser errors follow all lexer diagnostics, so they are not merged by position.
    for (Diagnostic& d : p.take_errors()) result.diagnostics.push_back(std::move(d));
    return result;
}

}  // namespace vesk::syntax
