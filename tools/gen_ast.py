#!/usr/bin/env python3
"""Generate the typed syntax tree from its description.

Reads src/syntax/ast/nodes.ast (the node types, categories and accessors)
and src/syntax/syntax_kind.def (the node kinds, in raw order), and writes
src/syntax/ast/generated.h and src/syntax/ast/generated.cpp.

    python3 tools/gen_ast.py            rewrite the generated files
    python3 tools/gen_ast.py --check    exit 1 if they are out of date
"""

import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DESCRIPTION = ROOT / "src/syntax/ast/nodes.ast"
KIND_DEF = ROOT / "src/syntax/syntax_kind.def"
OUT_HEADER = ROOT / "src/syntax/ast/generated.h"
OUT_SOURCE = ROOT / "src/syntax/ast/generated.cpp"

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class DescriptionError(Exception):
    pass


@dataclass
class Accessor:
    name: str
    shape: str  # "child", "children", "nth", "token", "token_in", "tokens"
    target: str = ""  # typed node or category for node shapes
    index: int = 0  # for "nth"
    kinds: list = field(default_factory=list)  # for token shapes
    note: str = ""


@dataclass
class Node:
    name: str
    accessors: list = field(default_factory=list)


@dataclass
class Description:
    categories: dict = field(default_factory=dict)  # name -> [members], in order
    defaults: dict = field(default_factory=dict)  # accessor name -> type_text text
    annotated: list = field(default_factory=list)
    nodes: dict = field(default_factory=dict)  # name -> Node


def read_kinds():
    text = KIND_DEF.read_text()
    nodes = re.findall(r"^VESK_NODE\((\w+)\)", text, re.M)
    tokens = re.findall(r"^VESK_(?:TOKEN|KEYWORD|PUNCT)\((\w+)", text, re.M)
    return nodes, set(tokens)


def parse_type_text(acc_name, type_text, note, lineno):
    type_text = type_text.strip()
    if type_text.startswith("tokens "):
        return Accessor(acc_name, "tokens", kinds=[type_text[len("tokens "):].strip()], note=note)
    if type_text.startswith("token "):
        kinds = [k.strip() for k in type_text[len("token "):].split("|")]
        shape = "token" if len(kinds) == 1 else "token_in"
        return Accessor(acc_name, shape, kinds=kinds, note=note)
    m = re.fullmatch(r"(\w+)\[(\d+)\]", type_text)
    if m:
        return Accessor(acc_name, "nth", target=m.group(1), index=int(m.group(2)), note=note)
    if type_text.endswith("*"):
        return Accessor(acc_name, "children", target=type_text[:-1], note=note)
    if IDENT.match(type_text):
        return Accessor(acc_name, "child", target=type_text, note=note)
    raise DescriptionError(f"line {lineno}: cannot read accessor type `{type_text}`")


def parse_description(text):
    desc = Description()
    current = []  # the nodes the indented lines apply to
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if line[0].isspace():
            if not current:
                raise DescriptionError(f"line {lineno}: accessor outside a `node`")
            body, _, note = line.strip().partition("--")
            body, note = body.strip(), note.strip()
            acc_name, colon, type_text = body.partition(":")
            acc_name = acc_name.strip()
            if not IDENT.match(acc_name):
                raise DescriptionError(f"line {lineno}: bad accessor name `{acc_name}`")
            if not colon:
                if acc_name not in desc.defaults:
                    raise DescriptionError(f"line {lineno}: `{acc_name}` has no default type")
                type_text = desc.defaults[acc_name]
            for node in current:
                node.accessors.append(parse_type_text(acc_name, type_text, note, lineno))
            continue
        words = line.split()
        directive = words[0]
        if directive == "category":
            if len(words) < 4 or words[2] != "=":
                raise DescriptionError(f"line {lineno}: expected `category Name = Members...`")
            desc.categories[words[1]] = words[3:]
            current = []
        elif directive == "default":
            acc_name, _, type_text = line[len("default"):].partition(":")
            desc.defaults[acc_name.strip()] = type_text.strip()
            current = []
        elif directive == "annotated":
            desc.annotated.extend(words[1:])
            current = []
        elif directive == "node":
            current = []
            for name in words[1:]:
                if name in desc.nodes:
                    raise DescriptionError(f"line {lineno}: node `{name}` described twice")
                desc.nodes[name] = Node(name)
                current.append(desc.nodes[name])
        else:
            raise DescriptionError(f"line {lineno}: unknown directive `{directive}`")
    return desc


