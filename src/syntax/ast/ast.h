#pragma once
// The typed syntax tree: include this to read trees through typed nodes
// (`ast::StructDecl`, `ast::Expr`, ...) instead of raw kinds and children.
#include "syntax/ast/generated.h"  // IWYU pragma: export
#include "syntax/ast/support.h"    // IWYU pragma: export
