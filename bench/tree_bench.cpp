// Syntax tree building throughput (MB/s of source text) and memory per
// source byte.
//
// BM_TreeBuild feeds a lexed token stream to TreeBuilder with a node shape
// made up here (a node per statement and per bracket group, a Name node
// around each identifier), then makes it navigable; it measures the tree
// alone. BM_ParseTree parses the same text with the real grammar, so its
// memory counter is the figure for realistic trees. Set VESK_BENCH_CORPUS to
// a directory of .vesk files (for instance the output of bench/gen_project.py)
// to use that text instead of the synthesised one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/syntax_tree.h"
#include "corpus.h"

namespace {

using namespace vesk::syntax;

void append_module(std::string& out, int i) {
    std::string n = std::to_string(i);
    out += "// Orders, part " + n + ".\nmodule shop::orders" + n + ";\n\nimport shop::core::{Item, Price};\n\n";
    out += "/// A placed order; prices are in cents.\n"
           "message struct Order" + n + " {\n"
           "    @key id: uint64,\n"
           "    customer: string,\n"
           "    lines: [Line],\n"
           "    discount: Optional<uint8>,\n"
           "    total: float64,\n"
           "    assert customer != \"\";\n"
           "}\n\n"
           "enum Status" + n + ": uint8 {\n"
           "    Pending = 0,\n"
           "    Paid = 1,\n"
           "    Shipped = 2,\n"
           "}\n\n"
           "const LIMIT" + n + ": int32 = (" + n + " + 2) * 3;\n\n"
           "function total" + n + "(lines: [Line], rate: float64) -> float64 {\n"
           "    let sum = fold(acc: float64 = 0.0; l in lines) { acc + l.price * 2.5; };\n"
           "    let big = filter(l in lines) { l.quantity > 10 };\n"
           "    if rate > 1.0 { sum * rate } else { sum }\n"
           "}\n\n"
           "global protocol Checkout" + n + " {\n"
           "    exch Order" + n + " from Client to Shop;\n"
           "    choice in Shop {\n"
           "        exch Receipt from Shop to Client;\n"
           "    }\n"
           "}\n\n";
}


const std::string& input_text() {
    static const std::string text = [] {
        const char* dir = std::getenv("VESK_BENCH_CORPUS");
        if (dir != nullptr && *dir != '\0') return vesk::bench::joined_text(vesk::bench::read_vesk_files(dir));
        std::string out;
        for (int i = 0; out.size() < (2u << 20); ++i) append_module(out, i);
        return out;
    }();
    return text;
}

bool is_open(SyntaxKind k) { return k == SyntaxKind::LParen || k == SyntaxKind::LBrace || k == SyntaxKind::LBracket; }
bool is_close(SyntaxKind k) { return k == SyntaxKind::RParen || k == SyntaxKind::RBrace || k == SyntaxKind::RBracket; }

// A plausible node shape without a grammar: statements end at `;` or a
// closing bracket, bracket groups are nodes, identifiers sit in Name nodes.
GreenNode build_from_tokens(const std::vector<LexedToken>& tokens, std::string_view text) {
    TreeBuilder b;
    b.start_node(SyntaxKind::Root);
    int open_statements = 0;
    std::vector<int> saved;  // statement count outside each bracket group
    for (const LexedToken& t : tokens) {
        std::string_view s = text.substr(t.range.start, t.range.len());
        if (is_close(t.kind)) {
            while (open_statements > 0) {
                b.finish_node();
                --open_statements;
            }
            b.token(t.kind, s);
            if (!saved.empty()) {
                b.finish_node();
                open_statements = saved.back();
                saved.pop_back();
            }
            continue;
        }
        if (open_statements == 0 && !is_trivia(t.kind)) {
            b.start_node(SyntaxKind::LetStatement);
            ++open_statements;
        }
        if (is_open(t.kind)) {
            b.start_node(SyntaxKind::ParenExpr);
            b.token(t.kind, s);
            saved.push_back(open_statements);
            open_statements = 0;
        } else if (t.kind == SyntaxKind::Ident) {
            b.start_node(SyntaxKind::Name);
            b.token(t.kind, s);
            b.finish_node();
        } else {
            b.token(t.kind, s);
            if (t.kind == SyntaxKind::Semicolon && open_statements > 0) {
                b.finish_node();
                --open_statements;
            }
        }
    }
    while (open_statements > 0 || !saved.empty()) {
        while (open_statements > 0) {
            b.finish_node();
            --open_statements;
        }
        if (!saved.empty()) {
            b.finish_node();
            open_statements = saved.back();
            saved.pop_back();
        }
    }
    b.finish_node();
    return b.finish();
}

void report_memory(benchmark::State& state, const SyntaxTree& tree, size_t text_size) {
    double bytes = static_cast<double>(text_size);
    size_t elements = tree.root().descendants_with_tokens().size();
    state.counters["source_bytes"] = bytes;
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["mem_per_byte"] = static_cast<double>(tree.memory_bytes()) / bytes;
    state.counters["green_per_byte"] = static_cast<double>(green_memory_bytes(tree.green())) / bytes;
    state.counters["bytes_per_element"] = bytes / static_cast<double>(elements);
}

void BM_TreeBuild(benchmark::State& state) {
    const std::string& text = input_text();
    const std::vector<LexedToken> tokens = lex(text).tokens;
    std::shared_ptr<const SyntaxTree> tree;
    for (auto _ : state) {
        tree = SyntaxTree::create(build_from_tokens(tokens, text), text);
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    report_memory(state, *tree, text.size());
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

void BM_GreenOnly(benchmark::State& state) {
    const std::string& text = input_text();
    const std::vector<LexedToken> tokens = lex(text).tokens;
    for (auto _ : state) {
        GreenNode g = build_from_tokens(tokens, text);
        benchmark::DoNotOptimize(g.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GreenOnly)->Unit(benchmark::kMillisecond);

void BM_TreeWalk(benchmark::State& state) {
    const std::string& text = input_text();
    auto tree = SyntaxTree::create(build_from_tokens(lex(text).tokens, text), text);
    size_t elements = 0;
    for (auto _ : state) {
        elements = 0;
        for (const auto& ev : tree->root().preorder_with_tokens()) {
            elements += ev.kind == WalkEventKind::Enter;
            benchmark::DoNotOptimize(ev);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(elements));
}
BENCHMARK(BM_TreeWalk)->Unit(benchmark::kMillisecond);

// The real parser's trees: the memory counter here is the realistic figure.
void BM_ParseTree(benchmark::State& state) {
    const std::string& text = input_text();
    std::shared_ptr<const SyntaxTree> tree;
    for (auto _ : state) {
        Parse p = parse(text);
        tree = p.tree;
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    report_memory(state, *tree, text.size());
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
