// Cost of reading parsed trees through the typed view: a full preorder walk
// that casts every node to its own type and to every category, and a walk
// that also calls a few accessors, against the raw walk as the baseline.
//
// Input: the example project repeated until it is about 4 MB (each file parsed
// on its own, as the server does), or every .vesk file under
// VESK_BENCH_CORPUS when that is set (for instance bench/gen_project.py's
// output). Parsing happens once, outside the timed loops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "syntax/ast/ast.h"
#include "syntax/parse.h"
#include "corpus.h"

namespace {

namespace fs = std::filesystem;
namespace ast = vesk::syntax::ast;
using vesk::syntax::Parse;
using vesk::syntax::SyntaxKind;
using vesk::syntax::SyntaxNode;
using vesk::syntax::WalkEventKind;


struct Corpus {
    std::vector<Parse> parses;
    size_t bytes = 0;
    size_t nodes = 0;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        std::vector<vesk::bench::SourceFile> texts;
        size_t target = 0;  // repeat the files until this many bytes
        if (const char* dir = std::getenv("VESK_BENCH_CORPUS")) {
            texts = vesk::bench::read_vesk_files(dir);
        } else {
            texts = vesk::bench::read_vesk_files(fs::path(VESK_SOURCE_DIR) / "examples" / "shop");
            target = size_t{4} << 20;
        }
        if (texts.empty()) return out;
        do {
            for (const vesk::bench::SourceFile& f : texts) {
                out.parses.push_back(vesk::syntax::parse(f.text));
                out.bytes += f.text.size();
            }
        } while (out.bytes < target);
        for (const Parse& p : out.parses) out.nodes += p.syntax().descendants().size();
        return out;
    }();
    return c;
}

// Casting to the node's own type through a kind-indexed table, as a
// consumer's dispatch on kind would.
using OwnCast = bool (*)(SyntaxNode);
template <typename T>
bool cast_own(SyntaxNode n) {
    return T::cast(n).has_value();
}
const std::array<OwnCast, vesk::syntax::kSyntaxKindCount>& own_casts() {
    static const auto table = [] {
        std::array<OwnCast, vesk::syntax::kSyntaxKindCount> t{};
#define VESK_OWN_CAST(Name) t[vesk::syntax::to_raw(SyntaxKind::Name)] = &cast_own<ast::Name>;
        VESK_AST_NODES(VESK_OWN_CAST)
#undef VESK_OWN_CAST
        return t;
    }();
    return table;
}

size_t cast_everything(SyntaxNode n) {
    size_t hits = 0;
    if (OwnCast own = own_casts()[vesk::syntax::to_raw(n.kind())]) hits += own(n);
#define VESK_CAT_CAST(Name) hits += ast::Name::cast(n).has_value();
    VESK_AST_CATEGORIES(VESK_CAT_CAST)
#undef VESK_CAT_CAST
    return hits;
}

// A few accessors of the kind every consumer calls: names of declarations,
// operands of binary expressions, path segments, statement lists.
size_t read_accessors(SyntaxNode n) {
    size_t found = 0;
    if (auto decl = ast::Decl::cast(n)) {
        decl->visit([&](auto d) {
            if constexpr (requires { d.name(); }) found += d.name().has_value();
        });
    } else if (auto bin = ast::BinaryExpr::cast(n)) {
        found += bin->lhs().has_value() + bin->rhs().has_value() + bin->op_token().has_value();
    } else if (auto path = ast::Path::cast(n)) {
        for (auto seg : path->segments()) found += seg.text().size() > 0;
    } else if (auto block = ast::BlockExpr::cast(n)) {
        for (ast::Stmt s : block->stmts()) found += s.variant().index() < 3;
        found += block->expr().has_value();
    } else if (auto local = ast::LocalProtocolDecl::cast(n)) {
        for (ast::LocalStmt s : local->local_stmts()) found += s.kind() != SyntaxKind::Error;
    }
    return found;
}

template <typename Visit>
void walk_corpus(benchmark::State& state, Visit visit) {
    const Corpus& c = corpus();
    if (c.parses.empty()) {
        state.SkipWithError("no input: no examples/ files and VESK_BENCH_CORPUS unset");
        return;
    }
    for (auto _ : state) {
        size_t sum = 0;
        for (const Parse& p : c.parses) {
            for (auto ev : p.syntax().preorder()) {
                if (ev.kind == WalkEventKind::Enter) sum += visit(ev.item);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.nodes));
    state.counters["bytes"] = static_cast<double>(c.bytes);
    state.counters["nodes"] = static_cast<double>(c.nodes);
}

void BM_RawWalk(benchmark::State& state) {
    walk_corpus(state, [](SyntaxNode n) { return static_cast<size_t>(n.kind() == SyntaxKind::BinaryExpr); });
}
void BM_TypedCasts(benchmark::State& state) { walk_corpus(state, cast_everything); }
void BM_TypedCastsAndAccessors(benchmark::State& state) {
    walk_corpus(state, [](SyntaxNode n) { return cast_everything(n) + read_accessors(n); });
}

BENCHMARK(BM_RawWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedCasts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedCastsAndAccessors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
