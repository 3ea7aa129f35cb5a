#pragma once
// What the validators of one run learn about declarations, by id. The
// checks of a file ask about the same few declarations again and again
// (every send of a message type, every statement on a connection), so each
// answer that depends on the declaration alone is found once per run and
// then read by id. Declaring nodes come from the context, which keeps them.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/decl.h"
#include "core/types/context.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::validate {

class DeclNodes {
public:
    using Endpoints = std::optional<std::pair<DeclId, DeclId>>;

    // Whether `id` is message data, when a check of this run has said.
    std::optional<bool> message_data(DeclId id) const;
    void remember_message_data(DeclId id, bool answer);

    // A connection's (sender, receiver), when a check of this run has said.
    const Endpoints* connection_ends(DeclId id) const;
    void remember_connection_ends(DeclId id, const Endpoints& ends);

    // The component a local protocol or `in` block (`owner`) is written
    // for, when it is the last one a check of this run asked about: the
    // statements of one body come one after another.
    const std::optional<DeclId>* component_of(const syntax::SyntaxNode& owner) const;
    void remember_component(const syntax::SyntaxNode& owner, std::optional<DeclId> component);

private:
    enum class Answer : uint8_t { Unknown, No, Yes };
    std::vector<Answer> message_data_;       // by declaration id; sized on first answer
    std::unordered_map<uint32_t, Endpoints> connection_ends_;
    std::optional<syntax::SyntaxNode> last_owner_;
    std::optional<DeclId> last_owner_component_;
};

}  // namespace vesk::core::validate
