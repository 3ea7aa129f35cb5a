/*
 * Indexes one analysis. It maps URIs to program file ids and pairs each file with its input text.
 * Line indices and type inference for each file are built lazily, on first use, through const
 * accessors that fill mutable slots.
 */
#include "lsp/features/snapshot.h"

#include <algorithm>

namespace vesk::lsp::features {

Snapshot::Snapshot(const std::vector<Input>& inputs, const ResolvedProgram& program)
    : inputs_(&inputs), program_(&program), view_(program.program.files),
      file_count_(std::min(program.program.files.size(), program.urls.size())) {
    file_inputs_.reserve(file_count_);
    for (std::size_t i = 0; i < file_count_; ++i) file_inputs_.push_back(find_input(inputs, program.urls[i]));
    line_indices_.resize(file_count_);
    inferences_.resize(file_count_);
}

std::optional<FileId> Snapshot::file_of(std::string_view uri) const {
    const auto index = program_->index_for(uri);
    // A URL index at or beyond the file count yields no id.
    if (!index || *index >= file_count_) return std::nullopt;
    return static_cast<FileId>(*index);
}

const Input* Snapshot::input(std::string_view uri) const { return find_input(*inputs_, uri); }

std::string_view Snapshot::text(FileId file) const {
    const Input* found = file_inputs_[file];
    // A file whose URL has no matching input reads as empty text.
    return found != nullptr ? found->text.view() : std::string_view();
}

const LineIndex& Snapshot::line_index(FileId file) const {
    auto& slot = line_indices_[file];
    if (!slot) slot = std::make_unique<LineIndex>(text(file));
    return *slot;
}

core::types::Inference& Snapshot::inference(FileId file) const {
    auto& slot = inferences_[file];
    if (!slot) {
        slot = std::make_unique<core::types::Inference>(core::types::TypeContext(view_, file));
        // Typed bottom-up once, so a question about a deeply nested
        // expression finds its parts answered instead of meeting the depth bound.
        slot->prime();
    }
    return *slot;
}

}  // namespace vesk::lsp::features
