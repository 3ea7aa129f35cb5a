/*
 * Builds each semantic path as one reference-counted block. make writes a Record header, then the
 * module, the segments joined by ".", and a local's name, and it hashes the fields once; decl,
 * member and local only pick the segment count and the local part. Accessors cut views out of that
 * text by the stored lengths, and copies share the block through retain and release.
 */
#include "core/semantic_path.h"

#include <cstring>
#include <new>

#include "core/fatal.h"

namespace vesk::core {

// The header; the texts follow it in the same allocation.
struct SemanticPath::Record {
    // Starts at 1 for the handle make returns; the last release destroys and frees the whole
    // block.
    std::atomic<uint32_t> refs{1};
    uint32_t offset = 0;  // a local's offset
    uint64_t hash = 0;    // computed once at creation
    uint32_t module_len = 0;
    uint32_t first_len = 0;   // first segment
    uint32_t second_len = 0;  // second segment (after a "." in the text)
    uint32_t local_len = 0;
    // 0 for a local outside any declaration, 1 for a declaration or for a local inside one, and 2
    // for a member.
    uint8_t segment_count = 0;
    bool has_local = false;

    // The texts start right after the header, because make allocated them in the same block.
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
    char* text() { return reinterpret_cast<char*>(this + 1); }
    // Length of the segments as stored, counting the "." between two segments: first "Order" and
    // second "id" give 5 + 1 + 2 = 8.
    size_t joined_len() const { return segment_count == 2 ? first_len + 1 + second_len : first_len; }
    size_t text_len() const { return module_len + joined_len() + local_len; }
};

namespace {

// FNV-1a over the fields in a fixed order, with a separator byte after every
// text so that ("ab", "c") and ("a", "bc") feed different streams.
class PathHasher {
public:
    void bytes(const void* data, size_t len) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < len; ++i) {
            h_ ^= p[i];
            h_ *= 0x100000001B3ull;
        }
    }
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        const unsigned char sep = 0xFF;
        bytes(&sep, 1);
    }
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    void u32(uint32_t v) { bytes(&v, sizeof v); }
    uint64_t finish() const { return h_; }

private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

// Appends `s` at `out`; an empty view may have no data pointer at all.
char* put_text(char* out, std::string_view s) {
    if (!s.empty()) std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// Every length field is 32 bits, so a longer text stops the process rather than being truncated.
uint32_t text_length(std::string_view s) {
    if (s.size() >= UINT32_MAX) stop_process("a name in a semantic path is longer than 2^32 - 1 bytes");
    return static_cast<uint32_t>(s.size());
}

}  // namespace

SemanticPath SemanticPath::make(std::string_view module, std::string_view first, std::string_view second,
                                size_t segment_count, std::optional<std::string_view> local_name, uint32_t offset) {
    const std::string_view local = local_name.value_or(std::string_view());
    // segment_count is 2 only for members; a declaration or an enclosed local has 1, and an
    // unenclosed local has 0, with first empty.
    const size_t joined = segment_count == 2 ? first.size() + 1 + second.size() : first.size();
    // No terminator is added: each text is read back only through its stored length.
    void* memory = ::operator new(sizeof(Record) + module.size() + joined + local.size());
    // Placement construction gives the header its defaults, including a count of one that the
    // returned handle owns.
    auto* r = new (memory) Record();
    r->offset = offset;
    r->module_len = text_length(module);
    r->first_len = text_length(first);
    r->second_len = text_length(second);
    r->local_len = text_length(local);
    r->segment_count = static_cast<uint8_t>(segment_count);
    r->has_local = local_name.has_value();
    char* out = put_text(r->text(), module);
    out = put_text(out, first);
    if (segment_count == 2) {
        *out++ = '.';
        out = put_text(out, second);
    }
    put_text(out, local);

    PathHasher h;
    h.text(module);
    // The count is hashed before the texts, so paths whose texts match but whose segment counts
    // differ feed different streams.
    h.u64(segment_count);
    if (segment_count >= 1) h.text(first);
    if (segment_count == 2) h.text(second);
    h.u64(r->has_local ? 1 : 0);
    if (r->has_local) {
        h.text(local);
        // The offset enters only for locals, so two bindings of one name in one declaration hash
        // apart by their start offsets.
        h.u32(offset);
    }
    r->hash = h.finish();
    return SemanticPath(r);
}

