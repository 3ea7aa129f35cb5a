// Global and local protocol bodies.
#include "syntax/grammar/grammar.h"

namespace vesk::syntax::grammar {
// TODO(grammar): stubs until the protocol grammar lands.
void global_body(Parser& p) { (void)p; }
void local_body(Parser& p) { (void)p; }
}  // namespace vesk::syntax::grammar
