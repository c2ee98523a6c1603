#!/usr/bin/env bash
# Builds the host tree and runs the host benchmarks, printing their figures.
# Not a test: nothing here passes or fails on speed. Extra arguments go to
# the benchmark program (for example --benchmark_filter=Tick or
# --benchmark_repetitions=5).
# Usage: scripts/bench.sh [benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/build.sh" host >/dev/null
bench="$root/build/host/tests/bench/tick_path_bench"
if [ ! -x "$bench" ]; then
  echo "bench.sh: $bench was not built (is HORIX_BENCH off in build/host?)" >&2
  exit 1
fi
"$bench" --benchmark_min_time=0.2 "$@"
