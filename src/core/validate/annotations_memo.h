#pragma once
// What the annotation and literal checks of one run read from declarations.
// Every use of an annotation checks its arguments and place against the
// same declaration, and every literal of a struct its fields against the
// same struct, so what they read is read once per declaration.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/validate/struct_fields.h"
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

// What struct literals read from the struct they build, each part on first need.
struct LiteralStruct {
    std::optional<bool> abstract;             // an `abstract` token among the declaration's children
    std::optional<StructFieldNames> fields;   // collect_all_struct_field_names of the declaration
};

// Struct declaration id -> what its literals have read.
using LiteralStructs = std::unordered_map<uint32_t, LiteralStruct>;

}  // namespace vesk::core::validate
