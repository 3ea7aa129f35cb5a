#include "core/builtins.h"

#include <algorithm>

namespace vesk::core {

bool is_builtin_name(std::string_view name) {
    return std::find(kBuiltinNames.begin(), kBuiltinNames.end(), name) != kBuiltinNames.end();
}

void install_builtins(DeclTable& table, BuiltinMap& builtins) {
    for (std::string_view name : kBuiltinNames) {
        const DeclId id = table.intern(DeclKind::Builtin, name, SemanticPath::decl(kBuiltinModule, name), std::nullopt);
        builtins.insert(name, id);
    }
}

}  // namespace vesk::core
