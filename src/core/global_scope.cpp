/*
 * Builds the per-file ModelIndex from a parsed root. It reads the module name, then walks the
 * top-level declarations, interning each one, remembering its syntax node by DeclId and entering
 * its simple name in the global scope. Enum members and variant constructors are also interned,
 * under a "Parent.Member" name that is entered in both globals and members. GlobalScope stores
 * each name once in a shared text buffer and finds it through a SlotIndex of entry positions,
 * probing with the hash kept in each entry.
 */
#include "core/global_scope.h"

#include "core/ast_ext.h"
#include "core/fatal.h"

namespace vesk::core {

namespace {

// Interns each named member of an enum or variant as "Parent.Member" and
// enters it in both scopes.
template <typename Member>
void index_members(ModelIndex& index, const ModuleName& module, std::string_view parent, DeclKind kind,
                   ast::AstChildren<Member> members) {
    for (Member member : members) {
        auto member_name = name_text(member.name());
        // A member without name text is neither interned nor entered.
        if (!member_name) continue;
        SemanticPath path = SemanticPath::member(module, parent, *member_name);
        const std::string_view qualified = path.segments().joined();  // "Parent.Member"
        const DeclId id = index.decls.intern(kind, qualified, std::move(path), NodePtr::of(member.syntax()));
        index.set_decl_node(id, member.syntax());
        // The hash is computed once and shared by both scopes.
        const uint32_t hash = GlobalScope::hash_name(qualified);
        // Insertion is first-wins and its answer is ignored. If a name is already taken, the
        // member is still interned with its node but is not entered here.
        index.globals.insert(qualified, hash, id);
        index.members.insert(qualified, hash, id);
    }
}

}  // namespace

bool GlobalScope::insert(std::string_view name, uint32_t hash, DeclId id) {
    // The index grows before probing, so the empty slot that probe answers is still valid for
    // occupy. Growing after the probe would rehash the slots and move that slot.
    index_.reserve_one(stored_hash());
    bool found = false;
    const size_t slot = probe(name, hash, found);
    if (found) return false;
    // Offsets and lengths are 32-bit, so the shared buffer must stay below 2^32 - 1 bytes.
    if (text_.size() + name.size() >= UINT32_MAX) stop_process("a name scope holds at most 2^32 - 1 bytes of names");
    index_.occupy(slot, entries_.size());
    entries_.push_back(Entry{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(name.size()),
                             hash, id});
    // The text is appended after the entry records the old buffer size as its offset.
    text_ += name;
    return true;
}

void GlobalScope::reserve(size_t count, size_t text_bytes) {
    entries_.reserve(count);
    text_.reserve(text_bytes);
    index_.reserve(count, stored_hash());
}

// Only the entries and the text are shrunk. The slot array keeps its size.
void GlobalScope::shrink_to_fit() {
    entries_.shrink_to_fit();
    text_.shrink_to_fit();
}

size_t GlobalScope::memory_bytes() const {
    // A string capacity of 15 or less counts as no heap memory. A larger one adds a byte for the
    // terminator.
    return entries_.capacity() * sizeof(Entry) + (text_.capacity() > 15 ? text_.capacity() + 1 : 0) +
           index_.memory_bytes();
}

void ModelIndex::set_decl_node(DeclId id, const SyntaxNode& node) {
    // Grows with null handles, so an id interned without a node reads back as a null handle.
    if (id.value >= decl_nodes.size()) decl_nodes.resize(size_t{id.value} + 1);
    decl_nodes[id.value] = node;
}

std::optional<SyntaxNode> ModelIndex::kept_decl_node(DeclId id, const SyntaxNode& root) const {
    if (id.value >= decl_nodes.size()) return std::nullopt;
    const SyntaxNode& node = decl_nodes[id.value];
    // A null handle has no tree; a node of another tree (another version of
    // the file) is not the one asked for.
    if (node.tree_ptr() == nullptr || node.tree_ptr() != root.tree_ptr()) return std::nullopt;
    return node;
}

ModelIndex index_model(const syntax::SyntaxNode& root_node) {
    ModelIndex index;
    auto root = ast::Root::cast(root_node);
    // A node that is not an ast::Root yields an empty index with no module.
    if (!root) return index;
    if (auto module_decl = root->module_decl()) {
        if (auto fqn = module_fqn(module_decl->syntax())) index.module = ModuleName{std::move(*fqn)};
    }
    // Paths in a file without a module line use the default module name.
    const ModuleName module = index.module_or_default();

    for (ast::Decl decl : root->decls()) {
        const SyntaxNode node = decl.syntax();
        auto name = decl_simple_name(node);
        auto kind = top_level_decl_kind(node.kind());
        // A declaration without a simple name, or not of a top-level kind, is skipped along with
        // its members.
        if (!name || !kind) continue;
        const DeclId id = index.decls.intern(*kind, *name, SemanticPath::decl(module, *name), NodePtr::of(node));
        index.set_decl_node(id, node);
        // First-wins: a later declaration with the same name is still interned and keeps its node,
        // but the scope answers the first.
        index.globals.insert(*name, id);
        if (auto e = decl.as<ast::EnumDecl>()) {
            index_members(index, module, *name, DeclKind::EnumMember, e->enum_members());
        } else if (auto v = decl.as<ast::VariantDecl>()) {
            index_members(index, module, *name, DeclKind::VariantConstructor, v->variant_constructors());
        }
    }
    return index;
}

}  // namespace vesk::core
