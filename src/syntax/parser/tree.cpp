#include "syntax/parser/tree.h"

namespace vesk::syntax::parser {
namespace {

// Rewrites forward parents so each chain becomes consecutive Starts,
// outermost first. Iterative: chains can be as long as a left-nested
// expression is wide.
void flatten_forward_parents(std::vector<Event>& events, std::vector<Event>& out) {
    out.reserve(events.size());
    std::vector<SyntaxKind> chain;
    for (size_t i = 0; i < events.size(); ++i) {
        Event e = events[i];
        if (e.type != Event::Type::Start) {
            if (e.type != Event::Type::Tombstone) out.push_back(e);
            continue;
        }
        chain.clear();
        chain.push_back(e.kind);
        uint32_t fp = e.forward_parent;
        while (fp != kNoForwardParent) {
            Event& parent = events[fp];
            chain.push_back(parent.kind);
            uint32_t next = parent.forward_parent;
            parent = Event::tombstone();
            fp = next;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.push_back(Event::start(*it));
    }
}

}  // namespace

GreenNode build_tree(std::vector<Event> events, const std::vector<LexedToken>& tokens,
                     const std::vector<uint32_t>& raw_index, std::string_view text) {
    std::vector<Event> flat;
    flatten_forward_parents(events, flat);
    events.clear();
    events.shrink_to_fit();

    TreeBuilder builder;
    size_t next_raw = 0;      // next token of the full list not yet added
    size_t next_parsed = 0;   // next entry of raw_index
    auto add_token = [&](size_t i) {
        const LexedToken& t = tokens[i];
        builder.token(t.kind, text.substr(t.range.start, t.range.len()));
    };

    builder.start_node(SyntaxKind::Root);
    for (const Event& e : flat) {
        switch (e.type) {
            case Event::Type::Start:
                builder.start_node(e.kind);
                break;
            case Event::Type::Finish:
                builder.finish_node();
                break;
            case Event::Type::Token: {
                size_t target = raw_index[next_parsed++];
                while (next_raw < target) add_token(next_raw++);
                add_token(next_raw++);
                break;
            }
            case Event::Type::Tombstone:
                break;
        }
    }
    while (next_raw < tokens.size()) add_token(next_raw++);
    builder.finish_node();
    return builder.finish();
}

}  // namespace vesk::syntax::parser
