#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time and shows its final figures.
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET]      (TARGET: default parse)
# Runs BUILD_DIR/fuzz/fuzz_TARGET, seeded from the minimised corpus kept in
# fuzz/corpus/TARGET/ (for parse also every .vesk fixture and example). New
# inputs go to a scratch corpus under the build directory, never into the
# repository. To fold them back in, minimise into an empty directory and
# replace the kept corpus with it:
#   BUILD_DIR/fuzz/fuzz_TARGET -merge=1 NEW fuzz/corpus/TARGET BUILD_DIR/fuzz-work/TARGET
# Exits non-zero when the fuzzer found a failure (its input is saved under
# BUILD_DIR/fuzz-artifacts/TARGET/) or could not run.
set -euo pipefail
build_dir=${1:?usage: scripts/fuzz.sh BUILD_DIR SECONDS [TARGET]}
seconds=${2:-60}
target=${3:-parse}
root=$(cd "$(dirname "$0")/.." && pwd)
binary="$build_dir/fuzz/fuzz_$target"
if [ ! -x "$binary" ]; then
  echo "fuzz: no fuzzer binary $binary (build the fuzz_$target target)" >&2
  exit 2
fi

work="$build_dir/fuzz-work/$target"        # what this and earlier runs found
artifacts="$build_dir/fuzz-artifacts/$target"
log="$build_dir/fuzz-$target.log"
mkdir -p "$work" "$artifacts"
corpora=("$work")
[ -d "$root/fuzz/corpus/$target" ] && corpora+=("$root/fuzz/corpus/$target")

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$artifacts/")
if [ "$target" = parse ]; then
  seeds="$build_dir/fuzz-seeds/parse"
  mkdir -p "$seeds"
  find "$root/tests/data" "$root/examples" -name '*.vesk' -print0 2>/dev/null |
    while IFS= read -r -d '' f; do cp "$f" "$seeds/$(echo "$f" | md5sum | cut -c1-16).vesk"; done
  corpora+=("$seeds")
  options+=(-max_len=4096)
fi
dict="$root/fuzz/$target.dict"
if [ "$target" = parse ] && [ ! -f "$dict" ]; then dict="$root/fuzz/vesk.dict"; fi
if [ -f "$dict" ]; then options+=(-dict="$dict"); fi

echo "fuzz_$target: ${seconds}s, corpus ${corpora[*]}"
status=0
"$binary" "${options[@]}" "${corpora[@]}" >"$log" 2>&1 || status=$?

# libFuzzer's last status line is "#RUNS<TAB>DONE ..."; the stat:: lines come
# with -print_final_stats. Show those and anything that reports a failure.
grep -E "^(#[0-9]+[[:space:]]+DONE|==[0-9]+==|SUMMARY|invariant|Test unit written|INFO: Seed:)" "$log" || true
stat() { sed -n "s/^stat::$1:[[:space:]]*//p" "$log" | tail -1; }
runs=$(stat number_of_executed_units)
per_second=$(stat average_exec_per_sec)
rss=$(stat peak_rss_mb)
if [ -n "$runs" ]; then
  echo "fuzz_$target: $runs runs, ${per_second:-?} exec/s, peak RSS ${rss:-?} MB"
fi
if [ "$status" -ne 0 ]; then
  echo "fuzz_$target: failed with status $status; full log $log, inputs in $artifacts" >&2
  exit 1
fi
echo "fuzz_$target: no failure in ${seconds}s"
