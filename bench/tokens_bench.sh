#!/usr/bin/env bash
# Semantic token figures: a generated 1,000-file project plus one generated
# file of about 2,000 lines in its own module, served by the given binary.
#
#   bench/tokens_bench.sh <vesk-lsp binary> [files=1000] [big file decls=210]
set -euo pipefail
bin=$(realpath "$1")
files=${2:-1000}
decls=${3:-210}
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen_project.py "$work/project" --files "$files" --decls 20 >/dev/null
python3 bench/gen_project.py "$work/big" --files 1 --decls "$decls" >/dev/null
mkdir -p "$work/project/big"
# Its own module name, so it does not clash with the project's first module.
sed 's/^module gen\.m0$/module gen.big/' "$work/big/part000/m0.vesk" >"$work/project/big/big.vesk"
node bench/tokens_bench.mjs "$bin" "$work/project" "$work/project/big/big.vesk" --requests 200 --edits 60
