#include "core/semantic_path.h"

namespace vesk::core {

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
    size_t finish() const { return static_cast<size_t>(h_); }

private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

size_t hash_record(const SemanticPath::Record& r) {
    PathHasher h;
    h.text(r.module.text);
    h.u64(r.segments.size());
    for (const std::string& s : r.segments) h.text(s);
    h.u64(r.local ? 1 : 0);
    if (r.local) {
        h.text(r.local->name);
        h.u32(r.local->offset);
    }
    return h.finish();
}

}  // namespace

SemanticPath SemanticPath::make(ModuleName module, std::vector<std::string> segments,
                                std::optional<LocalQualifier> local) {
    auto record = std::make_shared<Record>();
    record->module = std::move(module);
    record->segments = std::move(segments);
    record->local = std::move(local);
    record->hash = hash_record(*record);
    return SemanticPath(std::move(record));
}

SemanticPath SemanticPath::decl(ModuleName module, std::string name) {
    std::vector<std::string> segments;
    segments.push_back(std::move(name));
    return make(std::move(module), std::move(segments), std::nullopt);
}

SemanticPath SemanticPath::decl(std::string_view module, std::string_view name) {
    return decl(ModuleName{std::string(module)}, std::string(name));
}

SemanticPath SemanticPath::member(ModuleName module, std::string parent, std::string member_name) {
    std::vector<std::string> segments;
    segments.reserve(2);
    segments.push_back(std::move(parent));
    segments.push_back(std::move(member_name));
    return make(std::move(module), std::move(segments), std::nullopt);
}

SemanticPath SemanticPath::local(ModuleName module, std::optional<std::string> enclosing, std::string name,
                                 uint32_t offset) {
    std::vector<std::string> segments;
    if (enclosing) segments.push_back(std::move(*enclosing));
    return make(std::move(module), std::move(segments), LocalQualifier{std::move(name), offset});
}

std::string SemanticPath::display() const {
    std::string out = record_->module.text;
    for (const std::string& s : record_->segments) {
        out += '.';
        out += s;
    }
    if (record_->local) {
        out += "::";
        out += record_->local->name;
        out += '@';
        out += std::to_string(record_->local->offset);
    }
    return out;
}

bool operator==(const SemanticPath& a, const SemanticPath& b) {
    if (a.record_ == b.record_) return true;
    const SemanticPath::Record& x = *a.record_;
    const SemanticPath::Record& y = *b.record_;
    return x.hash == y.hash && x.module == y.module && x.segments == y.segments && x.local == y.local;
}

}  // namespace vesk::core
