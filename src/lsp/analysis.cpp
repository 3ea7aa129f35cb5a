/*
 * Converts syntax and semantic findings into one diagnostic form with byte ranges and a 0/1
 * severity, and merges a file's two lists into one ordered by start. Publishing caps that list,
 * adds one summary entry for the rest, and converts every range end through the line index in a
 * single batch.
 */
#include "lsp/analysis.h"

#include <algorithm>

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

std::vector<Diagnostic> semantic_diagnostics(const core::types::ProgramView& program, core::FileIndex file) {
    const core::Diagnostics found = core::semantic_diagnostics(program, file);
    std::vector<Diagnostic> out;
    out.reserve(found.size());
    for (const core::SemanticDiagnostic& d : found) {
        // Only a warning maps to 1; every other semantic severity is published as an error (0).
        out.push_back({d.message, core::code(d.kind), {d.range.start, d.range.end},
                       static_cast<std::uint8_t>(d.severity == core::SemanticSeverity::Warning ? 1 : 0)});
    }
    return out;
}

namespace {

lsp::Diagnostic published_form(const Diagnostic& diagnostic, Range range) {
    lsp::Diagnostic out;
    out.range = range;
    // Severity 0 (error) becomes 1 and severity 1 (warning) becomes 2, which are the protocol's
    // Error and Warning values.
    out.severity = static_cast<DiagnosticSeverity>(diagnostic.severity + 1);
    out.code = std::string(diagnostic.code);
    out.source = std::string(kDiagnosticSource);
    out.message = diagnostic.message;
    return out;
}

// Stands for `omitted` (not empty): where the first of them starts, as
// severe as the worst of them (severity 0 is the most severe).
Diagnostic omitted_summary(std::span<const Diagnostic* const> omitted, std::size_t shown) {
    // The smallest value is the most severe, so the minimum gives the worst omitted severity. The
    // summary range is empty, at the first omitted start.
    std::uint8_t severity = omitted.front()->severity;
    for (const Diagnostic* d : omitted) severity = std::min(severity, d->severity);
    const std::uint32_t start = omitted.front()->range.start;
    return {"too many diagnostics: " + std::to_string(shown) + " shown, " + std::to_string(omitted.size()) +
                " more not shown",
            kOmittedDiagnosticsCode, {start, start}, severity};
}

}  // namespace

lsp::Diagnostic to_lsp_diagnostic(const Diagnostic& diagnostic, const LineIndex& index) {
    return published_form(diagnostic, index.range(diagnostic.range.start, diagnostic.range.end));
}

std::vector<const Diagnostic*> report_order(std::span<const Diagnostic> syntax,
                                            std::span<const Diagnostic> semantic) {
    std::vector<const Diagnostic*> order;
    order.reserve(syntax.size() + semantic.size());
    for (const Diagnostic& d : syntax) order.push_back(&d);
    for (const Diagnostic& d : semantic) order.push_back(&d);

    // A natural merge sort: find the ascending runs, then merge neighbours
    // until one is left. Merging keeps the left run's entries first among
    // equal starts, so the result is the stable sort's.
    const auto by_start = [](const Diagnostic* a, const Diagnostic* b) { return a->range.start < b->range.start; };
    std::vector<std::size_t> bounds = {0};
    for (std::size_t i = 1; i < order.size(); ++i) {
        // A new run starts wherever a start falls below the one before it. For starts [3,5,1,2,9],
        // bounds become [0,2,5]: two runs, merged in one pass.
        if (by_start(order[i], order[i - 1])) bounds.push_back(i);
    }
    bounds.push_back(order.size());
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged = {0};
        for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) {
            // With an odd number of runs, the last one has no partner: end equals its own end, so
            // the merge is empty and the run carries into the next pass unchanged.
            const std::size_t end = k + 2 < bounds.size() ? bounds[k + 2] : bounds[k + 1];
            const auto at = [&](std::size_t i) { return order.begin() + static_cast<std::ptrdiff_t>(i); };
            std::inplace_merge(at(bounds[k]), at(bounds[k + 1]), at(end), by_start);
            merged.push_back(end);
        }
        bounds = std::move(merged);
    }
    return order;
}

std::vector<lsp::Diagnostic> to_published_diagnostics(std::span<const Diagnostic* const> diagnostics,
                                                      const LineIndex& index) {
    const std::size_t shown = std::min(diagnostics.size(), kMaxPublishedDiagnostics);
    std::vector<Diagnostic> closing;
    // The summary is built only when the list is longer than the cap. nth then serves the shown
    // entries first and the summary last.
    if (shown < diagnostics.size()) closing.push_back(omitted_summary(diagnostics.subspan(shown), shown));
    const auto nth = [&](std::size_t i) -> const Diagnostic& { return i < shown ? *diagnostics[i] : closing.front(); };
    const std::size_t count = shown + closing.size();

    // Both ends of every range in one sweep over the text.
    std::vector<std::uint32_t> offsets;
    offsets.reserve(count * 2);
    // Start and end offsets alternate, so diagnostic i takes positions 2i and 2i+1 from the single
    // positions() call.
    for (std::size_t i = 0; i < count; ++i) offsets.insert(offsets.end(), {nth(i).range.start, nth(i).range.end});
    const std::vector<Position> positions = index.positions(offsets);

    std::vector<lsp::Diagnostic> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(published_form(nth(i), {positions[2 * i], positions[2 * i + 1]}));
    return out;
}

}  // namespace vesk::lsp::analysis
