#!/usr/bin/env bash
# `.veskignore` cost against tree depth and rule count: `vesk-lsp check` on a
# chain of directories named `d` DEPTH levels deep (one file at the bottom),
# with 0, 10 and 100 rules that match nothing (plain, directory-only and
# anchored lines in equal thirds), three runs each.
#
#   bench/ignore_depth_bench.sh <vesk-lsp binary> [depths...]   (default: 1000 2000)
set -euo pipefail
bin=$(realpath "$1"); shift
if [ $# -gt 0 ]; then depths=("$@"); else depths=(1000 2000); fi
work=$(mktemp -d /tmp/vi.XXXX)  # short: 2,000 levels of "d/" nearly fill PATH_MAX
trap 'rm -rf "$work"' EXIT
for depth in "${depths[@]}"; do
  rm -rf "$work/t" && mkdir "$work/t"
  (cd "$work/t" && for _ in $(seq "$depth"); do mkdir d && cd d; done && echo "module leaf" > leaf.vesk)
  for rules in 0 10 100; do
    : > "$work/t/.veskignore"
    for i in $(seq 1 "$rules"); do
      case $((i % 3)) in
        0) echo "skip$i*.tmp" ;;
        1) echo "gen$i/" ;;
        2) echo "/out$i/d" ;;
      esac >> "$work/t/.veskignore"
    done
    for run in 1 2 3; do
      /usr/bin/time -f "depth $depth, $rules rules: %e s wall, %U s user" "$bin" check "$work/t" >/dev/null 2>"$work/time" || true
      tail -1 "$work/time"
    done
  done
done
