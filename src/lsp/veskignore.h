#pragma once
// Ignore rules of a workspace root: the `.veskignore` file directly in the
// root. Gitignore-like, but deliberately smaller: no negation, no escapes,
// and `**` is just two stars.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::lsp {

struct Pattern {
    std::vector<std::string> segments;  // never empty
    bool dir_only = false;              // the line ended with '/'
    bool anchored = false;              // matched from the root (the line held an inner or leading '/')
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

struct Veskignore {
    std::vector<Pattern> patterns;  // in file order

    // The rules of `root/.veskignore`; none when the file is missing,
    // unreadable or not UTF-8.
    static Veskignore load(const std::filesystem::path& root);
    // The rules written in `text` (the file's content).
    static Veskignore parse(std::string_view text);

    bool empty() const { return patterns.empty(); }

    // Whether the entry at `components` (its path relative to the root, one
    // name per element) is excluded: some prefix of it matches a pattern.
    // Every proper prefix is a directory; `is_dir` is the flag of the whole
    // path.
    bool is_ignored(const std::vector<std::string>& components, bool is_dir) const;

    // `is_ignored` for an entry none of whose ancestors is excluded, as in a
    // walk that never enters an excluded directory: only the entry's own
    // name, and the anchored patterns as long as its path, are matched. Per
    // entry this costs one match per rule, whatever the depth, where
    // `is_ignored` costs one per rule and level.
    bool excludes_entry(const std::vector<std::string>& components, bool is_dir) const;
};

// Shell-style match of one pattern segment against one name, by Unicode
// scalar values: `?` is any one character, `*` any run. A `*` facing a `*`
// matches literally first.
bool glob(std::string_view pattern, std::string_view name);

}  // namespace vesk::lsp