def validate(desc, node_kinds, token_kinds):
    typed = [k for k in node_kinds if k != "Error"]
    missing = [k for k in typed if k not in desc.nodes]
    extra = [k for k in desc.nodes if k not in typed]
    if missing or extra:
        raise DescriptionError(f"node list differs from the node kinds: missing {missing}, unknown {extra}")
    for cat, members in desc.categories.items():
        if cat in desc.nodes:
            raise DescriptionError(f"category `{cat}` has the name of a node")
        for m in members:
            if m not in desc.nodes:
                raise DescriptionError(f"category `{cat}`: `{m}` is not a node")
        if len(set(members)) != len(members):
            raise DescriptionError(f"category `{cat}` lists a member twice")
    known = set(desc.nodes) | set(desc.categories)
    for node in desc.nodes.values():
        seen = set()
        for acc in node.accessors:
            if acc.name in seen:
                raise DescriptionError(f"`{node.name}` has two accessors named `{acc.name}`")
            seen.add(acc.name)
            if acc.target and acc.target not in known:
                raise DescriptionError(f"`{node.name}.{acc.name}`: unknown type `{acc.target}`")
            for k in acc.kinds:
                if k not in token_kinds:
                    raise DescriptionError(f"`{node.name}.{acc.name}`: unknown token kind `{k}`")
    for name in desc.annotated:
        if name not in known:
            raise DescriptionError(f"annotated: unknown name `{name}`")


def annotated_nodes(desc):
    out = set()
    for name in desc.annotated:
        out.update(desc.categories.get(name, [name]))
    return out


def add_annotation_uses(desc):
    type_text = desc.defaults.get("annotation_uses")
    if type_text is None:
        raise DescriptionError("`annotated` needs a `default annotation_uses`")
    for name in sorted(annotated_nodes(desc)):
        node = desc.nodes[name]
        if any(a.name == "annotation_uses" for a in node.accessors):
            continue
        node.accessors.append(parse_type_text("annotation_uses", type_text, "", 0))


# --- emitting -----------------------------------------------------------------


def return_type(acc):
    if acc.shape in ("child", "nth"):
        return f"std::optional<{acc.target}>"
    if acc.shape == "children":
        return f"AstChildren<{acc.target}>"
    if acc.shape in ("token", "token_in"):
        return "std::optional<SyntaxToken>"
    if acc.shape == "tokens":
        return "AstTokens"
    raise AssertionError(acc.shape)


def kind_set_name(node, acc):
    camel = "".join(part.capitalize() for part in acc.name.split("_"))
    return f"k{node.name}{camel}Kinds"


def body(node, acc):
    if acc.shape == "child":
        return f"support::child<{acc.target}>(node_)"
    if acc.shape == "nth":
        return f"support::nth_child<{acc.target}>(node_, {acc.index})"
    if acc.shape == "children":
        return f"support::children<{acc.target}>(node_)"
    if acc.shape == "token":
        return f"support::token(node_, SyntaxKind::{acc.kinds[0]})"
    if acc.shape == "token_in":
        return f"support::token_in(node_, {kind_set_name(node, acc)})"
    if acc.shape == "tokens":
        return f"support::tokens(node_, SyntaxKind::{acc.kinds[0]})"
    raise AssertionError(acc.shape)


def sentence(note):
    note = note.strip()
    return note[0].upper() + note[1:] + ("" if note.endswith(".") else ".")


HEADER_PRELUDE = """\
#pragma once
// GENERATED by tools/gen_ast.py from src/syntax/ast/nodes.ast; do not edit.
//
// The typed view of the syntax tree: one class per node kind (Root to Path)
// and one sum type per syntactic category. See support.h for the lookup rules
// every accessor follows.
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "syntax/ast/support.h"
#include "syntax/syntax_kind.h"
#include "syntax/syntax_tree.h"

namespace vesk::syntax::ast {
"""


def emit_node_class(node, categories_of):
    out = []
    cats = categories_of.get(node.name, [])
    suffix = f" Member of: {', '.join(cats)}." if cats else ""
    article = "An" if node.name[0] in "AEIOU" else "A"
    out.append(f"// {article} `{node.name}` node.{suffix}")
    out.append(f"class {node.name} {{")
    out.append("public:")
    out.append(f"    static constexpr SyntaxKind KIND = SyntaxKind::{node.name};")
    out.append("    static constexpr bool can_cast(SyntaxKind kind) { return kind == KIND; }")
    out.append(f"    static std::optional<{node.name}> cast(SyntaxNode node) {{")
    out.append("        if (!can_cast(node.kind())) return std::nullopt;")
    out.append(f"        return {node.name}(node);")
    out.append("    }")
    out.append("    SyntaxNode syntax() const { return node_; }")
    out.append(f"    friend bool operator==(const {node.name}&, const {node.name}&) = default;")
    if node.accessors:
        out.append("")
    for acc in node.accessors:
        if acc.note:
            out.append(f"    // {sentence(acc.note)}")
        out.append(f"    {return_type(acc)} {acc.name}() const;")
    out.append("")
    out.append("private:")
    out.append(f"    explicit {node.name}(SyntaxNode node) : node_(node) {{}}")
    out.append("    SyntaxNode node_;")
    out.append("};")
    out.append("")
    return out


