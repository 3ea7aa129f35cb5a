// Classifying message bodies: time per byte must stay flat as messages grow
// wide (long arrays of objects), deep (nesting past the depth bound) or long
// (a whole document in one string).
#include <benchmark/benchmark.h>

#include <string>

#include "lsp/transport.h"

namespace {

using vesk::lsp::classify_message;

std::string notification(const std::string& params) {
    return R"({"jsonrpc":"2.0","method":"x","params":)" + params + "}";
}

void classify(benchmark::State& state, const std::string& body) {
    for (auto _ : state) benchmark::DoNotOptimize(classify_message(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_ClassifyWide(benchmark::State& state) {
    std::string items;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        if (i != 0) items += ',';
        items += R"({"k":1})";
    }
    classify(state, notification("[" + items + "]"));
}
BENCHMARK(BM_ClassifyWide)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_ClassifyDeep(benchmark::State& state) {
    const auto depth = static_cast<std::size_t>(state.range(0));
    classify(state, notification(std::string(depth, '[') + std::string(depth, ']')));
}
BENCHMARK(BM_ClassifyDeep)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_ClassifyLongText(benchmark::State& state) {
    classify(state, notification(R"({"text":")" + std::string(static_cast<std::size_t>(state.range(0)), 'a') + "\"}"));
}
BENCHMARK(BM_ClassifyLongText)->RangeMultiplier(10)->Range(100000, 10000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
