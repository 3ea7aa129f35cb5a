/*
 * These helpers read values out of the syntax tree for the semantic core: module paths, name
 * texts, ranges trimmed of trivia, a type's written text, a fold's body, and the component names
 * of connection clauses. Most scan a node's direct children with children_with_tokens or walk the
 * tree in preorder. They return an absent value when the tree lacks the part, as it can after
 * syntax errors. Top-level declaration kinds map to DeclKind through a compile-time table built
 * from the members of ast::Decl::Variant. The two clause_component_names overloads share
 * clause_own_names; one rescans the tree on every call, while the other uses a map built once by
 * connection_endpoints.
 */
#include "core/ast_ext.h"

#include <type_traits>

#include "core/fatal.h"

namespace vesk::core {

namespace {

// Ident, `::` and `.` are the tokens a written module path is made of; keywords, trivia and every
// other token are skipped.
bool is_module_path_token(SyntaxKind k) {
    return k == SyntaxKind::Ident || k == SyntaxKind::ColonColon || k == SyntaxKind::Dot;
}

// Maps each member type of the Decl variant to its DeclKind at compile time. Any type reaching the
// final branch other than LocalProtocolDecl fails the static_assert, so a new variant member
// without a DeclKind does not compile.
template <typename T>
constexpr DeclKind decl_kind_of() {
    if constexpr (std::is_same_v<T, ast::AnnotationDecl>) return DeclKind::Annotation;
    else if constexpr (std::is_same_v<T, ast::ConstDecl>) return DeclKind::Const;
    else if constexpr (std::is_same_v<T, ast::EnumDecl>) return DeclKind::Enum;
    else if constexpr (std::is_same_v<T, ast::FunctionDecl>) return DeclKind::Function;
    else if constexpr (std::is_same_v<T, ast::TransformDecl>) return DeclKind::Transform;
    else if constexpr (std::is_same_v<T, ast::ContractDecl>) return DeclKind::Contract;
    else if constexpr (std::is_same_v<T, ast::StructDecl>) return DeclKind::Struct;
    else if constexpr (std::is_same_v<T, ast::NewtypeDecl>) return DeclKind::Newtype;
    else if constexpr (std::is_same_v<T, ast::VariantDecl>) return DeclKind::Variant;
    else if constexpr (std::is_same_v<T, ast::TypeAliasDecl>) return DeclKind::TypeAlias;
    else if constexpr (std::is_same_v<T, ast::ComponentDecl>) return DeclKind::Component;
    else if constexpr (std::is_same_v<T, ast::ConnectionDecl>) return DeclKind::Connection;
    else if constexpr (std::is_same_v<T, ast::SystemDecl>) return DeclKind::System;
    else if constexpr (std::is_same_v<T, ast::GlobalProtocolDecl>) return DeclKind::GlobalProtocol;
    else {
        static_assert(std::is_same_v<T, ast::LocalProtocolDecl>, "every Decl member needs a DeclKind");
        return DeclKind::LocalProtocol;
    }
}

template <typename Variant>
struct DeclKindTable;
template <typename... Ts>
struct DeclKindTable<std::variant<Ts...>> {
    // A kind that matches no member's KIND leaves `found` empty, which is how non-declaration
    // kinds come back absent.
    static std::optional<DeclKind> lookup(SyntaxKind kind) {
        std::optional<DeclKind> found;
        // The fold stops at the first match; only `found` matters, not its value.
        static_cast<void>(((kind == Ts::KIND ? (found = decl_kind_of<Ts>(), true) : false) || ...));
        return found;
    }
};

}  // namespace

// Concatenates the path tokens' text without adding separators, so `a::b` reads "a::b" and `a.b`
// reads "a.b". Only direct tokens count, not tokens nested in child nodes. Separators without any
// identifier give an absent result.
std::optional<std::string> module_fqn(const SyntaxNode& node) {
    std::string out;
    bool saw_ident = false;
    for (syntax::SyntaxElement e : node.children_with_tokens()) {
        if (!e.is_token() || !is_module_path_token(e.kind())) continue;
        if (e.kind() == SyntaxKind::Ident) saw_ident = true;
        out += e.text();
    }
    if (!saw_ident) return std::nullopt;
    return out;
}

// The range starts at the first path token and is stretched to each later one, so any trivia
// between path tokens lies inside it.
std::optional<TextRange> module_path_range(const SyntaxNode& node) {
    std::optional<TextRange> range;
    for (syntax::SyntaxElement e : node.children_with_tokens()) {
        if (!e.is_token() || !is_module_path_token(e.kind())) continue;
        const TextRange r = e.text_range();
        if (!range) range = r;
        else range->end = r.end;
    }
    return range;
}

std::optional<std::string_view> name_text(const ast::Name& name) {
    auto token = name.ident_token();
    if (!token) return std::nullopt;
    return token->text();
}

std::optional<std::string_view> name_text(const std::optional<ast::Name>& name) {
    if (!name) return std::nullopt;
    return name_text(*name);
}

std::optional<ast::Name> decl_name(const SyntaxNode& decl) { return ast::support::child<ast::Name>(decl); }

std::optional<std::string_view> decl_simple_name(const SyntaxNode& decl) { return name_text(decl_name(decl)); }

// Falls back to the whole node when the name is missing, so a caller always gets a range to point
// at.
TextRange name_span(const std::optional<ast::Name>& name, const SyntaxNode& node) {
    return name ? meaningful_range(name->syntax()) : meaningful_range(node);
}

// Steps inward from each end past whitespace and comments. next_token and prev_token can leave the
// node, so a step landing at or past the node's end (or start) ends the search. A node holding
// only trivia then keeps its full range. For example, "  foo // c" at [10,20) gives [12,15).
TextRange meaningful_range(const SyntaxNode& node) {
    const TextRange full = node.text_range();
    std::optional<SyntaxToken> first = node.first_token();
    while (first && syntax::is_trivia(first->kind())) {
        first = first->next_token();
        if (first && first->text_range().start >= full.end) first.reset();
    }
    if (!first) return full;
    std::optional<SyntaxToken> last = node.last_token();
    while (last && syntax::is_trivia(last->kind())) {
        last = last->prev_token();
        if (last && last->text_range().end <= full.start) last.reset();
    }
    if (!last) return full;
    return TextRange{first->text_range().start, last->text_range().end};
}

// Joins the segments with "." whatever separator the source used, so segments a, b and c give
// "a.b.c". A path with no segments gives an absent result.
std::optional<std::string> path_dotted_text(const ast::Path& path) {
    std::optional<std::string> out;
    for (SyntaxToken t : path.segments()) {
        if (!out) out.emplace(t.text());
        else {
            *out += '.';
            *out += t.text();
        }
    }
    return out;
}

std::optional<std::string_view> path_first_ident(const ast::Path& path) {
    // The loop returns on its first iteration, yielding the first segment when there is one.
    for (SyntaxToken t : path.segments()) return t.text();
    return std::nullopt;
}

std::optional<std::string_view> path_first_ident(const std::optional<ast::Path>& path) {
    if (!path) return std::nullopt;
    return path_first_ident(*path);
}

std::optional<DeclKind> top_level_decl_kind(SyntaxKind kind) {
    return DeclKindTable<ast::Decl::Variant>::lookup(kind);
}

bool is_top_level_decl(SyntaxKind kind) { return ast::Decl::can_cast(kind); }

// Climbs parent links to the top. If that top is not a Root node, the process stops instead of
// returning.
SyntaxNode root_of(const SyntaxNode& node) {
    SyntaxNode top = node;
    while (auto parent = top.parent()) top = *parent;
    if (top.kind() != SyntaxKind::Root) stop_process("the parser roots every tree at a Root node");
    return top;
}

// Builds the text depth-first. A structured type pushes its pieces in reverse so they pop in
// source order, and text items are appended as they are. For a tuple of A and B[], the pops give
// "(", "A", ", ", then B's array pushes "[]" and B, giving "(A, B[])".
std::string exact_type_name(const std::optional<ast::Type>& type) {
    // Written out with an explicit work stack: type nesting is not bounded
    // by the grammar.
    struct Item {
        std::optional<ast::Type> type;
        std::string_view text;  // emitted as is when `is_text`
        bool is_text = false;
    };
    std::string out;
    std::vector<Item> stack;
    stack.push_back(Item{type, {}, false});
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        if (item.is_text) {
            out += item.text;
            continue;
        }
        // A missing type reads "unknown", and so does a missing tuple element or inner type.
        if (!item.type) {
            out += "unknown";
            continue;
        }
        const SyntaxNode node = item.type->syntax();
        // A primitive type without its keyword token adds nothing, as does any node kind not
        // matched below.
        if (auto prim = ast::PrimitiveType::cast(node)) {
            if (auto tok = prim->kind_token()) out += tok->text();
        } else if (auto tuple = ast::TupleType::cast(node)) {
            // Pushed in reverse so that they pop in source order.
            std::vector<ast::Type> elements(tuple->tys().begin(), tuple->tys().end());
            stack.push_back(Item{std::nullopt, ")", true});
            // Counts i down to 0 without wrapping. The ", " pushed after element i (for i > 0)
            // pops just before that element. An empty tuple reads "()".
            for (size_t i = elements.size(); i-- > 0;) {
                stack.push_back(Item{elements[i], {}, false});
                if (i > 0) stack.push_back(Item{std::nullopt, ", ", true});
            }
            stack.push_back(Item{std::nullopt, "(", true});
        } else if (auto opt = ast::OptionalType::cast(node)) {
            stack.push_back(Item{std::nullopt, ">", true});
            stack.push_back(Item{opt->ty(), {}, false});
            stack.push_back(Item{std::nullopt, "Optional<", true});
        } else if (auto arr = ast::ArrayType::cast(node)) {
            // The "[]" suffix is pushed first so that it pops after the element type.
            stack.push_back(Item{std::nullopt, "[]", true});
            stack.push_back(Item{arr->ty(), {}, false});
        } else if (auto named = ast::NamedType::cast(node)) {
            // Only the first identifier of a named type's path is kept, so later segments of a
            // qualified name are dropped.
            auto first = path_first_ident(named->path());
            out += first ? *first : std::string_view("unknown");
        }
    }
    return out;
}