def emit_category_class(cat, members):
    out = []
    out.append(f"// One of: {', '.join(members)}.")
    out.append(f"class {cat} {{")
    out.append("public:")
    out.append(f"    using Variant = std::variant<{', '.join(members)}>;")
    out.append("    static bool can_cast(SyntaxKind kind) { return support::Members<Variant>::kinds.contains(kind); }")
    out.append(f"    static std::optional<{cat}> cast(SyntaxNode node) {{")
    out.append("        if (!can_cast(node.kind())) return std::nullopt;")
    out.append(f"        return {cat}(node);")
    out.append("    }")
    out.append("    template <typename T>")
    out.append("        requires support::is_member_v<T, Variant>")
    out.append(f"    {cat}(T member) : node_(member.syntax()) {{}}")
    out.append("    SyntaxNode syntax() const { return node_; }")
    out.append("    SyntaxKind kind() const { return node_.kind(); }")
    out.append(f"    friend bool operator==(const {cat}&, const {cat}&) = default;")
    out.append("")
    out.append("    // The member this node is, as a variant alternative.")
    out.append("    Variant variant() const { return support::Members<Variant>::make(node_); }")
    out.append("    template <typename F>")
    out.append("    decltype(auto) visit(F&& f) const {")
    out.append("        return std::visit(std::forward<F>(f), variant());")
    out.append("    }")
    out.append("    // The member of type T, if this node is one.")
    out.append("    template <typename T>")
    out.append("        requires support::is_member_v<T, Variant>")
    out.append("    std::optional<T> as() const {")
    out.append("        return T::cast(node_);")
    out.append("    }")
    out.append("")
    out.append("private:")
    out.append(f"    explicit {cat}(SyntaxNode node) : node_(node) {{}}")
    out.append("    SyntaxNode node_;")
    out.append("};")
    out.append("")
    return out


def x_macro(macro, names):
    lines = [f"#define {macro}(X) \\"]
    lines.extend(f"    X({name}) \\" for name in names[:-1])
    lines.append(f"    X({names[-1]})")
    return lines


def emit_header(desc, node_order):
    categories_of = {}
    for cat, members in desc.categories.items():
        for m in members:
            categories_of.setdefault(m, []).append(cat)
    out = [HEADER_PRELUDE]
    out.append("// Accessors name types defined further down.")
    out.extend(f"class {name};" for name in node_order + list(desc.categories))
    out.append("")
    out.append("// --- node types, in kind order")
    out.append("")
    for name in node_order:
        out.extend(emit_node_class(desc.nodes[name], categories_of))
    out.append("// --- categories")
    out.append("")
    for cat, members in desc.categories.items():
        out.extend(emit_category_class(cat, members))
    out.append("// A typed node is its syntax handle and nothing more.")
    for name in node_order + list(desc.categories):
        out.append(f"static_assert(sizeof({name}) == sizeof(SyntaxNode) && std::is_trivially_copyable_v<{name}>);")
    out.append("")
    out.append("}  // namespace vesk::syntax::ast")
    out.append("")
    out.append("// X-macros over every typed node and every category, for code that")
    out.append("// handles all of them alike (exhaustive tests, benchmarks).")
    out.extend(x_macro("VESK_AST_NODES", node_order))
    out.append("")
    out.extend(x_macro("VESK_AST_CATEGORIES", list(desc.categories)))
    out.append("")
    return "\n".join(out)


def emit_source(desc, node_order):
    out = []
    out.append("// GENERATED by tools/gen_ast.py from src/syntax/ast/nodes.ast; do not edit.")
    out.append('#include "syntax/ast/generated.h"')
    out.append("")
    out.append("namespace vesk::syntax::ast {")
    out.append("namespace {")
    out.append("")
    for name in node_order:
        node = desc.nodes[name]
        for acc in node.accessors:
            if acc.shape == "token_in":
                kinds = ", ".join(f"SyntaxKind::{k}" for k in acc.kinds)
                out.append(f"constexpr KindSet {kind_set_name(node, acc)}{{{kinds}}};")
    out.append("")
    out.append("}  // namespace")
    for name in node_order:
        node = desc.nodes[name]
        if not node.accessors:
            continue
        out.append("")
        for acc in node.accessors:
            out.append(f"{return_type(acc)} {name}::{acc.name}() const {{ return {body(node, acc)}; }}")
    out.append("")
    out.append("}  // namespace vesk::syntax::ast")
    out.append("")
    return "\n".join(out)


def generate():
    node_kinds, token_kinds = read_kinds()
    desc = parse_description(DESCRIPTION.read_text())
    validate(desc, node_kinds, token_kinds)
    add_annotation_uses(desc)
    order = [k for k in node_kinds if k != "Error"]
    return {OUT_HEADER: emit_header(desc, order), OUT_SOURCE: emit_source(desc, order)}


def main(argv):
    check = "--check" in argv[1:]
    try:
        outputs = generate()
    except DescriptionError as e:
        print(f"{DESCRIPTION.relative_to(ROOT)}: {e}", file=sys.stderr)
        return 2
    stale = []
    for path, text in outputs.items():
        current = path.read_text() if path.exists() else None
        if current == text:
            continue
        if check:
            stale.append(path)
        else:
            path.write_text(text)
            print(f"wrote {path.relative_to(ROOT)}")
    if stale:
        names = ", ".join(str(p.relative_to(ROOT)) for p in stale)
        print(f"stale generated files: {names}; run python3 tools/gen_ast.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
