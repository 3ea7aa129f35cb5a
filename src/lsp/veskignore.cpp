#include "lsp/veskignore.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "lsp/utf8.h"

namespace vesk::lsp {

namespace {

std::u32string decode_scalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const DecodedScalar scalar = decode_utf8(text, at);
        out.push_back(scalar.value);
        at += scalar.length;
    }
    return out;
}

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

bool matches_prefix(const Pattern& pattern, const std::vector<std::string>& components, std::size_t length,
                    bool is_dir) {
    if (pattern.dir_only && !is_dir) return false;
    if (!pattern.anchored) return glob(pattern.segments.front(), components[length - 1]);
    if (length < pattern.segments.size()) return false;
    for (std::size_t i = 0; i < pattern.segments.size(); ++i) {
        if (!glob(pattern.segments[i], components[i])) return false;
    }
    return true;
}

}  // namespace

bool glob(std::string_view pattern_text, std::string_view name_text) {
    const std::u32string pattern = decode_scalars(pattern_text);
    const std::u32string name = decode_scalars(name_text);
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star_p;
    std::size_t star_t = 0;
    while (t < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star_p = p;
            star_t = t;
            ++p;
        } else if (star_p) {
            // Let the last star swallow one more character and retry.
            t = ++star_t;
            p = *star_p + 1;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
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
            if (matches_prefix(pattern, components, length, prefix_is_dir)) return true;
        }
    }
    return false;
}

}  // namespace vesk::lsp
