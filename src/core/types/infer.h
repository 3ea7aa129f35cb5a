#pragma once
// Inference: the type of an expression, and of the value a local name
// stands for, on demand.
//
// One `Inference` serves one file for one analysis. It owns the type table
// its answers live in and remembers each expression's type by the node's
// index in the file's tree, so every expression is typed at most once however
// often validators, hover or completion ask. Answers are exactly those of
// the uncached rules (a test keeps the two equal).
//
// The rules recurse along the expression tree. `prime()` types every
// expression of the file bottom-up first, so that later questions find their
// sub-expressions answered; independently, recursion is bounded
// (`kMaxInferDepth`) and answers Unknown past the bound, and an answer that
// depended on such a cut is not remembered.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/types/context.h"
#include "core/types/descriptor.h"
#include "syntax/syntax_tree.h"

namespace vesk::core::types {

inline constexpr uint32_t kMaxInferDepth = 400;

// The source and body of `map`, `filter`, `flatmap` and `fold`: the source is
// the expression inside the parentheses, the body the first block after it
// (or after the `)` when the source is missing). A block written as the
// source is never taken for the body, and a missing source never takes the
// body's place.
struct OperationParts {
    std::optional<syntax::SyntaxNode> source;
    std::optional<syntax::SyntaxNode> body;
};
OperationParts operation_parts(const syntax::SyntaxNode& op);

class Inference {
public:
    // `cached` false recomputes every answer (the reference the cache is tested against).
    explicit Inference(TypeContext context, bool cached = true);

    TypeTable& table() { return table_; }
    const TypeTable& table() const { return table_; }
    const TypeContext& context() const { return context_; }

    // Types every expression of the analysed file, children before parents.
    void prime();

    // --- expressions
    TypeId infer_expr(const syntax::SyntaxNode& expr);
    TypeId infer_builtin_call(std::string_view name, const syntax::SyntaxNode& call);
    std::optional<DeclId> resolve_member_target(const syntax::SyntaxNode& member_access);
    std::optional<DeclId> resolve_expr_target(const syntax::SyntaxNode& expr);
    bool is_right_shift(const syntax::SyntaxNode& binary) const;

    // --- declarations and written types
    TypeId infer_type_node(const syntax::SyntaxNode& type);
    TypeId decl_value_type(DeclId id);
    TypeId value_type_of_decl(DeclId id) { return decl_value_type(id); }
    TypeId decl_declared_type(DeclId id);
    TypeId declared_type_of_node(const syntax::SyntaxNode& node);
    TypeId function_return_type(DeclId id);

    // --- bindings
    TypeId infer_ident_binding_type(const syntax::SyntaxNode& binding);
    TypeId infer_named_binding_type(const syntax::SyntaxNode& name);
    TypeId statement_binding_type(const syntax::SyntaxNode& statement);
    TypeId pattern_incoming_type(const syntax::SyntaxNode& pattern);
    TypeId infer_match_pattern_binding_type(const syntax::SyntaxNode& pattern);
    TypeId infer_comprehension_clause_binding_type(const syntax::SyntaxNode& node);
    std::optional<TypeId> ascribed_binding_type(const syntax::SyntaxNode& node);

    // --- helpers
    TypeId array_element_type(const syntax::SyntaxNode& expr);
    TypeId array_element_or_optional_inner(const syntax::SyntaxNode& expr);
    TypeId pinned_source_type(TypeId source, std::optional<TypeId> pinned);
    std::optional<TypeId> join_all(std::span<const TypeId> types);

    // The written type of field `member` of struct `id` or of the nearest
    // struct along its `extends` chain that has it (remembered per struct
    // and name); none when there is no such field or it has no type.
    std::optional<TypeId> struct_field_type(DeclId id, std::string_view member);

    // The declaring node of `id` (the context's answer, remembered).
    std::optional<syntax::SyntaxNode> declaring_node(DeclId id) { return decl_node(id); }

