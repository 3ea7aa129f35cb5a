// Names, paths and types.
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {
using K = SyntaxKind;
// TODO(grammar): stubs until the types grammar lands.
void name(Parser& p) {
    auto m = p.start();
    p.expect(K::Ident);
    m.complete(p, K::Name);
}
void path(Parser& p) {
    auto m = p.start();
    p.expect(K::Ident);
    m.complete(p, K::Path);
}
void type(Parser& p) { p.error("expected a type"); }
}  // namespace vesk::syntax::grammar
