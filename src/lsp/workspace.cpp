#include "lsp/workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/parallel.h"
#include "lsp/uri.h"
#include "lsp/utf8.h"
#include "syntax/ast/ast.h"
#include "syntax/parse.h"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExclusionPrefix = "This file is excluded from the Vesk project by a `.veskignore` rule in `";
constexpr std::string_view kExclusionSuffix =
    "`.\n\nCross-file analysis, diagnostics, and navigation are unavailable here. Remove the matching pattern (or "
    "open the file outside this workspace) to analyze it.";

// File names are bytes; rules are text. Bytes that are not UTF-8 become
// U+FFFD so a name can still be compared with a pattern.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const DecodedScalar scalar = decode_utf8(bytes, at);
        if (scalar.value == 0xFFFD && scalar.length == 1) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(at, scalar.length));
        }
        at += scalar.length;
    }
    return out;
}

constexpr std::string_view kNotUtf8 = "not valid UTF-8";
constexpr std::string_view kNotRegular = "not a regular file";

// The system's words for an `errno` value ("Permission denied").
std::string system_reason(int error) { return std::generic_category().message(error); }

// A file's text, or why it could not be had.
struct ReadText {
    std::optional<SharedText> text;
    std::string problem;  // when there is no text
};

// The whole file, when it is a readable regular file of UTF-8 text: the
// `previous` text itself when the bytes are the same and it was read from a
// file (no copy and no second validation), a new text otherwise. Reads into `scratch`, which only grows,
// until the end of the file (reading on past the size it had, in case it grew).
ReadText read_utf8_file(const std::string& path, const SharedText* previous, std::string& scratch) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, system_reason(errno)};
    // The size to expect: the last text's, or the file's own when it is new
    // (a wrong guess costs one more read).
    std::size_t size = 0;
    if (previous != nullptr) {
        size = previous->size();
    } else if (struct stat info {}; ::fstat(fd, &info) == 0 && info.st_size > 0) {
        size = static_cast<std::size_t>(info.st_size);
    }
    if (scratch.size() < size + 1) scratch.resize(size + 1);
    std::size_t used = 0;
    int error = 0;
    for (;;) {
        if (used == scratch.size()) scratch.resize(scratch.size() * 2);
        const ssize_t n = ::read(fd, scratch.data() + used, scratch.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error != 0) return {std::nullopt, system_reason(error)};
    const std::string_view bytes(scratch.data(), used);
    // The last text can only be reused when it was itself checked: the last
    // input of this URI may have been an open buffer's text.
    if (previous != nullptr && previous->is_checked_utf8() && *previous == bytes) return {*previous, {}};
    if (!is_utf8_source(bytes)) return {std::nullopt, std::string(kNotUtf8)};
    return {SharedText::checked_utf8(bytes), {}};
}

// Above this a read buffer is given back after use instead of kept.
constexpr std::size_t kMaxKeptScratch = std::size_t{4} << 20;

struct Listed {
    std::string name;  // the bytes the file system gave
    bool is_symlink = false;
    bool is_directory = false;  // of the entry itself (not followed)
    bool is_regular = false;
};

void note_skip(std::vector<SkippedPath>* skipped, std::string path, std::string reason) {
    if (skipped != nullptr) skipped->push_back({std::move(path), std::move(reason)});
}

// Whether an entry's path is its directory's, a '/' and its name (a directory
// path that ends with '/' already has one).
bool needs_separator(std::string_view directory) { return directory.empty() || directory.back() != '/'; }

// Appends the path of the entry `name` of `directory` to `out`.
void append_entry_path(std::string& out, std::string_view directory, std::string_view name) {
    out.append(directory);
    if (needs_separator(directory)) out.push_back('/');
    out.append(name);
}

std::string entry_path(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    append_entry_path(path, directory, name);
    return path;
}

