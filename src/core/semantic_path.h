#pragma once
// Identities of named things that do not depend on any syntax tree: module
// names and semantic paths. A path is a shared handle to an immutable record,
// so copying one never copies its texts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

// Tells apart local bindings: the binding's name and the start offset of its node.
struct LocalQualifier {
    std::string name;
    uint32_t offset = 0;

    friend bool operator==(const LocalQualifier&, const LocalQualifier&) = default;
};

class SemanticPath {
public:
    struct Record {
        ModuleName module;
        std::vector<std::string> segments;
        std::optional<LocalQualifier> local;
        size_t hash = 0;  // computed once at creation
    };

    // A top-level declaration or built-in: segments = [name].
    static SemanticPath decl(ModuleName module, std::string name);
    static SemanticPath decl(std::string_view module, std::string_view name);
    // A member of a declaration: segments = [parent, member].
    static SemanticPath member(ModuleName module, std::string parent, std::string member_name);
    // A local binding, inside the named declaration when there is one.
    static SemanticPath local(ModuleName module, std::optional<std::string> enclosing, std::string name,
                              uint32_t offset);

    const ModuleName& module() const { return record_->module; }
    const std::vector<std::string>& segments() const { return record_->segments; }
    const std::optional<LocalQualifier>& local_qualifier() const { return record_->local; }
    bool is_local() const { return record_->local.has_value(); }
    size_t hash() const { return record_->hash; }

    // module, then "." and each segment, then "::" name "@" offset for a local.
    std::string display() const;

    friend bool operator==(const SemanticPath& a, const SemanticPath& b);

private:
    explicit SemanticPath(std::shared_ptr<const Record> record) : record_(std::move(record)) {}
    static SemanticPath make(ModuleName module, std::vector<std::string> segments, std::optional<LocalQualifier> local);
    std::shared_ptr<const Record> record_;
};

inline std::ostream& operator<<(std::ostream& os, const SemanticPath& p) { return os << p.display(); }

struct SemanticPathHash {
    size_t operator()(const SemanticPath& p) const noexcept { return p.hash(); }
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::SemanticPath> : vesk::core::SemanticPathHash {};
