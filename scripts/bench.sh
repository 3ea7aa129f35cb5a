#!/usr/bin/env bash
# Runs every Google Benchmark binary of a release build, then the workspace
# figures (check and edit latency) on the generated project.
#   scripts/bench.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?build dir}
root=$(cd "$(dirname "$0")/.." && pwd)
# Every benchmark binary bench/CMakeLists.txt builds, so a new one is not left out.
found=0
for bench in "$build_dir"/bench/*_bench; do
  [ -x "$bench" ] || continue
  found=1
  echo "== $(basename "$bench")"
  "$bench" --benchmark_counters_tabular=true
done
if [ "$found" -eq 0 ]; then
  echo "bench: no benchmark binaries in $build_dir/bench (configure with -DVESK_BENCH=ON)" >&2
  exit 2
fi
echo "== workspace"
"$root/bench/workspace_bench.sh" "$build_dir/vesk-lsp" 100 1000