// The entries of `dir` in the file system's order, or none when it cannot
// be listed. The type comes with the listing where the file system gives
// it, so most entries cost no `stat`. An entry whose type cannot be read is
// left out; an error part way keeps what was listed before it. Each of these
// is noted in `skipped`.
std::optional<std::vector<Listed>> list_directory(const std::string& dir, std::vector<SkippedPath>* skipped) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        const int error = errno;  // before anything that allocates
        note_skip(skipped, dir, system_reason(error));
        return std::nullopt;
    }
    const int dir_fd = ::dirfd(stream);
    std::vector<Listed> entries;
    for (;;) {
        errno = 0;
        const dirent* raw = ::readdir(stream);
        if (raw == nullptr) {  // the end, or an error: keep what was listed
            const int error = errno;
            if (error != 0) note_skip(skipped, dir, "listing stopped part way: " + system_reason(error));
            break;
        }
        const std::string_view name = raw->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = raw->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(dir_fd, raw->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                note_skip(skipped, entry_path(dir, name), system_reason(error));
                continue;
            }
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        Listed entry;
        entry.name = std::string(name);
        entry.is_symlink = type == DT_LNK;
        entry.is_directory = type == DT_DIR;
        entry.is_regular = type == DT_REG;
        entries.push_back(std::move(entry));
    }
    ::closedir(stream);
    return entries;
}

// What a walk finds: the directories it listed and the `.vesk` files in
// them. A file is its directory and its name: its whole path is only made
// when it is read.
struct FoundFile {
    std::uint32_t directory = 0;  // into `Walk::directories`
    std::string name;
};
struct Walk {
    std::vector<std::string> directories;  // paths as the walk formed them
    std::vector<FoundFile> files;          // in the order met
};

// One directory being walked: its listing and the next entry to look at.
struct Level {
    std::uint32_t directory = 0;  // into `Walk::directories`
    std::vector<Listed> entries;
    std::size_t next = 0;
    bool owns_component = false;  // the walk pushed the name of this directory
};

struct Visit {
    std::optional<std::string> descend;  // a directory to walk next
};

bool leads_nowhere(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::too_many_symbolic_link_levels;
}

// Looks at one entry of the walk's directory `directory`: skips it, records
// it as found, or asks to descend.
Visit visit_entry(const Listed& entry, std::uint32_t directory, const Veskignore& rules,
                  const std::vector<std::string>& components, Walk& walk, std::unordered_set<std::string>& visited,
                  Metrics& metrics, std::vector<SkippedPath>* skipped) {
    const bool check_rules = !rules.empty();
    const std::string& dir = walk.directories[directory];
    if (!entry.is_symlink) {
        if (check_rules && rules.excludes_entry(components, entry.is_directory)) {
            metrics.add(Counter::ignored_entries);
            return {};
        }
        if (entry.is_directory) return {entry_path(dir, entry.name)};
        // Only regular files are read: a pipe or device named `x.vesk` would
        // block or never end.
        if (has_vesk_extension(entry.name)) {
            if (entry.is_regular) {
                walk.files.push_back({directory, entry.name});
            } else {
                note_skip(skipped, entry_path(dir, entry.name), std::string(kNotRegular));
            }
        }
        return {};
    }

    metrics.add(Counter::symlinks_seen);
    const std::string path = entry_path(dir, entry.name);
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) {
        // A link to nothing (or to a loop of links) names no file to analyse;
        // any other failure hides what may be one.
        if (!leads_nowhere(ec)) note_skip(skipped, path, ec.message());
        return {};
    }
    const fs::file_status status = fs::status(path, ec);
    const bool target_is_dir = !ec && fs::is_directory(status);
    if (check_rules && rules.excludes_entry(components, target_is_dir)) {
        metrics.add(Counter::ignored_entries);
        return {};
    }
    if (target_is_dir) {
        // Each target once per root: this is what ends link cycles.
        if (!visited.insert(target.native()).second) return {};
        return {path};
    }
    if (!has_vesk_extension(entry.name)) return {};
    if (ec) {
        note_skip(skipped, path, ec.message());
    } else if (fs::is_regular_file(status)) {
        walk.files.push_back({directory, entry.name});
    } else {
        note_skip(skipped, path, std::string(kNotRegular));
    }
    return {};
}

