#!/usr/bin/env bash
# Runs every Google Benchmark binary of a release build, then the workspace
# figures (check and edit latency) on the generated project.
#   scripts/bench.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?build dir}
root=$(cd "$(dirname "$0")/.." && pwd)
for bench in lexer_bench tree_bench ast_bench parse_bench resolve_bench; do
  echo "== $bench"
  "$build_dir/bench/$bench" --benchmark_counters_tabular=true
done
echo "== workspace"
"$root/bench/workspace_bench.sh" "$build_dir/vesk-lsp" 100 1000
