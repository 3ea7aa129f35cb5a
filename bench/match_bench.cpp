// Cost of the match checks (exhaustiveness, then pattern compatibility) on
// one generated `match` as it grows: n arms over an enum of n members, over
// a variant of n constructors, n literal arms over an int32 (the covering
// rule scans every arm before the final `_`), and one tuple pattern of n
// elements. Parsing, resolution and typing are outside the timed loop; only
// the match's dispatch row runs. Each benchmark reports the fitted growth
// (`_BigO`) over n = 125 .. 8000.
//
//   BM_MatchEnum/n      enum of n members, one arm per member, in reverse
//                       order, the member 0 left out (so a warning is built)
//   BM_MatchVariant/n   the same over a variant of n constructors
//   BM_MatchLiterals/n  int32 scrutinee, arms 0 .. n-1, then `_`
//   BM_MatchTuple/n     (int32, ..., int32) of n elements, one arm naming each
//
// And what the five rows (match, fold, map, filter, flatmap) cost on a whole
// project, every file typed beforehand:
//
//   BM_CollectionRowsProject   every file of VESK_BENCH_PROJECT, or of the
//                              generated 1000-file project (20 declarations
//                              per file); counter `nodes`: rows run (the
//                              scan that finds them is not timed); the
//                              argument picks one row (0 match .. 4
//                              flatmap), 5 runs all
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/validate.h"
#include "core/validate/collections.h"
#include "corpus.h"
#include "syntax/parse.h"

