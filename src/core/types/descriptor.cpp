#include "core/types/descriptor.h"

#include <algorithm>

#include "core/fatal.h"


namespace vesk::core::types {

size_t TypeTable::KeyHash::operator()(const Key& k) const noexcept {
    uint64_t h = (uint64_t{static_cast<uint8_t>(k.kind)} << 32) ^ k.decl_plus_one;
    h ^= std::hash<std::string_view>{}(k.name) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    for (TypeId c : k.children) h = (h ^ c.value) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 31));
}

bool TypeTable::KeyEq::operator()(const Key& a, const Key& b) const noexcept {
    return a.kind == b.kind && a.decl_plus_one == b.decl_plus_one && a.name == b.name &&
           std::equal(a.children.begin(), a.children.end(), b.children.begin(), b.children.end());
}

TypeTable::TypeTable() {
    entries_.push_back(Entry{});  // Unknown
    index_.emplace(StoredKey{TypeKind::Unknown, 0, {}, {}}, kUnknown);
    bit_ = primitive("bit");
    string_ = primitive("string");
    integer_ = primitive("integer");
    float_ = primitive("float");
    primitive("float32");
    primitive("float64");
}

TypeId TypeTable::intern(const Key& key, uint32_t depth, TypeId inner) {
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    if (depth > kMaxTypeDepth) return kUnknown;
    if (entries_.size() >= UINT32_MAX) stop_process("more than 2^32 distinct types in one analysis");
    // The key is copied first: its name or children may view this table's
    // own buffers, which the appends below can move.
    StoredKey stored{key.kind, key.decl_plus_one, std::string(key.name),
                     std::vector<TypeId>(key.children.begin(), key.children.end())};
    Entry e;
    e.kind = key.kind;
    e.depth = depth;
    e.has_decl = key.decl_plus_one != 0;
    e.decl = DeclId{key.decl_plus_one - (e.has_decl ? 1u : 0u)};
    e.inner = inner.value;
    if (key.kind == TypeKind::Tuple) {
        e.first = static_cast<uint32_t>(elements_.size());
        e.count = static_cast<uint32_t>(stored.children.size());
        elements_.insert(elements_.end(), stored.children.begin(), stored.children.end());
    } else {
        e.first = static_cast<uint32_t>(names_.size());
        e.count = static_cast<uint32_t>(stored.name.size());
        names_.append(stored.name);
    }
    const TypeId id{static_cast<uint32_t>(entries_.size())};
    entries_.push_back(e);
    index_.emplace(std::move(stored), id);
    return id;
}

TypeId TypeTable::primitive(std::string_view name) { return intern(Key{TypeKind::Primitive, 0, name, {}}, 1, kUnknown); }
TypeId TypeTable::bit() { return bit_; }
TypeId TypeTable::string() { return string_; }
TypeId TypeTable::integer_literal() { return integer_; }
TypeId TypeTable::float_literal() { return float_; }

TypeId TypeTable::array(TypeId element) {
    const TypeId one[1] = {element};
    return intern(Key{TypeKind::Array, 0, {}, one}, depth(element) + 1, element);
}

TypeId TypeTable::optional(TypeId inner) {
    const TypeId one[1] = {inner};
    return intern(Key{TypeKind::Optional, 0, {}, one}, depth(inner) + 1, inner);
}

TypeId TypeTable::tuple(std::span<const TypeId> elements) {
    uint32_t d = 0;
    for (TypeId e : elements) d = std::max(d, depth(e));
    return intern(Key{TypeKind::Tuple, 0, {}, elements}, d + 1, kUnknown);
}

TypeId TypeTable::named(std::optional<DeclId> decl, std::string_view name) {
    return intern(Key{TypeKind::Named, decl ? decl->value + 1 : 0, name, {}}, 1, kUnknown);
}

TypeId TypeTable::enum_type(std::optional<DeclId> decl, std::string_view name) {
    return intern(Key{TypeKind::Enum, decl ? decl->value + 1 : 0, name, {}}, 1, kUnknown);
}

TypeId TypeTable::namespace_type(std::string_view name) {
    return intern(Key{TypeKind::Namespace, 0, name, {}}, 1, kUnknown);
}

TypeKind TypeTable::kind(TypeId t) const { return entry(t).kind; }

std::string_view TypeTable::text(TypeId t) const {
    const Entry& e = entry(t);
    switch (e.kind) {
        case TypeKind::Primitive:
        case TypeKind::Named:
        case TypeKind::Enum:
        case TypeKind::Namespace:
            return std::string_view(names_).substr(e.first, e.count);
        case TypeKind::Array:
        case TypeKind::Tuple:
        case TypeKind::Optional:
        case TypeKind::Unknown:
            return {};
    }
    return {};
}

TypeId TypeTable::inner(TypeId t) const {
    const Entry& e = entry(t);
    return (e.kind == TypeKind::Array || e.kind == TypeKind::Optional) ? TypeId{e.inner} : kUnknown;
}

std::span<const TypeId> TypeTable::elements(TypeId t) const {
    const Entry& e = entry(t);
    if (e.kind != TypeKind::Tuple) return {};
    return std::span<const TypeId>(elements_.data() + e.first, e.count);
}

std::optional<DeclId> TypeTable::decl(TypeId t) const {
    const Entry& e = entry(t);
    if ((e.kind != TypeKind::Named && e.kind != TypeKind::Enum) || !e.has_decl) return std::nullopt;
    return e.decl;
}

uint32_t TypeTable::depth(TypeId t) const { return entry(t).depth; }

std::string TypeTable::display(TypeId t) const {
    // Iterative: a frame is a type and how many of its parts are written.
    struct Frame {
        TypeId type;
        uint32_t next;
    };
    std::string out;
    std::vector<Frame> stack{{t, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const TypeKind k = kind(f.type);
        switch (k) {
            case TypeKind::Primitive:
            case TypeKind::Named:
            case TypeKind::Enum:
            case TypeKind::Namespace:
                out += text(f.type);
                stack.pop_back();
                break;
            case TypeKind::Unknown:
                out += "unknown";
                stack.pop_back();
                break;
            case TypeKind::Array:
                if (f.next++ == 0) {
                    stack.push_back({inner(f.type), 0});
                } else {
                    out += "[]";
                    stack.pop_back();
                }
                break;
            case TypeKind::Optional:
                if (f.next++ == 0) {
                    out += "Optional<";
                    stack.push_back({inner(f.type), 0});
                } else {
                    out += ">";
                    stack.pop_back();
                }
                break;
            case TypeKind::Tuple: {
                const auto elems = elements(f.type);
                const uint32_t i = f.next++;
                if (i == 0) out += "(";
                if (i < elems.size()) {
                    if (i > 0) out += ", ";
                    const TypeId e = elems[i];
                    stack.push_back({e, 0});  // may invalidate f
                } else {
                    out += ")";
                    stack.pop_back();
                }
                break;
            }
        }
    }
    return out;
}

size_t TypeTable::size() const { return entries_.size(); }

size_t TypeTable::memory_bytes() const {
    return entries_.capacity() * sizeof(Entry) + names_.capacity() + elements_.capacity() * sizeof(TypeId) +
           index_.size() * (sizeof(StoredKey) + 32);
}

}  // namespace vesk::core::types
