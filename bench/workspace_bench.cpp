// The refresh path in process, on a project written by bench/gen_project.py
// (VESK_BENCH_FILES files, 1,000 by default, 20 declarations each):
//
// - BM_Rescan: the walk and read of an unchanged project against the last
//   inputs (what every refresh pays before it can tell nothing changed);
// - BM_RefreshAfterEdit: a one-character edit of an open document, then the
//   refresh the worker runs for it (rescan, update, the publish bookkeeping
//   over every file), as the analysis thread does after the debounce.
//
// Each runs a fixed number of rounds, so callgrind's instruction counts of
// two builds compare directly:
//   valgrind --tool=callgrind --toggle-collect='*rescan*'
//       build/release/bench/workspace_bench --benchmark_filter=Rescan
// (and '*edit_then_refresh*' with --benchmark_filter=Refresh).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lsp/host.h"
#include "lsp/uri.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk::lsp;

int project_files() {
    const char* text = std::getenv("VESK_BENCH_FILES");
    const int files = text != nullptr ? std::atoi(text) : 0;
    return files > 0 ? files : 1000;
}

// The generated project, written once per process and removed at exit.
struct Project {
    fs::path dir;
    std::vector<fs::path> files;  // sorted

    Project() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vesk-workspace-bench-" + std::to_string(rd()));
        const std::string cmd = "python3 '" + (fs::path(VESK_SOURCE_DIR) / "bench" / "gen_project.py").string() +
                                "' '" + dir.string() + "' --files " + std::to_string(project_files()) +
                                " --decls 20 >&2";
        if (std::system(cmd.c_str()) != 0) return;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".vesk") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    }
    ~Project() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Project& project() {
    static const Project generated;
    return generated;
}

// User and system time of the whole process (both threads), in seconds.
struct CpuTime {
    double user = 0;
    double system = 0;
    static CpuTime now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
    }
};

// Wall time on a shared machine says little; the process's own time per
// iteration, user and system apart, says where a refresh's time goes.
void report_cpu(benchmark::State& state, const CpuTime& spent) {
    state.counters["user_ms"] = benchmark::Counter(spent.user * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["sys_ms"] = benchmark::Counter(spent.system * 1e3, benchmark::Counter::kAvgIterations);
}

// One rescan of an unchanged project (out of line, so callgrind can count it alone).
[[gnu::noinline]] std::size_t rescan(const Workspace& workspace, Metrics& metrics, const std::vector<Input>& last) {
    const std::vector<Input> again = workspace.collect_inputs(metrics, &last);
    return again.size();
}

void BM_Rescan(benchmark::State& state) {
    const Project& p = project();
    if (p.files.empty()) {
        state.SkipWithError("the project generator failed");
        return;
    }
    const Workspace workspace({p.dir});
    Metrics metrics;
    const std::vector<Input> last = workspace.collect_inputs(metrics);
    std::size_t inputs = 0;
    const CpuTime before = CpuTime::now();
    for (auto _ : state) inputs = rescan(workspace, metrics, last);
    const CpuTime after = CpuTime::now();
    report_cpu(state, {after.user - before.user, after.system - before.system});
    state.counters["files"] = static_cast<double>(inputs);
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

std::optional<RefreshOutput> refresh(Worker& worker) {
    auto [sender, receiver] = make_reply<RefreshOutput>();
    worker.process(msg::RefreshDiagnostics{std::move(sender)});
    return receiver.wait();
}

// One edit and the refresh after it (out of line, for callgrind as above).
[[gnu::noinline]] std::size_t edit_then_refresh(Worker& worker, const std::string& uri, ContentChange change) {
    worker.process(msg::ApplyChanges{uri, {std::move(change)}});
    const auto out = refresh(worker);
    return out ? out->publish.size() : 0;
}

void BM_RefreshAfterEdit(benchmark::State& state) {
    const Project& p = project();
    if (p.files.empty()) {
        state.SkipWithError("the project generator failed");
        return;
    }
    auto metrics = std::make_shared<Metrics>();
    Worker worker(metrics);
    worker.process(msg::SetRoots{{p.dir}});
    refresh(worker);
    // The middle file, open with a trailing constant whose digit the edits flip.
    const fs::path& target = p.files[p.files.size() / 2];
    const std::string uri = *path_to_file_uri(target);
    std::string text;
    {
        std::ifstream in(target, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text += "\nconst BENCH_EDIT: int32 = 1;\n";
    std::uint32_t line = 0;
    for (const char c : text) line += c == '\n' ? 1 : 0;
    const Position at{line - 1, static_cast<std::uint32_t>(std::string_view("const BENCH_EDIT: int32 = ").size())};
    worker.process(msg::SetOpen{uri, text});
    refresh(worker);

    std::size_t published = 0;
    bool digit = true;
    CpuTime spent;
    for (auto _ : state) {
        digit = !digit;
        const CpuTime before = CpuTime::now();
        published += edit_then_refresh(worker, uri, ContentChange{Range{at, {at.line, at.character + 1}}, digit ? "1" : "x"});
        const CpuTime after = CpuTime::now();
        spent.user += after.user - before.user;
        spent.system += after.system - before.system;
    }
    state.counters["published"] = benchmark::Counter(static_cast<double>(published), benchmark::Counter::kAvgIterations);
    report_cpu(state, spent);
}
BENCHMARK(BM_RefreshAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
