#pragma once
// The project as the analysis thread sees it: workspace roots, the editor's
// open buffers, the analysis inputs made from them and the resolved result.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/edit.h"
#include "lsp/metrics.h"

namespace vesk::lsp {

// One analysis input: a document URI and the text it is analysed with.
struct Input {
    std::string uri;
    std::string text;
    friend bool operator==(const Input&, const Input&) = default;
};

class Workspace {
public:
    Workspace() = default;
    explicit Workspace(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}

    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    const std::unordered_map<std::string, std::string>& open() const { return open_; }

    void set_open(const std::string& uri, std::string text);
    void close(const std::string& uri);
    // A change for a URI that has no buffer applies to the empty text.
    void apply_change(const std::string& uri, const ContentChange& change);

    // Every input of the project, sorted by URI.
    //
    // TODO(workspace): walk the roots for `.vesk` files (honouring each
    // root's `.veskignore`) and read them, counting the scan in `metrics`;
    // open buffers then replace the disk text. Until then only the open
    // buffers are inputs.
    std::vector<Input> collect_inputs(Metrics& metrics) const;

    // Why the file behind `uri` is left out of the project, if an ignore rule
    // excludes it. TODO(workspace): ask the roots' rules.
    std::optional<std::string> exclusion_reason(std::string_view uri) const;

private:
    std::vector<std::filesystem::path> roots_;
    std::unordered_map<std::string, std::string> open_;
};

// One file of the resolved program. TODO(core): the semantic core's file
// record (syntax root, resolutions, type context) takes its place.
struct ProgramFile {};

struct ResolvedProgram {
    std::vector<ProgramFile> files;  // in input order
    std::vector<std::string> urls;   // the URI of each file
    std::vector<std::vector<analysis::Diagnostic>> syntax_diagnostics;
    std::unordered_map<std::string, std::size_t> index;  // URI -> position in `urls`

    std::optional<std::size_t> index_for(std::string_view uri) const;
    const ProgramFile* file_for(std::string_view uri) const;  // nullptr when none
    // Every program file's diagnostics, syntax and semantic, by URI.
    std::map<std::string, std::vector<analysis::Diagnostic>> diagnostics_by_uri() const;
};

// Parses and resolves the inputs into one program.
//
// TODO(core): parse each input, resolve the program and record each file's
// syntax diagnostics. Until then no input becomes a program file, so every
// feature answers "nothing here".
ResolvedProgram resolve_inputs(const std::vector<Input>& inputs, Metrics& metrics);

}  // namespace vesk::lsp
