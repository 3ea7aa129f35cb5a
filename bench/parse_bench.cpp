// Whole-pipeline parsing cost: lex + parse + lossless tree, per file, as the
// server does it for every project file.
//
// Input: every .vesk file under VESK_BENCH_PROJECT when that is set;
// otherwise bench/gen_project.py writes a ~200,000-line project (1000 files)
// into a temporary directory, which is read once and removed. Reading files is
// never timed.
//
//   BM_Lex              the lexer alone over every file (the floor).
//   BM_Parse            lex + parse + tree over every file on one thread
//                       (bytes/s); counters: tree memory per source byte
//                       (text + green + navigation index, all trees alive at
//                       once), of which green, and elements per source byte.
//   BM_ParseTwoThreads  the whole project on two threads, each parsing half of
//                       the files (balanced by bytes); wall-clock time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/syntax_tree.h"
#include "corpus.h"

namespace {

using namespace vesk::syntax;



struct Project {
    std::vector<std::string> files;
    size_t bytes = 0;
    size_t lines = 0;
};

const Project& project() {
    static const Project p = [] {
        Project out;
        for (auto& f : vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 21)) {
            out.files.push_back(std::move(f.text));
        }
        for (const std::string& f : out.files) {
            out.bytes += f.size();
            out.lines += static_cast<size_t>(std::count(f.begin(), f.end(), '\n'));
        }
        std::fprintf(stderr, "parse_bench: %zu files, %zu lines, %zu bytes\n", out.files.size(), out.lines, out.bytes);
        return out;
    }();
    return p;
}

bool check_project(benchmark::State& state) {
    if (!project().files.empty()) return true;
    state.SkipWithError("no input: set VESK_BENCH_PROJECT or make python3 and bench/gen_project.py available");
    return false;
}

void BM_Lex(benchmark::State& state) {
    if (!check_project(state)) return;
    const Project& p = project();
    for (auto _ : state) {
        for (const std::string& f : p.files) {
            LexResult r = lex(f);
            benchmark::DoNotOptimize(r.tokens.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

// Memory of every tree of the project, all alive at once, over the source
// size: what a server holding the parsed project pays for its trees.
void report_tree_memory(benchmark::State& state) {
    const Project& p = project();
    size_t total = 0, green = 0, elements = 0;
    for (const std::string& f : p.files) {
        Parse parsed = parse(f);
        total += parsed.tree->memory_bytes();
        green += green_memory_bytes(parsed.green());
        elements += parsed.syntax().descendants_with_tokens().size();
    }
    double bytes = static_cast<double>(p.bytes);
    state.counters["mem_per_byte"] = static_cast<double>(total) / bytes;
    state.counters["green_per_byte"] = static_cast<double>(green) / bytes;
    state.counters["elems_per_byte"] = static_cast<double>(elements) / bytes;
    state.counters["lines"] = static_cast<double>(p.lines);
}

void BM_Parse(benchmark::State& state) {
    if (!check_project(state)) return;
    const Project& p = project();
    for (auto _ : state) {
        for (const std::string& f : p.files) {
            Parse parsed = parse(f);
            benchmark::DoNotOptimize(parsed.tree.get());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
    report_tree_memory(state);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Parsing plus the green tree, which the parse leaves to the first
// `green()` call: what a caller that wants the green tree of every file pays.
void BM_ParseWithGreen(benchmark::State& state) {
    if (!check_project(state)) return;
    const Project& p = project();
    for (auto _ : state) {
        for (const std::string& f : p.files) {
            Parse parsed = parse(f);
            benchmark::DoNotOptimize(parsed.green().get());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_ParseWithGreen)->Unit(benchmark::kMillisecond);

// Files split into two halves of about equal size (by bytes, in file order).
size_t split_point(const Project& p) {
    size_t acc = 0, i = 0;
    while (i < p.files.size() && acc * 2 < p.bytes) acc += p.files[i++].size();
    return i;
}

void BM_ParseTwoThreads(benchmark::State& state) {
    if (!check_project(state)) return;
    const Project& p = project();
    size_t mid = split_point(p);
    auto parse_range = [&p](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            Parse parsed = parse(p.files[i]);
            benchmark::DoNotOptimize(parsed.tree.get());
        }
    };
    for (auto _ : state) {
        std::thread other(parse_range, mid, p.files.size());
        parse_range(0, mid);
        other.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_ParseTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