// Adds to `walk` every `.vesk` file under `dir`, as `collect_vesk_files_guarded`
// describes.
void walk_directory(const fs::path& dir, const Veskignore& rules, std::vector<std::string>& components, Walk& walk,
                    std::unordered_set<std::string>& visited, Metrics& metrics, std::vector<SkippedPath>* skipped) {
    const bool keep_components = !rules.empty();
    auto listing = list_directory(dir.native(), skipped);
    if (!listing) return;
    metrics.add(Counter::dirs_read);
    const auto add_directory = [&walk](std::string path) {
        walk.directories.push_back(std::move(path));
        return static_cast<std::uint32_t>(walk.directories.size() - 1);
    };
    std::vector<Level> stack;
    stack.push_back({add_directory(dir.native()), std::move(*listing), 0, false});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            if (level.owns_component) components.pop_back();
            stack.pop_back();
            continue;
        }
        const Listed entry = std::move(level.entries[level.next++]);
        const std::uint32_t directory = level.directory;
        metrics.add(Counter::entries_seen);
        if (keep_components) components.push_back(lossy_utf8(entry.name));
        Visit visit = visit_entry(entry, directory, rules, components, walk, visited, metrics, skipped);
        std::optional<std::vector<Listed>> sub;
        if (visit.descend) sub = list_directory(*visit.descend, skipped);
        if (sub) {
            metrics.add(Counter::dirs_read);
            // `level` may dangle after this push; it is not used again.
            stack.push_back({add_directory(std::move(*visit.descend)), std::move(*sub), 0, keep_components});
        } else if (keep_components) {
            components.pop_back();
        }
    }
}

}  // namespace

bool is_utf8_source(std::string_view bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII, eight bytes at a time, then byte by byte up to the
        // next byte that starts a longer scalar (or the end).
        while (bytes.size() - at >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, sizeof word);
            if ((word & kHighBits) != 0) break;
            at += sizeof word;
        }
        while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
        if (at == bytes.size()) break;
        // Every byte before `at` ended a scalar, so one starts here.
        const DecodedScalar scalar = decode_utf8(bytes, at);
        if (scalar.value == 0xFFFD && scalar.length == 1) return false;
        at += scalar.length;
    }
    return true;
}

bool has_vesk_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "vesk";
}

void collect_vesk_files_guarded(const fs::path& dir, const Veskignore& rules, std::vector<std::string>& components,
                                std::vector<std::string>& found, std::unordered_set<std::string>& visited,
                                Metrics& metrics, std::vector<SkippedPath>* skipped) {
    Walk walk;
    walk_directory(dir, rules, components, walk, visited, metrics, skipped);
    for (const FoundFile& file : walk.files) found.push_back(entry_path(walk.directories[file.directory], file.name));
}

std::optional<std::vector<std::string>> raw_components_under(const fs::path& root, const fs::path& path) {
    const fs::path base = root.lexically_normal();
    const fs::path full = path.lexically_normal();
    auto it = full.begin();
    for (const fs::path& part : base) {
        if (part.empty()) continue;  // a trailing separator
        if (it == full.end() || *it != part) return std::nullopt;
        ++it;
    }
    std::vector<std::string> out;
    for (; it != full.end(); ++it) {
        if (!it->empty()) out.push_back(it->native());
    }
    return out;
}

std::optional<std::vector<std::string>> components_under(const fs::path& root, const fs::path& path) {
    auto components = raw_components_under(root, path);
    if (components) {
        for (std::string& part : *components) part = lossy_utf8(part);
    }
    return components;
}

std::string exclusion_text(const fs::path& root) {
    return std::string(kExclusionPrefix) + root.string() + std::string(kExclusionSuffix);
}

const Input* find_input(const std::vector<Input>& inputs, std::string_view uri) {
    const auto it = std::lower_bound(inputs.begin(), inputs.end(), uri,
                                     [](const Input& input, std::string_view key) { return input.uri < key; });
    return it != inputs.end() && it->uri == uri ? &*it : nullptr;
}

void Workspace::set_open(const std::string& uri, std::string text) { open_[uri] = SharedText(std::move(text)); }

void Workspace::close(const std::string& uri) { open_.erase(uri); }

void Workspace::apply_change(const std::string& uri, const ContentChange& change) {
    SharedText& buffer = open_[uri];
    buffer = SharedText(apply_content_change(buffer.view(), change));
}

std::vector<Input> Workspace::collect_inputs(Metrics& metrics, const std::vector<Input>* previous) const {
    return collect(metrics, previous).inputs;
}