SemanticPath SemanticPath::decl(std::string_view module, std::string_view name) {
    return make(module, name, {}, 1, std::nullopt, 0);
}

SemanticPath SemanticPath::member(std::string_view module, std::string_view parent, std::string_view member_name) {
    return make(module, parent, member_name, 2, std::nullopt, 0);
}

SemanticPath SemanticPath::local(std::string_view module, std::optional<std::string_view> enclosing,
                                 std::string_view name, uint32_t offset) {
    return make(module, enclosing.value_or(std::string_view()), {}, enclosing ? 1 : 0, name, offset);
}

void SemanticPath::retain() const {
    // Relaxed ordering is enough for an increment, because a copy is only made from a handle that
    // already holds a reference.
    if (record_) record_->refs.fetch_add(1, std::memory_order_relaxed);
}

void SemanticPath::release() {
    if (!record_) return;
    // fetch_sub returns the old count, so 1 means this handle held the last reference; acq_rel
    // orders the earlier uses before the destruction.
    if (record_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        record_->~Record();
        ::operator delete(record_);
    }
    // Cleared so that a later release or the destructor does nothing.
    record_ = nullptr;
}

std::string_view SemanticPath::module_text() const { return {record_->text(), record_->module_len}; }

SemanticPath::Segments SemanticPath::segments() const {
    Segments s;
    const char* t = record_->text() + record_->module_len;
    s.count_ = record_->segment_count;
    if (s.count_ >= 1) s.first_ = {t, record_->first_len};
    if (s.count_ == 2) s.second_ = {t + record_->first_len + 1, record_->second_len};
    s.joined_ = {t, record_->joined_len()};
    return s;
}

std::optional<LocalQualifier> SemanticPath::local_qualifier() const {
    if (!record_->has_local) return std::nullopt;
    const char* t = record_->text() + record_->module_len + record_->joined_len();
    return LocalQualifier{{t, record_->local_len}, record_->offset};
}

bool SemanticPath::is_local() const { return record_->has_local; }

size_t SemanticPath::hash() const { return static_cast<size_t>(record_->hash); }

std::string_view SemanticPath::natural_name() const {
    if (record_->has_local) return local_qualifier()->name;
    return segments().joined();
}

size_t SemanticPath::record_bytes() const { return sizeof(Record) + record_->text_len(); }

// decl("shop", "Order") shows as "shop.Order"; a local x at offset 42 inside it shows as
// "shop.Order::x@42".
std::string SemanticPath::display() const {
    std::string out(module_text());
    for (std::string_view s : segments()) {
        out += '.';
        out += s;
    }
    if (auto local = local_qualifier()) {
        out += "::";
        out += local->name;
        out += '@';
        out += std::to_string(local->offset);
    }
    return out;
}

bool operator==(const SemanticPath& a, const SemanticPath& b) {
    if (a.record_ == b.record_) return true;
    const SemanticPath::Record& x = *a.record_;
    const SemanticPath::Record& y = *b.record_;
    // Equal lengths and layout make the texts comparable in one go.
    return x.hash == y.hash && x.module_len == y.module_len && x.segment_count == y.segment_count &&
           x.first_len == y.first_len && x.second_len == y.second_len && x.has_local == y.has_local &&
           x.local_len == y.local_len && x.offset == y.offset &&
           std::memcmp(x.text(), y.text(), x.text_len()) == 0;
}

}  // namespace vesk::core
