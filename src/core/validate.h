#pragma once
// The semantic diagnostics of one file: resolution diagnostics, then the type
// validators', then those of the structural validators.
#include "core/diagnostic.h"
#include "core/resolve.h"
#include "syntax/syntax_tree.h"

namespace vesk::core {

// What every validator reads and appends to.
struct ValidationContext {
    const syntax::SyntaxNode& root;
    const Resolution& resolution;
    Diagnostics& out;
};

Diagnostics semantic_diagnostics(const syntax::SyntaxNode& root, const Resolution& resolution);

// The file-level checks, then one preorder walk that hands each node to the
// first dispatch row of its kind; sorted stably by range start.
Diagnostics run_validators(const syntax::SyntaxNode& root, const Resolution& resolution);

}  // namespace vesk::core
