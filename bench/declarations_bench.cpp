// Cost of the declaration checks over a resolved project, per file the way
// the semantic pass runs them, against the rest of the structural pass.
//
// Input: every .vesk file under VESK_BENCH_PROJECT when that is set;
// otherwise bench/gen_project.py writes a 1000-file project (20 declarations
// per file) into a temporary directory. Parsing, resolution and the typing
// of expressions (`prime`, done once per file beforehand) are never timed.
//
//   BM_PreorderScan         per file: the preorder scan alone, which both of
//                           the others make (the baseline)
//   BM_RunValidators        per file: run_validators, every row of every area
//   BM_DeclarationChecks    per file: the declaration area alone (its
//                           file-level checks, then its rows over the
//                           preorder scan)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/program.h"
#include "core/types/context.h"
#include "core/types/infer.h"
#include "core/validate.h"
#include "core/validate/declarations.h"
#include "corpus.h"
#include "syntax/ast/ast.h"
#include "syntax/parse.h"

namespace {

using namespace vesk::core;
using vesk::syntax::SyntaxKind;
using vesk::syntax::SyntaxNode;

struct Primed {
    std::vector<vesk::syntax::Parse> parses;
    Program program;
    std::unique_ptr<types::ProgramView> view;
    std::vector<std::unique_ptr<types::Inference>> inferences;
};

const Primed& primed() {
    static const Primed* p = [] {
        auto* out = new Primed;
        std::vector<ProgramInput> inputs;
        for (const vesk::bench::SourceFile& file :
             vesk::bench::project_from_env_or_generated("VESK_BENCH_PROJECT", 1000, 20)) {
            out->parses.push_back(vesk::syntax::parse(file.text));
            inputs.push_back(ProgramInput{file.key, out->parses.back().syntax(), out->parses.back().tree});
        }
        out->program = Program::resolve(std::move(inputs), 1);
        out->view = std::make_unique<types::ProgramView>(out->program.files);
        for (FileIndex i = 0; i < out->program.files.size(); ++i) {
            out->inferences.push_back(std::make_unique<types::Inference>(types::TypeContext(*out->view, i)));
            out->inferences.back()->prime();
        }
        return out;
    }();
    return *p;
}

void declaration_rows(const ValidationContext& ctx) {
    using namespace vesk::core::validate;
    validate_file_declarations(ctx);
    if (auto root = vesk::syntax::ast::Root::cast(ctx.root)) {
        for (auto import : root->import_decls()) validate_import_decl(ctx, import.syntax());
    }
    for (const SyntaxNode& node : ctx.root.descendants()) {
        const SyntaxKind k = node.kind();
        if (k == SyntaxKind::TypeAliasDecl) validate_type_alias_decl(ctx, node);
        else if (k == SyntaxKind::NamedType) validate_named_type(ctx, node);
        else if (k == SyntaxKind::StructDecl) validate_struct_decl(ctx, node);
        else if (k == SyntaxKind::VariantDecl) validate_variant_decl(ctx, node);
        else if (k == SyntaxKind::EnumDecl) validate_enum_decl(ctx, node);
        else if (k == SyntaxKind::NewtypeDecl) validate_newtype_decl(ctx, node);
    }
}

void BM_PreorderScan(benchmark::State& state) {
    const Primed& p = primed();
    for (auto _ : state) {
        for (const ProgramFile& f : p.program.files) benchmark::DoNotOptimize(f.root.descendants().size());
    }
    state.counters["files"] = static_cast<double>(p.program.files.size());
}
BENCHMARK(BM_PreorderScan)->Unit(benchmark::kMillisecond);

void BM_RunValidators(benchmark::State& state) {
    const Primed& p = primed();
    for (auto _ : state) {
        for (FileIndex i = 0; i < p.program.files.size(); ++i) {
            const ProgramFile& f = p.program.files[i];
            benchmark::DoNotOptimize(run_validators(f.root, f.resolution, *p.inferences[i]).size());
        }
    }
    state.counters["files"] = static_cast<double>(p.program.files.size());
}
BENCHMARK(BM_RunValidators)->Unit(benchmark::kMillisecond);

void BM_DeclarationChecks(benchmark::State& state) {
    const Primed& p = primed();
    for (auto _ : state) {
        for (FileIndex i = 0; i < p.program.files.size(); ++i) {
            const ProgramFile& f = p.program.files[i];
            Diagnostics out;
            vesk::core::validate::LocalScopes scopes;
            const ValidationContext ctx{f.root, f.resolution, *p.inferences[i], out, scopes};
            declaration_rows(ctx);
            benchmark::DoNotOptimize(out.size());
        }
    }
    state.counters["files"] = static_cast<double>(p.program.files.size());
}
BENCHMARK(BM_DeclarationChecks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
