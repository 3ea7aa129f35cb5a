#pragma once
// The field names a struct literal or a member access may name: a struct's
// own fields, then those of each ancestor along `extends`.
#include <string_view>
#include <vector>

#include "core/types/context.h"
#include "syntax/ast/ast.h"

namespace vesk::core {

struct StructFieldNames {
    std::vector<std::string_view> names;  // each once, first occurrence kept, own fields first
    // False when an `extends` on the chain does not resolve, or names a
    // struct whose declaring node is missing or not a struct declaration:
    // fields may then exist that the list lacks. An `extends` of something
    // that is not a struct, or a loop, ends the chain complete.
    bool complete = true;
};

StructFieldNames collect_all_struct_field_names(const syntax::ast::StructDecl& decl,
                                                const types::TypeContext& context);

}  // namespace vesk::core
