#!/usr/bin/env bash
# Request latency of the editor features on a generated project: 1,000 files
# (20 declarations each), a struct used in 500 of them and a 2,000-line file,
# asked through the real client by features_bench.mjs.
#
#   bench/features_bench.sh <vesk-lsp binary> [files] [samples]     (defaults: 1000 200)
set -euo pipefail
bin=$(realpath "$1")
files=${2:-1000}
samples=${3:-200}
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen_project.py "$work/project" --files "$files" --decls 20 \
  --shared-users $((files / 2)) --big-file-lines 2000
"$bin" check "$work/project" >/dev/null || true   # warm the page cache
node bench/features_bench.mjs "$bin" "$work/project" --samples "$samples"
