#include "core/types/validators.h"

namespace vesk::core::types {

Diagnostics run_type_validators(const syntax::SyntaxNode&, Inference&) { return {}; }

}  // namespace vesk::core::types
