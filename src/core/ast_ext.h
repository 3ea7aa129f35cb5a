#pragma once
// Readings of the syntax tree that the semantic core shares: module paths,
// names, ranges trimmed of trivia, type texts and connection clauses.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decl.h"
#include "syntax/ast/ast.h"
#include "syntax/syntax_tree.h"
#include "syntax/text_range.h"

namespace vesk::core {

namespace ast = syntax::ast;
using syntax::SyntaxKind;
using syntax::SyntaxNode;
using syntax::SyntaxToken;
using syntax::TextRange;

// The dotted module path of a ModuleDecl or ImportDecl, read from its direct
// Ident, `::` and `.` tokens; absent without any identifier.
std::optional<std::string> module_fqn(const SyntaxNode& node);
// From the first to the last of those tokens; absent when there is none.
std::optional<TextRange> module_path_range(const SyntaxNode& node);

// The text of a Name's identifier token.
std::optional<std::string_view> name_text(const ast::Name& name);
std::optional<std::string_view> name_text(const std::optional<ast::Name>& name);
// A declaration node's Name child, and that name's text.
std::optional<ast::Name> decl_name(const SyntaxNode& decl);
std::optional<std::string_view> decl_simple_name(const SyntaxNode& decl);
// The meaningful range of the name when there is one, else of the node.
TextRange name_span(const std::optional<ast::Name>& name, const SyntaxNode& node);

// From the first to the last token of the node that is not whitespace or a
// comment; the full range when there is none.
TextRange meaningful_range(const SyntaxNode& node);

// A path's direct identifiers joined with "."; absent without any.
std::optional<std::string> path_dotted_text(const ast::Path& path);
// The text of a path's first identifier.
std::optional<std::string_view> path_first_ident(const ast::Path& path);
std::optional<std::string_view> path_first_ident(const std::optional<ast::Path>& path);

// The DeclKind interned for a top-level declaration node kind; absent for
// every other kind.
std::optional<DeclKind> top_level_decl_kind(SyntaxKind kind);
bool is_top_level_decl(SyntaxKind kind);

// The topmost ancestor of `node`. Stops the process if it is not a Root.
SyntaxNode root_of(const SyntaxNode& node);

// A type as written: keyword text, "(A, B)", "Optional<T>", "T[]", or the
// first identifier of a named type; a missing part reads "unknown".
std::string exact_type_name(const std::optional<ast::Type>& type);

std::optional<std::string_view> struct_field_name(const ast::StructField& field);

// The body block of a fold: the block after the closing parenthesis, or
// after the source when the parenthesis is missing (the source expression
// may itself be a block).
std::optional<ast::BlockExpr> fold_body(const ast::FoldExpr& fold);

// The endpoint paths of a connection clause, by the keyword before each.
struct ClausePaths {
    std::optional<ast::Path> from;
    std::optional<ast::Path> to;
    std::optional<ast::Path> on;
};
ClausePaths clause_paths(const ast::ConnectionClause& clause);

// The component names a clause mentions, read from the syntax only: the
// first identifiers of the from and to paths, then, when one of them is
// missing and an on path is written, the endpoints of the first connection
// declaration under `root` named like the on path's last identifier.
std::vector<std::string> clause_component_names(const ast::ConnectionClause& clause, const SyntaxNode& root);

// For each connection name, the endpoint component names (from, then to) of
// the first connection declaration of that name under `root` in preorder.
using ConnectionEndpoints = std::unordered_map<std::string_view, std::vector<std::string>>;
ConnectionEndpoints connection_endpoints(const SyntaxNode& root);
// clause_component_names with the connections of the tree looked up once
// beforehand, for callers that ask about many clauses of one tree.
std::vector<std::string> clause_component_names(const ast::ConnectionClause& clause,
                                                const ConnectionEndpoints& connections);

}  // namespace vesk::core
