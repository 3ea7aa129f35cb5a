#include "lsp/workspace.h"

#include <algorithm>

namespace vesk::lsp {

void Workspace::set_open(const std::string& uri, std::string text) { open_[uri] = std::move(text); }

void Workspace::close(const std::string& uri) { open_.erase(uri); }

void Workspace::apply_change(const std::string& uri, const ContentChange& change) {
    std::string& buffer = open_[uri];
    buffer = apply_content_change(buffer, change);
}

std::vector<Input> Workspace::collect_inputs(Metrics&) const {
    std::vector<Input> inputs;
    inputs.reserve(open_.size());
    for (const auto& [uri, text] : open_) inputs.push_back({uri, text});
    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.uri < b.uri; });
    return inputs;
}

std::optional<std::string> Workspace::exclusion_reason(std::string_view) const { return std::nullopt; }

std::optional<std::size_t> ResolvedProgram::index_for(std::string_view uri) const {
    const auto it = index.find(std::string(uri));
    if (it == index.end()) return std::nullopt;
    return it->second;
}

const ProgramFile* ResolvedProgram::file_for(std::string_view uri) const {
    const auto position = index_for(uri);
    if (!position || *position >= files.size()) return nullptr;
    return &files[*position];
}

std::map<std::string, std::vector<analysis::Diagnostic>> ResolvedProgram::diagnostics_by_uri() const {
    std::map<std::string, std::vector<analysis::Diagnostic>> out;
    const std::size_t count = std::min({files.size(), urls.size(), syntax_diagnostics.size()});
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<analysis::Diagnostic> list = syntax_diagnostics[i];
        // TODO(core): append the file's semantic diagnostics here.
        std::stable_sort(list.begin(), list.end(), [](const analysis::Diagnostic& a, const analysis::Diagnostic& b) {
            return a.range.start < b.range.start;
        });
        out[urls[i]] = std::move(list);
    }
    return out;
}

ResolvedProgram resolve_inputs(const std::vector<Input>& inputs, Metrics& metrics) {
    ResolvedProgram program;
    for (const Input& input : inputs) {
        program.index[input.uri] = program.urls.size();
        program.urls.push_back(input.uri);
        program.syntax_diagnostics.emplace_back();
    }
    metrics.add(Counter::project_resolves);
    return program;
}

}  // namespace vesk::lsp
