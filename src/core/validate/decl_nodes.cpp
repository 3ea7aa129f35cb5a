/*
 * Keeps one run's answers by declaration id: message-data flags in a vector of three-state
 * answers, connection endpoints in a map, and a component for only the last owner node asked
 * about.
 */
#include "core/validate/decl_nodes.h"

namespace vesk::core::validate {

std::optional<bool> DeclNodes::message_data(DeclId id) const {
    // An id past the vector's end has never been answered, so it reads as unknown rather than out
    // of range.
    if (id.value >= message_data_.size()) return std::nullopt;
    switch (message_data_[id.value]) {
        case Answer::Yes:
            return true;
        case Answer::No:
            return false;
        case Answer::Unknown:
            break;
    }
    return std::nullopt;
}

void DeclNodes::remember_message_data(DeclId id, bool answer) {
    // Growing fills the new slots with Unknown, so ids skipped over stay unanswered.
    if (id.value >= message_data_.size()) message_data_.resize(id.value + 1, Answer::Unknown);
    message_data_[id.value] = answer ? Answer::Yes : Answer::No;
}

const DeclNodes::Endpoints* DeclNodes::connection_ends(DeclId id) const {
    const auto it = connection_ends_.find(id.value);
    return it == connection_ends_.end() ? nullptr : &it->second;
}

void DeclNodes::remember_connection_ends(DeclId id, const Endpoints& ends) { connection_ends_[id.value] = ends; }

const std::optional<DeclId>* DeclNodes::component_of(const syntax::SyntaxNode& owner) const {
    return last_owner_ && *last_owner_ == owner ? &last_owner_component_ : nullptr;
}

void DeclNodes::remember_component(const syntax::SyntaxNode& owner, std::optional<DeclId> component) {
    // Overwrites the single remembered owner, so a later question about any earlier owner misses.
    last_owner_ = owner;
    last_owner_component_ = component;
}

}  // namespace vesk::core::validate
