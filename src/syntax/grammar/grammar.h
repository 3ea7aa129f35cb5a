#pragma once
// The grammar rules, one function per rule, by area:
//   declarations.cpp  the module declaration, imports, top-level declarations
//   types.cpp         names, paths and types
//   expressions.cpp   expressions, blocks, statements
//   patterns.cpp      binding patterns and match patterns
//   protocols.cpp     global and local protocol bodies
// Only the rules other areas call are declared here.
#include <optional>

#include "syntax/parser/engine.h"

namespace vesk::syntax::grammar {

using parser::CompletedMarker;
using parser::Parser;

// The tail of a comma-separated list whose first element is already parsed:
// `,` element while a comma follows, calling step after each element. With
// `closer`, a comma directly before it ends the list (a trailing comma).
template <class Element>
void comma_list_tail(Parser& p, Element&& element, std::optional<SyntaxKind> closer = std::nullopt) {
    while (p.at(SyntaxKind::Comma)) {
        p.bump(SyntaxKind::Comma);
        if (closer && p.at(*closer)) break;
        element();
        p.step();
    }
}

// --- declarations
void module_decl(Parser& p);
void import_decl(Parser& p);
bool at_top_level_decl_start(const Parser& p);
void top_level_decl(Parser& p);
void annotation_uses(Parser& p);
void annotation_use(Parser& p);  // at `@`, builds one AnnotationUse

// --- names, paths and types
void name(Parser& p);  // Name node around `Ident` (expected when missing)
void path(Parser& p);  // Path node: Ident { . Ident }
void type(Parser& p);  // primary type and array suffixes; "expected a type"

// --- expressions, blocks and statements
std::optional<CompletedMarker> expr(Parser& p);  // nothing consumed when absent
void block_expr(Parser& p);                      // at `{`
bool at_statement_start(const Parser& p);        // let, assert, if
void statement(Parser& p);                       // let, assert or if statement
void stmt_list(Parser& p);

// --- patterns
void let_pattern(Parser& p);
void primary_let_pattern(Parser& p);
void match_pattern(Parser& p);

// --- protocol bodies (between the braces; the caller expects `}`)
void global_body(Parser& p);
void local_body(Parser& p);

}  // namespace vesk::syntax::grammar
