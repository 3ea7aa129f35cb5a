#include "lsp/veskignore.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    // Only a regular file: opening a FIFO (or a device) named .veskignore
    // would block the thread that loads the rules.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = std::move(buffer).str();
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<Pattern> parse_line(std::string_view line) {
    line = trim_unicode_whitespace(line);
    if (line.empty() || line.front() == '#') return std::nullopt;
    Pattern pattern;
    pattern.dir_only = line.back() == '/';
    while (!line.empty() && line.back() == '/') line.remove_suffix(1);
    pattern.anchored = line.find('/') != std::string_view::npos;
    while (!line.empty()) {
        const auto slash = line.find('/');
        const std::string_view part = line.substr(0, slash);
        if (!part.empty()) pattern.segments.emplace_back(part);
        line = slash == std::string_view::npos ? std::string_view{} : line.substr(slash + 1);
    }
    if (pattern.segments.empty()) return std::nullopt;  // a line of slashes only
    return pattern;
}

// Whether `pattern` matches the prefix of `length` components at that length
// itself. An anchored pattern of n segments reads only the first n
// components, so past its own length it says what it said at n, where the
// prefix was a directory: checking it at length n alone loses nothing once
// every shorter prefix is known not to match.
bool matches_at(const Pattern& pattern, const std::vector<std::string>& components, std::size_t length,
                bool is_dir) {
    if (pattern.dir_only && !is_dir) return false;
    if (!pattern.anchored) return glob(pattern.segments.front(), components[length - 1]);
    if (length != pattern.segments.size()) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (!glob(pattern.segments[i], components[i])) return false;
    }
    return true;
}

}  // namespace

bool glob(std::string_view pattern, std::string_view name) {
    // Positions are byte offsets of scalar starts; both strings are decoded
    // in place, so a match allocates nothing.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    const auto at = [](std::string_view text, std::size_t offset) { return decode_utf8(text, offset); };
    while (t < name.size()) {
        const DecodedScalar n = at(name, t);
        const DecodedScalar c = p < pattern.size() ? at(pattern, p) : DecodedScalar{};
        if (p < pattern.size() && (c.value == U'?' || c.value == n.value)) {
            p += c.length;
            t += n.length;
        } else if (p < pattern.size() && c.value == U'*') {
            star_p = p;
            star_t = t;
            p += c.length;
        } else if (star_p) {
            // Let the last star swallow one more character and retry.
            star_t += at(name, star_t).length;
            t = star_t;
            p = *star_p + 1;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Veskignore Veskignore::parse(std::string_view text) {
    Veskignore rules;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // A CR before the LF is white space to the trim.
        if (auto pattern = parse_line(line)) rules.patterns.push_back(std::move(*pattern));
    }
    return rules;
}

Veskignore Veskignore::load(const std::filesystem::path& root) {
    const auto text = read_utf8_file(root / ".veskignore");
    return text ? parse(*text) : Veskignore{};
}

bool Veskignore::is_ignored(const std::vector<std::string>& components, bool is_dir) const {
    for (std::size_t length = 1; length <= components.size(); ++length) {
        const bool prefix_is_dir = length < components.size() || is_dir;
        for (const Pattern& pattern : patterns) {
            if (matches_at(pattern, components, length, prefix_is_dir)) return true;
        }
    }
    return false;
}

bool Veskignore::excludes_entry(const std::vector<std::string>& components, bool is_dir) const {
    if (components.empty()) return false;
    for (const Pattern& pattern : patterns) {
        if (matches_at(pattern, components, components.size(), is_dir)) return true;
    }
    return false;
}

}  // namespace vesk::lsp
