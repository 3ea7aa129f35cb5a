#include "lsp/analysis.h"

namespace vesk::lsp::analysis {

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
