#!/usr/bin/env bash
# Runs the parse fuzzer for a bounded time.
#   scripts/fuzz.sh BUILD_DIR SECONDS
# The seed corpus is every .vesk fixture and example; new inputs go to a
# scratch corpus under the build directory, never into the repository.
set -euo pipefail
build_dir=${1:?build dir}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build_dir/fuzz-corpus"
seeds="$build_dir/fuzz-seeds"
mkdir -p "$work" "$seeds"
find "$root/tests/data" "$root/examples" -name '*.vesk' -print0 2>/dev/null |
  while IFS= read -r -d '' f; do cp "$f" "$seeds/$(echo "$f" | md5sum | cut -c1-16).vesk"; done
"$build_dir/fuzz/fuzz_parse" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$root/fuzz/vesk.dict" -artifact_prefix="$build_dir/" "$work" "$seeds" 2>&1 |
  grep -E "^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss|==|SUMMARY|invariant|INFO: Running)" || true
# libFuzzer's exit status is lost in the pipe above; a crash leaves an artifact.
if ls "$build_dir"/crash-* "$build_dir"/timeout-* "$build_dir"/oom-* "$build_dir"/leak-* >/dev/null 2>&1; then
  echo "fuzzing found a failure: see $build_dir" >&2
  exit 1
fi
echo "fuzz: no failure in ${seconds}s"
