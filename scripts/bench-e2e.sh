#!/usr/bin/env bash
# Measures what Horix costs against the floor program (tests/bench/floor):
# the cheapest program that does Horix's job in Horix's design. Both run
# under Wine in Xvfb in the same prefix, in interleaved rounds (Horix,
# floor, Horix, floor, ...), each a new start, and the benchmark prints a
# Markdown report headed by the commit, the exes' sha256, the machine, its
# cores and its load over the run, and the command: process CPU of each
# round's idle stretch, each round's ratio Horix / floor and their median;
# how late the Seconds window's new pixels reach X after each whole second
# of the clock, pooled over the starts (p50, p95, max), and plotted; private
# memory at its peak and steady, start to the first and to all four
# numbers, renders against changes of each number, the Wine server's CPU
# with the prefix's idle background measured on its own, and the GDI
# objects, USER objects, handles and threads probe.exe counts. A benchmark,
# not a test: it prints figures and never fails on them.
#
# Usage: scripts/bench-e2e.sh [SECONDS] [64|32]
#   SECONDS  the idle stretch of each program in each round (default 60)
#   64       the 64-bit exes under the host's Wine (default)
#   32       the 32-bit exes under Wine 10 in the root of scripts/wine-root.sh:
#            in WoW64 mode, or emulated where the kernel runs no 32-bit code
#            (the report then says so and holds no emulated figure against
#            the goals, which are set for native runs)
# HORIX_BENCH_ROUNDS: rounds (default 5: 5 starts of each program).
# HORIX_BENCH_EXE: a Horix.exe to measure instead of the tree's (another
# commit's build, say); the report names it by its sha256. The report, the
# latencies (latencies.csv) and their plot (latency.png) go to
# build/bench/WIDTH-SECONDSxROUNDS. The programs run in the Wine prefix of
# the purpose "bench" (scripts/wine.sh). Pin the benchmark to cores of its
# own (taskset) on a shared machine: the report names the cores and the load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
width=${2:-64}
rounds=${HORIX_BENCH_ROUNDS:-5}
# The command as it would be typed again, with the cores it was pinned to.
command="bash scripts/bench-e2e.sh $*"
cores=$(taskset -pc $$ | sed 's/.*: //')
[ "$cores" = "0-$(($(nproc --all) - 1))" ] || command="taskset -c $cores $command"
[ -n "${HORIX_BENCH_ROUNDS:-}" ] && command="HORIX_BENCH_ROUNDS=$rounds $command"
[ -n "${HORIX_BENCH_EXE:-}" ] && command="HORIX_BENCH_EXE=$HORIX_BENCH_EXE $command"

bash scripts/install-deps.sh >&2
case "$width" in
  64) tree=win64 ;;
  32) tree=win32 ;;
  *) echo "width must be 64 or 32" >&2; exit 2 ;;
esac
# Only what is measured and the probe, not the trees' tests.
for target in Horix floor; do
  nice bash scripts/build.sh --target "$target" "$tree" >&2
done
nice bash scripts/build.sh --target probe win64 >&2

horix_exe=$root/build/$tree/app/Horix.exe
horix_source=build/$tree/app/Horix.exe
if [ -n "${HORIX_BENCH_EXE:-}" ]; then
  horix_exe=$(realpath "$HORIX_BENCH_EXE")
  horix_source="$HORIX_BENCH_EXE (given by HORIX_BENCH_EXE)"
fi
# The commit of the tree, taken now: it may change during a long run.
commit="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo ' (with changes not committed)')"
report=$root/build/bench/$width-${seconds}x$rounds
floor_exe=build/$tree/tests/bench/floor/floor.exe
probe_exe=build/win64/tests/e2e/probe.exe

source scripts/wine.sh
# A prefix of its own: its Wine server then serves only the programs
# measured, and tests running at the same time do not disturb the figures.
backend=host
emulated=()
if [ "$width" = 32 ]; then
  backend=root
  [ "$(wine_root_route)" = emulated ] && emulated=(--emulated)
fi
launcher="$root/scripts/wine-exec $backend"
wine_begin "$backend" bench >&2
prefix=$(wine_prefix)
wine_version=$(wine_describe)
echo "Measuring under $wine_version" >&2
cleanup() {
  wine_end
  as_tester rm -rf "${horix_dir:-/nonexistent}" "${warm_dir:-/nonexistent}" \
    "${floor_dir:-/nonexistent}"
}
trap cleanup EXIT
# Keep the Wine server up between the programs, so that none pays for
# starting it.
wine_keep_running

# Horix is measured on its first run in a fresh folder; a copy of its own
# in another folder warms the disk cache beforehand.
horix_dir=$(as_tester mktemp -d /tmp/horix.XXXXXX)
warm_dir=$(as_tester mktemp -d /tmp/horix.XXXXXX)
floor_dir=$(as_tester mktemp -d /tmp/horix.XXXXXX)
as_tester cp "$horix_exe" "$horix_dir/Horix.exe"
as_tester cp "$horix_exe" "$warm_dir/Horix.exe"
as_tester cp "$root/$floor_exe" "$floor_dir/floor.exe"

PYTHONPATH="$root/tests/e2e" /usr/bin/python3 tests/bench/bench_e2e.py --seconds "$seconds" \
  --horix "$horix_dir/Horix.exe" --horix-warm-up "$warm_dir/Horix.exe" --floor "$floor_dir/floor.exe" \
  --probe "$root/$probe_exe" --launcher "$launcher" --prefix "$prefix" \
  --wine-version "$wine_version" --width "$width" --rounds "$rounds" \
  --command "$command" --commit "$commit" --horix-source "$horix_source" \
  --floor-source "$floor_exe" --report "$report" "${emulated[@]}"
