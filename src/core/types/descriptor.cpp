/*
 * Implements the interning table declared in the header. Each constructor builds a Key from the
 * variant, the declaration plus one, the name and the children, then hands it to intern. intern
 * probes the slot index by hash and returns the existing id on a match. Otherwise it appends an
 * Entry and copies the name into names_ or the tuple elements into elements_. Because the index
 * maps slots to entry positions only, hash_entry and entry_matches rebuild and compare keys from
 * stored entries. Both must mirror exactly how the constructors build keys, or one type could
 * intern twice.
 */
#include "core/types/descriptor.h"

#include <algorithm>
#include <functional>

#include "core/fatal.h"


namespace vesk::core::types {

namespace {

// The traits of a primitive's name. `integer` and `float` are the literal
// types only inference produces; they also count as integer and float.
uint8_t primitive_traits(std::string_view name) {
    // The tests are independent, so one name can collect several bits. "uint16" gets integer and
    // unsigned, "integer" gets integer (it starts with "int") and literal, "float" gets float and
    // literal, and "string" gets none.
    uint8_t traits = 0;
    if (name == "bit") traits |= TypeTable::kBitTrait;
    if (name.starts_with("int") || name.starts_with("uint")) traits |= TypeTable::kIntegerTrait;
    if (name.starts_with("uint")) traits |= TypeTable::kUnsignedTrait;
    if (name == "float32" || name == "float64" || name == "float") traits |= TypeTable::kFloatTrait;
    if (name == "integer" || name == "float") traits |= TypeTable::kLiteralTrait;
    return traits;
}

// Where `part` lies inside `buffer`, when it views it (the caller may pass a
// name or elements read from this very table).
template <typename T>
std::optional<size_t> offset_within(std::span<const T> buffer, std::span<const T> part) {
    // An empty part has nothing to copy, and an empty buffer holds nothing a part could view, so
    // both report no overlap and the caller takes the plain insert.
    if (part.empty() || buffer.empty()) return std::nullopt;
    // std::less_equal gives a total order over pointers even into different objects, where the
    // built-in comparison does not, so testing a name from elsewhere is well defined.
    const std::less_equal<const T*> le;
    if (!le(buffer.data(), part.data()) || !le(part.data() + part.size(), buffer.data() + buffer.size())) {
        return std::nullopt;
    }
    return static_cast<size_t>(part.data() - buffer.data());
}

// Appends `part` to `buffer`, also when `part` views `buffer` itself (whose
// storage the growth may move).
template <typename Buffer, typename T>
void append_part(Buffer& buffer, std::span<const T> part) {
    const std::optional<size_t> offset = offset_within(std::span<const T>(buffer.data(), buffer.size()), part);
    if (!offset) {
        buffer.insert(buffer.end(), part.begin(), part.end());
        return;
    }
    // The offset is taken before the resize, because resize may reallocate and leave `part`
    // dangling; the copy then reads the new storage at the same offset. Example: names_ holds
    // "bitstring" and part views its "bit", so the offset is 0, the size grows from 9 to 12, and
    // bytes 0..2 are copied to 9..11.
    const size_t old_size = buffer.size();
    buffer.resize(old_size + part.size());
    std::copy_n(buffer.data() + *offset, part.size(), buffer.data() + old_size);
}

}  // namespace

// Names are short (a primitive or declaration name), so a byte loop the
// compiler sees whole beats a call into the library's string hash; the
// slot index mixes the bits afterwards.
size_t TypeTable::hash_key(const Key& k) {
    // The variant sits above the 32 declaration bits, so one declaration number under two variants
    // starts from different seeds. Names and children are then folded in order by xor and
    // multiply, so (a, b) and (b, a) hash differently.
    uint64_t h = (uint64_t{static_cast<uint8_t>(k.kind)} << 32) ^ k.decl_plus_one;
    for (char c : k.name) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    for (TypeId c : k.children) h = (h ^ c.value) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 31));
}

