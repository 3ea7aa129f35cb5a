// Binding patterns (let, for, fold, ...) and match patterns.
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {
// TODO(grammar): stubs until the pattern grammar lands.
void let_pattern(Parser& p) { primary_let_pattern(p); }
void primary_let_pattern(Parser& p) { name(p); }
void match_pattern(Parser& p) { p.error("expected a pattern"); }
}  // namespace vesk::syntax::grammar
