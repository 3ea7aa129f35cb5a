// Expressions, block bodies and statements.
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {
using K = SyntaxKind;
// TODO(grammar): stubs until the expression grammar lands.
std::optional<CompletedMarker> expr(Parser& p) {
    p.error("expected an expression");
    return std::nullopt;
}
void block_expr(Parser& p) { p.expect(K::LBrace); }
bool at_statement_start(const Parser& p) { return p.at(K::LetKw) || p.at(K::AssertKw) || p.at(K::IfKw); }
void statement(Parser& p) { p.err_and_bump("expected a statement or `{` block"); }
void stmt_list(Parser& p) { p.error("expected a statement or `{` block"); }
}  // namespace vesk::syntax::grammar
