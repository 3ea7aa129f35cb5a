#pragma once
// The project as the analysis thread sees it: workspace roots, the editor's
// open buffers, the analysis inputs made from them and the resolved result.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/program.h"
#include "lsp/analysis.h"
#include "lsp/edit.h"
#include "lsp/metrics.h"
#include "lsp/shared_text.h"
#include "lsp/veskignore.h"
#include "syntax/syntax_tree.h"

namespace vesk::lsp {

// One analysis input: a document URI and the text it is analysed with.
struct Input {
    std::string uri;
    SharedText text;
    friend bool operator==(const Input&, const Input&) = default;
};

// A path the scan met but could not analyse, and why: "not valid UTF-8",
// "not a regular file" or the system's own words ("Permission denied",
// "File name too long"). The server leaves such paths out (the counters show
// what was read); `check` names each one.
struct SkippedPath {
    std::string path;
    std::string reason;
    friend bool operator==(const SkippedPath&, const SkippedPath&) = default;
};

// What one collection gives: the inputs and the paths it had to leave out.
struct CollectedInputs {
    std::vector<Input> inputs;          // sorted by URI
    std::vector<SkippedPath> skipped;   // in the order met
};

// The input of `uri` among inputs sorted by URI (as `collect_inputs` gives
// them), found by binary search; nullptr when it is not there.
const Input* find_input(const std::vector<Input>& inputs, std::string_view uri);

class Workspace {
public:
    Workspace() = default;
    explicit Workspace(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}

    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    const std::unordered_map<std::string, SharedText>& open() const { return open_; }

    void set_open(const std::string& uri, std::string text);
    void close(const std::string& uri);
    // A change for a URI that has no buffer applies to the empty text.
    void apply_change(const std::string& uri, const ContentChange& change);

    // Every input of the project, sorted by URI: the `.vesk` files under the
    // roots that no ignore rule excludes, read from disk, with open buffers
    // in place of the disk text (and unsaved buffers added). Walks and reads
    // everything again on each call; counts the work in `metrics`. A file
    // whose bytes equal its text among `previous` (the last call's inputs)
    // gets that very text back, so an unchanged project allocates nothing.
    std::vector<Input> collect_inputs(Metrics& metrics, const std::vector<Input>* previous = nullptr) const;
    // The same inputs, with every path that was met but could not be read,
    // listed or taken as UTF-8 text. Links that lead nowhere (no target, or
    // a loop of links) and entries an ignore rule excludes are not skips.
    CollectedInputs collect(Metrics& metrics, const std::vector<Input>* previous = nullptr) const;

