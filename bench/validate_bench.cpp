// Cost of the structural validators over a whole project: `run_validators`
// on every file of a resolved program, as the server runs it per file when
// it publishes diagnostics.
//
// Input: every .vesk file under VESK_BENCH_PROJECT when that is set;
// otherwise bench/gen_project.py writes a 1000-file project (20 declarations
// per file) into a temporary directory. Parsing, resolving and typing every
// expression (`Inference::prime`) happen once, untimed; the inferences keep
// their answers, so what is timed is the validators' own work.
//
//   BM_RunValidators  run_validators over all files, wall-clock time.
//                     Counters: per_file, diagnostics (total per run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/validate.h"
#include "corpus.h"
#include "syntax/parse.h"

namespace {

struct Resolved {
    std::vector<vesk::syntax::Parse> parses;
    vesk::core::Program program;
    std::unique_ptr<vesk::core::types::ProgramView> view;
    std::vector<std::unique_ptr<vesk::core::types::Inference>> inferences;  // one per file, primed
};

const Resolved& resolved() {
    static const Resolved r = [] {
        Resolved out;
        const auto files = vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 20);
        std::vector<vesk::core::ProgramInput> inputs;
        out.parses.reserve(files.size());
        for (const vesk::bench::SourceFile& file : files) {
            out.parses.push_back(vesk::syntax::parse(file.text));
            inputs.push_back(vesk::core::ProgramInput{file.key, out.parses.back().syntax(), out.parses.back().tree});
        }
        out.program = vesk::core::Program::resolve(std::move(inputs), 1);
        out.view = std::make_unique<vesk::core::types::ProgramView>(out.program.files);
        for (size_t i = 0; i < out.program.files.size(); ++i) {
            auto inference = std::make_unique<vesk::core::types::Inference>(
                vesk::core::types::TypeContext(*out.view, static_cast<vesk::core::FileIndex>(i)));
            inference->prime();
            out.inferences.push_back(std::move(inference));
        }
        return out;
    }();
    return r;
}

void BM_RunValidators(benchmark::State& state) {
    const Resolved& r = resolved();
    if (r.program.files.empty()) {
        state.SkipWithError("no input: set VESK_BENCH_PROJECT or make python3 and bench/gen_project.py available");
        return;
    }
    size_t diagnostics = 0;
    for (auto _ : state) {
        diagnostics = 0;
        for (size_t i = 0; i < r.program.files.size(); ++i) {
            const vesk::core::ProgramFile& f = r.program.files[i];
            diagnostics += vesk::core::run_validators(f.root, f.resolution, *r.inferences[i]).size();
        }
        benchmark::DoNotOptimize(diagnostics);
    }
    const auto files = static_cast<double>(r.program.files.size());
    state.counters["per_file"] =
        benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["diagnostics"] = static_cast<double>(diagnostics);
}
BENCHMARK(BM_RunValidators)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
