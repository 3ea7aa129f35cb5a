#!/usr/bin/env bash
# Workspace benchmarks: cold `check` time and peak memory, then the client-side
# figures of workspace_bench.mjs (edits of a constant, of a unique
# annotation's argument, inside a function body), on generated projects.
#
#   bench/workspace_bench.sh <vesk-lsp binary> [sizes...]     (default sizes: 100 1000 5000)
set -euo pipefail
bin=$(realpath "$1"); shift
if [ $# -gt 0 ]; then sizes=("$@"); else sizes=(100 1000 5000); fi
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in "${sizes[@]}"; do
  dir="$work/p$n"
  python3 bench/gen_project.py "$dir" --files "$n" --decls 20
  "$bin" check "$dir" >/dev/null || true   # warm the page cache
  for run in 1 2 3; do
    /usr/bin/time -f "check $n files: %e s wall, %U s user, %M KB peak" "$bin" check "$dir" >/dev/null 2>"$work/time" || true
    tail -1 "$work/time"
  done
  node bench/workspace_bench.mjs "$bin" "$dir" --edits "$([ "$n" -le 1000 ] && echo 60 || echo 20)"
  node bench/workspace_bench.mjs "$bin" "$dir" --edits "$([ "$n" -le 1000 ] && echo 60 || echo 20)" --edit unique
  node bench/workspace_bench.mjs "$bin" "$dir" --edits "$([ "$n" -le 1000 ] && echo 60 || echo 20)" --edit body
done
