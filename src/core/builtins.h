#pragma once
// The built-in function names: interned into every file's table and looked
// up only by value references.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/decl.h"
#include "core/global_scope.h"

namespace vesk::core {

inline constexpr std::string_view kBuiltinModule = "builtin";

// In interning order; also the names that declarations may not take.
inline constexpr std::array<std::string_view, 23> kBuiltinNames = {
    "try",  "contract", "length", "last", "range", "zip",  "enumerate", "float64to32",
    "floor", "ceil",    "abs",    "sin",  "cos",   "tan",  "asin",      "acos",
    "atan", "atan2",    "sqrt",   "pow",  "getOrElse", "serialize", "substring",
};

bool is_builtin_name(std::string_view name);

// The paths builtin.<name>, in interning order: made once per program and
// shared by every file's table.
std::vector<SemanticPath> builtin_paths();

// Interns every built-in (kind Builtin, path builtin.<name>, no node) and
// enters it in `builtins`; `paths` is builtin_paths() when given.
void install_builtins(DeclTable& table, BuiltinMap& builtins);
void install_builtins(DeclTable& table, BuiltinMap& builtins, std::span<const SemanticPath> paths);

}  // namespace vesk::core