namespace {

// A directory's part of the URIs of its files: its own `file` URI and the
// separator, or why its files cannot be named by one. Made once per
// directory, so a file's URI costs only the escaping of its name.
struct DirectoryUri {
    std::optional<std::string> prefix;
    std::string problem;  // when there is no prefix
};

DirectoryUri directory_uri(const std::string& directory) {
    const fs::path path = directory;
    std::error_code ec;
    const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
    if (ec) return {std::nullopt, ec.message()};
    auto uri = path_to_file_uri(absolute);
    if (!uri) return {std::nullopt, "cannot be named by a file URI"};
    if (needs_separator(directory)) uri->push_back('/');
    return {std::move(uri), {}};
}

// The URI of each directory of `walk` that holds a file (the others are
// left empty).
std::vector<DirectoryUri> directory_uris(const Walk& walk) {
    std::vector<DirectoryUri> uris(walk.directories.size());
    std::vector<char> made(walk.directories.size(), 0);
    for (const FoundFile& file : walk.files) {
        if (made[file.directory]) continue;
        made[file.directory] = 1;
        uris[file.directory] = directory_uri(walk.directories[file.directory]);
    }
    return uris;
}

// Where a URI falls among the last inputs (sorted by URI): the first one
// not before it, and whether that one is the URI itself.
struct LastPlace {
    std::size_t at = 0;
    bool exact = false;
};

LastPlace place_among(const std::vector<Input>* previous, std::string_view uri) {
    if (previous == nullptr) return {};
    const auto it = std::lower_bound(previous->begin(), previous->end(), uri,
                                     [](const Input& input, std::string_view key) { return input.uri < key; });
    return {static_cast<std::size_t>(it - previous->begin()), it != previous->end() && it->uri == uri};
}

// Sorts `inputs` by URI and keeps one input per URI: the last one entered
// (a file met twice gives its later reading; open buffers, entered last,
// stand in for their files). `places` holds each input's place among the
// last inputs; URIs in different places are ordered by their places
// alone, so a rescan of an unchanged project sorts by comparing numbers,
// and strings are compared only between URIs the last inputs did not hold
// that fall in one place.
void sort_keeping_last(std::vector<Input>& inputs, const std::vector<LastPlace>& places) {
    const auto before = [&](std::size_t a, std::size_t b) {
        if (places[a].at != places[b].at) return places[a].at < places[b].at;
        // In one place, a new URI comes before the last input found there.
        if (places[a].exact != places[b].exact) return places[b].exact;
        return !places[a].exact && inputs[a].uri < inputs[b].uri;
    };
    std::vector<std::size_t> order(inputs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<Input> sorted;
    sorted.reserve(inputs.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The last of a run of equal URIs is the one kept.
        if (k + 1 < order.size() && !before(order[k], order[k + 1])) continue;
        sorted.push_back(std::move(inputs[order[k]]));
    }
    inputs = std::move(sorted);
}

}  // namespace

CollectedInputs Workspace::collect(Metrics& metrics, const std::vector<Input>* previous) const {
    CollectedInputs out;
    std::vector<Veskignore> rules;
    rules.reserve(roots_.size());
    for (const fs::path& root : roots_) rules.push_back(Veskignore::load(root));

    Walk walk;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        std::unordered_set<std::string> visited;
        std::error_code ec;
        if (const fs::path canonical = fs::canonical(roots_[i], ec); !ec) visited.insert(canonical.native());
        std::vector<std::string> components;
        walk_directory(roots_[i], rules[i], components, walk, visited, metrics, &out.skipped);
    }
    const std::vector<DirectoryUri> uris = directory_uris(walk);

    // Read on two threads, each file into its own slot; entered in the order found.
    struct Read {
        std::string uri;
        std::optional<SharedText> text;
        std::string problem;  // why there is no text
        LastPlace place;
    };
    std::vector<Read> read(walk.files.size());
    core::for_each_index(walk.files.size(), 2, [&](std::size_t i) {
        thread_local std::string scratch;
        thread_local std::string path;
        const FoundFile& file = walk.files[i];
        const DirectoryUri& directory = uris[file.directory];
        if (!directory.prefix) {
            read[i].problem = directory.problem;
            return;
        }
        std::string& uri = read[i].uri;
        uri.reserve(directory.prefix->size() + 3 * file.name.size());
        uri = *directory.prefix;
        if (!append_file_uri_name(uri, file.name)) {
            read[i].problem = "cannot be named by a file URI";
            return;
        }
        path.clear();
        append_entry_path(path, walk.directories[file.directory], file.name);
        read[i].place = place_among(previous, uri);
        const Input* last = read[i].place.exact ? &(*previous)[read[i].place.at] : nullptr;
        ReadText text = read_utf8_file(path, last != nullptr ? &last->text : nullptr, scratch);
        // The buffer lives as long as the thread: one huge file should not
        // pin its size for the rest of the session.
        if (scratch.size() > kMaxKeptScratch) std::string().swap(scratch);
        read[i].text = std::move(text.text);
        if (!read[i].text) read[i].problem = std::move(text.problem);
    });

