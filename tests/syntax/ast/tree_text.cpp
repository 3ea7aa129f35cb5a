/*
 * Builds SyntaxTree values for tests from S-expression tree text. SexprReader walks the string
 * with one cursor. It calls TreeBuilder's start_node, token and finish_node in reading order, and
 * appends each token's text to a string, so the tree and its text are built together. build_tree
 * then passes the finished builder output and that text to SyntaxTree::create. Bad input records a
 * gtest failure and reading goes on: an unknown kind becomes Error, and a missing bracket ends
 * reading, so one test can report several problems. find_node searches a built tree in preorder.
 */
#include "tree_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace vesk::syntax::testing {
namespace {

std::optional<SyntaxKind> kind_named(std::string_view name) {
    // Built once on first use. The transparent std::less<> comparator lets find take a string_view
    // without building a std::string.
    static const std::map<std::string, SyntaxKind, std::less<>> by_name = [] {
        std::map<std::string, SyntaxKind, std::less<>> m;
        // Covers every raw value from 0 below kSyntaxKindCount. If two kinds shared a name,
        // emplace would keep the first.
        for (uint16_t raw = 0; raw < kSyntaxKindCount; ++raw) m.emplace(std::string(kind_name(from_raw(raw))), from_raw(raw));
        return m;
    }();
    auto it = by_name.find(name);
    if (it == by_name.end()) return std::nullopt;
    return it->second;
}

class SexprReader {
public:
    explicit SexprReader(std::string_view s) : s_(s) {}

    // Reads exactly one top-level node, and anything but whitespace after it is reported. The
    // returned text is every token's text in order, which is what the tree holds.
    std::string read(TreeBuilder& builder) {
        std::string text;
        skip_space();
        read_node(builder, text);
        skip_space();
        if (pos_ != s_.size()) ADD_FAILURE() << "trailing input in tree text at " << pos_;
        return text;
    }

private:
    // separate runs before start_node, so the space after a preceding token goes into the parent
    // and this node's text starts at its own first token. Children are read until ')' or the end
    // of input.
    void read_node(TreeBuilder& builder, std::string& text) {
        expect('(');
        SyntaxKind kind = read_kind(read_word());
        separate(builder, text);
        builder.start_node(kind);
        for (skip_space(); pos_ < s_.size() && s_[pos_] != ')'; skip_space()) {
            if (s_[pos_] == '(') {
                read_node(builder, text);
            } else {
                read_token(builder, text);
            }
        }
        expect(')');
        builder.finish_node();
    }

    void read_token(TreeBuilder& builder, std::string& text) {
        std::string_view word = read_word();
        // Without a colon, find returns npos, and substr(0, npos) keeps the whole word. For
        // example, "Ident:a" gives name "Ident" and text "a", while bare "Gt" gives name "Gt" and
        // the text kind_text(Gt).
        std::string_view name = word.substr(0, word.find(':'));
        SyntaxKind kind = read_kind(name);
        std::string_view token_text =
            name.size() < word.size() ? word.substr(name.size() + 1) : kind_text(kind);
        // A bare kind with no fixed text, such as Ident, yields an empty text. That is reported,
        // but the token is still emitted.
        if (token_text.empty()) ADD_FAILURE() << "token " << word << " needs a text";
        separate(builder, text);
        builder.token(kind, token_text);
        text += token_text;
        // Set after every token, so whatever comes next, token or node, is preceded by one space.
        // After "(A (B x) y)" closes B, the flag is still set, so a space goes before y.
        after_token_ = true;
    }

    // The space between two tokens goes before a node rather than into it, so
    // a node's text starts at its first token.
    void separate(TreeBuilder& builder, std::string& text) {
        if (!after_token_) return;
        builder.token(SyntaxKind::Whitespace, " ");
        text += ' ';
        after_token_ = false;
    }

    SyntaxKind read_kind(std::string_view name) {
        auto kind = kind_named(name);
        if (!kind) {
            ADD_FAILURE() << "unknown kind `" << name << "` in tree text";
            return SyntaxKind::Error;
        }
        return *kind;
    }

    // Stops at whitespace or a parenthesis and can return an empty word; "()" for instance gives
    // an empty kind name, which read_kind reports as unknown.
    std::string_view read_word() {
        size_t start = pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) && s_[pos_] != '(' &&
               s_[pos_] != ')')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }

    void expect(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return;
        }
        ADD_FAILURE() << "expected '" << c << "' at " << pos_ << " in tree text";
        // Jumping to the end stops every enclosing child loop. Each enclosing read_node's own
        // expect(')') then fails and reports as well.
        pos_ = s_.size();
    }

    void skip_space() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool after_token_ = false;
};

}  // namespace

BuiltTree build_tree(std::string_view sexpr) {
    TreeBuilder builder;
    std::string text = SexprReader(sexpr).read(builder);
    // The builder's tree and the collected text go to SyntaxTree::create together; the text is
    // moved, not copied.
    return BuiltTree{SyntaxTree::create(builder.finish(), std::move(text))};
}

SyntaxNode find_node(SyntaxNode root, SyntaxKind kind) {
    // Preorder yields both Enter and Leave events. Checking only Enter sees each node once, in the
    // order the nodes open.
    for (WalkEvent<SyntaxNode> ev : root.preorder()) {
        if (ev.kind == WalkEventKind::Enter && ev.item.kind() == kind) return ev.item;
    }
    ADD_FAILURE() << "no " << kind_name(kind) << " node in the tree";
    // Returning root lets the caller carry on after the failure has been recorded.
    return root;
}

}  // namespace vesk::syntax::testing
