/*
 * Builds a long generated text by repetition, then parses it, resolves it as a one-file program
 * under the key long.vesk and collects its semantic diagnostics, with count_kind tallying one kind
 * among them.
 */
#include "support/program/long_shapes.h"

#include <utility>
#include <vector>

#include "core/validate.h"

namespace vesk::testing {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

Checked check_one(std::string text) {
    Checked c{syntax::parse(text), {}, {}};
    std::vector<core::ProgramInput> inputs;
    inputs.push_back(core::ProgramInput{"long.vesk", c.parse.syntax(), c.parse.tree});
    // Resolved on one thread; the only file is index 0, whose diagnostics are taken below.
    c.program = core::Program::resolve(std::move(inputs), 1);
    const core::types::ProgramView view(c.program.files);
    c.diagnostics = core::semantic_diagnostics(view, 0);
    return c;
}

std::size_t count_kind(const core::Diagnostics& list, core::SemanticErrorKind kind) {
    std::size_t n = 0;
    for (const core::SemanticDiagnostic& d : list) n += d.kind == kind ? 1 : 0;
    return n;
}

}  // namespace vesk::testing
