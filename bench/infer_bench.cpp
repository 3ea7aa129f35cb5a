// Cost of typing expressions: every expression of a resolved project, the
// way the semantic pass asks for them.
//
// Input: every .vesk file under VESK_BENCH_PROJECT when that is set;
// otherwise bench/gen_project.py writes a 1000-file project (20 declarations
// per file) into a temporary directory. Parsing and resolution are never timed.
//
//   BM_InferPrime      per file: a fresh cached Inference and prime(), which
//                      types every expression bottom-up (what the semantic
//                      pass does before its validators run)
//   BM_InferAsked      the same, then every expression asked again in
//                      preorder (the validators' questions: cache hits)
//   BM_InferUncached   per file: every expression asked of an uncached
//                      Inference (each answer recomputes its subtree)
//   BM_SolveFile       per file: constraint solving of every body, from a
//                      file without a solution (what resolution adds)
//   BM_SolveSmallFunctions/N
//                      one file of N small functions solved; time per
//                      function should stay flat as N grows
//
// Counters: exprs (expressions in the project) and per_expr (time per
// expression; for BM_InferAsked, per expression asked twice).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/types/solve.h"
#include "corpus.h"
#include "syntax/ast/ast.h"
#include "syntax/parse.h"

namespace {

using vesk::core::FileIndex;
using vesk::core::types::Inference;
using vesk::core::types::ProgramView;
using vesk::core::types::TypeContext;

using vesk::syntax::SyntaxNode;

// Calls `visit` on every expression under `root`, in preorder.
template <typename Visit>
void for_each_expr(const SyntaxNode& root, Visit visit) {
    for (const auto& node : root.descendants()) {
        if (vesk::syntax::ast::Expr::can_cast(node.kind())) visit(node);
    }
}

struct Resolved {
    std::vector<vesk::syntax::Parse> parses;
    vesk::core::Program program;
    size_t exprs = 0;
};

const Resolved& resolved() {
    static const Resolved r = [] {
        Resolved out;
        std::vector<vesk::core::ProgramInput> inputs;
        for (const vesk::bench::SourceFile& file :
             vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 20)) {
            out.parses.push_back(vesk::syntax::parse(file.text));
            inputs.push_back(vesk::core::ProgramInput{file.key, out.parses.back().syntax(), out.parses.back().tree});
        }
        out.program = vesk::core::Program::resolve(std::move(inputs), 1);
        for (const auto& f : out.program.files) {
            for_each_expr(f.root, [&](const SyntaxNode&) { ++out.exprs; });
        }
        return out;
    }();
    return r;
}

void set_counters(benchmark::State& state, size_t exprs) {
    state.counters["exprs"] = static_cast<double>(exprs);
    state.counters["per_expr"] = benchmark::Counter(static_cast<double>(exprs),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Each iteration gives every file of the project, with its type context, to
// `per_file`; only that is timed.
template <typename PerFile>
void run_per_file(benchmark::State& state, PerFile per_file) {
    const Resolved& r = resolved();
    const ProgramView view(r.program.files);
    for (auto _ : state) {
        for (FileIndex i = 0; i < r.program.files.size(); ++i) per_file(TypeContext(view, i), r.program.files[i].root);
    }
    set_counters(state, r.exprs);
}

void ask_every_expr(Inference& inference, const SyntaxNode& root) {
    for_each_expr(root, [&](const SyntaxNode& node) { benchmark::DoNotOptimize(inference.infer_expr(node)); });
}

void BM_InferPrime(benchmark::State& state) {
    run_per_file(state, [](TypeContext context, const SyntaxNode&) {
        Inference inference(std::move(context));
        inference.prime();
        benchmark::DoNotOptimize(inference.table().size());
    });
}
BENCHMARK(BM_InferPrime)->Unit(benchmark::kMillisecond);

void BM_InferAsked(benchmark::State& state) {
    run_per_file(state, [](TypeContext context, const SyntaxNode& root) {
        Inference inference(std::move(context));
        inference.prime();
        ask_every_expr(inference, root);
    });
}
BENCHMARK(BM_InferAsked)->Unit(benchmark::kMillisecond);

void BM_InferUncached(benchmark::State& state) {
    run_per_file(state, [](TypeContext context, const SyntaxNode& root) {
        Inference inference(std::move(context), false);
        ask_every_expr(inference, root);
    });
}
BENCHMARK(BM_InferUncached)->Unit(benchmark::kMillisecond);

// The project again, with every solution dropped, for timing the solver.
struct Unsolved {
    std::vector<vesk::syntax::Parse> parses;
    vesk::core::Program program;
    size_t exprs = 0;
};

Unsolved unsolved_of(const std::vector<vesk::bench::SourceFile>& files) {
    Unsolved out;
    std::vector<vesk::core::ProgramInput> inputs;
    for (const vesk::bench::SourceFile& file : files) {
        out.parses.push_back(vesk::syntax::parse(file.text));
        inputs.push_back(vesk::core::ProgramInput{file.key, out.parses.back().syntax(), out.parses.back().tree});
    }
    out.program = vesk::core::Program::resolve(std::move(inputs), 1);
    for (auto& f : out.program.files) {
        f.resolution.types = vesk::core::types::SolvedTypes();
        for_each_expr(f.root, [&](const SyntaxNode&) { ++out.exprs; });
    }
    return out;
}

void solve_all(benchmark::State& state, const Unsolved& u) {
    const ProgramView view(u.program.files);
    size_t solved = 0;
    for (auto _ : state) {
        for (FileIndex i = 0; i < u.program.files.size(); ++i) {
            Inference inference(TypeContext(view, i));
            const vesk::core::types::Solution solution = vesk::core::types::solve_file(inference);
            solved = solution.types.size();
            benchmark::DoNotOptimize(solved);
        }
    }
    set_counters(state, u.exprs);
}

void BM_SolveFile(benchmark::State& state) {
    static const Unsolved u = unsolved_of(vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 20));
    solve_all(state, u);
}
BENCHMARK(BM_SolveFile)->Unit(benchmark::kMillisecond);

// N functions of a few expressions each: literals fixed by a parameter, by
// the return type and by a call.
std::string small_functions(int n) {
    std::string text = "module bench.small\nfunction id(v: uint8) -> uint8 = v;\n";
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += "function f" + k + "(x: uint8) -> int64 {\n    let a = 5;\n    let b = id(a) + x;\n    " +
                "if b > 3 then 1 else 2;\n}\n";
    }
    return text;
}

void BM_SolveSmallFunctions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Unsolved u = unsolved_of({vesk::bench::SourceFile{"small.vesk", small_functions(n)}});
    solve_all(state, u);
    state.counters["per_function"] = benchmark::Counter(static_cast<double>(n),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_SolveSmallFunctions)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