// The key an entry was interned under, hashed again (for growing the index).
size_t TypeTable::hash_entry(uint32_t position) const {
    const Entry& e = entries_[position];
    // Rebuilt the way the constructors built the key: declaration 0 is stored as 1 and no
    // declaration as 0, and an Array's or Optional's single child comes back from `inner`.
    const uint32_t decl_plus_one = e.has_decl ? e.decl.value + 1 : 0;
    const TypeId one[1] = {TypeId{e.inner}};
    switch (e.kind) {
        case TypeKind::Array:
        case TypeKind::Optional:
            return hash_key(Key{e.kind, decl_plus_one, {}, one});
        case TypeKind::Tuple:
            return hash_key(Key{e.kind, decl_plus_one, {}, elements(TypeId{position})});
        case TypeKind::Primitive:
        case TypeKind::Named:
        case TypeKind::Enum:
        case TypeKind::Namespace:
        case TypeKind::Unknown:
            // Unknown has no name (text is empty for it), which matches the empty name it was
            // interned with in the constructor.
            return hash_key(Key{e.kind, decl_plus_one, text(TypeId{position}), {}});
    }
    return 0;
}

bool TypeTable::entry_matches(uint32_t position, const Key& key) const {
    const Entry& e = entries_[position];
    // Variant and declaration are compared first, so a Named and an Enum with the same name and
    // declaration stay distinct ids.
    if (e.kind != key.kind || (e.has_decl ? e.decl.value + 1 : 0) != key.decl_plus_one) return false;
    switch (e.kind) {
        case TypeKind::Array:
        case TypeKind::Optional:
            return key.children.size() == 1 && key.children[0].value == e.inner && key.name.empty();
        case TypeKind::Tuple: {
            const std::span<const TypeId> mine = elements(TypeId{position});
            // A key carrying a name never matches a tuple, and two empty spans compare equal, so
            // the empty tuple interns once.
            return key.name.empty() && std::equal(mine.begin(), mine.end(), key.children.begin(), key.children.end());
        }
        case TypeKind::Primitive:
        case TypeKind::Named:
        case TypeKind::Enum:
        case TypeKind::Namespace:
        case TypeKind::Unknown:
            return key.children.empty() && text(TypeId{position}) == key.name;
    }
    return false;
}

TypeTable::TypeTable() {
    // Room for the types interned here, so building a table grows nothing.
    entries_.reserve(8);
    // Unknown plus six primitives make 7 entries, and their names take 3+6+7+5+7+7 = 35 bytes,
    // which fits in the 40 reserved.
    names_.reserve(40);
    index_.reserve(8, [this](size_t p) { return hash_entry(static_cast<uint32_t>(p)); });
    // Interned first so that it lands at position 0, which kUnknown and is_unknown rely on.
    intern(Key{TypeKind::Unknown, 0, {}, {}}, 1, kUnknown);
    bit_ = primitive("bit");
    string_ = primitive("string");
    integer_ = primitive("integer");
    float_ = primitive("float");
    primitive("float32");
    primitive("float64");
}

