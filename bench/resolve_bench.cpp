// Cost of resolving a whole project: Program::resolve over every parsed file
// (indexing, imports, name resolution, imported-type closure, connection
// endpoints), as the server runs it after every change.
//
// Input: every .vesk file under VESK_BENCH_PROJECT when that is set;
// otherwise bench/gen_project.py writes a 1000-file project (20 declarations
// per file, each module importing two earlier ones) into a temporary
// directory, which is read and parsed once and removed. Parsing is never timed.
//
//   BM_Resolve/T Program::resolve over all files with T threads (1: all on
//                the calling thread; 2: one helper for the per-file steps),
//                in wall-clock time. Counters: per_file (time per file),
//                sites and decls (totals after resolution), retained_MiB
//                (heap the Program keeps) and peak_MiB (peak heap in use while
//                resolving), both counted by this file's operator new/delete
//                over the baseline; then where the retained bytes go:
//                decls_MiB (declaration lists and their two indexes), paths_MiB
//                (distinct semantic path records), scopes_MiB (global and
//                member scopes), sites_MiB (resolution maps), foreign_MiB (the
//                foreign maps) and diags_MiB (diagnostics with their texts).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/program.h"
#include "syntax/parse.h"
#include "corpus.h"

namespace {




struct Project {
    std::vector<std::string> keys;
    std::vector<vesk::syntax::Parse> parses;
    size_t bytes = 0;
};

Project parse_project(const std::vector<vesk::bench::SourceFile>& files) {
    Project p;
    for (const vesk::bench::SourceFile& file : files) {
        p.bytes += file.text.size();
        p.keys.push_back(file.key);
        p.parses.push_back(vesk::syntax::parse(file.text));
    }
    return p;
}

const Project& project() {
    static const Project p =
        parse_project(vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 20));
    return p;
}

std::vector<vesk::core::ProgramInput> inputs() {
    const Project& p = project();
    std::vector<vesk::core::ProgramInput> out;
    out.reserve(p.parses.size());
    for (size_t i = 0; i < p.parses.size(); ++i) {
        out.push_back(vesk::core::ProgramInput{p.keys[i], p.parses[i].syntax(), p.parses[i].tree});
    }
    return out;
}

// Heap accounting: every allocation of the process goes through these, so
// the bytes a Program holds and the peak while building it can be read off
// exactly (unlike RSS, which keeps freed arenas).
std::atomic<int64_t> g_live_bytes{0};
std::atomic<int64_t> g_peak_bytes{0};
// Counting is on only while memory is measured: two threads updating the
// shared counters on every allocation would slow the timed runs down.
std::atomic<bool> g_counting{false};

void note_alloc(size_t n) {
    const int64_t live = g_live_bytes.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
    int64_t peak = g_peak_bytes.load();
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
    }
}

struct MemoryFigures {
    double retained_mib = 0;
    double peak_mib = 0;
    size_t sites = 0;
    size_t decls = 0;
    // Where the retained bytes go (capacity, not size).
    double decls_mib = 0, paths_mib = 0, scopes_mib = 0, sites_mib = 0, foreign_mib = 0, diags_mib = 0;
};

// The retained bytes of `program` by component; path records are counted
// once however many declarations share them.
void break_down(const vesk::core::Program& program, MemoryFigures& m) {
    constexpr double kMiB = 1024.0 * 1024.0;
    size_t decls = 0, paths = 0, scopes = 0, sites = 0, foreign = 0, diags = 0;
    std::unordered_set<const void*> records;
    for (const auto& file : program.files) {
        const auto& index = file.resolution.index;
        decls += index.decls.memory_bytes() + index.decl_nodes.capacity() * sizeof(vesk::syntax::SyntaxNode);
        for (const auto& d : index.decls.decls()) {
            if (records.insert(d.path.record_id()).second) paths += malloc_usable_size(const_cast<void*>(d.path.record_id()));
        }
        scopes += index.globals.memory_bytes() + index.members.memory_bytes();
        sites += file.resolution.resolutions.memory_bytes();
        foreign += index.foreign_nodes.memory_bytes() + index.foreign_files.memory_bytes() +
                   index.foreign_type_refs.memory_bytes() + index.connection_endpoints.memory_bytes();
        diags += file.resolution.diagnostics.capacity() * sizeof(vesk::core::SemanticDiagnostic);
        for (const auto& d : file.resolution.diagnostics) {
            if (d.message.capacity() > 15) diags += d.message.capacity() + 1;
        }
    }
    m.decls_mib = static_cast<double>(decls) / kMiB;
    m.paths_mib = static_cast<double>(paths) / kMiB;
    m.scopes_mib = static_cast<double>(scopes) / kMiB;
    m.sites_mib = static_cast<double>(sites) / kMiB;
    m.foreign_mib = static_cast<double>(foreign) / kMiB;
    m.diags_mib = static_cast<double>(diags) / kMiB;
}

// Measured once, outside the timed loop: heap bytes one Program keeps, and
// the peak of heap bytes in use while it is built, both over the baseline.
MemoryFigures measure_memory(unsigned threads) {
    MemoryFigures m;
    std::vector<vesk::core::ProgramInput> in = inputs();
    g_live_bytes.store(0);
    g_counting.store(true);
    const int64_t before = g_live_bytes.load();
    g_peak_bytes.store(before);
    vesk::core::Program program = vesk::core::Program::resolve(std::move(in), threads);
    const int64_t after = g_live_bytes.load();
    g_counting.store(false);
    constexpr double kMiB = 1024.0 * 1024.0;
    m.retained_mib = static_cast<double>(after - before) / kMiB;
    m.peak_mib = static_cast<double>(g_peak_bytes.load() - before) / kMiB;
    for (const auto& file : program.files) {
        m.sites += file.resolution.resolutions.size();
        m.decls += file.resolution.index.decls.size();
    }
    break_down(program, m);
    return m;
}

void BM_Resolve(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    const Project& p = project();
    if (p.parses.empty()) {
        state.SkipWithError("no input: set VESK_BENCH_PROJECT or make python3 and bench/gen_project.py available");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<vesk::core::ProgramInput> in = inputs();
        state.ResumeTiming();
        vesk::core::Program program = vesk::core::Program::resolve(std::move(in), threads);
        benchmark::DoNotOptimize(program.files.data());
        state.PauseTiming();
        program = {};  // freeing the previous run is not part of resolving
        state.ResumeTiming();
    }
    const MemoryFigures m = measure_memory(threads);
    const double files = static_cast<double>(p.parses.size());
    state.counters["files"] = files;
    state.counters["per_file"] =
        benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["sites"] = static_cast<double>(m.sites);
    state.counters["decls"] = static_cast<double>(m.decls);
    state.counters["retained_MiB"] = m.retained_mib;
    state.counters["peak_MiB"] = m.peak_mib;
    state.counters["decls_MiB"] = m.decls_mib;
    state.counters["paths_MiB"] = m.paths_mib;
    state.counters["scopes_MiB"] = m.scopes_mib;
    state.counters["sites_MiB"] = m.sites_mib;
    state.counters["foreign_MiB"] = m.foreign_mib;
    state.counters["diags_MiB"] = m.diags_mib;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_Resolve)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (g_counting.load(std::memory_order_relaxed)) note_alloc(malloc_usable_size(p));
    return p;
}
// The replaced operator new allocates with malloc, so free is its match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    if (g_counting.load(std::memory_order_relaxed)) g_live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

BENCHMARK_MAIN();
