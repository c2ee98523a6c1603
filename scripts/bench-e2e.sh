#!/usr/bin/env bash
# Measures what Horix costs, side by side with a baseline program that does
# the least the job needs (tests/bench/baseline), both under Wine in Xvfb in
# the same run, and prints a Markdown table for the README: CPU time over the
# same idle stretch, peak private memory, time from start to digits on
# screen, the ratio Horix / baseline of each, how often each window
# re-rendered, and the host benchmark of the tick path (scripts/bench.sh).
# A benchmark, not a test: it prints figures and never fails on them.
#
# Usage: scripts/bench-e2e.sh [SECONDS]   (the idle stretch; default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}

bash scripts/install-deps.sh >&2
bash scripts/build.sh win64 >&2

horix_exe=build/win64/app/Horix.exe
baseline_exe=build/win64/tests/bench/baseline/baseline.exe

work=$(mktemp -d /tmp/horix-bench.XXXXXX)
tick_note="scripts/bench.sh not found: skipped"
if [ -f scripts/bench.sh ]; then
  echo "running the host tick-path benchmark (scripts/bench.sh) ..." >&2
  if bash scripts/bench.sh >"$work/tick-bench.txt" 2>"$work/tick-bench.err"; then
    tick_note="scripts/bench.sh printed no benchmark rows"
  else
    tick_note="scripts/bench.sh failed (exit $?)"
  fi
fi

source scripts/wine-env.sh
# A prefix of its own: its Wine server then serves only the two programs
# measured, and tests running at the same time do not disturb the figures.
export HORIX_WINEPREFIX="$tester_home/.wine-horix-bench"
export WINEPREFIX="$HORIX_WINEPREFIX"
ensure_display
ensure_prefix >&2
cleanup() {
  stop_wine
  rm -rf "$work"
}
trap cleanup EXIT
# Keep the Wine server up between the programs, so that neither pays for
# starting it.
as_tester wineserver -p || true

horix_args=()
if [ -f "$horix_exe" ]; then
  horix_dir=$(tester_tmpdir)
  as_tester cp "$root/$horix_exe" "$horix_dir/Horix.exe"
  horix_args=(--horix "$horix_dir/Horix.exe")
else
  echo "note: $horix_exe does not exist yet; measuring the baseline alone" >&2
fi
baseline_dir=$(tester_tmpdir)
as_tester cp "$root/$baseline_exe" "$baseline_dir/baseline.exe"

/usr/bin/python3 tests/bench/bench_e2e.py --seconds "$seconds" \
  "${horix_args[@]}" --baseline "$baseline_dir/baseline.exe" \
  --launcher "$root/scripts/wine-run" --prefix "$WINEPREFIX" \
  --tick-bench "$work/tick-bench.txt" --tick-note "$tick_note"

as_tester rm -rf "${horix_dir:-/nonexistent}" "$baseline_dir"