std::optional<std::string_view> struct_field_name(const ast::StructField& field) { return name_text(field.name()); }

// `fold ( acc ; pattern in source ) body`: the body is the first block after
// the `)`, or, when a syntax error left the `)` out, the first block after the
// source expression. A block used as the source is never the body.
std::optional<ast::BlockExpr> fold_body(const ast::FoldExpr& fold) {
    // Before the `)`, the first expression child is the source: it only sets past_source, so a
    // block there is never returned. After that point, the first BlockExpr is the body.
    bool past_source = false;
    for (syntax::SyntaxElement e : fold.syntax().children_with_tokens()) {
        if (e.is_token()) {
            if (e.kind() == SyntaxKind::RParen) past_source = true;
            continue;
        }
        const syntax::SyntaxNode node = *e.as_node();
        if (past_source) {
            if (auto block = ast::BlockExpr::cast(node)) return block;
        } else if (ast::Expr::can_cast(node.kind())) {
            past_source = true;  // this is the source
        }
    }
    return std::nullopt;
}

// Each from, to or on keyword arms a slot, and the next Path node fills that slot and disarms it.
// A path with no keyword before it is dropped, and a repeated keyword lets the later path
// overwrite the earlier one.
ClausePaths clause_paths(const ast::ConnectionClause& clause) {
    ClausePaths paths;
    // nullptr means no keyword is waiting for its path.
    std::optional<ast::Path>* slot = nullptr;
    for (syntax::SyntaxElement e : clause.syntax().children_with_tokens()) {
        if (e.is_token()) {
            if (e.kind() == SyntaxKind::FromKw) slot = &paths.from;
            else if (e.kind() == SyntaxKind::ToKw) slot = &paths.to;
            else if (e.kind() == SyntaxKind::OnKw) slot = &paths.on;
            continue;
        }
        auto path = ast::Path::cast(*e.as_node());
        if (!path) continue;
        if (slot) *slot = path;
        slot = nullptr;
    }
    return paths;
}

