#include "syntax/parser/tree.h"

#include <string>

#include "syntax/parser/tree_layout.h"

namespace vesk::syntax::parser {
namespace {

// Writes the green tree and the navigation index side by side, in one pass
// over the events: elements arrive in preorder, so the index needs no
// expansion of the green tree afterwards.
class OnePassBuilder {
public:
    OnePassBuilder(uint32_t nodes, const std::vector<LexedToken>& tokens, std::string_view text)
        : tokens_(tokens.data()),
          token_count_(tokens.size()),
          text_(text),
          green_(tokens.size()),
          index_(nodes, static_cast<uint32_t>(tokens.size()), static_cast<uint32_t>(text.size())),
          // Both stacks are bounded by the element counts, so they are sized
          // once and used without capacity checks.
          open_(new Open[nodes]),
          open_cap_(nodes),
          pending_(new uint32_t[size_t{nodes} + tokens.size()]) {}

    void start_node(SyntaxKind kind) {
        if (open_len_ == open_cap_) layout::internal_error("syntax tree: more nodes than announced");
        uint32_t parent = open_len_ == 0 ? layout::kNone : open_[open_len_ - 1].element;
        uint32_t rank = index_.nodes_added();
        uint32_t element = index_.start_node(to_raw(kind), parent);
        open_[open_len_++] = {element, rank, pending_len_, to_raw(kind)};
    }

    void finish_node() {
        if (open_len_ == 0) layout::internal_error("syntax tree: Finish without an open node");
        Open top = open_[--open_len_];
        index_.finish_node(top.element, top.rank);
        uint32_t n = pending_len_ - top.first_child;
        uint32_t id = green_.node(top.raw, pending_.get() + top.first_child, n);
        pending_[top.first_child] = layout::make_ref(id, true);
        pending_len_ = top.first_child + 1;
    }

    // Adds the trivia before the next non-trivia token, then that token.
    void next_token() {
        while (next_ < token_count_ && is_trivia(tokens_[next_].kind)) add_token();
        if (next_ < token_count_) add_token();
    }

    void rest_of_tokens() {
        while (next_ < token_count_) add_token();
    }

    std::shared_ptr<const SyntaxTree> finish() {
        if (open_len_ != 0 || pending_len_ != 1) layout::internal_error("syntax tree: events left nodes open");
        GreenNode green(green_.finish(layout::ref_id(pending_[0])));
        return SyntaxTree::from_parts(std::move(green), std::string(text_), index_.finish());
    }

private:
    struct Open {
        uint32_t element;
        uint32_t rank;
        uint32_t first_child;  // index into pending_
        uint16_t raw;
    };

    void add_token() {
        if (open_len_ == 0) layout::internal_error("syntax tree: token outside the root");
        const LexedToken& t = tokens_[next_++];
        uint16_t raw = to_raw(t.kind);
        uint32_t id = green_.lexed_token(raw, std::string_view(text_.data() + t.range.start, t.range.len()),
                                         text_.size() - t.range.start);
        pending_[pending_len_++] = layout::make_ref(id, false);
        index_.token(raw, open_[open_len_ - 1].element, t.range.start);
    }

    const LexedToken* tokens_;
    size_t token_count_;
    std::string_view text_;
    layout::GreenWriter green_;
    layout::IndexWriter index_;
    std::unique_ptr<Open[]> open_;
    uint32_t open_len_ = 0, open_cap_;
    std::unique_ptr<uint32_t[]> pending_;  // green children of every open node, innermost last
    uint32_t pending_len_ = 0;
    size_t next_ = 0;  // next token of the full list not yet added
};

}  // namespace

std::shared_ptr<const SyntaxTree> build_tree(std::vector<Event> events, uint32_t node_count,
                                             const std::vector<LexedToken>& tokens, std::string_view text) {
    if (text.size() >= UINT32_MAX) layout::internal_error("syntax tree: text too long for 32-bit offsets");
    OnePassBuilder b(node_count + 1, tokens, text);
    std::vector<SyntaxKind> chain;
    b.start_node(SyntaxKind::Root);
    for (size_t i = 0; i < events.size(); ++i) {
        Event e = events[i];
        switch (e.type) {
            case Event::Type::Start: {
                if (e.forward_parent == kNoForwardParent) {
                    b.start_node(e.kind);
                    break;
                }
                // A chain of forward parents opens outermost first; each
                // parent is tombstoned so it is not opened again later.
                chain.clear();
                chain.push_back(e.kind);
                for (uint32_t fp = e.forward_parent; fp != kNoForwardParent;) {
                    Event& parent = events[fp];
                    chain.push_back(parent.kind);
                    fp = parent.forward_parent;
                    parent = Event::tombstone();
                }
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) b.start_node(*it);
                break;
            }
            case Event::Type::Finish:
                b.finish_node();
                break;
            case Event::Type::Token:
                b.next_token();
                break;
            case Event::Type::Tombstone:
                break;
        }
    }
    b.rest_of_tokens();
    b.finish_node();
    return b.finish();
}

}  // namespace vesk::syntax::parser