    std::vector<Input> inputs;
    std::vector<LastPlace> places;
    inputs.reserve(read.size() + open_.size());
    places.reserve(read.size() + open_.size());
    std::uint64_t files_read = 0;
    std::uint64_t bytes_read = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        Read& r = read[i];
        if (r.text) {
            files_read += 1;
            bytes_read += r.text->size();
            inputs.push_back({std::move(r.uri), std::move(*r.text)});
            places.push_back(r.place);
        } else {
            const FoundFile& file = walk.files[i];
            out.skipped.push_back({entry_path(walk.directories[file.directory], file.name), std::move(r.problem)});
        }
    }
    metrics.add(Counter::files_read, files_read);
    metrics.add(Counter::bytes_read, bytes_read);

    for (const auto& [uri, text] : open_) {
        if (const auto path = file_uri_to_path(uri)) {
            bool ignored = false;
            for (std::size_t i = 0; i < roots_.size() && !ignored; ++i) {
                if (rules[i].empty()) continue;
                std::error_code ec;
                const fs::path root = roots_[i].is_absolute() ? roots_[i] : fs::absolute(roots_[i], ec);
                const auto components = components_under(root, *path);
                ignored = components && rules[i].is_ignored(*components, false);
            }
            if (ignored) continue;
        }
        inputs.push_back({uri, text});
        places.push_back(place_among(previous, uri));
    }
    sort_keeping_last(inputs, places);
    out.inputs = std::move(inputs);
    return out;
}

std::optional<std::string> Workspace::exclusion_reason(std::string_view uri) const {
    const auto path = file_uri_to_path(uri);
    if (!path) return std::nullopt;
    for (const fs::path& root : roots_) {
        std::error_code ec;
        const fs::path absolute = root.is_absolute() ? root : fs::absolute(root, ec);
        const auto components = components_under(absolute, *path);
        if (!components) continue;
        if (Veskignore::load(root).is_ignored(*components, false)) return exclusion_text(root);
    }
    return std::nullopt;
}

// ---- resolving -------------------------------------------------------------------

std::optional<std::size_t> ResolvedProgram::index_for(std::string_view uri) const {
    const auto it = index.find(uri);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

const ProgramFile* ResolvedProgram::file_for(std::string_view uri) const {
    const auto position = index_for(uri);
    if (!position || *position >= program.files.size()) return nullptr;
    return &program.files[*position];
}

std::vector<const analysis::Diagnostic*> ResolvedProgram::ordered_diagnostics_of(std::size_t position) const {
    if (position >= program.files.size() || position >= syntax_diagnostics.size()) return {};
    std::span<const analysis::Diagnostic> semantic;
    if (position < semantic_diagnostics.size()) semantic = semantic_diagnostics[position];
    return analysis::report_order(*syntax_diagnostics[position], semantic);
}

std::vector<analysis::Diagnostic> ResolvedProgram::diagnostics_of(std::size_t position) const {
    std::vector<analysis::Diagnostic> list;
    const std::vector<const analysis::Diagnostic*> ordered = ordered_diagnostics_of(position);
    list.reserve(ordered.size());
    for (const analysis::Diagnostic* diagnostic : ordered) list.push_back(*diagnostic);
    return list;
}

std::map<std::string, std::vector<analysis::Diagnostic>> ResolvedProgram::diagnostics_by_uri() const {
    std::map<std::string, std::vector<analysis::Diagnostic>> out;
    const std::size_t count = std::min({program.files.size(), urls.size(), syntax_diagnostics.size()});
    for (std::size_t i = 0; i < count; ++i) out[urls[i]] = diagnostics_of(i);
    return out;
}

std::shared_ptr<const ParseCache::Entry> ParseCache::find(const std::string& uri, const SharedText& text) const {
    const auto it = entries_.find(uri);
    return it != entries_.end() && it->second->text == text ? it->second : nullptr;
}

void ParseCache::replace(const std::vector<std::pair<std::string_view, std::shared_ptr<const Entry>>>& entries) {
    for (const auto& [uri, entry] : entries) {
        if (const auto it = entries_.find(uri); it != entries_.end()) {
            it->second = entry;
        } else {
            entries_.emplace(std::string(uri), entry);
        }
    }
    if (entries_.size() == entries.size()) return;  // every key is one of `entries`
    std::unordered_map<std::string, std::shared_ptr<const Entry>, TextHash, std::equal_to<>> kept;
    for (const auto& [uri, entry] : entries) kept.emplace(std::string(uri), entry);
    entries_ = std::move(kept);
}

namespace {

// The parse of every input: from the cache when its text is unchanged,
// parsed otherwise (on two threads).
std::vector<std::shared_ptr<const ParseCache::Entry>> parse_inputs(const std::vector<Input>& inputs,
                                                                   const ParseCache* cache) {
    std::vector<std::shared_ptr<const ParseCache::Entry>> entries(inputs.size());
    std::vector<std::size_t> to_parse;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (cache != nullptr) entries[i] = cache->find(inputs[i].uri, inputs[i].text);
        if (entries[i] == nullptr) to_parse.push_back(i);
    }
    core::for_each_index(to_parse.size(), 2, [&](std::size_t k) {
        const Input& input = inputs[to_parse[k]];
        syntax::Parse parse = syntax::parse(input.text.shared());
        entries[to_parse[k]] = std::make_shared<const ParseCache::Entry>(
            ParseCache::Entry{cache != nullptr ? input.text : SharedText(), std::move(parse.tree),
                              analysis::syntax_diagnostics(parse.diagnostics)});
    });
    return entries;
}

}  // namespace

