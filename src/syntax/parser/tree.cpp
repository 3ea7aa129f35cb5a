#include "syntax/parser/tree.h"

#include <string>

#include "syntax/parser/tree_layout.h"

namespace vesk::syntax::parser {
namespace {

// Writes the navigation index in one pass over the events: elements arrive
// in preorder, which is the index's own order. The green tree is left to
// `SyntaxTree::green`, which builds it from the index when it is asked for.
class OnePassBuilder {
public:
    OnePassBuilder(uint32_t nodes, const std::vector<LexedToken>& tokens, std::shared_ptr<const std::string> text)
        : tokens_(tokens.data()),
          token_count_(tokens.size()),
          index_(nodes, static_cast<uint32_t>(tokens.size()), static_cast<uint32_t>(text->size())),
          text_(std::move(text)),
          // The stack is bounded by the node count, so it is sized once and
          // used without capacity checks.
          open_(new Open[nodes]),
          open_cap_(nodes) {}

    void start_node(SyntaxKind kind) {
        if (open_len_ == open_cap_) layout::internal_error("syntax tree: more nodes than announced");
        uint32_t parent = open_len_ == 0 ? layout::kNone : open_[open_len_ - 1].element;
        uint32_t rank = index_.nodes_added();
        uint32_t element = index_.start_node(to_raw(kind), parent);
        open_[open_len_++] = {element, rank};
    }

    void finish_node() {
        if (open_len_ == 0) layout::internal_error("syntax tree: Finish without an open node");
        Open top = open_[--open_len_];
        index_.finish_node(top.element, top.rank);
        ++closed_;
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
        if (open_len_ != 0 || closed_ == 0) layout::internal_error("syntax tree: events left nodes open");
        return SyntaxTree::from_index(std::move(text_), index_.finish());
    }

private:
    struct Open {
        uint32_t element;
        uint32_t rank;
    };

    void add_token() {
        if (open_len_ == 0) layout::internal_error("syntax tree: token outside the root");
        const LexedToken& t = tokens_[next_++];
        index_.token(to_raw(t.kind), open_[open_len_ - 1].element, t.range.start);
    }

    const LexedToken* tokens_;
    size_t token_count_;
    layout::IndexWriter index_;
    std::shared_ptr<const std::string> text_;
    std::unique_ptr<Open[]> open_;
    uint32_t open_len_ = 0, open_cap_;
    uint32_t closed_ = 0;  // nodes finished; the root is the last
    size_t next_ = 0;  // next token of the full list not yet added
};

}  // namespace

std::shared_ptr<const SyntaxTree> build_tree(std::vector<Event> events, uint32_t node_count,
                                             const std::vector<LexedToken>& tokens,
                                             std::shared_ptr<const std::string> text) {
    if (text->size() >= UINT32_MAX) layout::internal_error("syntax tree: text too long for 32-bit offsets");
    OnePassBuilder b(node_count + 1, tokens, std::move(text));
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
