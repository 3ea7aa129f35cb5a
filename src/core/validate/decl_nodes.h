#pragma once
// The declaring nodes the validators of one run ask for. A declaration of
// the analysed file is re-found from its pointer by a search of the tree,
// and the checks of a file ask for the same few declarations again and
// again (every send of a message type, every literal of a struct), so each
// answer is found once per run and then read by id.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/decl.h"
#include "core/types/context.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

class DeclNodes {
public:
    // What `context.decl_node(id)` answers. Every context of one file
    // answers alike (the pointer always names a node of the analysed file),
    // so one table serves the run whichever of them asks.
    std::optional<syntax::SyntaxNode> of(const types::TypeContext& context, DeclId id);

private:
    enum class State : uint8_t { Unknown, Present, Absent };
    std::vector<State> state_;               // by declaration id; sized on first use
    std::vector<syntax::SyntaxNode> nodes_;  // meaningful where Present
};

}  // namespace vesk::core::validate
