/*
 * Renders syntax trees and diagnostic lists as plain text, one line per item. dump_tree walks the
 * tree's enter/leave events with tokens, keeping a depth counter that entered nodes raise and
 * their leave events lower. Each line is indented two spaces per level and shows kind,
 * `@start..end` range and, for tokens, debug-quoted text.
 */
#include "syntax/dump.h"

namespace vesk::syntax {
namespace {

void append_range(std::string& out, TextRange r) {
    out += '@';
    out += std::to_string(r.start);
    out += "..";
    out += std::to_string(r.end);
}

}  // namespace

std::string dump_tree(const SyntaxNode& root) {
    std::string out;
    size_t depth = 0;
    // Iterative walk: trees can be arbitrarily deep.
    for (const auto& ev : root.preorder_with_tokens()) {
        // Tokens never raise the depth, so only a node's leave event lowers it.
        if (ev.kind == WalkEventKind::Leave) {
            if (ev.item.is_node()) --depth;
            continue;
        }
        out.append(depth * 2, ' ');
        out += kind_name(ev.item.kind());
        append_range(out, ev.item.text_range());
        if (ev.item.is_token()) {
            out += ' ';
            out += debug_quoted(ev.item.text());
        } else {
            // Children of this node print two spaces deeper, for example at depth 1 a child line
            // starts with 4 spaces.
            ++depth;
        }
        out += '\n';
    }
    return out;
}

std::string dump_diagnostics(const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const Diagnostic& d : diagnostics) {
        out += std::to_string(d.range.start);
        out += "..";
        out += std::to_string(d.range.end);
        out += ' ';
        out += code(d.kind);
        out += ": ";
        out += d.message;
        out += '\n';
    }
    return out;
}

}  // namespace vesk::syntax
