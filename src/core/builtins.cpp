/*
 * Interns the built-in names into a file's declaration table, in kBuiltinNames order, and records
 * each identifier in the builtin map. The paths come from builtin_paths unless a caller passes a
 * shared copy.
 */
#include "core/builtins.h"

#include <algorithm>

namespace vesk::core {

bool is_builtin_name(std::string_view name) {
    return std::find(kBuiltinNames.begin(), kBuiltinNames.end(), name) != kBuiltinNames.end();
}

std::vector<SemanticPath> builtin_paths() {
    std::vector<SemanticPath> paths;
    paths.reserve(kBuiltinNames.size());
    for (std::string_view name : kBuiltinNames) paths.push_back(SemanticPath::decl(kBuiltinModule, name));
    return paths;
}

void install_builtins(DeclTable& table, BuiltinMap& builtins) { install_builtins(table, builtins, builtin_paths()); }

// `paths` must have an entry for each built-in name, matching kBuiltinNames position by position.
void install_builtins(DeclTable& table, BuiltinMap& builtins, std::span<const SemanticPath> paths) {
    for (size_t i = 0; i < kBuiltinNames.size(); ++i) {
        const DeclId id = table.intern(DeclKind::Builtin, kBuiltinNames[i], paths[i], std::nullopt);
        builtins.insert(kBuiltinNames[i], id);
    }
}

}  // namespace vesk::core