    // How many times the depth bound answered Unknown (for tests and benchmarks).
    uint64_t cuts() const { return cuts_; }

    // The display form of a type of this table.
    std::string display(TypeId t) const { return table_.display(t); }

private:
    TypeId compute_expr(const syntax::SyntaxNode& expr);
    void remember(const syntax::SyntaxNode& expr, TypeId t);
    // Unknown for an absent expression or type node.
    TypeId infer_opt(const std::optional<syntax::SyntaxNode>& expr);
    TypeId convert_opt(const std::optional<syntax::SyntaxNode>& type);
    // `target` for a node of the analysed file; nothing for another file's node.
    std::optional<DeclId> target_of(const syntax::SyntaxNode& site) const;
    // The context's `decl_node`, remembered per declaration.
    std::optional<syntax::SyntaxNode> decl_node(DeclId id);

    TypeId infer_paren(const syntax::SyntaxNode& paren);
    TypeId infer_binary(const syntax::SyntaxNode& binary);
    TypeId infer_member_access(const syntax::SyntaxNode& access);
    TypeId field_type(TypeId named, std::string_view member);
    TypeId compute_field_type(TypeId named, std::string_view member);
    std::optional<DeclId> member_of(DeclId receiver, std::string_view member) const;
    TypeId infer_call(const syntax::SyntaxNode& call);
    TypeId local_value_type(const syntax::SyntaxNode& binding);
    TypeId constructor_payload_type(const syntax::SyntaxNode& qualified, const syntax::SyntaxNode& child);
    TypeId array_element_type_opt(const std::optional<syntax::SyntaxNode>& expr);
    TypeId array_element_or_optional_inner_opt(const std::optional<syntax::SyntaxNode>& expr);

    TypeContext context_;
    TypeTable table_;
    bool cached_;
    // Node index in the analysed file's tree -> type id + 1 (0: not yet known).
    std::vector<uint32_t> expr_types_;
    struct DeclNode {
        syntax::SyntaxNode node;
        bool looked_up = false;
        bool found = false;
    };
    std::vector<DeclNode> decl_nodes_;  // by declaration id
    // Conversions of type nodes of other files (imported declarations).
    struct ForeignNode {
        const syntax::SyntaxTree* tree;
        uint32_t index;
        friend bool operator==(const ForeignNode&, const ForeignNode&) = default;
    };
    struct ForeignNodeHash {
        size_t operator()(const ForeignNode& n) const noexcept {
            return std::hash<const void*>{}(n.tree) ^ (size_t{n.index} * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<ForeignNode, TypeId, ForeignNodeHash> foreign_types_;
    // Field types by (struct or newtype type id, member name). The key owns
    // its name, so it never points into some tree's text.
    struct FieldKey {
        uint32_t named;
        std::string member;
    };
    struct FieldKeyView {
        uint32_t named;
        std::string_view member;
    };
    struct FieldKeyHash {
        using is_transparent = void;
        size_t operator()(const FieldKeyView& k) const noexcept {
            return std::hash<std::string_view>{}(k.member) ^ (size_t{k.named} * 0x9E3779B97F4A7C15ull);
        }
        size_t operator()(const FieldKey& k) const noexcept { return (*this)(FieldKeyView{k.named, k.member}); }
    };
    struct FieldKeyEq {
        using is_transparent = void;
        static FieldKeyView view(const FieldKey& k) { return {k.named, k.member}; }
        static FieldKeyView view(const FieldKeyView& k) { return k; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return view(a).named == view(b).named && view(a).member == view(b).member;
        }
    };
    std::unordered_map<FieldKey, TypeId, FieldKeyHash, FieldKeyEq> field_types_;
    // Struct fields by (declaration id, member name): type id + 1, 0 for none.
    std::unordered_map<FieldKey, uint32_t, FieldKeyHash, FieldKeyEq> struct_fields_;
    uint32_t depth_ = 0;
    uint64_t cuts_ = 0;  // times the depth bound answered Unknown
};

}  // namespace vesk::core::types