namespace {

// The names a clause's own from and to paths give, and the connection name
// to look up when one of them is missing and an on path is written.
std::optional<std::string_view> clause_own_names(const ast::ConnectionClause& clause,
                                                 std::vector<std::string>& names) {
    // Appends the first identifiers of the from and to paths, when present. Only when one of the
    // two is missing and an on path exists does it return the on path's last segment as a
    // connection name to look up.
    const ClausePaths paths = clause_paths(clause);
    if (auto from = path_first_ident(paths.from)) names.emplace_back(*from);
    if (auto to = path_first_ident(paths.to)) names.emplace_back(*to);
    if ((paths.from && paths.to) || !paths.on) return std::nullopt;
    std::optional<std::string_view> connection;
    // Each segment overwrites the previous one, so the last segment wins; an on path with no
    // segments gives an absent result.
    for (SyntaxToken t : paths.on->segments()) connection = t.text();
    return connection;
}

void add_endpoint_names(const ast::ConnectionDecl& decl, std::vector<std::string>& names) {
    if (auto from = path_first_ident(decl.from())) names.emplace_back(*from);
    if (auto to = path_first_ident(decl.to())) names.emplace_back(*to);
}

}  // namespace

// Searches the whole tree in preorder on each call and appends the endpoints of the first matching
// connection after the clause's own names. Duplicates are kept: a clause with from a and on link,
// where link's endpoints are a and b, gives a, a, b.
std::vector<std::string> clause_component_names(const ast::ConnectionClause& clause, const SyntaxNode& root) {
    std::vector<std::string> names;
    const std::optional<std::string_view> connection = clause_own_names(clause, names);
    if (!connection) return names;
    for (auto event : root.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter) continue;
        auto decl = ast::ConnectionDecl::cast(event.item);
        // A declaration without a name never matches, because an absent name compares unequal to
        // the present connection name.
        if (!decl || name_text(decl->name()) != connection) continue;
        add_endpoint_names(*decl, names);
        break;
    }
    return names;
}

// Keeps only the first declaration of each name in preorder, because try_emplace leaves a later
// duplicate untouched. This makes answers match the per-clause scan of the other overload.
ConnectionEndpoints connection_endpoints(const SyntaxNode& root) {
    ConnectionEndpoints out;
    for (auto event : root.preorder()) {
        if (event.kind != syntax::WalkEventKind::Enter) continue;
        auto decl = ast::ConnectionDecl::cast(event.item);
        if (!decl) continue;
        auto name = name_text(decl->name());
        // An unnamed connection declaration is not entered in the map.
        if (!name) continue;
        auto [it, inserted] = out.try_emplace(*name);
        if (inserted) add_endpoint_names(*decl, it->second);
    }
    return out;
}

std::vector<std::string> clause_component_names(const ast::ConnectionClause& clause,
                                                const ConnectionEndpoints& connections) {
    std::vector<std::string> names;
    const std::optional<std::string_view> connection = clause_own_names(clause, names);
    if (!connection) return names;
    // A connection name missing from the map adds nothing beyond the clause's own names.
    auto it = connections.find(*connection);
    if (it != connections.end()) names.insert(names.end(), it->second.begin(), it->second.end());
    return names;
}

}  // namespace vesk::core
