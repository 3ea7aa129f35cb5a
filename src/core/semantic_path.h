#pragma once
// Identities of named things that do not depend on any syntax tree: module
// names and semantic paths. A path is a shared handle to an immutable record,
// so copying one never copies its texts.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vesk::core {

// The module name given to a file without a usable module declaration.
inline constexpr std::string_view kNoModule = "<no-module>";

// The dotted name of a module as written (shop.orders, a::b.c).
struct ModuleName {
    std::string text;

    const std::string& display() const { return text; }
    friend bool operator==(const ModuleName&, const ModuleName&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const ModuleName& m) { return os << m.text; }

// Tells apart local bindings: the binding's name and the start offset of its
// node. The name views the path record it was read from.
struct LocalQualifier {
    std::string_view name;
    uint32_t offset = 0;

    friend bool operator==(const LocalQualifier&, const LocalQualifier&) = default;
};

// A path is one allocation: a small header followed by its texts (module,
// then the segments joined by ".", then a local's name), so that a member's
// lookup name "Parent.Member" is a view of the record as well. A program
// holds one record per own declaration and local; imported declarations and
// the built-ins share theirs.
class SemanticPath {
public:
    // A top-level declaration or built-in: segments = [name].
    static SemanticPath decl(std::string_view module, std::string_view name);
    static SemanticPath decl(const ModuleName& module, std::string_view name) { return decl(module.text, name); }
    // A member of a declaration: segments = [parent, member].
    static SemanticPath member(std::string_view module, std::string_view parent, std::string_view member_name);
    static SemanticPath member(const ModuleName& module, std::string_view parent, std::string_view member_name) {
        return member(std::string_view(module.text), parent, member_name);
    }
    // A local binding, inside the named declaration when there is one.
    static SemanticPath local(std::string_view module, std::optional<std::string_view> enclosing,
                              std::string_view name, uint32_t offset);
    static SemanticPath local(const ModuleName& module, std::optional<std::string_view> enclosing,
                              std::string_view name, uint32_t offset) {
        return local(std::string_view(module.text), enclosing, name, offset);
    }

    // The segments (zero to two), viewed in the record.
    class Segments {
    public:
        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        std::string_view operator[](size_t i) const { return i == 0 ? first_ : second_; }
        std::string_view front() const { return first_; }
        std::string_view back() const { return count_ == 2 ? second_ : first_; }
        // All segments joined by "." (a member's "Parent.Member").
        std::string_view joined() const { return joined_; }

        class iterator {
        public:
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const Segments* s, size_t i) : s_(s), i_(i) {}
            std::string_view operator*() const { return (*s_)[i_]; }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                ++i_;
                return old;
            }
            friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

        private:
            const Segments* s_ = nullptr;
            size_t i_ = 0;
        };
        iterator begin() const { return iterator(this, 0); }
        iterator end() const { return iterator(this, count_); }

        friend bool operator==(const Segments& a, const Segments& b) {
            return a.count_ == b.count_ && a.first_ == b.first_ && a.second_ == b.second_;
        }

    private:
        friend class SemanticPath;
        std::string_view first_, second_, joined_;
        size_t count_ = 0;
    };

    SemanticPath(const SemanticPath& other) noexcept : record_(other.record_) { retain(); }
    SemanticPath(SemanticPath&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
    SemanticPath& operator=(const SemanticPath& other) noexcept {
        if (record_ != other.record_) {
            release();
            record_ = other.record_;
            retain();
        }
        return *this;
    }
    SemanticPath& operator=(SemanticPath&& other) noexcept {
        if (this != &other) {
            release();
            record_ = other.record_;
            other.record_ = nullptr;
        }
        return *this;
    }
    ~SemanticPath() { release(); }

    std::string_view module_text() const;
    ModuleName module() const { return ModuleName{std::string(module_text())}; }
    Segments segments() const;
    std::optional<LocalQualifier> local_qualifier() const;
    bool is_local() const;
    size_t hash() const;
    // Whether two handles share one record (copies do).
    bool same_record(const SemanticPath& other) const { return record_ == other.record_; }
    // The record's address, to count shared records once.
    const void* record_id() const { return record_; }

    // The name a declaration with this path is looked up by: a local's
    // name, else the segments joined by ".".
    std::string_view natural_name() const;

    // module, then "." and each segment, then "::" name "@" offset for a local.
    std::string display() const;
    // Heap bytes of the record (shared by every copy).
    size_t record_bytes() const;

    friend bool operator==(const SemanticPath& a, const SemanticPath& b);

    struct Record;

private:
    explicit SemanticPath(Record* record) : record_(record) {}
    static SemanticPath make(std::string_view module, std::string_view first, std::string_view second,
                             size_t segment_count, std::optional<std::string_view> local_name, uint32_t offset);
    void retain() const;
    void release();
    Record* record_;
};

inline std::ostream& operator<<(std::ostream& os, const SemanticPath& p) { return os << p.display(); }

struct SemanticPathHash {
    size_t operator()(const SemanticPath& p) const noexcept { return p.hash(); }
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::SemanticPath> : vesk::core::SemanticPathHash {};
