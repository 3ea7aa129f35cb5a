#pragma once
// The type validators: operator operands, annotated values, ascriptions,
// typed bindings, struct literal fields, branch, arm and element types,
// conditions, bodies against return types, ambiguous initializers and
// collection sources. One preorder pass over a file.
#include "core/diagnostic.h"
#include "core/types/infer.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::types {

// Diagnostics of the file `inference` serves, stably sorted by range start.
Diagnostics run_type_validators(const syntax::SyntaxNode& root, Inference& inference);

}  // namespace vesk::core::types
