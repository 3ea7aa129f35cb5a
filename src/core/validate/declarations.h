#pragma once
// Validators: top-level names, imports, type references and aliases, structs, variants, enums, newtypes.
// Each function is one row of the dispatch table in core/validate.cpp (or a
// file-level check); it runs its checks in their fixed order and appends to
// the context's list.
#include <array>
#include <optional>
#include <unordered_set>

#include "core/decl.h"
#include "core/semantic_path.h"
#include "core/validate.h"

namespace vesk::core::validate {

// The declarations a chain walk has passed, by path, so one declaration
// reached under two ids (imported by list and through a module alias)
// counts once. Chains are nearly always a few links long: the first paths
// are compared one by one (mostly one shared record, so no text is read), a
// longer chain moves to a hash set.
class VisitedPaths {
public:
    // Whether `path` is new (and records it). The path must outlive the set.
    bool insert(const SemanticPath& path);

private:
    std::array<const SemanticPath*, 8> inline_{};
    size_t count_ = 0;
    std::unordered_set<SemanticPath> spilled_;
};

// One link of an alias or `extends` chain: the declaration reached, by its
// path in the analysed file's table, and its declaring node (possibly in
// another file).
struct ChainLink {
    const SemanticPath* path;
    syntax::SyntaxNode node;
};

// The alias a written type continues an alias chain with: a named type that
// names a type alias whose declaring node is a named TypeAliasDecl. Any other
// type (primitive, tuple, optional, array, or a named type of anything else)
// ends the chain.
std::optional<ChainLink> aliased_alias(const syntax::SyntaxNode& type, const types::TypeContext& context);
// Whether following aliases from `type` comes to one already in `visited`
// (which the walk extends). Iterative: chains of any length end.
bool type_alias_cycle(const syntax::SyntaxNode& type, const types::TypeContext& context, VisitedPaths& visited);
// The struct a StructDecl `extends`, when its `extends` type names a struct
// whose declaring node is a StructDecl.
std::optional<ChainLink> struct_supertype_node_keyed(const syntax::SyntaxNode& struct_decl,
                                                     const types::TypeContext& context);

// Unique declaration names, reserved built-in names, import conflicts.
void validate_file_declarations(const ValidationContext& ctx);
// Duplicate import elements, for one import of the root.
void validate_import_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Cyclic type alias.
void validate_type_alias_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Type reference target.
void validate_named_type(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Abstract requires extensible, extends target, unique fields, inherited
// field collision, cyclic inheritance.
void validate_struct_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Minimum constructors, unique constructors.
void validate_variant_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Minimum members, unique members, backing type.
void validate_enum_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);
// Newtype declaration.
void validate_newtype_decl(const ValidationContext& ctx, const syntax::SyntaxNode& node);

}  // namespace vesk::core::validate
