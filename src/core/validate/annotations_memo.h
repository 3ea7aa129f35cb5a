#pragma once
// What the annotation checks of one run read from annotation declarations.
// Every use of an annotation checks its arguments and place against the
// same declaration, so its parameter types and scopes are read once.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/ast/ast.h"

namespace vesk::core::validate {

struct AnnotationShape {
    bool has_params = false;                                    // a parameter list is written
    std::vector<std::optional<syntax::ast::Type>> param_types;  // one per parameter, in order
    bool has_scopes = false;                                    // a scope list is written
    std::vector<std::string_view> scope_names;                  // its names as written ("" where one has none)
};

// Annotation declaration id -> its shape; none when its declaring node is
// not an annotation declaration.
using AnnotationShapes = std::unordered_map<uint32_t, std::optional<AnnotationShape>>;

}  // namespace vesk::core::validate