namespace {

using vesk::core::Diagnostics;
using vesk::core::ValidationContext;
using vesk::core::types::Inference;
using vesk::core::types::ProgramView;
using vesk::core::types::TypeContext;
using vesk::syntax::SyntaxKind;
using vesk::syntax::SyntaxNode;

// One resolved and typed file holding one match.
struct OneMatch {
    vesk::syntax::Parse parse;
    vesk::core::Program program;
    std::unique_ptr<ProgramView> view;
    std::unique_ptr<Inference> inference;
    SyntaxNode match;
};

std::unique_ptr<OneMatch> load(const std::string& text) {
    auto out = std::make_unique<OneMatch>();
    out->parse = vesk::syntax::parse(text);
    std::vector<vesk::core::ProgramInput> inputs;
    inputs.push_back({"bench.vesk", out->parse.syntax(), out->parse.tree});
    out->program = vesk::core::Program::resolve(std::move(inputs), 1);
    out->view = std::make_unique<ProgramView>(out->program.files);
    out->inference = std::make_unique<Inference>(TypeContext(*out->view, 0));
    out->inference->prime();
    for (const SyntaxNode& node : out->program.files[0].root.descendants()) {
        if (node.kind() == SyntaxKind::MatchExpr) out->match = node;
    }
    return out;
}

std::string members_and_match(int n, bool variant) {
    std::string text = "module bench.m\n\n";
    text += variant ? "variant Big {\n" : "enum Big uint16 {\n";
    for (int i = 0; i < n; ++i) {
        text += "    M" + std::to_string(i) + (variant ? ";\n" : " = " + std::to_string(i) + ";\n");
    }
    text += "}\n\nfunction f(v: Big) -> int32 = match (v) {\n";
    for (int i = n; i-- > 1;) text += "    Big.M" + std::to_string(i) + " => 1;\n";
    return text + "};\n";
}

std::string literal_match(int n) {
    std::string text = "module bench.m\n\nfunction f(v: int32) -> int32 = match (v) {\n";
    for (int i = 0; i < n; ++i) text += "    " + std::to_string(i) + " => 1;\n";
    return text + "    _ => 0;\n};\n";
}

std::string tuple_match(int n) {
    std::string type = "(";
    std::string pattern = "(";
    for (int i = 0; i < n; ++i) {
        type += i ? ", int32" : "int32";
        pattern += (i ? ", a" : "a") + std::to_string(i);
    }
    return "module bench.m\n\nfunction f(v: " + type + ")) -> int32 = match (v) {\n    " + pattern + ") => 1;\n};\n";
}

void run_match_row(benchmark::State& state, const std::string& text) {
    const std::unique_ptr<OneMatch> m = load(text);
    const vesk::core::ProgramFile& file = m->program.files[0];
    size_t diagnostics = 0;
    for (auto _ : state) {
        Diagnostics out;
        vesk::core::validate::LocalScopes scopes;
        const ValidationContext ctx{file.root, file.resolution, *m->inference, out, scopes};
        vesk::core::validate::validate_match_expr(ctx, m->match);
        diagnostics = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["diagnostics"] = static_cast<double>(diagnostics);
    state.SetComplexityN(state.range(0));
}

void BM_MatchEnum(benchmark::State& state) {
    run_match_row(state, members_and_match(static_cast<int>(state.range(0)), false));
}
void BM_MatchVariant(benchmark::State& state) {
    run_match_row(state, members_and_match(static_cast<int>(state.range(0)), true));
}
void BM_MatchLiterals(benchmark::State& state) { run_match_row(state, literal_match(static_cast<int>(state.range(0)))); }
void BM_MatchTuple(benchmark::State& state) { run_match_row(state, tuple_match(static_cast<int>(state.range(0)))); }

BENCHMARK(BM_MatchEnum)->RangeMultiplier(2)->Range(125, 8000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchVariant)->RangeMultiplier(2)->Range(125, 8000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchLiterals)->RangeMultiplier(2)->Range(125, 8000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchTuple)->RangeMultiplier(2)->Range(125, 8000)->Complexity()->Unit(benchmark::kMicrosecond);

struct TypedProject {
    std::vector<vesk::syntax::Parse> parses;
    vesk::core::Program program;
    std::unique_ptr<ProgramView> view;
    std::vector<std::unique_ptr<Inference>> inferences;  // per file, primed
};

const TypedProject& typed_project() {
    static const std::unique_ptr<TypedProject> p = [] {
        auto out = std::make_unique<TypedProject>();
        std::vector<vesk::core::ProgramInput> inputs;
        for (const vesk::bench::SourceFile& file :
             vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 20)) {
            out->parses.push_back(vesk::syntax::parse(file.text));
            inputs.push_back({file.key, out->parses.back().syntax(), out->parses.back().tree});
        }
        out->program = vesk::core::Program::resolve(std::move(inputs), 1);
        out->view = std::make_unique<ProgramView>(out->program.files);
        for (vesk::core::FileIndex i = 0; i < out->program.files.size(); ++i) {
            out->inferences.push_back(std::make_unique<Inference>(TypeContext(*out->view, i)));
            out->inferences.back()->prime();
        }
        return out;
    }();
    return *p;
}

struct Row {
    SyntaxKind kind;
    void (*validate)(const ValidationContext&, const SyntaxNode&);
};
constexpr Row kRows[] = {
    {SyntaxKind::MatchExpr, vesk::core::validate::validate_match_expr},
    {SyntaxKind::FoldExpr, vesk::core::validate::validate_fold_expr},
    {SyntaxKind::MapExpr, vesk::core::validate::validate_map_expr},
    {SyntaxKind::FilterExpr, vesk::core::validate::validate_filter_expr},
    {SyntaxKind::FlatmapExpr, vesk::core::validate::validate_flatmap_expr},
};

// The nodes of the five kinds, per file, found once: the scan itself is
// run_validators' and is paid whatever rows it has.
struct RowNode {
    size_t file;
    const Row* row;
    SyntaxNode node;
};

constexpr int64_t kAllRows = std::size(kRows);

void BM_CollectionRowsProject(benchmark::State& state) {
    const int64_t only = state.range(0);
    state.SetLabel(only == kAllRows ? "all rows" : std::string(vesk::syntax::kind_name(kRows[only].kind)));
    const TypedProject& p = typed_project();
    std::vector<RowNode> nodes;
    for (size_t i = 0; i < p.program.files.size(); ++i) {
        for (const SyntaxNode& node : p.program.files[i].root.descendants()) {
            for (const Row& row : kRows) {
                if (node.kind() != row.kind) continue;
                if (only == kAllRows || &row == &kRows[only]) nodes.push_back({i, &row, node});
            }
        }
    }
    size_t diagnostics = 0;
    for (auto _ : state) {
        diagnostics = 0;
        size_t at = 0;
        while (at < nodes.size()) {
            const size_t i = nodes[at].file;
            const vesk::core::ProgramFile& file = p.program.files[i];
            Diagnostics out;
            vesk::core::validate::LocalScopes scopes;
            const ValidationContext ctx{file.root, file.resolution, *p.inferences[i], out, scopes};
            for (; at < nodes.size() && nodes[at].file == i; ++at) nodes[at].row->validate(ctx, nodes[at].node);
            diagnostics += out.size();
        }
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
    state.counters["diagnostics"] = static_cast<double>(diagnostics);
}
BENCHMARK(BM_CollectionRowsProject)->DenseRange(0, kAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
