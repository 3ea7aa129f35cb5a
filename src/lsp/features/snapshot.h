#pragma once
// What every editor feature reads: one analysis of the project, whole. A
// snapshot is made on the analysis thread for the analysis the worker holds
// and dropped with it, so whatever it builds lazily (line indices, per-file
// inference, program-wide indices) is built at most once per analysis and
// shared by every request that analysis answers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "lsp/position.h"
#include "lsp/workspace.h"
#include "syntax/text_range.h"

namespace vesk::lsp::features {

using syntax::TextRange;
// A program file's position among the program's files (and its URIs).
using FileId = core::FileIndex;

// A range in one program file: where a feature points to.
struct FileRange {
    FileId file = 0;
    TextRange range;
    friend bool operator==(const FileRange&, const FileRange&) = default;
};

class Snapshot {
public:
    // `inputs` (sorted by URI) and `program` are the worker's last analysis;
    // both must outlive the snapshot and stay unchanged while it lives.
    Snapshot(const std::vector<Input>& inputs, const ResolvedProgram& program);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const ResolvedProgram& resolved() const { return *program_; }
    const core::Program& program() const { return program_->program; }
    const std::vector<Input>& inputs() const { return *inputs_; }
    // Whom type questions about nodes of any file go through.
    const core::types::ProgramView& view() const { return view_; }

    // Program files that have a URI; a `FileId` below this is valid.
    std::size_t file_count() const { return file_count_; }
    bool is_file(FileId file) const { return file < file_count_; }
    const core::ProgramFile& file(FileId file) const { return program_->program.files[file]; }
    const std::string& uri(FileId file) const { return program_->urls[file]; }
    std::optional<FileId> file_of(std::string_view uri) const;
    // The analysed input of `uri` (an open buffer's text or the disk's), or
    // nullptr when it is not among the inputs.
    const Input* input(std::string_view uri) const;
    // The text `file` was analysed from; empty when its URI has no input.
    std::string_view text(FileId file) const;

    // Built on first use, kept for the life of the analysis.
    const LineIndex& line_index(FileId file) const;
    core::types::Inference& inference(FileId file) const;

    // A program-wide index (reference sites by semantic path, symbols, ...):
    // `Index::build(const Snapshot&)` runs on the first call for this
    // snapshot; later calls give the same object.
    template <class Index>
    const Index& index() const;

    // How many program-wide indices this snapshot has built.
    std::size_t indices_built() const { return indices_.size(); }

private:
    const std::vector<Input>* inputs_;
    const ResolvedProgram* program_;
    core::types::ProgramView view_;
    std::size_t file_count_ = 0;
    std::vector<const Input*> file_inputs_;  // per file; nullptr when its URI is not among the inputs

    // Lazily filled. Only the analysis thread touches a snapshot, so no lock.
    mutable std::vector<std::unique_ptr<LineIndex>> line_indices_;
    mutable std::vector<std::unique_ptr<core::types::Inference>> inferences_;
    mutable std::unordered_map<std::type_index, std::shared_ptr<const void>> indices_;
};

template <class Index>
const Index& Snapshot::index() const {
    const std::type_index key(typeid(Index));
    if (const auto found = indices_.find(key); found != indices_.end()) {
        return *static_cast<const Index*>(found->second.get());
    }
    // Built before it is inserted: a build may ask for other indices.
    auto built = std::make_shared<const Index>(Index::build(*this));
    const Index& out = *built;
    indices_.emplace(key, std::move(built));
    return out;
}

}  // namespace vesk::lsp::features