ResolvedProgram resolve_inputs(const std::vector<Input>& inputs, Metrics& metrics, ParseCache* cache,
                               ResolvedProgram* previous) {
    ResolvedProgram out;
    std::vector<core::ProgramInput> program_inputs;
    program_inputs.reserve(inputs.size());
    std::vector<std::pair<std::string_view, std::shared_ptr<const ParseCache::Entry>>> parsed;
    std::vector<std::shared_ptr<const ParseCache::Entry>> entries = parse_inputs(inputs, cache);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        metrics.add(Counter::files_parsed);
        std::shared_ptr<const ParseCache::Entry> entry = std::move(entries[i]);
        const auto root = syntax::ast::Root::cast(entry->tree->root());
        if (!root) continue;
        program_inputs.push_back({input.uri, root->syntax(), entry->tree});
        out.syntax_diagnostics.emplace_back(entry, &entry->syntax_diagnostics);
        if (cache != nullptr) parsed.emplace_back(input.uri, std::move(entry));
    }
    metrics.add(Counter::project_resolves);

    // Only a program built for updating can be updated; the worker keeps one.
    const bool keep = cache != nullptr;
    std::optional<core::UpdatedProgram> updated;
    if (previous != nullptr && keep && previous->semantic_diagnostics.size() == previous->program.files.size()) {
        updated = core::Program::update(previous->program, program_inputs);
    }
    std::vector<std::size_t> to_check;
    out.semantic_diagnostics.resize(program_inputs.size());
    out.stamps.assign(program_inputs.size(), 0);
    if (updated) {
        out.program = std::move(updated->program);
        std::vector<char> fresh(out.program.files.size(), 0);
        for (const core::FileIndex f : updated->recomputed) fresh[f] = 1;
        // Moved over, but the program-wide check changed its resolution
        // diagnostics: its semantic list is made again and it gets a new stamp.
        for (const core::FileIndex f : updated->diagnostics_changed) fresh[f] = 1;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            if (fresh[i]) {
                to_check.push_back(i);
            } else {
                // A reused file reads only what is unchanged: its checks give what they gave.
                out.semantic_diagnostics[i] = std::move(previous->semantic_diagnostics[i]);
                if (i < previous->stamps.size()) out.stamps[i] = previous->stamps[i];
            }
        }
        out.files_reused = fresh.size() - to_check.size();
        // An update keeps every file's URI in place, so the URI tables stay.
        out.urls = std::move(previous->urls);
        out.index = std::move(previous->index);
    } else {
        out.program = core::Program::resolve(std::move(program_inputs), 2, keep);
        for (std::size_t i = 0; i < out.program.files.size(); ++i) to_check.push_back(i);
        // Each file's key is its input's URI.
        out.urls.reserve(out.program.files.size());
        for (const core::ProgramFile& file : out.program.files) out.urls.push_back(file.key);
        for (std::size_t i = 0; i < out.urls.size(); ++i) out.index.emplace(out.urls[i], i);
    }
    const core::types::ProgramView view(out.program.files);
    core::for_each_index(to_check.size(), 2, [&](std::size_t k) {
        const std::size_t i = to_check[k];
        out.semantic_diagnostics[i] = analysis::semantic_diagnostics(view, static_cast<core::FileIndex>(i));
    });
    if (cache != nullptr) cache->replace(parsed);
    return out;
}

}  // namespace vesk::lsp