    // Why the file behind `uri` is left out of the project, if an ignore rule
    // of a root it lies under excludes it (the rules are read again).
    std::optional<std::string> exclusion_reason(std::string_view uri) const;

private:
    std::vector<std::filesystem::path> roots_;
    std::unordered_map<std::string, SharedText> open_;
};

// The hover text of a file that the rules of `root` exclude.
std::string exclusion_text(const std::filesystem::path& root);

// `path`'s names below `root`, compared lexically (neither is resolved on
// disk), as the bytes they are; none when `path` is not under `root`.
std::optional<std::vector<std::string>> raw_components_under(const std::filesystem::path& root,
                                                             const std::filesystem::path& path);
// The same names made valid UTF-8 (bytes that are not become U+FFFD), as
// ignore rules match them.
std::optional<std::vector<std::string>> components_under(const std::filesystem::path& root,
                                                         const std::filesystem::path& path);

// Appends to `found` the path of every `.vesk` file under `dir` (`dir` and
// the names below it joined by '/'), in the order the file system lists
// entries (depth first). `components` holds the names from the root to `dir`
// and is only kept up when `rules` is not empty. Links to directories are
// followed once per target: `visited` holds the canonical paths already
// entered through a link (and the root's).
//
// The walk keeps its own stack of listed directories, so the depth of a tree
// is bounded by memory, not by the native stack; each level holds its
// listing rather than an open directory handle, so depth does not run into
// the file-descriptor limit either.
//
// A directory that cannot be listed, an entry whose type cannot be read, a
// link that cannot be resolved for another reason than leading nowhere, and
// a `.vesk` entry that is not a regular file are appended to `skipped`
// (when given) with the reason.
void collect_vesk_files_guarded(const std::filesystem::path& dir, const Veskignore& rules,
                                std::vector<std::string>& components, std::vector<std::string>& found,
                                std::unordered_set<std::string>& visited, Metrics& metrics,
                                std::vector<SkippedPath>* skipped = nullptr);

// Whether `bytes` are UTF-8, exactly as `is_valid_utf8` tells, with runs of
// ASCII (most of any source file) checked eight bytes at a time: every file
// a scan reads for the first time is checked whole.
bool is_utf8_source(std::string_view bytes);

// True when `name`'s extension (after its last dot; a leading dot alone
// starts no extension) is exactly "vesk".
bool has_vesk_extension(std::string_view name);

using ProgramFile = core::ProgramFile;

// Lets a map keyed by strings be searched with a view, without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct ResolvedProgram {
    core::Program program;  // files in input order
    std::vector<std::string> urls;  // the URI of each program file (so in the inputs' order)
    // Per program file: its syntax diagnostics, shared with its parse (a
    // file can hold a million; a refresh after an edit elsewhere copies none).
    std::vector<std::shared_ptr<const std::vector<analysis::Diagnostic>>> syntax_diagnostics;
    // Per program file: its resolution's diagnostics and the validators'.
    std::vector<std::vector<analysis::Diagnostic>> semantic_diagnostics;
    std::size_t files_reused = 0;  // files an update moved from the previous result
    // Per program file: which analysis produced its diagnostics. A file an
    // update moved over keeps its stamp; every other file has 0 here, and
    // the worker stamps it (stamps it hands out only grow), so equal nonzero
    // stamps mean equal diagnostics on equal text.
    std::vector<std::uint64_t> stamps;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index;  // URI -> position in `urls`

    std::optional<std::size_t> index_for(std::string_view uri) const;
    const ProgramFile* file_for(std::string_view uri) const;  // nullptr when none
    // Program file `position`'s diagnostics, syntax and semantic, sorted by
    // start (`analysis::report_order`), as pointers into this result.
    std::vector<const analysis::Diagnostic*> ordered_diagnostics_of(std::size_t position) const;
    // The same diagnostics, copied.
    std::vector<analysis::Diagnostic> diagnostics_of(std::size_t position) const;
    // Every program file's diagnostics, as `diagnostics_of` gives them.
    std::map<std::string, std::vector<analysis::Diagnostic>> diagnostics_by_uri() const;
};

// Parses kept between resolves, keyed by URI and valid while the text is
// the same: an edit to one file re-parses that file only. A parse depends on
// nothing but its text, so reusing one changes no result.
class ParseCache {
public:
    struct Entry {
        SharedText text;
        std::shared_ptr<const syntax::SyntaxTree> tree;
        std::vector<analysis::Diagnostic> syntax_diagnostics;
    };

    std::shared_ptr<const Entry> find(const std::string& uri, const SharedText& text) const;
    // Keeps exactly `entries` (the last resolve's, URIs distinct), updating
    // the table in place: after an edit most entries are already there.
    void replace(const std::vector<std::pair<std::string_view, std::shared_ptr<const Entry>>>& entries);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<const Entry>, TextHash, std::equal_to<>> entries_;
};

// Parses and resolves the inputs into one program. With a `cache`, parses of
// unchanged texts are taken from it and it is left holding this resolve's.
// With a `previous` result (built from the same cache), the program is
// updated from it when the change allows (only some texts differ), reusing
// the results of the files that cannot differ; `previous` is consumed then.
// The result is the same either way.
ResolvedProgram resolve_inputs(const std::vector<Input>& inputs, Metrics& metrics, ParseCache* cache = nullptr,
                               ResolvedProgram* previous = nullptr);

}  // namespace vesk::lsp
