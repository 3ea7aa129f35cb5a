// Lexer throughput (bytes per second) on a few megabytes of Vesk-like text.
//
// The default input is synthesised here so the benchmark runs on its own:
// modules with imports, structs, enums, variants, functions and protocols,
// with comments and indentation in the proportions real files have. Set
// VESK_BENCH_CORPUS to a directory (for example the output of
// bench/gen_project.py) to lex its .vesk files instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "syntax/lexer.h"
#include "corpus.h"

namespace {

using vesk::syntax::lex;

// Appends one module whose declarations all carry the suffix i, so repeated calls never repeat a
// name; every call adds the same shape of text and only the digits of i change its length.
void append_module(std::string& out, int i) {
    std::string n = std::to_string(i);
    out += "// Module " + n + ": orders and their shipping protocol.\n";
    out += "module shop::orders.m" + n + "\n\n";
    out += "import shop::core.items (Item, Sku => ItemSku, Price)\n";
    out += "import shop.util as util\n\n";
    out += "/* A placed order. Prices are in cents; quantities are never\n"
           "   negative and the total is checked against the lines. */\n";
    out += "@Audited(\"orders\", " + n + ")\n";
    out += "message struct Order" + n + " extends BaseOrder {\n"
           "    @Key id: uint64;\n"
           "    customer: string;\n"
           "    lines: Line[];\n"
           "    discount: Optional<uint8>;\n"
           "    pair: (int32, string);\n"
           "    total: float64;\n"
           "    assert customer != \"\";\n"
           "    assert bounded = id < 100_000 && total >= 0.0;\n"
           "}\n\n";
    out += "/// Lifecycle of an order.\n"
           "enum Status" + n + " uint8 {\n"
           "    Pending = 0;\n"
           "    Paid = 1;\n"
           "    Shipped = 0x10;\n"
           "    Closed = 0b11;\n"
           "}\n\n";
    out += "message variant Event" + n + " {\n"
           "    Created(uint64, string);\n"
           "    @Deprecated Cancelled;\n"
           "    Shipped();\n"
           "}\n\n";
    // Folding n into the expression makes the numeric literals differ from module to module; for i
    // = 7 this reads (7 + 2) * 3 - 1 << 2.
    out += "const LIMIT" + n + ": int32 = (" + n + " + 2) * 3 - 1 << 2;\n";
    out += "type Ids" + n + " = Optional<uint64>[][];\n\n";
    out += "function total" + n + "(lines: Line[], rate: float64) -> float64 {\n"
           "    let sum = fold(acc: float64 = 0.0; l in lines) { acc + l.price * 2.5e3; };\n"
           "    let big = filter(l in lines) { l.quantity > 10; };\n"
           "    if rate > 1.0 then let r = rate; else assert rate <= 1.0;\n"
           "    sum * rate + value_cast<float64>(len(big));\n"
           "}\n\n";
    out += "global protocol Checkout" + n + " {\n"
           "    exch Order" + n + " from Client to Shop on link @Timeout(30);\n"
           "    choice in Shop\n"
           "    | ok > 0 => exch Receipt from Shop to Client;\n"
           "    | else => break;\n"
           "    end\n"
           "    loop retry {\n"
           "        in Client { send Order" + n + " to Shop; }\n"
           "        break retry;\n"
           "    }\n"
           "}\n\n";
    out += "local protocol ClientSide" + n + " in Client {\n"
           "    var n: int32 = 3;\n"
           "    recv let r: Receipt assuming r.amount > 0 from Shop; // must be paid\n"
           "    listen\n"
           "    | recv any p: Line assuming p.price > 0.0 from Shop => send p to Shop;\n"
           "    end\n"
           "}\n\n";
}

// Whole modules are appended until the size reaches min_bytes, so the result is at least min_bytes
// and overshoots by less than one module; min_bytes of 0 gives an empty string.
std::string synthesise(size_t min_bytes) {
    std::string out;
    // The 4096 bytes of slack cover the last module's overshoot when it is that small, which
    // avoids a final reallocation.
    out.reserve(min_bytes + 4096);
    for (int i = 0; out.size() < min_bytes; ++i) append_module(out, i);
    return out;
}


// Each iteration lexes the whole text from scratch; since the input never changes, the token count
// kept from the last iteration holds for all of them.
void run_lex(benchmark::State& state, const std::string& text) {
    size_t tokens = 0;
    for (auto _ : state) {
        auto result = lex(text);
        tokens = result.tokens.size();
        // Passing the result keeps the lex call from being dropped as unused work.
        benchmark::DoNotOptimize(result);
    }
    // Reporting iterations times input size lets the library print throughput in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_LexSynthetic(benchmark::State& state) {
    // Built once, on the first run; the argument 4 gives 4 << 20 = 4194304 bytes as the minimum
    // size.
    static const std::string text = synthesise(static_cast<size_t>(state.range(0)) << 20);
    run_lex(state, text);
}
BENCHMARK(BM_LexSynthetic)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

// A hand-written main replaces BENCHMARK_MAIN so the corpus benchmark can be registered before
// Initialize and the run.
int main(int argc, char** argv) {
    // The corpus benchmark exists only when a corpus is named, so a plain
    // run reports no error line.
    const char* dir = std::getenv("VESK_BENCH_CORPUS");
    // The lambda captures this string by reference, so it has to stay alive until
    // RunSpecifiedBenchmarks returns, which it does inside main.
    std::string corpus;
    // An empty value is treated the same as an unset one.
    if (dir != nullptr && *dir != '\0') {
        // Files are joined with no separator, so one file's last token and the next file's first
        // are lexed as adjacent text.
        corpus = vesk::bench::joined_text(vesk::bench::read_vesk_files(dir));
        benchmark::RegisterBenchmark("BM_LexCorpus", [&corpus](benchmark::State& state) { run_lex(state, corpus); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize consumes the flags it knows; any argument still left afterwards makes the program
    // exit with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
