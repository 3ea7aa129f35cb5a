#include "lsp/analysis.h"

#include "core/validate.h"

namespace vesk::lsp::analysis {

std::vector<Diagnostic> syntax_diagnostics(const std::vector<syntax::Diagnostic>& diagnostics) {
    std::vector<Diagnostic> out;
    out.reserve(diagnostics.size());
    for (const syntax::Diagnostic& d : diagnostics) {
        out.push_back({d.message, syntax::code(d.kind), {d.range.start, d.range.end}, 0});
    }
    return out;
}

std::vector<Diagnostic> semantic_diagnostics(const core::ProgramFile& file) {
    const core::Diagnostics found = core::semantic_diagnostics(file.root, file.resolution);
    std::vector<Diagnostic> out;
    out.reserve(found.size());
    for (const core::SemanticDiagnostic& d : found) {
        out.push_back({d.message, core::code(d.kind), {d.range.start, d.range.end},
                       static_cast<std::uint8_t>(d.severity == core::SemanticSeverity::Warning ? 1 : 0)});
    }
    return out;
}

lsp::Diagnostic to_lsp_diagnostic(const Diagnostic& diagnostic, const LineIndex& index) {
    lsp::Diagnostic out;
    out.range = index.range(diagnostic.range.start, diagnostic.range.end);
    out.severity = static_cast<DiagnosticSeverity>(diagnostic.severity + 1);
    out.code = std::string(diagnostic.code);
    out.source = std::string(kDiagnosticSource);
    out.message = diagnostic.message;
    return out;
}

}  // namespace vesk::lsp::analysis
