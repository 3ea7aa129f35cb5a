/*
 * Parses the test s-expression notation into a green tree in a single left-to-right pass. Reader
 * calls TreeBuilder.start_node on '(', finish_node on ')' and token on Kind"text". It also appends
 * each token's text to a string. build_tree hands that string to SyntaxTree::create together with
 * the green tree, so the tree's text is the token texts in order. build_green drops the text, and
 * outline prints a node back as indented lines for comparison.
 */
#include "syntax/tree/tree_sexpr.h"

#include <cctype>

#include <stdexcept>

namespace vesk::syntax::testing {
namespace {

// Scans every kind linearly, comparing against kind_name. Unknown names throw invalid_argument.
SyntaxKind kind_named(std::string_view name) {
    for (uint16_t raw = 0; raw < kSyntaxKindCount; ++raw) {
        if (kind_name(static_cast<SyntaxKind>(raw)) == name) return static_cast<SyntaxKind>(raw);
    }
    throw std::invalid_argument("unknown kind in test tree: " + std::string(name));
}

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    void read_into(TreeBuilder& b, std::string& text) {
        skip_space();
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '(') {
                ++pos_;
                b.start_node(kind_named(word()));
            } else if (c == ')') {
                ++pos_;
                b.finish_node();
            } else {
                // Anything other than a parenthesis is read as a token, meaning a kind word
                // followed by required quoted text. For example, Whitespace"\n" gives kind
                // Whitespace with a one-character newline text.
                SyntaxKind k = kind_named(word());
                std::string t = quoted();
                b.token(k, t);
                text += t;
            }
            skip_space();
        }
    }

private:
    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t')) ++pos_;
    }
    std::string_view word() {
        size_t b = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
        return s_.substr(b, pos_ - b);
    }
    std::string quoted() {
        // A kind word with no quote right after it, such as a bare Ident, throws.
        if (pos_ >= s_.size() || s_[pos_] != '"') throw std::invalid_argument("token text must be quoted");
        ++pos_;
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            // n and t become newline and tab, and any other escaped character is kept as is, so
            // backslash-quote gives a quote. A backslash that is the last input character is kept
            // literally.
            if (c == '\\' && pos_ < s_.size()) {
                char e = s_[pos_++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            out += c;
        }
        ++pos_;
        return out;
    }

    // s_ only views the caller's string, so that string must outlive the Reader. Both builders use
    // it as a temporary within one call.
    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace

GreenNode build_green(std::string_view sexpr) {
    TreeBuilder b;
    std::string text;
    Reader(sexpr).read_into(b, text);
    return b.finish();
}

std::shared_ptr<const SyntaxTree> build_tree(std::string_view sexpr) {
    TreeBuilder b;
    std::string text;
    Reader(sexpr).read_into(b, text);
    return SyntaxTree::create(b.finish(), std::move(text));
}

// Every non-Leave event prints one line at the current depth. Printing a node then deepens its
// children by two spaces, and only a node's Leave undoes this. For example, (Root (Name Ident"a"))
// prints Root@0..1, then an indented Name@0..1, then Ident@0..1 "a" indented twice.
std::string outline(const SyntaxNode& node) {
    std::string out;
    size_t depth = 0;
    for (const auto& ev : node.preorder_with_tokens()) {
        if (ev.kind == WalkEventKind::Leave) {
            if (ev.item.is_node()) --depth;
            continue;
        }
        out.append(depth * 2, ' ');
        out += kind_name(ev.item.kind());
        TextRange r = ev.item.text_range();
        out += '@' + std::to_string(r.start) + ".." + std::to_string(r.end);
        if (ev.item.is_token()) {
            out += " \"";
            out += ev.item.text();
            out += '"';
        } else {
            ++depth;
        }
        out += '\n';
    }
    return out;
}

}  // namespace vesk::syntax::testing