TypeId TypeTable::intern(const Key& key, uint32_t depth, TypeId inner) {
    const auto rehash = [this](size_t p) { return hash_entry(static_cast<uint32_t>(p)); };
    // Growing happens before probing, so the slot returned by probe is still valid for occupy
    // below. The callback re-hashes old entries from their stored keys.
    index_.reserve_one(rehash);
    const size_t hash = hash_key(key);
    bool found = false;
    const size_t slot =
        index_.probe(hash, [&](uint32_t p) { return entry_matches(p, key); }, found);
    // An existing type is returned before the depth check, so only a new type deeper than
    // kMaxTypeDepth collapses to Unknown.
    if (found) return TypeId{index_.position(slot)};
    if (depth > kMaxTypeDepth) return kUnknown;
    if (entries_.size() >= UINT32_MAX) stop_process("more than 2^32 distinct types in one analysis");
    Entry e;
    e.kind = key.kind;
    e.depth = depth;
    e.has_decl = key.decl_plus_one != 0;
    // Undoes the plus-one encoding. With no declaration the stored DeclId is 0, and has_decl tells
    // it apart from a real declaration 0.
    e.decl = DeclId{key.decl_plus_one - (e.has_decl ? 1u : 0u)};
    e.inner = inner.value;
    if (key.kind == TypeKind::Tuple) {
        e.first = static_cast<uint32_t>(elements_.size());
        e.count = static_cast<uint32_t>(key.children.size());
        // Children or a name may view this table's own buffers (a name taken from text(), for
        // instance), which append_part copies safely across growth.
        append_part(elements_, key.children);
    } else {
        e.first = static_cast<uint32_t>(names_.size());
        e.count = static_cast<uint32_t>(key.name.size());
        if (key.kind == TypeKind::Primitive) e.traits = primitive_traits(key.name);
        append_part(names_, std::span<const char>(key.name.data(), key.name.size()));
    }
    // The id is the new entry's position, read before push_back so it equals the index the entry
    // will get.
    const TypeId id{static_cast<uint32_t>(entries_.size())};
    entries_.push_back(e);
    index_.occupy(slot, id.value);
    return id;
}

TypeId TypeTable::primitive(std::string_view name) { return intern(Key{TypeKind::Primitive, 0, name, {}}, 1, kUnknown); }

TypeId TypeTable::array(TypeId element) {
    const TypeId one[1] = {element};
    // Depth is one more than the element's, so int32 has depth 1, int32[] depth 2 and int32[][]
    // depth 3.
    return intern(Key{TypeKind::Array, 0, {}, one}, depth(element) + 1, element);
}

TypeId TypeTable::optional(TypeId inner) {
    const TypeId one[1] = {inner};
    return intern(Key{TypeKind::Optional, 0, {}, one}, depth(inner) + 1, inner);
}

TypeId TypeTable::tuple(std::span<const TypeId> elements) {
    // A tuple's depth is one more than its deepest element, so the empty tuple has depth 1 and
    // (int32, string[]) has depth 3.
    uint32_t d = 0;
    for (TypeId e : elements) d = std::max(d, depth(e));
    return intern(Key{TypeKind::Tuple, 0, {}, elements}, d + 1, kUnknown);
}

TypeId TypeTable::named(std::optional<DeclId> decl, std::string_view name) {
    // Without a declaration the key's decl is 0, so two unresolved Named types with the same name
    // intern to one id.
    return intern(Key{TypeKind::Named, decl ? decl->value + 1 : 0, name, {}}, 1, kUnknown);
}

TypeId TypeTable::enum_type(std::optional<DeclId> decl, std::string_view name) {
    return intern(Key{TypeKind::Enum, decl ? decl->value + 1 : 0, name, {}}, 1, kUnknown);
}

TypeId TypeTable::namespace_type(std::string_view name) {
    return intern(Key{TypeKind::Namespace, 0, name, {}}, 1, kUnknown);
}

std::string TypeTable::display(TypeId t) const {
    // Iterative: a frame is a type and how many of its parts are written.
    struct Frame {
        TypeId type;
        uint32_t next;
    };
    std::string out;
    std::vector<Frame> stack{{t, 0}};
    while (!stack.empty()) {
        // Only a reference to the top frame; each case finishes using it before any push_back,
        // since that may move the stack.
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
                // The element prints first and `[]` follows, so an array of int32 arrays prints as
                // int32[][].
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
                // Trace of (int32, string): i=0 writes "(" and pushes int32; i=1 writes ", " and
                // pushes string; i=2 writes ")" and pops. An empty tuple reaches the else branch
                // at i=0 and prints "()".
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
    // Counts capacity rather than size, so room that is reserved but unused is included.
    return entries_.capacity() * sizeof(Entry) + names_.capacity() + elements_.capacity() * sizeof(TypeId) +
           index_.memory_bytes();
}

}  // namespace vesk::core::types
