// The cast rules checked node by node against an independent list of the
// categories, so a wrong line in the node description shows up here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "syntax/ast/ast.h"
#include "tree_text.h"

namespace vesk::syntax::testing {
namespace {

namespace ast = vesk::syntax::ast;
using K = SyntaxKind;

// Category members in variant order.
const std::map<std::string, std::vector<SyntaxKind>>& expected_members() {
    // Built once, on the first call. LoopBlock, BreakStatement, DoStatement and
    // StateAnnotationStatement appear under both LocalStmt and GlobalStmt, so one node may belong
    // to two categories.
    static const std::map<std::string, std::vector<SyntaxKind>> members = {
        {"Decl",
         {K::AnnotationDecl, K::ConstDecl, K::EnumDecl, K::FunctionDecl, K::TransformDecl, K::ContractDecl,
          K::StructDecl, K::NewtypeDecl, K::VariantDecl, K::TypeAliasDecl, K::ComponentDecl, K::ConnectionDecl,
          K::SystemDecl, K::GlobalProtocolDecl, K::LocalProtocolDecl}},
        {"Expr",
         {K::BitLiteral, K::StringLiteral, K::IntegerLiteral, K::FloatLiteral, K::RefExpr, K::ContextParamRefExpr,
          K::ParenExpr, K::BinaryExpr, K::UnaryExpr, K::TypeAscriptionExpr, K::MemberAccessExpr,
          K::ArrayAccessExpr, K::CallExpr, K::StructLitExpr, K::IfExpr, K::MatchExpr, K::SomeExpr, K::NoneExpr,
          K::TryExpr, K::ValueCastExpr, K::FoldExpr, K::MapExpr, K::FilterExpr, K::FlatmapExpr,
          K::ArrayComprehensionExpr, K::ArrayLitExpr, K::BlockExpr}},
        {"Stmt", {K::LetStatement, K::AssertStatement, K::IfStatement}},
        {"Type", {K::PrimitiveType, K::TupleType, K::OptionalType, K::ArrayType, K::NamedType}},
        {"LocalStmt",
         {K::ProtocolLetStatement, K::VarStatement, K::SetStatement, K::SendStatement, K::RecvStatement,
          K::BranchBlock, K::ListenBlock, K::LoopBlock, K::BreakStatement, K::DoStatement,
          K::StateAnnotationStatement}},
        {"GlobalStmt",
         {K::ExchStatement, K::ChoiceBlock, K::LoopBlock, K::BreakStatement, K::ParallelBlock, K::InBlock,
          K::DoStatement, K::StateAnnotationStatement}},
        {"CompClause", {K::ForClause, K::FilterClause, K::ScanClause, K::LetClause, K::ZipClause}},
        {"LetPattern", {K::IdentBinding, K::DiscardBinding, K::TuplePattern, K::TypedBinding}},
        {"MatchPattern",
         {K::DiscardPattern, K::LiteralPattern, K::SomePattern, K::NonePattern, K::QualifiedPattern,
          K::TupleMatchPattern, K::ArrayMatchPattern, K::IdentPattern, K::StructMatchPattern,
          K::TypeMatchPattern}},
        {"RecvWhat", {K::RecvVar, K::RecvDiscard, K::RecvAnyBind, K::RecvLet}},
        {"SendWhat", {K::SendExpression, K::SendAny, K::SendAnyBind, K::SendLet}},
    };
    return members;
}

// Position of `kind` among the members of `category`, if it is one.
std::optional<size_t> member_position(const std::string& category, SyntaxKind kind) {
    // at() throws for a category missing from the list; the CategoryList test keeps the names in
    // step with the generated macros.
    const std::vector<SyntaxKind>& members = expected_members().at(category);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i] == kind) return i;
    }
    return std::nullopt;
}

template <typename T>
void check_node_type(SyntaxNode n) {
    std::optional<T> typed = T::cast(n);
    // A typed cast must succeed exactly when the kinds match; check_one tries every node type on
    // every node, so both acceptance and rejection are checked.
    EXPECT_EQ(typed.has_value(), n.kind() == T::KIND)
        << kind_name(n.kind()) << " node cast to " << kind_name(T::KIND);
    if (typed) {
        EXPECT_TRUE(typed->syntax() == n);
    }
}

template <typename C>
void check_category(SyntaxNode n, const std::string& name) {
    // Membership must agree with the independent list: a cast that succeeds for an unlisted kind,
    // or fails for a listed one, fails here.
    std::optional<C> cat = C::cast(n);
    std::optional<size_t> position = member_position(name, n.kind());
    EXPECT_EQ(cat.has_value(), position.has_value()) << kind_name(n.kind()) << " node cast to " << name;
    if (!cat || !position) return;
    EXPECT_TRUE(cat->syntax() == n);
    EXPECT_EQ(cat->kind(), n.kind());
    typename C::Variant v = cat->variant();
    // E.g. a BinaryExpr cast to Expr must hold variant alternative 7, its position in the Expr
    // list above.
    EXPECT_EQ(v.index(), *position) << kind_name(n.kind()) << " as " << name;
    // The visitor receives the concrete member type, which must have the same KIND and the same
    // node, and must convert back to an equal category value.
    std::visit(
        [&](auto member) {
            EXPECT_EQ(decltype(member)::KIND, n.kind());
            EXPECT_TRUE(member.syntax() == n);
            EXPECT_TRUE(C(member) == *cat) << "a member converts back to its category";
        },
        v);
}

void check_one(SyntaxNode n) {
// The generated macro lists expand into one check per node type and one per category.
#define VESK_CHECK_NODE(Name) check_node_type<ast::Name>(n);
    VESK_AST_NODES(VESK_CHECK_NODE)
#undef VESK_CHECK_NODE
#define VESK_CHECK_CATEGORY(Name) check_category<ast::Name>(n, #Name);
    VESK_AST_CATEGORIES(VESK_CHECK_CATEGORY)
#undef VESK_CHECK_CATEGORY
}

}  // namespace

// Each node is checked once, on its Enter event; Leave events are ignored.
void check_casts(SyntaxNode root) {
    for (WalkEvent<SyntaxNode> ev : root.preorder()) {
        if (ev.kind == WalkEventKind::Enter) check_one(ev.item);
    }
}

TEST(CategoryList, MatchesTheGeneratedCategories) {
    // The list above and the generated macros must name the same categories.
    std::set<std::string> generated;
#define VESK_NAME_CATEGORY(Name) generated.insert(#Name);
    VESK_AST_CATEGORIES(VESK_NAME_CATEGORY)
#undef VESK_NAME_CATEGORY
    std::set<std::string> expected;
    // Only the category names are compared here; the member lists are checked node by node through
    // check_category.
    for (const auto& [name, members] : expected_members()) expected.insert(name);
    EXPECT_EQ(generated, expected);
}

}  // namespace vesk::syntax::testing
