#!/usr/bin/env bash
# Scaling benchmarks: time and peak memory of `vesk-lsp check` (and, for the
# single-file inputs, didOpen -> publishDiagnostics through the server) at a
# base size N and at 10*N of each dimension; see bench/README.md, "Scaling".
#
#   bench/scaling.sh BUILD_DIR [--runs 3] [--timeout 60] [--only WORD...] [--scale K]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: bench/scaling.sh BUILD_DIR [--runs N] [--timeout SECONDS] [--slow SECONDS] [--only WORD...] [--scale K]" >&2
  exit 2
fi
exec python3 "$(dirname "$0")/scaling.py" "$@"
